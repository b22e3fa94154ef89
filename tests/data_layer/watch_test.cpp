// Watched queries: which writes make them run again, the delete rules, delivery.
#include "data_layer/fixture.h"
#include "support/case_names.h"

#include <thread>

namespace tavro::test {
namespace {

// Checks which writes make a watched query run again and how its results and errors reach the
// listener. A table of writes is run one at a time against a counter that watches units, and the
// runs counted before the write are subtracted from those after it. Further tests follow a delete
// into its child tables, check the rules that widen it, and cover the delivering thread, writes
// from two threads at once and a row that can't be read.
struct Write {
    const char* name;
    // Returns the number of rows changed where the call reports one, otherwise a plain 0.
    std::function<int64_t(AppDatabase&)> run;
    // With nullopt the returned value isn't checked; -1 means that the write threw an Error.
    std::optional<int64_t> result;
    int reruns;  // of a query that reads units
};

TAVRO_PRINT_CASE(Write)

class Notify : public DataLayerTest, public ::testing::WithParamInterface<Write> {};

TEST_P(Notify, WriteTellsTheWatchersOfItsTableOnlyWhenItShould) {
    // The row that the matching updates, replaces and deletes aim at.
    db->insert(db->units(), unit(QStringLiteral("w-1"), QStringLiteral("one")));
    RunCounter watcher(*db, {QStringLiteral("units")});
    settle();
    // Runs up to this point, the first read included, are subtracted below so that only those
    // caused by the write count.
    const int before = watcher.runs();

    int64_t result = 0;
    try {
        result = GetParam().run(*db);
    } catch (const Error&) {
        // No row count can be negative, so -1 marks a refused write. An exception not derived from
        // Error is not caught here and fails the test.
        result = -1;
    }
    settle();

    if (GetParam().result) {
        EXPECT_EQ(result, *GetParam().result);
    }
    EXPECT_EQ(watcher.runs() - before, GetParam().reruns);
}

// A complete row, so writing it over w-1 changes the name from "one" to "renamed".
Unit renamed(const QString& id) {
    Unit u = DataLayerTest::unit(id, QStringLiteral("renamed"));
    return u;
}

// Only the name is present, so an update with it leaves the other columns alone.
UnitsCompanion newName() {
    UnitsCompanion row;
    row.name = QStringLiteral("renamed");
    return row;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Notify,
    ::testing::Values(
        Write{"Insert",
              [](AppDatabase& db) {
                  db.insert(db.units(), renamed(QStringLiteral("w-2")));
                  return 0;
              },
              std::nullopt, 1},
        Write{"InsertOrUpdateOfAnExistingRow",
              [](AppDatabase& db) {
                  // The id w-1 is already there, so this takes the update path and still has to
                  // notify.
                  db.insertOnConflictUpdate(db.units(), renamed(QStringLiteral("w-1")));
                  return 0;
              },
              0, 1},
        Write{"UpdateThatMatches",
              [](AppDatabase& db) {
                  return db.update(db.units(), newName(),
                                   db.units().id.equals(QStringLiteral("w-1")));
              },
              1, 1},
        Write{"UpdateThatMatchesNothing",
              [](AppDatabase& db) {
                  // No row matches, so the result is 0 and the watchers are left alone.
                  return db.update(db.units(), newName(),
                                   db.units().id.equals(QStringLiteral("none")));
              },
              0, 0},
        Write{"UpdateWithNoPresentField",
              [](AppDatabase& db) { return db.update(db.units(), UnitsCompanion{}, db::always()); },
              0, 0},
        Write{"ReplaceOfAnExistingRow",
              [](AppDatabase& db) {
                  // The braces turn the result into the integer the table compares: 1 for a row
                  // replaced, 0 for none.
                  return int64_t{db.replace(db.units(), renamed(QStringLiteral("w-1")))};
              },
              1, 1},
        Write{"ReplaceOfAMissingRow",
              [](AppDatabase& db) {
                  // A replace doesn't insert the missing row, so nothing changes and nothing is
                  // told.
                  return int64_t{db.replace(db.units(), renamed(QStringLiteral("none")))};
              },
              0, 0},
        Write{"DeleteThatMatches",
              [](AppDatabase& db) {
                  return db.deleteWhere(db.units(), db.units().id.equals(QStringLiteral("w-1")));
              },
              1, 1},
        Write{"DeleteThatMatchesNothing",
              [](AppDatabase& db) {
                  return db.deleteWhere(db.units(), db.units().id.equals(QStringLiteral("none")));
              },
              0, 0},
        Write{"FreeStatement",
              [](AppDatabase& db) {
                  // Changes rows in units, but the call says nothing about which table it touches,
                  // so no watcher runs again.
                  db.customStatement(QStringLiteral("UPDATE units SET name = 'free'"));
                  return 0;
              },
              0, 0},
        Write{"FreeWriteNamingItsTable",
              [](AppDatabase& db) {
                  // The same kind of raw SQL, but the last argument names the table and the kind
                  // of change, which is what reaches the watchers. There is no WHERE, so 3 rows
                  // change: w-1 and the two units that were there before it.
                  return db.customWrite(QStringLiteral("UPDATE units SET name = ?"),
                                        {QStringLiteral("free")},
                                        {{QStringLiteral("units"), db::UpdateKind::Update}});
              },
              3, 1},
        Write{"RefusedByTheCheck",
              [](AppDatabase& db) {
                  // No field is present, so the row is refused with an Error, which gives -1 and
                  // no rerun.
                  db.insert(db.units(), UnitsCompanion{});
                  return 0;
              },
              -1, 0},
        Write{"ToAnotherTable",
              [](AppDatabase& db) {
                  // The write succeeds, but the counter watches only units.
                  db.insert(db.categories(),
                            CategoriesCompanion::insert(QStringLiteral("c-2"), kOrganizationId,
                                                        QStringLiteral("c"), kNow, kNow));
                  return 0;
              },
              0, 0},
        Write{"BatchOnceItHasRun",
              [](AppDatabase& db) {
                  // Two rows go in, yet the watchers run once for the whole batch.
                  db.batch([&](db::Batch& b) {
                      b.insertAll(db.units(), std::vector<Unit>{renamed(QStringLiteral("b-1")),
                                                                renamed(QStringLiteral("b-2"))});
                  });
                  return 0;
              },
              0, 1},
        Write{"TransactionWhenItEnds",
              [](AppDatabase& db) {
                  // Three writes to units are reported as one when the transaction ends, even
                  // though the row t-1 is gone again by then.
                  db.transaction([&] {
                      db.insert(db.units(), renamed(QStringLiteral("t-1")));
                      db.update(db.units(), newName(), db::always());
                      db.deleteWhere(db.units(), db.units().id.equals(QStringLiteral("t-1")));
                  });
                  return 0;
              },
              0, 1},
        Write{"TransactionRolledBack",
              [](AppDatabase& db) -> int64_t {
                  // The error gives -1. One rerun is still expected, although the rows are back as
                  // they were.
                  db.transaction([&] {
                      db.insert(db.units(), renamed(QStringLiteral("t-1")));
                      throw StateError(QStringLiteral("stop"));
                  });
                  return 0;
              },
              -1, 1}),
    [](const auto& info) { return info.param.name; });

class Watch : public DataLayerTest {};

TEST_F(Watch, DeletingADocumentEmptiesItsChildTablesAndTellsTheirWatchers) {
    // The lines below name both p-1 and d-1, so the product and the document go in first.
    db->insert(db->products(), product(QStringLiteral("p-1"), QStringLiteral("SKU-1")));
    db->insert(db->documents(), document(QStringLiteral("d-1"), QStringLiteral("S-1")));
    // Two lines and two payments, so that a notification for each deleted row would show up as
    // more than one rerun.
    for (int i = 1; i <= 2; ++i) {
        db->insert(db->documentLines(), LocalDocumentLine{.id = QStringLiteral("l-%1").arg(i),
                                                          .documentId = QStringLiteral("d-1"),
                                                          .lineNumber = i,
                                                          .productId = QStringLiteral("p-1"),
                                                          .description = QStringLiteral("line"),
                                                          .quantityMilli = 1000,
                                                          .unitPriceMinor = 500,
                                                          .lineSubtotalMinor = 500,
                                                          .lineTotalMinor = 500});
        db->insert(db->documentPayments(),
                   LocalDocumentPayment{.id = QStringLiteral("pay-%1").arg(i),
                                        .documentId = QStringLiteral("d-1"),
                                        .method = QStringLiteral("cash"),
                                        .amountMinor = 500,
                                        .tenderedMinor = 0,
                                        .reference = std::nullopt,
                                        .bankName = std::nullopt,
                                        .dueDate = std::nullopt,
                                        .status = QStringLiteral("settled"),
                                        .createdAt = kNow});
    }
    db->insert(db->documentAttachments(),
               LocalDocumentAttachment{.id = QStringLiteral("a-1"),
                                       .documentId = QStringLiteral("d-1"),
                                       .fileName = QStringLiteral("scan.pdf"),
                                       .localPath = QStringLiteral("/tmp/scan.pdf"),
                                       .mimeType = QStringLiteral("application/pdf"),
                                       .fileSize = 10,
                                       .syncStatus = QStringLiteral("pending"),
                                       .createdAt = kNow});
    // Watches a child table that the delete never names; the counter on units is the control that
    // must not move.
    RunCounter payments(*db, {QStringLiteral("document_payments")});
    RunCounter units(*db, {QStringLiteral("units")});
    settle();
    const int paymentsBefore = payments.runs(), unitsBefore = units.runs();

    // The result counts the document alone, not the five child rows that go with it.
    EXPECT_EQ(db->deleteWhere(db->documents(), db->documents().id.equals(QStringLiteral("d-1"))),
              1);
    settle();

    for (const char* child : {"document_lines", "document_attachments", "document_payments"})
        EXPECT_EQ(count(QLatin1String(child)), 0) << child;
    EXPECT_EQ(payments.runs() - paymentsBefore, 1);
    EXPECT_EQ(units.runs() - unitsBefore, 0);
}

TEST_F(Watch, DeleteRulesWidenDeletesOnly) {
    using db::UpdateKind;
    const auto& rules = db->deleteRules();
    // Each case pairs one reported change with the tables whose watchers should hear of it, the
    // changed table included. Inserts and updates of documents stay as they are, while Any has to
    // be widened like a delete.
    const std::pair<db::TableUpdate, QStringList> cases[] = {
        {{QStringLiteral("documents"), UpdateKind::Delete},
         {"documents", "document_lines", "document_attachments", "document_payments"}},
        {{QStringLiteral("documents"), UpdateKind::Update}, {"documents"}},
        {{QStringLiteral("documents"), UpdateKind::Insert}, {"documents"}},
        {{QStringLiteral("products"), UpdateKind::Any},
         {"products", "product_barcodes", "product_suppliers"}},
        {{QStringLiteral("parties"), UpdateKind::Delete}, {"parties", "product_suppliers"}},
        {{QStringLiteral("customer_payments"), UpdateKind::Delete},
         {"customer_payments", "received_checks", "payment_allocations"}},
        {{QStringLiteral("purchase_orders"), UpdateKind::Delete},
         {"purchase_orders", "purchase_order_items"}},
        {{QStringLiteral("journal_entries"), UpdateKind::Delete},
         {"journal_entries", "journal_lines"}},
        {{QStringLiteral("document_lines"), UpdateKind::Delete}, {"document_lines"}},
    };
    // Fixes the number of rules, so adding or dropping one fails here. The parent and child pairs
    // in the cases also come to ten: 3 + 2 + 1 + 2 + 1 + 1.
    EXPECT_EQ(rules.size(), 10u);
    for (const auto& [update, expected] : cases) {
        SCOPED_TRACE(update.table.toStdString());
        QStringList tables;
        for (const auto& u : db::widenUpdates({update}, rules)) tables << u.table;
        // The order of the widened list isn't part of the check, so both sides are sorted before
        // they are compared.
        tables.sort();
        QStringList sorted = expected;
        sorted.sort();
        EXPECT_EQ(tables, sorted);
    }
}

TEST_F(Watch, DeliversTheCurrentRowsOnTheOwnersThreadAndAgainAfterAWrite) {
    const auto& t = db->units();
    // The test owns this pointer and deletes it below.
    auto* watch = db->select(t).where(t.name.equals(QStringLiteral("Box"))).watch();
    std::vector<size_t> sizes;
    bool onOwner = true;
    const auto owner = std::this_thread::get_id();
    // Connected before the first wait, so the initial result is caught as well.
    QObject::connect(watch, &db::WatchBase::changed, [&] {
        sizes.push_back(watch->value().size());
        // Joined with the earlier value, so a single delivery on a wrong thread keeps the flag
        // false.
        onOwner = onOwner && std::this_thread::get_id() == owner;
    });

    // The empty first result has to arrive before the insert; otherwise the first read might
    // already see the new row and the sizes would not be 0 and then 1.
    ASSERT_TRUE(waitUntil([&] { return sizes.size() == 1; }));
    db->insert(t, unit(QStringLiteral("u-box"), QStringLiteral("Box")));
    ASSERT_TRUE(waitUntil([&] { return sizes.size() == 2; }));

    EXPECT_EQ(sizes, (std::vector<size_t>{0, 1}));
    EXPECT_TRUE(onOwner);
    delete watch;
    // A matching write after the watch is gone. Processing events gives any delivery still queued
    // a chance to run, which must not touch the deleted object.
    db->insert(t, unit(QStringLiteral("u-box-2"), QStringLiteral("Box")));
    settle();
    QCoreApplication::processEvents();
}

TEST_F(Watch, BurstOfWritesEndsWithARunThatSeesTheLastOne) {
    // Watches a function instead of a built query, so the tables it depends on are named by hand.
    std::unique_ptr<db::Watch<int64_t>> watch(db->watch<int64_t>(
        {QStringLiteral("units")}, [&] { return count(QStringLiteral("units")); }));
    ASSERT_TRUE(waitUntil([&] { return watch->ready(); }));
    // Writes from this thread overlap with those of the test's own thread; the prefixes b- and m-
    // keep their ids from colliding.
    std::thread writer([&] {
        for (int i = 0; i < 50; ++i)
            db->insert(db->units(), unit(QStringLiteral("b-%1").arg(i), QStringLiteral("b")));
    });
    for (int i = 0; i < 50; ++i)
        db->insert(db->units(), unit(QStringLiteral("m-%1").arg(i), QStringLiteral("m")));
    writer.join();

    // 50 rows from each thread plus the 2 units already there make 102. Only the final value
    // matters, since how many runs the burst causes isn't fixed.
    EXPECT_TRUE(waitUntil([&] { return watch->value() == 102; })) << watch->value();
}

TEST_F(Watch, ReadErrorReachesTheListener) {
    // SQLite looks up an unqualified name among temporary tables first, so this one hides the real
    // units from the watched query. Its columns have no NOT NULL, which lets the bad row in.
    db->customStatement(
        QStringLiteral("CREATE TEMP TABLE units (id, organization_id, name, symbol, "
                       "decimal_places, created_at, updated_at)"));
    // The NULL lands in name, a column that can't be read back as null.
    db->customStatement(
        QStringLiteral("INSERT INTO temp.units VALUES ('u', 'o', NULL, 's', 0, 0, 0)"));
    auto* watch = db->select(db->units()).watch();
    QString error;
    QObject::connect(watch, &db::WatchBase::failed, [&](const QString& e) { error = e; });

    ASSERT_TRUE(waitUntil([&] { return !error.isEmpty(); }));
    // The message has to name the column that could not be read.
    EXPECT_TRUE(error.contains(QLatin1String("name"))) << error.toStdString();
    // The only read failed, so there has never been a value to offer.
    EXPECT_FALSE(watch->ready());
    delete watch;
}

}  // namespace
}  // namespace tavro::test
