/*
 * Runs the sync engine against a fake HTTP server and checks what can be seen from outside:
 * emitted statuses, requests received, outbox rows, the stored pull cursor and the log text. A
 * cycle asks /health, then pushes the outbox, then pulls page after page, and ends with one
 * status; a failure at one stage decides whether the later ones run. Tests create the engine
 * first, then script answers for a path, and each scripted answer serves one request before the
 * server goes back to its normal behaviour. The list of statuses grows through a whole test, so
 * later checks look at its last entry or at a difference in counts.
 */
#include "sync_fixture.h"

#include "core/platform/app_log.h"
#include "core/sync/json_keys.h"
#include "core/sync/pull.h"

#include <QElapsedTimer>
#include <QFile>

namespace tavro::test {
namespace {

using namespace std::chrono_literals;
using S = SyncEngineStatus;

class EngineTest : public SyncTest {
  protected:
    // Waits for two more statuses than before, since a cycle that runs emits syncing and then an
    // end status, and these may arrive after the future is finished. A call that is expected to
    // emit nothing must use syncNow directly, or this wait fails.
    void cycle(bool manual = true, int timeoutMs = 10000) {
        const size_t before = statuses.size();
        await(engine->syncNow(manual), timeoutMs);
        EXPECT_TRUE(waitUntil([&] { return statuses.size() >= before + 2; }));
    }
    // Lets queued status deliveries arrive.
    void settle(int ms = 100) {
        // The condition never holds, so the wait lasts its full time; its false result is expected
        // and ignored.
        waitUntil([] { return false; }, ms);
    }
    // Gives an empty text when the file cannot be opened, so a check for an empty log also passes
    // when no log file was ever written.
    QString logText() {
        QFile file(platform::logFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    size_t count(S status) { return std::count(statuses.begin(), statuses.end(), status); }
};

TEST_F(EngineTest, ACycleEmitsSyncingThenOneEndStatus) {
    makeEngine();
    EXPECT_EQ(engine->status(), S::idle);
    cycle();
    EXPECT_EQ(statuses, (std::vector<S>{S::syncing, S::online}));
    EXPECT_EQ(engine->status(), S::online);
    EXPECT_EQ(toString(S::conflict), QStringLiteral("SyncEngineStatus.conflict"));
    EXPECT_EQ(toString(S::idle), QStringLiteral("SyncEngineStatus.idle"));
}

TEST_F(EngineTest, ADownServerEndsOfflineAndLeavesTheOutbox) {
    makeEngine();
    // The comma expression queues the row first and reads the outbox second, so the copy already
    // holds a1 and a changed attempt count would show in the comparison.
    const auto before = (queue(QStringLiteral("audit_log"), QStringLiteral("a1")), outbox());
    server->script(QStringLiteral("/health"), FakeAnswer::json(503, R"({"status":"down"})"));
    cycle();
    EXPECT_EQ(statuses, (std::vector<S>{S::syncing, S::offline}));
    EXPECT_EQ(outbox(), before);
    // The one request is the health check: neither a push nor a pull follows a 503 there.
    EXPECT_EQ(server->requests().size(), 1u);
    // An unhealthy server is no failure of the program: nothing is logged.
    EXPECT_TRUE(logText().isEmpty());
}

// A row the server answers with an error status counts an attempt; the pull still runs and
// the cycle reports the failure. Without any answer the cycle ends before the pull.
TEST_F(EngineTest, ARefusedPushStillPullsAndAnUnansweredOneDoesNot) {
    makeEngine();
    queue(QStringLiteral("audit_log"), QStringLiteral("a1"));
    server->script(QStringLiteral("/sync/push"), FakeAnswer::json(500, R"({"message":"boom"})"));
    cycle();
    EXPECT_EQ(statuses.back(), S::offline);
    EXPECT_EQ(server->requests(QStringLiteral("/sync/pull")).size(), 1u);
    // The refused row stays in the outbox with its attempt counted, ready to be sent again.
    EXPECT_EQ(outbox().size(), 1u);
    EXPECT_EQ(outbox()[0].attempts, 1);
    EXPECT_TRUE(logText().contains(QStringLiteral("Push of operation %1 (audit_log a1) refused: "
                                                  "SyncApiException(500): boom")
                                       .arg(outbox()[0].operationId)))
        << logText().toStdString();

    FakeAnswer closed;
    closed.closeWithoutAnswer = true;
    // Two closed connections are needed for one cycle, because a push that gets no answer is sent
    // a second time before the cycle gives up. With one, the repeated push would reach the normal
    // server and succeed.
    for (int i = 0; i < 2; ++i) server->script(QStringLiteral("/sync/push"), closed);
    cycle();
    EXPECT_EQ(statuses.back(), S::offline);
    // Still the single pull of the first cycle: the second one ended at the push.
    EXPECT_EQ(server->requests(QStringLiteral("/sync/pull")).size(), 1u);
    // The count stays at 1, as a lost answer does not tell whether the server refused the row.
    EXPECT_EQ(outbox()[0].attempts, 1);
}

// A server whose cursor comes back, or whose pages never end, cannot keep a cycle running: it
// stops, and the next cycle goes on from the cursor stored with the last page applied.
TEST_F(EngineTest, APullThatLoopsOrNeverEndsStops) {
    makeEngine();
    // Builds an empty page that promises more, so the cursor is all that moves.
    const auto page = [](const char* cursor) {
        return FakeAnswer::json(
            200, QByteArray(R"({"changes":[],"has_more":true,"next_cursor":")") + cursor + "\"}");
    };
    // The third page gives A again, which this cycle has already seen; following it would ask for
    // B and A without end.
    for (const char* cursor : {"A", "B", "A"})
        server->script(QStringLiteral("/sync/pull"), page(cursor));
    cycle();
    EXPECT_EQ(statuses.back(), S::offline);
    EXPECT_EQ(server->requests(QStringLiteral("/sync/pull")).size(), 3u);
    // The stored cursor is A and not B, so the third page was still stored before its repeated
    // cursor stopped the cycle.
    EXPECT_EQ(syncState().pullCursor, QStringLiteral("A"));
    EXPECT_TRUE(logText().contains(QStringLiteral("next cursor repeats one of this cycle")));

    // 1,000 pages of one change each, and one more.
    for (int i = 0; i <= sync::kMaxPagesPerCycle; ++i)
        server->feedRawChange({{"entity_type", "invoice"}, {"entity_id", "i"}});
    // With one change to a page, the kMaxPagesPerCycle + 1 changes fed above need one page more
    // than a cycle may fetch.
    server->setPageSize(1);
    // Clears the cursor A left by the scripted pages, so that the pull starts at the beginning of
    // the feed.
    db->customStatement(QStringLiteral("UPDATE sync_states SET pull_cursor = NULL"));
    const size_t before = server->requests(QStringLiteral("/sync/pull")).size();
    // A thousand pages take a while in the sanitizer build on a busy machine.
    cycle(true, 120000);
    EXPECT_EQ(statuses.back(), S::offline);
    // The limit is met exactly: the cycle asks for that many pages and ends offline although every
    // page was answered, because more were promised.
    EXPECT_EQ(server->requests(QStringLiteral("/sync/pull")).size() - before,
              size_t(sync::kMaxPagesPerCycle));
    EXPECT_EQ(syncState().pullCursor, FakeSyncServer::cursorAt(sync::kMaxPagesPerCycle));
    // Goes on from the stored cursor, so one page is left to fetch and the cycle can end online.
    cycle(true, 120000);
    EXPECT_EQ(statuses.back(), S::online);
    EXPECT_EQ(syncState().pullCursor, FakeSyncServer::cursorAt(sync::kMaxPagesPerCycle + 1));
}

TEST_F(EngineTest, DisabledSyncRunsOnlyManualCycles) {
    makeEngine();
    // Without an argument the call is not a manual one, so disabled sync ignores it. The cycle
    // helper cannot be used, as it waits for two statuses.
    await(engine->syncNow());
    settle();
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(server->requests().empty());
    cycle(true);
    EXPECT_EQ(statuses, (std::vector<S>{S::syncing, S::online}));
}

TEST_F(EngineTest, ASecondCallDuringACycleReturnsAtOnceAndEmitsNothing) {
    makeEngine();
    FakeAnswer held;
    held.hold = true;
    server->script(QStringLiteral("/health"), held);
    auto first = engine->syncNow(true);
    // Waits until the health request is held by the server, so the first cycle is surely under way
    // when the second call comes.
    ASSERT_TRUE(waitUntil([&] { return server->heldCount() == 1; }));
    auto second = engine->syncNow(true);
    // Checked without waiting: the second call must hand back a future that is already finished,
    // not one tied to the running cycle.
    EXPECT_TRUE(second.isFinished());
    settle();
    EXPECT_EQ(statuses, std::vector<S>{S::syncing});
    EXPECT_FALSE(first.isFinished());
    server->release();
    await(first);
    settle();
    EXPECT_EQ(statuses, (std::vector<S>{S::syncing, S::online}));
    EXPECT_EQ(server->requests(QStringLiteral("/health")).size(), 1u);
}

TEST_F(EngineTest, AHeldRequestEndsAtTheTimeLimitAndTheNextCycleRuns) {
    makeEngine();
    FakeAnswer held;
    held.hold = true;
    server->script(QStringLiteral("/sync/pull"), held);
    cycle();
    EXPECT_EQ(statuses, (std::vector<S>{S::syncing, S::offline}));
    const QString log = logText();
    EXPECT_TRUE(log.contains(
        QStringLiteral("Sync cycle failed at the pull: The sync server sent nothing for 400 ms.")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(FakeSyncServer::kDeviceToken));
    // Lets go of the request held from the first cycle before the next one starts.
    server->release();
    cycle();
    EXPECT_EQ(statuses.back(), S::online);
}

TEST_F(EngineTest, TheTokenStaysOutOfTheLog) {
    makeEngine();
    queue(QStringLiteral("audit_log"), QStringLiteral("a1"));
    // The server repeats the device token inside its error message, which is the text the engine
    // logs; the log must show a placeholder in its place.
    server->script(QStringLiteral("/sync/push"),
                   FakeAnswer::json(403, "{\"message\":\"refused " +
                                             FakeSyncServer::kDeviceToken.toUtf8() + "\"}"));
    cycle();
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("SyncApiException(403): refused [device token]")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(FakeSyncServer::kDeviceToken));
}

TEST_F(EngineTest, AConflictEndsTheCycleUntilItsRowIsGone) {
    makeEngine();
    // The server holds version 4 of c1, while the queued operation goes out with base version 0,
    // so the push meets a conflict.
    server->setVersion(QStringLiteral("category"), QStringLiteral("c1"), 4);
    const QString id = queue(QStringLiteral("category"), QStringLiteral("c1"));
    cycle();
    EXPECT_EQ(statuses.back(), S::conflict);
    // The row is still in the outbox, so another cycle ends the same way instead of passing over
    // it.
    cycle();
    EXPECT_EQ(statuses.back(), S::conflict);
    db->customStatement(QStringLiteral("DELETE FROM sync_outbox WHERE operation_id = ?"), {id});
    cycle();
    EXPECT_EQ(statuses.back(), S::online);
}

TEST_F(EngineTest, ConfigureClampsTheIntervalAndKeepsThePolicy) {
    makeEngine();
    struct Case {
        std::chrono::seconds given;
        std::chrono::seconds kept;
    };
    // Intervals are held between 15 seconds and one day: 14 s becomes 15 s and 86401 s becomes
    // 86400 s, while both limits pass unchanged. The last case is the largest number of whole
    // seconds whose milliseconds still fit in 64 bits.
    for (const Case c : {Case{0s, 15s}, Case{-5s, 15s}, Case{14s, 15s}, Case{15s, 15s},
                         Case{60s, 60s}, Case{86400s, 86400s}, Case{86401s, 86400s},
                         Case{std::chrono::seconds(INT64_MAX / 1000), 86400s}}) {
        engine->configure(c.given, false, true, false);
        EXPECT_EQ(engine->interval(), c.kept) << c.given.count();
    }
    EXPECT_FALSE(engine->enabled());
    EXPECT_TRUE(engine->syncOnStart());
    EXPECT_FALSE(engine->retryFailed());
}

TEST_F(EngineTest, ReconfiguringReplacesTheTimerInsteadOfAddingOne) {
    makeEngine();  // one timer second lasts 10 ms: the 15-second period is 150 ms
    // Arms the timer and at once disables sync; the 600 ms that follow would hold four periods of
    // 150 ms if the timer were still running.
    engine->configure(15s, true, false, true);
    engine->configure(15s, false, false, true);
    settle(600);
    EXPECT_EQ(count(S::syncing), 0u);

    // Three identical calls must leave one timer. Over 1500 ms one timer gives about 10 ticks,
    // three would give about 30.
    engine->configure(15s, true, false, true);
    engine->configure(15s, true, false, true);
    engine->configure(15s, true, false, true);
    QElapsedTimer timer;
    timer.start();
    settle(1500);
    engine->configure(15s, false, false, true);
    // Uses the time that really passed, since settle may overrun on a busy machine. 1500 ms gives
    // 10 periods and so a limit of 11 ticks; the lower limit of 2 is loose for the same reason.
    const auto periods = static_cast<size_t>(timer.elapsed() / 150);
    settle(300);  // a cycle under way ends and reports
    const auto ticks = count(S::syncing);
    EXPECT_GE(ticks, 2u);
    EXPECT_LE(ticks, periods + 1) << "more ticks than one timer gives";
    // The first tick comes one full interval after arming.
    engine->configure(86400s, true, false, true);
    // A day of timer seconds at 10 ms each is 864 s, so a tick within the next 500 ms could come
    // only from arming itself.
    const auto before = count(S::syncing);
    settle(500);
    EXPECT_EQ(count(S::syncing), before);
}

TEST_F(EngineTest, StartRunsOneCycleWhenEnabledAndOnStart) {
    makeEngine();
    // The interval lasts 36 s at this timer speed, so any cycle seen here comes from start and not
    // from a tick. Enabled without on-start, and on-start without enabled, both run nothing.
    engine->start(3600s, true, false, true);
    settle(300);
    EXPECT_TRUE(statuses.empty());
    engine->start(3600s, false, true, true);
    settle(300);
    EXPECT_TRUE(statuses.empty());
    engine->start(3600s, true, true, true);
    EXPECT_TRUE(waitUntil([&] { return statuses.size() == 2; }));
    EXPECT_EQ(statuses, (std::vector<S>{S::syncing, S::online}));
}

TEST_F(EngineTest, QueueSummaryCountsByStatus) {
    makeEngine();
    EXPECT_EQ(engine->queueSummary(), (QueueSummary{0, 0, 0}));
    for (int i = 0; i < 6; ++i) queue(QStringLiteral("audit_log"), QStringLiteral("a%1").arg(i));
    db->customStatement(
        QStringLiteral("UPDATE sync_outbox SET status = CASE entity_id WHEN 'a0' THEN 'conflict' "
                       "WHEN 'a1' THEN 'failed' WHEN 'a2' THEN 'failed' WHEN 'a3' THEN 'sent' "
                       "ELSE status END"));
    // The 1 is the conflict a0; the failed a1 and a2 and the untouched a4 and a5 give 2 each. The
    // sent a3 is in no count, so the sum is 5 for 6 rows.
    EXPECT_EQ(engine->queueSummary(), (QueueSummary{1, 2, 2}));
}

// The engine over a real database file and the fake server over loopback HTTP.
TEST_F(EngineTest, LocalChangesReachTheServerExactlyOnceAndItsChangesArrive) {
    makeEngine();
    insertRow(QStringLiteral("products"), QStringLiteral("p1"));
    const QString product =
        queue(QStringLiteral("product"), QStringLiteral("p1"),
              QStringLiteral(R"({"name":"شاي أخضر","sale_price_minor":1250,"barcodes":[]})"));
    // Gives the two operations different times, 10:15:30 and 10:15:31, which fixes their order and
    // shows in the pushed body.
    clock->advanceSeconds(1);
    const QString setting =
        queue(QStringLiteral("app_setting"), QStringLiteral("company_name"),
              QStringLiteral(R"({"key":"company_name","value":"تافرو"})"), 1710058531000);
    server->feedChange(QStringLiteral("category"), QStringLiteral("c9"), {{"name", "مشروبات"}});
    std::vector<QString> pulled;
    // Records each applied category as id and name, so a change applied twice would appear twice.
    engine->appliers().add(
        QStringLiteral("category"), [&](const sync::RemoteChange& c, const Json& payload) {
            pulled.push_back(c.entityId + u':' + sync::keys::text(payload, "name"));
        });

    // The first answer is lost: the same operations go again and the server takes them once.
    FakeAnswer lost;
    lost.closeWithoutAnswer = true;
    // Both answers are used up by the first cycle, which repeats its unanswered push once; the
    // next cycle meets the normal server.
    server->script(QStringLiteral("/sync/push"), lost);
    server->script(QStringLiteral("/sync/push"), lost);
    cycle();
    EXPECT_EQ(statuses.back(), S::offline);
    EXPECT_EQ(outbox().size(), 2u);
    cycle();
    EXPECT_EQ(statuses.back(), S::online);
    EXPECT_TRUE(outbox().empty());

    const auto pushes = server->requests(QStringLiteral("/sync/push"));
    ASSERT_EQ(pushes.size(), 3u);
    // The later push repeats the first byte for byte, operation ids included; those ids let the
    // server recognise an operation it has already taken.
    EXPECT_EQ(pushes[0].body, pushes[2].body);
    EXPECT_EQ(QString::fromUtf8(pushes[2].body),
              QStringLiteral(
                  R"({"operations":[{"operation_id":"%1","entity_type":"product","entity_id":"p1",)"
                  R"("action":"upsert","base_version":0,"occurred_at":"2024-03-10T10:15:30.000",)"
                  R"("payload":{"name":"شاي أخضر","sale_price_minor":1250,"barcodes":[]}},)"
                  R"({"operation_id":"%2","entity_type":"app_setting","entity_id":"company_name",)"
                  R"("action":"upsert","base_version":1710058531000,)"
                  R"("occurred_at":"2024-03-10T10:15:31.000",)"
                  R"("payload":{"key":"company_name","value":"تافرو"}}]})")
                  .arg(product, setting));
    EXPECT_EQ(server->acceptedOperations().size(), 2u);
    // The accepted push also marks the local product as synced and stores the version the server
    // gave it.
    EXPECT_EQ(*syncStateOf(QStringLiteral("products"), QStringLiteral("p1")),
              std::make_pair(QStringLiteral("synced"), int64_t{1}));

    EXPECT_EQ(pulled, std::vector<QString>{QStringLiteral("c9:مشروبات")});
    // Position 3 matches the one change fed above plus the two operations the server accepted.
    EXPECT_EQ(syncState().pullCursor, std::optional<QString>(FakeSyncServer::cursorAt(3)));

    // Nothing new: no push, nothing applied twice, the cursor stays.
    cycle();
    EXPECT_EQ(server->requests(QStringLiteral("/sync/push")).size(), 3u);
    EXPECT_EQ(pulled.size(), 1u);
    EXPECT_EQ(server->acceptedOperations().size(), 2u);
}

}  // namespace
}  // namespace tavro::test
