// Where statements run: the worker, the calling thread, closing, the statement cache.
#include "data_layer/fixture.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <thread>

namespace tavro::test {
namespace {

using namespace std::chrono_literals;

const QString kClosed = QStringLiteral("Bad state: The database is closed.");

// Returns an empty string when nothing is thrown, so comparing with kClosed fails on success as
// well as on a different error.
QString errorOf(const std::function<void()>& statement) {
    try {
        statement();
    } catch (...) {
        return errorText(std::current_exception());
    }
    return {};
}

class Executor : public DataLayerTest {};

TEST_F(Executor, StatementsRunOnOneWorkerThreadInArrivalOrder) {
    const auto caller = std::this_thread::get_id();
    std::thread::id first, second;
    // Reading the id right after the call relies on run returning only when its job is done.
    db->run([&](db::Connection&) { first = std::this_thread::get_id(); });
    // A second calling thread shows that the worker does not depend on who asks.
    std::thread([&] {
        db->run([&](db::Connection&) { second = std::this_thread::get_id(); });
    }).join();
    EXPECT_NE(first, caller);
    EXPECT_EQ(first, second);

    std::vector<int> order;
    db->run([&](db::Connection&) {
        // Queued from the worker itself: runs after the job that queued it.
        db->executor().post([&] { order.push_back(2); });
        // Were post to run its job at once on the worker, the order would be 2, 1.
        order.push_back(1);
    });
    // The posted job may still be pending when run returns, so the order is read only after
    // settling.
    settle();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(Executor, ErrorsOfAJobReachItsCallerOnAnotherThread) {
    db->insert(db->units(), unit(QStringLiteral("u-1"), QStringLiteral("u")));
    int code = 0;
    std::thread([&] {
        try {
            // Caught inside the thread, since an exception leaving a thread function ends the
            // process. Without an exception, code stays 0 and the check fails.
            db->insert(db->units(), unit(QStringLiteral("u-1"), QStringLiteral("u")));
        } catch (const SqliteException& e) {
            code = e.extendedCode();
        }
    }).join();
    EXPECT_EQ(code, SQLITE_CONSTRAINT_PRIMARYKEY);
}

TEST_F(Executor, FailingQueuedJobLeavesTheWorkerRunning) {
    db->customSelect(QStringLiteral("SELECT 1"));
    // No caller waits for a posted job, so its exception has nowhere to go; the next statement
    // shows that the worker survived it.
    db->executor().post([] { throw StateError(QStringLiteral("queued job failed")); });
    EXPECT_EQ(db->customSelect(QStringLiteral("SELECT 2 AS n")).front().integer("n"), 2);
}

TEST_F(Executor, CloseRunsWhatIsQueuedThenRefusesStatements) {
    db->customSelect(QStringLiteral("SELECT 1"));
    std::atomic<int> ran{0};
    // Posting from the worker puts all three jobs behind the running one. They sleep 15 ms in
    // total, so close normally finds work pending, and dropping it would leave ran below 3.
    db->run([&](db::Connection&) {
        for (int i = 0; i < 3; ++i)
            db->executor().post([&] {
                std::this_thread::sleep_for(5ms);
                ++ran;
            });
    });
    db->close();

    EXPECT_EQ(ran.load(), 3);
    EXPECT_EQ(errorOf([&] { db->customSelect(QStringLiteral("SELECT 1")); }), kClosed);
    EXPECT_EQ(errorOf([&] { db->select(db->units()).get(); }), kClosed);
}

TEST_F(Executor, ClosedBeforeItsFirstStatementTheDatabaseNeverOpens) {
    db->close();
    EXPECT_EQ(errorOf([&] { db->customSelect(QStringLiteral("SELECT 1")); }), kClosed);
    // The error text is the same as after a normal close; only the absent file shows that opening
    // waits for a first statement.
    EXPECT_FALSE(QFile::exists(databasePath()));
}

TEST_F(Executor, DirectConnectionRunsOnTheCallingThreadAndOpensLikeTheWorker) {
    const QString path = QDir(testRoot()).absoluteFilePath(QStringLiteral("copy.sqlite"));
    AppDatabase direct(AppDatabase::directConnection(path), clock);
    std::thread::id ran;
    EXPECT_EQ(direct.customSelect(QStringLiteral("PRAGMA integrity_check")).front().at(0),
              db::SqlValue(QStringLiteral("ok")));
    direct.run([&](db::Connection&) { ran = std::this_thread::get_id(); });
    EXPECT_EQ(ran, std::this_thread::get_id());
    // A bare SQLite file reads 0 here, so 15 shows that the direct connection went through the
    // application's own opening steps.
    EXPECT_EQ(rawInteger(path, QStringLiteral("PRAGMA user_version")), 15);

    direct.close();
    EXPECT_EQ(errorOf([&] { direct.customSelect(QStringLiteral("SELECT 1")); }), kClosed);
    // On Windows an open handle would block the removal, so there this also checks that close
    // released the file.
    EXPECT_TRUE(QFile::remove(path));
}

TEST_F(Executor, StatementCacheKeepsAQueryThatIsStillStepping) {
    for (int i = 0; i < 3; ++i)
        db->insert(db->units(), unit(QStringLiteral("c-%1").arg(i), QStringLiteral("c")));
    int rows = 0, inner = 0;
    db->run([&](db::Connection& c) {
        // The outer statement is still in use between rows; evicting and finalizing it during the
        // callback would break its next step.
        c.query(QStringLiteral("SELECT id FROM units WHERE name = ?"), {QStringLiteral("c")},
                [&](sqlite3_stmt*) {
                    ++rows;
                    // Many one-off texts overflow the cache while the outer query steps.
                    for (int i = 0; i < 400; ++i) {
                        // Row 1 yields texts 1000 to 1399, row 2 yields 2000 to 2399, so no text
                        // repeats and none can reuse a cached statement. Three rows of 400 make
                        // the 1200 expected below.
                        c.query(QStringLiteral("SELECT %1").arg(rows * 1000 + i), {},
                                [&](sqlite3_stmt*) { ++inner; });
                    }
                });
    });
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(inner, 1200);
}

}  // namespace
}  // namespace tavro::test
