/*
 * Runs whole sync cycles against a fake server and checks which pulled changes reach the
 * categories table, which cursor is stored and how the cycle ends. A test feeds changes or scripts
 * a page, cycle() runs the engine and waits for its status reports, and the test then reads the
 * database, the reported statuses and the recorded requests. The applier registered in SetUp
 * handles category changes and counts its writes. Database, server and clock last for the whole
 * test, so a later cycle starts from the cursor an earlier one stored. The last test calls the
 * archive rule directly, with no cycle.
 */
#include "sync_fixture.h"

#include "core/platform/app_log.h"
#include "core/sync/json_keys.h"
#include "core/sync/pull.h"

#include <QFile>

namespace tavro::test {
namespace {

// Pulled categories go through a stand-in applier that follows the shared rules: versions,
// the archive rule and a write to the categories table.
class PullTest : public SyncTest {
  protected:
    // The applier can be added only once makeEngine() has built the engine, and it must be there
    // before the first cycle, because changes of a type with no applier are passed over and the
    // cursor still moves on.
    void SetUp() override {
        SyncTest::SetUp();
        makeEngine();
        engine->appliers().add(QStringLiteral("category"), [this](const sync::RemoteChange& change,
                                                                  const Json& payload) {
            // The query does not filter on deleted_at, so an archived row still gives its version
            // and an older change cannot bring it back.
            const auto local = db->customSelect(
                QStringLiteral("SELECT version FROM categories WHERE id = ?"), {change.entityId});
            // No row gives nullopt, which lets any version through, even 0. With version 3 stored,
            // a change with 4 goes on to the write, while 3 or 2 returns with neither a write nor
            // a count.
            const auto version =
                local.empty() ? std::nullopt
                              : std::optional<int64_t>(local[0].integer(QStringLiteral("version")));
            if (!sync::isNewerThanLocal(version, change.version())) return;
            // The mark has three outcomes: absent, present with a time, and present without one.
            // The last clears deleted_at and the first must leave it alone, so present() travels
            // to the statement separately from the value.
            const auto mark = sync::archivedAt(change, payload, clock->nowUtc());
            const auto deletedAt = mark.value();
            // The last placeholder is the flag for the CASE and matters only when the row already
            // exists. A rename without a deleted_at key binds 0 and keeps the stored mark; a null
            // key binds 1 and overwrites it with NULL. On conflict organization_id and created_at
            // keep their first values.
            db->customWrite(
                QStringLiteral(
                    "INSERT INTO categories (id, organization_id, name, version, sync_status, "
                    "created_at, updated_at, deleted_at) VALUES (?, ?, ?, ?, 'synced', ?, ?, ?) "
                    "ON CONFLICT (id) DO UPDATE SET name = excluded.name, version = "
                    "excluded.version, sync_status = 'synced', updated_at = excluded.updated_at, "
                    "deleted_at = CASE WHEN ? THEN excluded.deleted_at ELSE deleted_at END"),
                {change.entityId, kOrganizationId, sync::keys::text(payload, "name"),
                 change.version(), clock->nowSeconds(), clock->nowSeconds(),
                 deletedAt ? db::SqlValue(deletedAt->toSecsSinceEpoch()) : db::SqlValue(),
                 int64_t{mark.present() ? 1 : 0}},
                {{QStringLiteral("categories"), db::UpdateKind::Any}});
            // Counted after the write, so a change that is too old, or whose payload makes the
            // applier throw, leaves the count as it was.
            ++applied;
        });
    }
    // The count of statuses is taken before the sync starts, and the wait lasts until at least two
    // more have arrived. Only then is statuses.back() the outcome of this cycle and not a report
    // from the one before.
    void cycle() {
        const size_t before = statuses.size();
        await(engine->syncNow(true));
        EXPECT_TRUE(waitUntil([&] { return statuses.size() >= before + 2; }));
    }
    // Builds a complete raw change with an explicit version, which the version and archive tests
    // need. Callers add further payload keys, such as deleted_at, to the returned object.
    static Json change(const QString& id, int64_t version, const QString& name,
                       const QString& action = QStringLiteral("upsert")) {
        return {{"entity_type", "category"},
                {"entity_id", id},
                {"version", version},
                {"action", action},
                {"payload", {{"name", name}}}};
    }
    // Nullopt means that no row exists. An archived row still returns its name.
    std::optional<QString> categoryName(const QString& id) {
        const auto rows =
            db->customSelect(QStringLiteral("SELECT name FROM categories WHERE id = ?"), {id});
        if (rows.empty()) return std::nullopt;
        return rows[0].text(QStringLiteral("name"));
    }
    // at(0) needs the row to exist, so nullopt here means a row whose mark is null, unlike in
    // categoryName() where it means no row.
    std::optional<int64_t> deletedAt(const QString& id) {
        return db
            ->customSelect(QStringLiteral("SELECT deleted_at FROM categories WHERE id = ?"), {id})
            .at(0)
            .nullableInteger(QStringLiteral("deleted_at"));
    }
    // Keeps the full target with its query string, in the order of the requests, so tests can
    // compare the encoded cursor byte for byte.
    std::vector<QByteArray> pullTargets() {
        std::vector<QByteArray> out;
        for (const auto& r : server->requests(QStringLiteral("/sync/pull")))
            out.push_back(r.target);
        return out;
    }
    // A log that cannot be opened reads as empty text, so a search in it fails as an ordinary
    // expectation.
    QString logText() {
        QFile file(platform::logFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Starts at 0 for each test, since every test gets its own fixture object. A test that loops
    // over cases has to reset it itself.
    int applied = 0;
};

TEST_F(PullTest, AllPagesArriveInOneCycleAndTheCursorRoundTrips) {
    // Seven changes need three requests, as the fake server hands out three at a time despite the
    // limit of 500: the cursors go from none to 3, then 6, and end at 7. The cursor text holds =,
    // +, /, & and a space, which would be misread in a query string if sent raw.
    for (int i = 0; i < 7; ++i)
        server->feedChange(QStringLiteral("category"), QStringLiteral("c%1").arg(i),
                           {{"name", QStringLiteral("صنف %1").arg(i)}});
    // Moves the clock away from the time of the set-up, so the pull times checked below must have
    // been written by this cycle.
    clock->advanceSeconds(30);
    cycle();
    EXPECT_EQ(statuses.back(), SyncEngineStatus::online);
    EXPECT_EQ(applied, 7);
    EXPECT_EQ(categoryName(QStringLiteral("c6")), std::optional<QString>(QStringLiteral("صنف 6")));
    // Each page asks from the cursor the last one stored, encoded so the server reads it back.
    EXPECT_EQ(pullTargets(), (std::vector<QByteArray>{
                                 "/api/v1/sync/pull?limit=500",
                                 "/api/v1/sync/pull?limit=500&cursor=p%3D3%2B%2F%3D%26%20x",
                                 "/api/v1/sync/pull?limit=500&cursor=p%3D6%2B%2F%3D%26%20x"}));
    const SyncState state = syncState();
    EXPECT_EQ(state.pullCursor, std::optional<QString>(FakeSyncServer::cursorAt(7)));
    EXPECT_EQ(state.lastPullAt, std::optional<QDateTime>(clock->nowUtc()));
    EXPECT_EQ(state.updatedAt, clock->nowUtc());

    // The next cycle starts from the stored cursor and finds nothing new.
    cycle();
    // An idle cycle still sends one request, and the unchanged count shows that no earlier change
    // is delivered twice.
    EXPECT_EQ(pullTargets().back(), "/api/v1/sync/pull?limit=500&cursor=p%3D7%2B%2F%3D%26%20x");
    EXPECT_EQ(applied, 7);
}

TEST_F(PullTest, AnEntityWithAnyOutboxRowIsPassedOverAndTheCursorMovesOn) {
    queue(QStringLiteral("category"), QStringLiteral("pending"));
    queue(QStringLiteral("category"), QStringLiteral("failed"));
    queue(QStringLiteral("category"), QStringLiteral("conflict"));
    // Each entity id doubles as the wanted status: the row for "failed" gets status failed and the
    // row for "conflict" gets conflict. The "pending" row already has its status.
    db->customStatement(
        QStringLiteral("UPDATE sync_outbox SET status = entity_id WHERE entity_id != 'pending'"));
    // Nothing of the rows is accepted, so they stay.
    server->setResultRewriter([](Json) { return Json::array(); });
    // Only "free" has no outbox row, so it alone reaches the applier.
    for (const char* id : {"pending", "failed", "conflict", "free"})
        server->feedChange(QStringLiteral("category"), QString::fromLatin1(id), {{"name", id}});
    cycle();
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(categoryName(QStringLiteral("free")), std::optional<QString>(QStringLiteral("free")));
    EXPECT_FALSE(categoryName(QStringLiteral("pending")));
    // The cursor counts the three skipped changes too, so later pulls do not ask for them again.
    EXPECT_EQ(syncState().pullCursor, std::optional<QString>(FakeSyncServer::cursorAt(4)));
}

// The cases share one row and run in order. Equal and lower leave version 3 in place for the next
// case, so the higher version has to come last.
TEST_F(PullTest, AVersionedChangeIsAppliedOnlyWhenNewer) {
    server->feedRawChange(change(QStringLiteral("c1"), 3, QStringLiteral("v3")));
    cycle();
    ASSERT_EQ(categoryName(QStringLiteral("c1")), std::optional<QString>(QStringLiteral("v3")));
    struct Case {
        const char* name;
        int64_t version;
        QString expected;
    };
    const Case cases[] = {{"equal", 3, QStringLiteral("v3")},
                          {"lower", 2, QStringLiteral("v3")},
                          {"higher", 4, QStringLiteral("higher")}};
    for (const Case& c : cases) {
        server->feedRawChange(change(QStringLiteral("c1"), c.version, QString::fromLatin1(c.name)));
        cycle();
        EXPECT_EQ(categoryName(QStringLiteral("c1")), std::optional<QString>(c.expected)) << c.name;
    }
    // An entity new to the device is applied whatever its version.
    server->feedRawChange(change(QStringLiteral("c2"), 0, QStringLiteral("new")));
    cycle();
    EXPECT_EQ(categoryName(QStringLiteral("c2")), std::optional<QString>(QStringLiteral("new")));
}

TEST_F(PullTest, AChangeThatFailsAloneIsLeftOutLoggedAndAudited) {
    server->feedRawChange(change(QStringLiteral("c1"), 1, QStringLiteral("first")));
    // This change has no payload and sits between two good ones, which shows that neither the
    // change before it nor the one after it is lost.
    server->feedRawChange({{"entity_type", "category"}, {"entity_id", "c2"}, {"version", 1}});
    server->feedRawChange(change(QStringLiteral("c3"), 1, QStringLiteral("third")));
    cycle();
    EXPECT_EQ(statuses.back(), SyncEngineStatus::online);
    EXPECT_EQ(categoryName(QStringLiteral("c1")), QStringLiteral("first"));
    EXPECT_EQ(categoryName(QStringLiteral("c3")), QStringLiteral("third"));
    EXPECT_FALSE(categoryName(QStringLiteral("c2")));
    EXPECT_EQ(syncState().pullCursor, FakeSyncServer::cursorAt(3));
    // The change is in the log whole, and an audit row tells the shop.
    EXPECT_TRUE(logText().contains(QStringLiteral(
        "A pulled change was left out (category c2): The key \"payload\" must hold an object. "
        "The change: {\"entity_type\":\"category\",\"entity_id\":\"c2\",\"version\":1}")))
        << logText().toStdString();
    const auto audit = db->select(db->auditLogs()).getSingle();
    EXPECT_EQ(audit.action, sync::kLeftOutAuditAction);
    EXPECT_EQ(audit.entityType, QStringLiteral("category"));
    EXPECT_EQ(audit.entityId, QStringLiteral("c2"));
    EXPECT_TRUE(audit.description.contains(QStringLiteral("must hold an object")));

    // The next cycle goes on from there.
    cycle();
    // Asking from position 3 means the failed change is behind the cursor and is not pulled a
    // second time.
    EXPECT_EQ(pullTargets().back(), "/api/v1/sync/pull?limit=500&cursor=" +
                                        FakeSyncServer::cursorAt(3).toUtf8().toPercentEncoding());
}

TEST_F(PullTest, TypesWithoutApplierArePassedOverWithoutReadingThePayload) {
    // One change has no payload and the next has a number for it. Either would be logged as a
    // failure if its type had an applier, so the payload must not be looked at before the type.
    server->feedRawChange({{"entity_type", "invoice"}, {"entity_id", "i1"}});
    server->feedRawChange({{"entity_type", "product"}, {"entity_id", "p1"}, {"payload", 5}});
    server->feedRawChange(change(QStringLiteral("c1"), 1, QStringLiteral("kept")));
    cycle();
    EXPECT_EQ(statuses.back(), SyncEngineStatus::online);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(syncState().pullCursor, std::optional<QString>(FakeSyncServer::cursorAt(3)));
}

TEST_F(PullTest, MalformedPagesFailTheCycle) {
    // cursorAfter is nullopt where the page fails before its cursor is stored. The end status
    // defaults to offline, and the cases that survive a bad change override it.
    struct Case {
        const char* name;
        QByteArray page;
        std::optional<QString> cursorAfter;
        int appliedAfter;
        SyncEngineStatus end = SyncEngineStatus::offline;
    };
    const Case cases[] = {
        {"no next_cursor", R"({"changes":[],"has_more":false})", std::nullopt, 0},
        {"next_cursor not text", R"({"changes":[],"next_cursor":7,"has_more":false})", std::nullopt,
         0},
        {"no changes", R"({"next_cursor":"n","has_more":false})", std::nullopt, 0},
        // A malformed change is one change that fails alone: left out, the page goes on.
        {"change not an object", R"({"changes":[1],"next_cursor":"n","has_more":false})",
         QStringLiteral("n"), 0, SyncEngineStatus::online},
        {"no entity id",
         R"({"changes":[{"entity_type":"category","payload":{}}],"next_cursor":"n","has_more":false})",
         QStringLiteral("n"), 0, SyncEngineStatus::online},
        // Applied and stored, and then the cycle fails.
        {"no has_more",
         R"({"changes":[{"entity_type":"category","entity_id":"c1","version":1,"payload":{"name":"x"}}],"next_cursor":"n"})",
         QStringLiteral("n"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database. A cursor left by the case before could pass for this one's
        // result, and a leftover c1 at version 1 would make an incoming version 1 count as not
        // newer.
        db->customStatement(QStringLiteral("UPDATE sync_states SET pull_cursor = NULL"));
        db->customStatement(QStringLiteral("DELETE FROM categories WHERE id = 'c1'"));
        applied = 0;
        // The answer is a plain 200, so whatever fails comes from the content of the page and not
        // from the transport.
        server->script(QStringLiteral("/sync/pull"), FakeAnswer::json(200, c.page));
        cycle();
        EXPECT_EQ(statuses.back(), c.end);
        EXPECT_EQ(syncState().pullCursor, c.cursorAfter);
        EXPECT_EQ(applied, c.appliedAfter);
    }
}

TEST_F(PullTest, AMissingSyncStateRowFailsThePull) {
    db->customStatement(QStringLiteral("DELETE FROM sync_states"));
    cycle();
    EXPECT_EQ(statuses.back(), SyncEngineStatus::offline);
    // The state row is read before anything is sent, so without it no request goes out at all.
    EXPECT_TRUE(pullTargets().empty());
}

TEST_F(PullTest, ADeleteArchivesAndALaterChangeCarriesTheRestore) {
    // Both changes come in the same cycle and must be applied in the order fed: version 2 is newer
    // than the 1 just written, so the delete takes effect.
    server->feedRawChange(change(QStringLiteral("c1"), 1, QStringLiteral("a")));
    server->feedRawChange(
        change(QStringLiteral("c1"), 2, QStringLiteral("a"), QStringLiteral("delete")));
    cycle();
    EXPECT_EQ(deletedAt(QStringLiteral("c1")), std::optional<int64_t>(clock->nowSeconds()));

    // This is an upsert, yet its payload carries a time of its own. That time, 1704067200 in
    // seconds, replaces the one the delete took from the clock. Versions rise by one at each step,
    // as an equal one would be skipped.
    Json archived = change(QStringLiteral("c1"), 3, QStringLiteral("b"));
    archived["payload"]["deleted_at"] = "2024-01-01T00:00:00.000Z";
    server->feedRawChange(archived);
    cycle();
    EXPECT_EQ(deletedAt(QStringLiteral("c1")), std::optional<int64_t>(1704067200));

    // A payload without the key leaves the mark; null restores.
    server->feedRawChange(change(QStringLiteral("c1"), 4, QStringLiteral("renamed")));
    cycle();
    EXPECT_EQ(deletedAt(QStringLiteral("c1")), std::optional<int64_t>(1704067200));
    Json restored = change(QStringLiteral("c1"), 5, QStringLiteral("restored"));
    restored["payload"]["deleted_at"] = nullptr;
    server->feedRawChange(restored);
    cycle();
    EXPECT_EQ(deletedAt(QStringLiteral("c1")), std::nullopt);
    EXPECT_EQ(categoryName(QStringLiteral("c1")),
              std::optional<QString>(QStringLiteral("restored")));
}

// Comparing db::Value directly keeps "leave the mark" (absent) apart from "clear the mark"
// (present, but with no time).
TEST_F(PullTest, ArchivedAtFollowsTheActionAndThePayload) {
    using Mark = db::Value<std::optional<QDateTime>>;
    struct Case {
        const char* name;
        QString action;
        Json payload;
        Mark expected;
    };
    // The two times differ, so a result shows whether it came from the clock or from the payload.
    const QDateTime now = clock->nowUtc();
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1704067200, QTimeZone::utc());
    const Case cases[] = {
        {"delete", QStringLiteral("delete"), Json::object(), std::optional<QDateTime>(now)},
        {"delete ignores the payload",
         QStringLiteral("delete"),
         {{"deleted_at", "2024-01-01T00:00:00Z"}},
         std::optional<QDateTime>(now)},
        {"upsert with a time",
         QStringLiteral("upsert"),
         {{"deleted_at", "2024-01-01T00:00:00Z"}},
         std::optional<QDateTime>(stamp)},
        {"upsert with null clears",
         QStringLiteral("upsert"),
         {{"deleted_at", nullptr}},
         std::optional<QDateTime>()},
        {"upsert without the key leaves it", QStringLiteral("upsert"), Json::object(),
         Mark::absent()},
        {"unparsable leaves it", QStringLiteral("other"), {{"deleted_at", "soon"}}, Mark::absent()},
    };
    // The change itself carries an empty object, so a result can come only from the action, the
    // payload argument and the time passed in.
    const Json raw = Json::object();
    for (const Case& c : cases) {
        const sync::RemoteChange change{QStringLiteral("product"), QStringLiteral("p1"), c.action,
                                        raw};
        const auto value = sync::archivedAt(change, c.payload, now);
        // Presence is checked as well as the value, since clearing and leaving alone both come
        // without a time.
        EXPECT_EQ(value.present(), c.expected.present()) << c.name;
        EXPECT_EQ(value.value(), c.expected.value()) << c.name;
    }
    for (const char* type : {"product", "category", "party", "sale", "purchase", "sale_return",
                             "purchase_return", "expense"})
        EXPECT_TRUE(sync::isArchivableType(QString::fromLatin1(type))) << type;
    // Having "sale" in its name does not make a type archivable.
    EXPECT_FALSE(sync::isArchivableType(QStringLiteral("suspended_sale")));
    EXPECT_FALSE(sync::isArchivableType(QStringLiteral("cash_movement")));
}

}  // namespace
}  // namespace tavro::test
