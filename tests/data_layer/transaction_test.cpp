// Transactions, savepoints, batches and the references SQLite enforces.
#include "data_layer/fixture.h"
#include "support/case_names.h"

#include <sqlite3.h>

#include <thread>

namespace tavro::test {
namespace {

using namespace std::chrono_literals;

// Checks that writes made in a transaction, a nested transaction or a batch take effect together
// or not at all, and that foreign keys refuse writes that would leave a row without its parent.
// Tests write units through add() and read the survivors back through written(), so an expectation
// compares the ids that were attempted with those that remain. One parameterised test runs the
// same body against different ways of failing. The others cover partial undo, a reader on a second
// thread and a rollback that SQLite makes by itself.
class Transaction : public DataLayerTest {
  public:
    void add(const char* id) {
        db->insert(db->units(), unit(QLatin1String(id), QLatin1String(id)));
    }
    // The ids of the units written by the test, the seeds left out.
    QStringList written() {
        QStringList ids;
        // The filter sees only ids that begin with t, so a unit added by a test needs such an id
        // to be counted. Sorting by id lets tests compare whole lists whatever the order of
        // insertion.
        for (const Unit& u : db->select(db->units())
                                 .where(db->units().id.like(QStringLiteral("t%")))
                                 .orderBy({db->units().id.asc()})
                                 .get())
            ids << u.id;
        return ids;
    }
};

TEST_F(Transaction, WritesTakeEffectTogetherAndTheResultPassesOn) {
    EXPECT_FALSE(db->inTransaction());
    const int result = db->transaction([&] {
        add("t1");
        add("t2");
        EXPECT_TRUE(db->inTransaction());
        return 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(written(), (QStringList{"t1", "t2"}));
    EXPECT_FALSE(db->inTransaction());
}

// A body that writes t1 and then fails in the given way; the error reaches the caller as it is.
struct Failure {
    // Becomes the last part of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    // Runs inside the open transaction after t1 is written, and has to throw.
    std::function<void(Transaction&, AppDatabase&)> fail;
    std::function<bool(const std::exception_ptr&)> isExpected;
};

TAVRO_PRINT_CASE(Failure)

template <class E>
bool is(const std::exception_ptr& e) {
    // An exception_ptr can't be inspected directly, so it is thrown again and the catch clause
    // does the type test. Types derived from E match too. The pointer must not be null.
    try {
        std::rethrow_exception(e);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

class TransactionFailure : public Transaction, public ::testing::WithParamInterface<Failure> {};

TEST_P(TransactionFailure, RollsEverythingBackAndPassesTheErrorOn) {
    std::exception_ptr error;
    try {
        db->transaction([&] {
            add("t1");
            GetParam().fail(*this, *db);
        });
    } catch (...) {
        error = std::current_exception();
    }
    // Stops the test here if nothing was thrown, because isExpected rethrows the pointer and that
    // is undefined for a null one.
    ASSERT_TRUE(error);
    EXPECT_TRUE(GetParam().isExpected(error)) << errorText(error).toStdString();
    EXPECT_TRUE(written().isEmpty());
    EXPECT_FALSE(db->inTransaction());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransactionFailure,
    ::testing::Values(
        Failure{"ThrownByTheBody", [](auto&, AppDatabase&) { throw std::runtime_error("stop"); },
                [](const std::exception_ptr& e) { return is<std::runtime_error>(e); }},
        Failure{"RefusedRow",
                [](auto&, AppDatabase& db) { db.insert(db.units(), UnitsCompanion{}); },
                [](const std::exception_ptr& e) { return is<InvalidDataException>(e); }},
        Failure{"PrimaryKeyTaken", [](auto& t, AppDatabase&) { t.add("t1"); },
                [](const std::exception_ptr& e) { return is<SqliteException>(e); }},
        Failure{"MissingParentRow",
                [](auto&, AppDatabase& db) {
                    // The ids "nowhere" and "nothing" stand for parents that don't exist; the
                    // other fields are filled in, so the row gets past the check for required
                    // values.
                    db.insert(db.stockMovements(),
                              StockMovementsCompanion::insert(
                                  QStringLiteral("m"), kOrganizationId, QStringLiteral("nowhere"),
                                  QStringLiteral("nothing"), QStringLiteral("in"), 1000,
                                  QStringLiteral("test"), QStringLiteral("x"), kNow, kNow));
                },
                [](const std::exception_ptr& e) { return is<SqliteException>(e); }},
        Failure{"FailingNestedTransactionNotCaught",
                [](auto& t, AppDatabase& db) {
                    // Nothing catches the inner error on its way out, so it ends the outer
                    // transaction as well and t1 goes along with t2.
                    db.transaction([&] {
                        t.add("t2");
                        throw StateError(QStringLiteral("inner"));
                    });
                },
                [](const std::exception_ptr& e) { return is<StateError>(e); }},
        Failure{"FailingAfterANestedTransactionCompleted",
                [](auto& t, AppDatabase& db) {
                    // The nested transaction completes, yet t2 lasts only if the outer one does;
                    // the throw that follows removes both.
                    db.transaction([&] { t.add("t2"); });
                    throw StateError(QStringLiteral("outer"));
                },
                [](const std::exception_ptr& e) { return is<StateError>(e); }},
        Failure{"BatchFails",
                [](auto& t, AppDatabase& db) {
                    // The second t2 collides with the first. The error leaves the batch uncaught,
                    // so the t1 written before it is undone too.
                    db.batch([&](db::Batch& b) {
                        b.insert(db.units(), t.unit(QStringLiteral("t2"), QStringLiteral("t2")));
                        b.insert(db.units(), t.unit(QStringLiteral("t2"), QStringLiteral("t2")));
                    });
                },
                [](const std::exception_ptr& e) { return is<SqliteException>(e); }}),
    [](const auto& info) { return info.param.name; });

TEST_F(Transaction, FailedNestedTransactionUndoesOnlyItsOwnWrites) {
    db->transaction([&] {
        add("t1");
        // The error is caught inside the outer body, so the outer transaction goes on. It undoes
        // t2 and also t3, although the transaction around t3 had already completed, while t1
        // stays.
        EXPECT_THROW(db->transaction([&] {
            add("t2");
            db->transaction([&] { add("t3"); });
            throw StateError(QStringLiteral("inner"));
        }),
                     StateError);
        // A further nested transaction has to work after one has failed at the same level.
        db->transaction([&] { add("t4"); });
        add("t5");
    });
    EXPECT_EQ(written(), (QStringList{"t1", "t4", "t5"}));
}

TEST_F(Transaction, FailedBatchUndoesAllOfItsRows) {
    add("t1");
    // The row that collides comes second, so t2 is there to be undone; only the t1 written before
    // the batch remains.
    EXPECT_THROW(db->batch([&](db::Batch& b) {
        b.insert(db->units(), unit(QStringLiteral("t2"), QStringLiteral("t2")));
        b.insert(db->units(), unit(QStringLiteral("t1"), QStringLiteral("t1")));
    }),
                 SqliteException);
    EXPECT_EQ(written(), (QStringList{"t1"}));
}

TEST_F(Transaction, StatementsFromOtherThreadsWaitUntilItEnds) {
    add("t0");
    std::atomic<bool> inside{false}, submitted{false};
    // Written by the reader thread and read here only after join(), so it needs no lock.
    QStringList seen;
    std::thread reader([&] {
        while (!inside) std::this_thread::sleep_for(1ms);
        // Set before the query, because written() blocks until the transaction ends and the
        // transaction waits for this flag; the other order would deadlock.
        submitted = true;
        seen = written();
    });
    db->transaction([&] {
        add("t1");
        inside = true;
        while (!submitted) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(30ms);  // give the reader's statement time to arrive
        // Written after the reader has asked. A list without t2 would mean the read got in before
        // the transaction ended.
        add("t2");
    });
    reader.join();
    EXPECT_EQ(seen, (QStringList{"t0", "t1", "t2"}));
}

TEST_F(Transaction, WritesAfterSQLiteRolledTheTransactionBackAreRefused) {
    // An interrupted write makes SQLite roll the whole transaction back by itself.
    using Progress = int (*)(void*);
    // A progress handler that returns non-zero makes SQLite interrupt the running statement.
    const Progress stop = [](void*) { return 1; };
    auto interrupting = [&](bool on) {
        db->run([&](db::Connection& c) {
            // With an interval of 1 the handler is called about once per virtual machine
            // instruction, so even a small insert is stopped. It belongs to the connection and
            // stays until it is replaced by null.
            sqlite3_progress_handler(c.handle(), 1, on ? stop : nullptr, nullptr);
        });
    };
    EXPECT_ANY_THROW(db->transaction([&] {
        add("t1");
        try {
            // The interrupted t2 takes t1 and the outer transaction with it. The catch below hides
            // this from the outer body, which carries on as if only the nested part had failed.
            db->transaction([&] {
                interrupting(true);
                add("t2");
            });
        } catch (const SqliteException& e) {
            EXPECT_EQ(e.extendedCode(), SQLITE_INTERRUPT);
        }
        // Has to come before the next write, so that t3 is refused with a StateError and not
        // interrupted again.
        interrupting(false);
        EXPECT_THROW(add("t3"), StateError);
        // Refused like t3 but not caught, so this error leaves the body and reaches the caller.
        add("t4");
    }));
    EXPECT_TRUE(written().isEmpty());
    EXPECT_FALSE(db->inTransaction());
    add("t5");
    EXPECT_EQ(written(), (QStringList{"t5"}));
}

TEST_F(Transaction, ForeignKeysRefuseAMissingOrStillReferencedParent) {
    db->insert(db->products(), product(QStringLiteral("p-1"), QStringLiteral("SKU-1")));
    db->insert(db->stockMovements(), StockMovementsCompanion::insert(
                                         QStringLiteral("m-1"), kOrganizationId,
                                         QStringLiteral("cccccccc-cccc-4ccc-8ccc-cccccccccccc"),
                                         QStringLiteral("p-1"), QStringLiteral("in"), 1000,
                                         QStringLiteral("test"), QStringLiteral("x"), kNow, kNow));
    // The cases share one database and run in order; each must leave one product and one movement
    // behind for the next.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"delete a product that has stock movements",
         [&] { db->deleteWhere(db->products(), db->products().id.equals(QStringLiteral("p-1"))); }},
        {"the same inside a transaction",
         [&] {
             db->transaction([&] {
                 // Gives the transaction an earlier write to lose when the delete is refused.
                 add("t1");
                 db->deleteWhere(db->products(), db::always());
             });
         }},
        {"a movement of a missing product",
         [&] {
             // Differs from the accepted m-1 only in its id and in the product p-2, which doesn't
             // exist.
             db->insert(db->stockMovements(),
                        StockMovementsCompanion::insert(
                            QStringLiteral("m-2"), kOrganizationId,
                            QStringLiteral("cccccccc-cccc-4ccc-8ccc-cccccccccccc"),
                            QStringLiteral("p-2"), QStringLiteral("in"), 1000,
                            QStringLiteral("test"), QStringLiteral("x"), kNow, kNow));
         }},
    };
    for (const auto& [name, write] : cases) {
        SCOPED_TRACE(name);
        try {
            write();
            ADD_FAILURE() << "not refused";
        } catch (const SqliteException& e) {
            // The extended code tells a foreign key violation from other broken constraints, such
            // as a duplicate key.
            EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
        }
        EXPECT_EQ(count(QStringLiteral("products")), 1);
        EXPECT_EQ(count(QStringLiteral("stock_movements")), 1);
        EXPECT_TRUE(written().isEmpty());
    }
}

}  // namespace
}  // namespace tavro::test
