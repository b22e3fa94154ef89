/*
 * Queues outbox rows, runs sync cycles against a fake server and checks both the request that was
 * sent and what each answer does to the outbox row and its entity. The server compares versions by
 * itself, and a result rewriter can change its answers before the engine reads them. An accepted
 * row leaves the outbox, a conflict stays and is marked, and an unknown or missing answer costs
 * the row an attempt until it fails and backs off. The clock is moved by hand, so retry times are
 * exact. The back-off and entity-marking rules are also tested directly, without a cycle.
 */
#include "sync_fixture.h"

#include "core/sync/push.h"
#include "core/sync/sync_names.h"

#include <algorithm>

namespace tavro::test {
namespace {

class PushTest : public SyncTest {
  protected:
    void SetUp() override {
        SyncTest::SetUp();
        makeEngine();
    }
    // Waits for two more statuses than there were at the start, so that statuses.back() belongs to
    // this cycle. A test may clear the list before calling, but not while the cycle runs.
    void cycle() {
        const size_t before = statuses.size();
        await(engine->syncNow(true));
        EXPECT_TRUE(waitUntil([&] { return statuses.size() >= before + 2; }));
    }
    // Operation ids of the push request number `index`.
    std::vector<QString> pushedIds(size_t index) {
        const auto pushes = server->requests(QStringLiteral("/sync/push"));
        std::vector<QString> ids;
        // A push that was never sent gives an empty list, so the caller's comparison fails instead
        // of reading past the end.
        if (index >= pushes.size()) return ids;
        const Json body = Json::parse(pushes[index].body.toStdString());
        for (const Json& op : body["operations"])
            ids.push_back(QString::fromStdString(op["operation_id"].get<std::string>()));
        return ids;
    }
    // Counts requests and not operations, which lets a test show that a cycle sent nothing.
    size_t pushCount() { return server->requests(QStringLiteral("/sync/push")).size(); }
};

TEST_F(PushTest, AnOperationTravelsWithItsKeysInOrderAndThePayloadNested) {
    // The payload is stored as text, but has to travel as a nested object with its own key order,
    // its null and its non-ASCII letters unchanged.
    const QString id = queue(QStringLiteral("product"), QStringLiteral("p1"),
                             QStringLiteral(R"({"name":"قهوة","price_minor":1500,"x":null})"), 3);
    cycle();
    const auto pushes = server->requests(QStringLiteral("/sync/push"));
    ASSERT_EQ(pushes.size(), 1u);
    // The raw bytes are compared because a comparison of parsed objects could miss a change in key
    // order. The time is written with milliseconds and without a zone suffix.
    EXPECT_EQ(QString::fromUtf8(pushes[0].body),
              QStringLiteral(R"({"operations":[{"operation_id":"%1","entity_type":"product",)"
                             R"("entity_id":"p1","action":"upsert","base_version":3,)"
                             R"("occurred_at":"2024-03-10T10:15:30.000",)"
                             R"("payload":{"name":"قهوة","price_minor":1500,"x":null}}]})")
                  .arg(id));
}

TEST_F(PushTest, TwentyFiveRowsLeaveAsTenTenAndFiveOldestFirst) {
    std::vector<QString> expected;
    // Rows 0..19 share one second (insertion order decides); the last five were made a
    // second earlier, so they lead.
    std::vector<QString> early;
    for (int i = 0; i < 20; ++i)
        expected.push_back(queue(QStringLiteral("audit_log"), QStringLiteral("a%1").arg(i)));
    clock->advanceSeconds(-1);
    for (int i = 20; i < 25; ++i)
        early.push_back(queue(QStringLiteral("audit_log"), QStringLiteral("a%1").arg(i)));
    // The clock goes back to where it was, so that both groups of rows lie at or before the
    // present when the cycles run.
    clock->advanceSeconds(1);
    // The expected order is now a20 to a24, then a0 to a19. The first request therefore holds a20
    // to a24 and a0 to a4, the second a5 to a14 and the third a15 to a19.
    expected.insert(expected.begin(), early.begin(), early.end());

    // A cycle sends one batch of at most ten rows, so 25 rows take three cycles.
    for (int i = 0; i < 3; ++i) cycle();
    EXPECT_EQ(pushedIds(0), std::vector<QString>(expected.begin(), expected.begin() + 10));
    EXPECT_EQ(pushedIds(1), std::vector<QString>(expected.begin() + 10, expected.begin() + 20));
    EXPECT_EQ(pushedIds(2), std::vector<QString>(expected.begin() + 20, expected.end()));
    EXPECT_TRUE(outbox().empty());
    cycle();
    EXPECT_EQ(pushCount(), 3u);  // nothing left: no request
}

TEST_F(PushTest, ResultsApplyInAnyOrderWhateverTheServerAdds) {
    struct Case {
        const char* name;
        // An empty function leaves the server's answer as it is.
        std::function<Json(Json)> rewrite;
        std::vector<bool> remaining;  // per row p0..p2: still in the outbox
        // Left empty where no row is expected to remain, as there is then no attempt count to
        // compare.
        std::vector<int64_t> attempts;
        SyncEngineStatus end;
    };
    // Makes a rewriter that removes one key from the result at the given index. The position
    // matters, because a broken result stops the work at that point.
    const auto without = [](const char* key, int index) {
        return [key, index](Json r) {
            r[index].erase(key);
            return r;
        };
    };
    // Results are applied one by one. With a broken result at index 1, row 0 is already gone and
    // stays gone, while rows 1 and 2 remain with no attempt counted. An omitted result or an
    // unknown word is milder: only its own row is kept and charged one attempt, the others are
    // handled and the cycle ends online.
    const Case cases[] = {
        {"as answered", nullptr, {false, false, false}, {}, SyncEngineStatus::online},
        {"shuffled",
         [](Json r) {
             std::reverse(r.begin(), r.end());
             return r;
         },
         {false, false, false},
         {},
         SyncEngineStatus::online},
        {"duplicate acts as accepted",
         [](Json r) {
             for (auto& x : r) x["status"] = "duplicate";
             return r;
         },
         {false, false, false},
         {},
         SyncEngineStatus::online},
        {"extra result for no row",
         [](Json r) {
             r.push_back(
                 {{"operation_id", "op-elsewhere"}, {"status", "accepted"}, {"server_version", 4}});
             return r;
         },
         {false, false, false},
         {},
         SyncEngineStatus::online},
        {"omitted",
         [](Json r) {
             r.erase(r.begin());
             return r;
         },
         {true, false, false},
         {1, 0, 0},
         SyncEngineStatus::online},
        {"unknown word",
         [](Json r) {
             r[1]["status"] = "queued";
             return r;
         },
         {false, true, false},
         {0, 1, 0},
         SyncEngineStatus::online},
        {"non-object stops the step",
         [](Json r) {
             r[1] = 5;
             return r;
         },
         {false, true, true},
         {0, 0, 0},
         SyncEngineStatus::offline},
        {"no status stops the step",
         without("status", 1),
         {false, true, true},
         {0, 0, 0},
         SyncEngineStatus::offline},
        {"no operation id stops the step",
         without("operation_id", 0),
         {true, true, true},
         {0, 0, 0},
         SyncEngineStatus::offline},
        {"accepted without version rolls back and stops",
         without("server_version", 1),
         {false, true, true},
         {0, 0, 0},
         SyncEngineStatus::offline},
        {"no results array",
         [](Json) { return Json::object(); },
         {true, true, true},
         {0, 0, 0},
         SyncEngineStatus::offline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db->customStatement(QStringLiteral("DELETE FROM sync_outbox"));
        // The underscore in LIKE matches exactly one character, which covers p0 to p2. Rows kept
        // by the case before would otherwise still be there when the new ones are inserted.
        db->customStatement(QStringLiteral("DELETE FROM products WHERE id LIKE 'p_'"));
        std::vector<QString> ids;
        for (int i = 0; i < 3; ++i) {
            insertRow(QStringLiteral("products"), QStringLiteral("p%1").arg(i));
            ids.push_back(queue(QStringLiteral("product"), QStringLiteral("p%1").arg(i)));
            // Puts the server's version back to 0 for every case, so that an accepted row ends at
            // version 1, as checked below.
            server->setVersion(QStringLiteral("product"), QStringLiteral("p%1").arg(i), 0);
        }
        server->setResultRewriter(c.rewrite);
        // Clearing has to come before cycle(), which measures its two new statuses from the
        // current length.
        statuses.clear();
        cycle();
        EXPECT_EQ(statuses.back(), c.end);
        for (int i = 0; i < 3; ++i) {
            const auto row = outboxRow(ids[i]);
            EXPECT_EQ(row.has_value(), c.remaining[i]) << "row " << i;
            if (row && !c.attempts.empty()) {
                EXPECT_EQ(row->attempts, c.attempts[i]) << "row " << i;
            }
            const auto state =
                syncStateOf(QStringLiteral("products"), QStringLiteral("p%1").arg(i));
            // The outbox row and its entity change together: while the row is there the product
            // stays pending, and once it is gone the product is synced. This also covers the
            // rollback case, where neither half may remain.
            EXPECT_EQ(state->first, row ? QStringLiteral("pending") : QStringLiteral("synced"))
                << "row " << i;
            if (!row) {
                EXPECT_EQ(state->second, 1) << "row " << i;
            }
        }
    }
}

// Results count only for the operations of the batch sent, each once: answers for waiting
// rows that were not sent, or a second answer for one, change nothing.
TEST_F(PushTest, ResultsForOperationsNotSentAreIgnored) {
    // Twelve rows exceed the batch of ten, so rows 0 to 9 are sent while 10 and 11 wait in the
    // outbox.
    std::vector<QString> ids;
    for (int i = 0; i < 12; ++i) {
        insertRow(QStringLiteral("products"), QStringLiteral("p%1").arg(i));
        ids.push_back(queue(QStringLiteral("product"), QStringLiteral("p%1").arg(i)));
    }
    // Operation 0 is answered twice, first with an unknown word and then with "accepted". The
    // first answer counts, so row 0 stays. The answers for 10 and 11 name real rows that were not
    // in this batch.
    server->setResultRewriter([&ids](Json r) {
        r[0]["status"] = "queued";
        r.push_back({{"operation_id", ids[0]}, {"status", "accepted"}, {"server_version", 1}});
        for (int i = 10; i < 12; ++i)
            r.push_back({{"operation_id", ids[i]}, {"status", "accepted"}, {"server_version", 1}});
        return r;
    });
    cycle();
    EXPECT_EQ(statuses.back(), SyncEngineStatus::online);
    // Rows 1 to 9 are gone; row 0 and the two unsent rows remain.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(outboxRow(ids[i]).has_value(), i == 0 || i >= 10) << "row " << i;
    EXPECT_EQ(syncStateOf(QStringLiteral("products"), QStringLiteral("p11"))->first,
              QStringLiteral("pending"));
}

TEST_F(PushTest, AnAcceptedRowMarksOnlyTheEntityTypesThatCarryAStatus) {
    // The user row exists and has a sync status, so its staying pending shows that the type is
    // left unmarked, and not that there was no row to update.
    insertRow(QStringLiteral("app_users"), QStringLiteral("u1"));
    const QString user = queue(QStringLiteral("app_user"), QStringLiteral("u1"));
    const QString entry = queue(QStringLiteral("journal_entry"), QStringLiteral("j1"));
    // No server_version: not needed where nothing is marked.
    server->setResultRewriter([](Json r) {
        for (auto& x : r) x.erase("server_version");
        return r;
    });
    cycle();
    EXPECT_FALSE(outboxRow(user));
    EXPECT_FALSE(outboxRow(entry));
    EXPECT_EQ(syncStateOf(QStringLiteral("app_users"), QStringLiteral("u1"))->first,
              QStringLiteral("pending"));
}

TEST_F(PushTest, AConflictStaysWithTheServersVersionAndBlocksNothingElse) {
    insertRow(QStringLiteral("products"), QStringLiteral("p1"), QStringLiteral("pending"), 2);
    // The edit is based on version 2 while the server already holds 5, so the server answers with
    // a conflict.
    server->setVersion(QStringLiteral("product"), QStringLiteral("p1"), 5);
    const QString id =
        queue(QStringLiteral("product"), QStringLiteral("p1"), QStringLiteral("{}"), 2);
    // Separates the time of the answer from the time of queueing, so updatedAt must have been
    // written when the conflict was recorded.
    clock->advanceSeconds(7);
    cycle();
    const auto row = outboxRow(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status, QStringLiteral("conflict"));
    EXPECT_EQ(row->lastError, std::optional<QString>(QStringLiteral("server_version_conflict:5")));
    EXPECT_EQ(row->updatedAt, clock->nowUtc());
    // Only the status changes. The product keeps its local version 2, and the server's 5 is noted
    // in the row's lastError alone.
    EXPECT_EQ(*syncStateOf(QStringLiteral("products"), QStringLiteral("p1")),
              std::make_pair(QStringLiteral("conflict"), int64_t{2}));
    EXPECT_EQ(statuses.back(), SyncEngineStatus::conflict);

    // A later edit beside the conflict is sent and accepted; the entity stays "pending".
    server->setVersion(QStringLiteral("product"), QStringLiteral("p1"), 2);
    db->customStatement(QStringLiteral("UPDATE products SET sync_status = 'pending'"));
    const QString next =
        queue(QStringLiteral("product"), QStringLiteral("p1"), QStringLiteral("{}"), 2);
    cycle();
    EXPECT_FALSE(outboxRow(next));
    // The old conflict row outlives the newer accepted edit. As it is still in the outbox, the
    // product is not marked synced.
    EXPECT_TRUE(outboxRow(id));
    EXPECT_EQ(syncStateOf(QStringLiteral("products"), QStringLiteral("p1"))->first,
              QStringLiteral("pending"));
    EXPECT_EQ(pushedIds(1), std::vector<QString>{next});  // the conflict row is not sent again
}

TEST_F(PushTest, AConflictWithoutVersionNotesNull) {
    // A conflict can be recorded without a server version; the note then ends in the word null. An
    // accepted result for a marked type, in contrast, stops the step when its version is missing.
    const QString id = queue(QStringLiteral("category"), QStringLiteral("c1"));
    server->setResultRewriter([](Json r) {
        r[0]["status"] = "conflict";
        r[0].erase("server_version");
        return r;
    });
    cycle();
    EXPECT_EQ(outboxRow(id)->lastError,
              std::optional<QString>(QStringLiteral("server_version_conflict:null")));
}

TEST_F(PushTest, ARowTheServerNeverTakesFailsAfterFiveAttemptsAndBacksOff) {
    const QString id = queue(QStringLiteral("audit_log"), QStringLiteral("a1"));
    server->setResultRewriter([](Json r) {
        for (auto& x : r) x["status"] = "later";
        return r;
    });
    // The clock stands still here, so a row with fewer than five attempts is due again at once and
    // each cycle adds exactly one attempt.
    for (int i = 1; i <= 4; ++i) {
        cycle();
        EXPECT_EQ(outboxRow(id)->attempts, i);
        EXPECT_EQ(outboxRow(id)->status, QStringLiteral("pending"));
    }
    cycle();
    auto row = outboxRow(id);
    EXPECT_EQ(row->attempts, 5);
    EXPECT_EQ(row->status, QStringLiteral("failed"));
    EXPECT_EQ(row->lastError, std::optional<QString>(QStringLiteral("unknown_result:later")));
    // The fifth attempt turns the row to failed and starts the back-off at two minutes, which is
    // 120 seconds.
    EXPECT_EQ(row->retryAfter, std::optional<QDateTime>(clock->nowUtc().addSecs(120)));

    cycle();  // not yet due
    EXPECT_EQ(pushCount(), 5u);
    // A row is due at the exact second of its retry time. The sixth attempt then doubles the wait
    // to four minutes, or 240 seconds.
    clock->advanceSeconds(120);
    cycle();
    EXPECT_EQ(pushCount(), 6u);
    row = outboxRow(id);
    EXPECT_EQ(row->attempts, 6);
    EXPECT_EQ(row->retryAfter, std::optional<QDateTime>(clock->nowUtc().addSecs(240)));

    // Without retrying failed rows it is never sent, even when due.
    clock->advanceSeconds(3600);
    engine->configure(std::chrono::seconds(60), false, false, false);
    cycle();
    EXPECT_EQ(pushCount(), 6u);

    // Left out of the results, a row fails the same way, naming that.
    const QString other = queue(QStringLiteral("audit_log"), QStringLiteral("a2"));
    server->setResultRewriter([](Json) { return Json::array(); });
    for (int i = 0; i < 5; ++i) cycle();
    EXPECT_EQ(outboxRow(other)->status, QStringLiteral("failed"));
    EXPECT_EQ(outboxRow(other)->lastError,
              std::optional<QString>(QStringLiteral("missing_result")));
}

// The wait is 2 minutes at 5 attempts and doubles with each further one: 9 gives 32, and 10 would
// give 64 but is cut to 60. The case of 80 guards against overflow, since doubling that often
// without a bound does not fit in 64 bits.
TEST_F(PushTest, BackOffDoublesFromTwoMinutesUpToAnHour) {
    const std::vector<std::pair<int64_t, int64_t>> cases{{5, 2},  {6, 4},   {7, 8},   {8, 16},
                                                         {9, 32}, {10, 60}, {11, 60}, {80, 60}};
    for (const auto& [attempts, minutes] : cases)
        EXPECT_EQ(sync::backOffMinutes(attempts), minutes) << attempts;
}

TEST_F(PushTest, ARowWaitsUntilItsRetryTime) {
    const QString id = queue(QStringLiteral("audit_log"), QStringLiteral("a1"));
    // The row is still pending, which shows that a retry time holds back pending rows as well as
    // failed ones. The update needs no WHERE, as this is the only row in the outbox.
    db->customStatement(QStringLiteral("UPDATE sync_outbox SET retry_after = ?"),
                        {clock->nowSeconds() + 60});
    cycle();
    EXPECT_EQ(pushCount(), 0u);
    // Now equals retry_after exactly, and that is enough for the row to be sent.
    clock->advanceSeconds(60);
    cycle();
    EXPECT_EQ(pushedIds(0), std::vector<QString>{id});
}

TEST_F(PushTest, MarkEntityCoversEveryEntityType) {
    // The four document types share one table, so a type maps to a table but a table does not tell
    // the type.
    const std::vector<std::pair<QString, QString>> marked{
        {"product", "products"},
        {"party", "parties"},
        {"category", "categories"},
        {"sale", "documents"},
        {"purchase", "documents"},
        {"sale_return", "documents"},
        {"purchase_return", "documents"},
        {"expense", "expenses"},
        {"customer_payment", "customer_payments"},
        {"customer_debt", "customer_debts"},
        {"purchase_order", "purchase_orders"},
        {"supplier_payment", "supplier_payments"}};
    const QStringList unmarked{"app_user",
                               "role",
                               "warehouse",
                               "stock_movement",
                               "card_settlement",
                               "journal_entry",
                               "audit_log",
                               "app_setting",
                               "cash_shift",
                               "cash_movement",
                               "suspended_sale",
                               "customer_payment_status",
                               "customer_installment",
                               "collection_promise",
                               "received_check_status",
                               "customer_merge"};
    int n = 0;
    for (const auto& [type, table] : marked) {
        // The number keeps rising over the whole loop, because the types that share the documents
        // table would otherwise insert the same id twice.
        const QString id = QStringLiteral("row-%1").arg(++n);
        insertRow(table, id, QStringLiteral("pending"), 1);
        // The version moves from 1 to 9 together with the status. The return value tells whether
        // the type is one that gets marked, not whether a row was found.
        EXPECT_TRUE(sync::markEntity(*db, type, id, QStringLiteral("synced"), 9))
            << type.toStdString();
        EXPECT_EQ(*syncStateOf(table, id), std::make_pair(QStringLiteral("synced"), int64_t{9}))
            << type.toStdString();
        // Called without a version, it changes the status alone and the stored 9 stays.
        EXPECT_TRUE(sync::markEntity(*db, type, id, QStringLiteral("conflict")));
        EXPECT_EQ(*syncStateOf(table, id), std::make_pair(QStringLiteral("conflict"), int64_t{9}))
            << type.toStdString();
        // A row the device does not hold is simply not updated.
        EXPECT_TRUE(
            sync::markEntity(*db, type, QStringLiteral("missing"), QStringLiteral("synced"), 1));
    }
    // This row gives the app_user case something it could wrongly change, so its status is checked
    // once more after the loop.
    insertRow(QStringLiteral("app_users"), QStringLiteral("u1"));
    for (const QString& type : unmarked) {
        // For these types the call returns false, and markedTable() gives no table for them
        // either. A type added to either list must behave the same in both functions.
        EXPECT_FALSE(sync::markEntity(*db, type, QStringLiteral("u1"), QStringLiteral("synced"), 9))
            << type.toStdString();
        EXPECT_FALSE(sync::markedTable(type)) << type.toStdString();
    }
    EXPECT_EQ(syncStateOf(QStringLiteral("app_users"), QStringLiteral("u1"))->first,
              QStringLiteral("pending"));
}

}  // namespace
}  // namespace tavro::test
