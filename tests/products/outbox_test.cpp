/*
 * Checks the rows that product and category changes queue in sync_outbox. A change writes or
 * replaces the waiting row of its entity; the tests read it back by entity id and compare action,
 * base version, status and JSON payload. Expected ids and times are literals, so they depend on
 * the fixture handing out ids in sequence and on its clock moving only when a test advances it.
 * Payload times come in two forms: UTC with microseconds for a change written now, local text for
 * times read from a record.
 */
#include "products_fixture.h"

#include "core/json/payload.h"

namespace tavro::test {
namespace {

// One instant in both forms. The local text is two hours ahead, so the tests need a zone with that
// offset, and it ends in .000 because stored times are whole seconds.
const QString kNowUtcText = QStringLiteral("2024-03-10T08:15:30.250123Z");
const QString kNowLocalText = QStringLiteral("2024-03-10T10:15:30.000");

class ProductOutboxTest : public ProductsTest {
  public:
    // Fails the test unless exactly one row carries the id. It uses EXPECT because ASSERT cannot
    // stand in a function that returns a value; with no row an empty operation is returned and the
    // test goes on.
    SyncOperation onlyRowOf(const QString& entityId) {
        std::vector<SyncOperation> rows;
        for (auto& r : outbox())
            if (r.entityId == entityId) rows.push_back(r);
        EXPECT_EQ(rows.size(), 1u);
        return rows.empty() ? SyncOperation{} : rows.front();
    }
    Json payloadOf(const QString& entityId) { return parseJson(onlyRowOf(entityId).payloadJson); }
    // Without a WHERE this changes every row in the outbox, so call it while a single row is
    // queued.
    void setStatus(const QString& status) {
        db->customStatement(QStringLiteral("UPDATE sync_outbox SET status = ?"), {status});
    }
};

// The exact bytes the server receives: keys in order, compact, only quotes, backslashes and
// control characters escaped, Arabic as UTF-8, the arrays as this save left them.
TEST_F(ProductOutboxTest, NewProductPayloadBytes) {
    // Ids are drawn in the order of the work, and the expected text shows it: product 1, barcodes
    // 2 and 3, opening movement 4, supplier link 5, outbox operation 6. A step that draws an id
    // earlier shifts the literals after it.
    insertSupplier(kSupplierA, QStringLiteral("مورد أ"));
    ProductSaveArgs args = product();
    args.name = QString::fromUtf8("شاي \"أخضر\" \\ \x01 ممتاز");
    // The list entry comes first and is primary; the single barcode, which the list lacks, is
    // appended with is_primary false. The "barcode" key still carries 729001.
    args.barcodes = QStringList{QStringLiteral("729002")};
    args.barcode = QStringLiteral("729001");
    args.taxRateBps = 1600;
    args.primarySupplierId = kSupplierA;
    args.initialStockMilli = 5000;
    args.description = QString::fromUtf8("وصف\tقصير");
    repo->save(args);

    const SyncOperation row = onlyRowOf(idOf(1));
    EXPECT_EQ(row.payloadJson.toUtf8().toStdString(),
              std::string(R"({"organization_id":"11111111-1111-4111-8111-111111111111",)"
                          R"("category_id":"aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa","sku":"SKU-1",)"
                          R"("barcode":"729001","name":"شاي \"أخضر\" \\ \u0001 ممتاز",)"
                          R"("product_type":"stock","sale_price_minor":1250,)"
                          R"("purchase_price_minor":900,"tax_rate_bps":1600,)"
                          R"("unit_id":"bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb",)"
                          R"("track_inventory":true,"allow_negative_stock":false,)"
                          R"("is_scale_barcode":false,"minimum_stock_milli":0,"image_name":null,)"
                          R"("description":"وصف\tقصير","is_active":true,)"
                          R"("barcodes":[{"id":"00000000-0000-4000-8000-000000000002",)"
                          R"("barcode":"729002","is_primary":true},)"
                          R"({"id":"00000000-0000-4000-8000-000000000003","barcode":"729001",)"
                          R"("is_primary":false}],)"
                          R"("stock_movements":[{"id":"00000000-0000-4000-8000-000000000004",)"
                          R"("warehouse_id":"cccccccc-cccc-4ccc-8ccc-cccccccccccc",)"
                          R"("movement_type":"opening_balance","quantity_milli":5000,)"
                          R"("unit_cost_minor":900,"source_type":"product_opening",)"
                          R"("source_id":"00000000-0000-4000-8000-000000000001",)"
                          R"("occurred_at":"2024-03-10T10:15:30.000"}],)"
                          R"("suppliers":[{"id":"00000000-0000-4000-8000-000000000005",)"
                          R"("supplier_id":"supplier-a","supplier_sku":null,)"
                          R"("last_purchase_price_minor":900,"is_primary":true}],)"
                          R"("updated_at":"2024-03-10T08:15:30.250123Z","deleted_at":null})"));
    EXPECT_EQ(row.operationId, idOf(6));
    EXPECT_EQ(row.organizationId, kOrganizationId);
    EXPECT_EQ(row.entityType, QStringLiteral("product"));
    EXPECT_EQ(row.action, QStringLiteral("upsert"));
    EXPECT_EQ(row.baseVersion, 0);
    EXPECT_EQ(row.status, QStringLiteral("pending"));
    EXPECT_EQ(row.attempts, 0);
    EXPECT_EQ(row.retryAfter, std::nullopt);
    EXPECT_EQ(row.lastError, std::nullopt);
    // The integer division drops the 250123 microseconds: the row's own times are whole seconds,
    // although updated_at in the payload keeps the fraction.
    const QDateTime second = QDateTime::fromSecsSinceEpoch(kStartMicros / 1000000);
    EXPECT_EQ(row.occurredAt, second);
    EXPECT_EQ(row.createdAt, second);
    EXPECT_EQ(row.updatedAt, second);
}

TEST_F(ProductOutboxTest, SavesWithoutASyncLeaveOneWaitingRowAndAConflictStays) {
    repo->save(product());
    ProductSaveArgs second = product();
    second.id = idOf(1);
    second.salePriceMinor = 2000;
    repo->save(second);
    EXPECT_EQ(payloadOf(idOf(1))["sale_price_minor"], 2000);

    // A failed row is reused like a waiting one: it turns pending again and takes the new price,
    // and no second row appears.
    setStatus(QStringLiteral("failed"));
    second.salePriceMinor = 3000;
    repo->save(second);
    EXPECT_EQ(onlyRowOf(idOf(1)).status, QStringLiteral("pending"));
    EXPECT_EQ(payloadOf(idOf(1))["sale_price_minor"], 3000);

    // A conflict row keeps its payload with 3000, and the save adds a pending row with 4000 after
    // it. From here on onlyRowOf would fail, hence the direct look at the outbox.
    setStatus(QStringLiteral("conflict"));
    second.salePriceMinor = 4000;
    repo->save(second);
    const auto rows = outbox();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].status, QStringLiteral("conflict"));
    EXPECT_EQ(parseJson(rows[0].payloadJson)["sale_price_minor"], 3000);
    EXPECT_EQ(rows[1].status, QStringLiteral("pending"));
    EXPECT_EQ(parseJson(rows[1].payloadJson)["sale_price_minor"], 4000);
}

TEST_F(ProductOutboxTest, BaseVersionIsTheStoredVersion) {
    repo->save(product());
    // A new product is queued with base version 0. Setting 7 in the table shows that the next save
    // takes the base from the stored row and brings the waiting operation up to date.
    db->customStatement(QStringLiteral("UPDATE products SET version = 7"));
    ProductSaveArgs edit = product();
    edit.id = idOf(1);
    repo->save(edit);
    EXPECT_EQ(onlyRowOf(idOf(1)).baseVersion, 7);
}

TEST_F(ProductOutboxTest, ImageNameIsTheFileNameAlone) {
    ProductSaveArgs args = product();
    args.imagePath = writeFile(outside() + QStringLiteral("/photo.png"), "png");
    repo->save(args);
    EXPECT_EQ(payloadOf(idOf(1))["image_name"], (idOf(1) + QStringLiteral(".png")).toStdString());

    // A path stored on Windows is cut at its last backslash.
    const LocalProduct windows = productRow(idOf(1)).copyWith(
        {.imagePath = std::optional<QString>(QStringLiteral("C:\\Users\\a\\AppData\\x\\p1.jpg"))});
    // The supplier is inserted while the argument is evaluated, so it exists before linkSupplier
    // runs. The table still holds the .png path, so p1.jpg in the payload comes from the record
    // passed in.
    repo->linkSupplier(windows, [&] {
        insertSupplier(kSupplierA, QStringLiteral("مورد"));
        return kSupplierA;
    }());
    EXPECT_EQ(payloadOf(idOf(1))["image_name"], "p1.jpg");

    ProductSaveArgs none = product();
    none.id = idOf(1);
    repo->save(none);
    EXPECT_TRUE(payloadOf(idOf(1))["image_name"].is_null());
}

TEST_F(ProductOutboxTest, EveryMovementOfTheProductTravelsWithIt) {
    insertWarehouse(kBranchWarehouse, QStringLiteral("الفرع"));
    ProductSaveArgs args = product();
    args.initialStockMilli = 1000;
    repo->save(args);
    insertMovement(QStringLiteral("m-sale"), idOf(1), QStringLiteral("sale_issue"), -250);
    insertMovement(QStringLiteral("m-purchase"), idOf(1), QStringLiteral("purchase_receipt"), 4000,
                   kBranchWarehouse);
    // initialStockMilli is still 1000 here, yet the edit books no second opening balance: three
    // movements are expected, not four. The save has to follow the inserts, since it builds the
    // payload read below.
    args.id = idOf(1);
    repo->save(args);

    const Json moves = payloadOf(idOf(1))["stock_movements"];
    ASSERT_EQ(moves.size(), 3u);
    std::vector<std::string> types, sources;
    for (const auto& m : moves) {
        types.push_back(m["movement_type"]);
        sources.push_back(m["source_type"]);
        EXPECT_EQ(m["occurred_at"], kNowLocalText.toStdString());
    }
    EXPECT_EQ(types,
              (std::vector<std::string>{"opening_balance", "sale_issue", "purchase_receipt"}));
    EXPECT_EQ(sources,
              (std::vector<std::string>{"product_opening", "sale_issue", "purchase_receipt"}));
    EXPECT_EQ(moves[2]["warehouse_id"], kBranchWarehouse.toStdString());
    EXPECT_EQ(moves[1]["quantity_milli"], -250);
}

// The arrays follow the order the rows were stored in, whatever index the read goes through:
// a warehouse or supplier whose id sorts first does not move its rows to the front.
TEST_F(ProductOutboxTest, ArraysKeepTheStoredOrderOfTheirRows) {
    // This id sorts before the default warehouse, whose id starts with "cccccccc", so a read in
    // warehouse order would give m-2, m-1, m-3. The suppliers are set up alike: the save links
    // supplier-b first, and sorting by id would swap the two.
    const QString early = QStringLiteral("aaaa-branch");
    insertWarehouse(early, QStringLiteral("الفرع"));
    insertSupplier(kSupplierA, QStringLiteral("مورد أ"));
    insertSupplier(kSupplierB, QStringLiteral("مورد ب"));
    ProductSaveArgs args = product();
    args.primarySupplierId = kSupplierB;
    repo->save(args);
    insertMovement(QStringLiteral("m-1"), idOf(1), QStringLiteral("sale_issue"), -1000);
    insertMovement(QStringLiteral("m-2"), idOf(1), QStringLiteral("transfer_in"), 3000, early);
    insertMovement(QStringLiteral("m-3"), idOf(1), QStringLiteral("sale_issue"), -2000);
    // Linking rebuilds the payload, so it has to come after the movements are in.
    repo->linkSupplier(productRow(idOf(1)), kSupplierA);

    const Json p = payloadOf(idOf(1));
    std::vector<std::string> movements, suppliers;
    for (const auto& m : p["stock_movements"]) movements.push_back(m["id"]);
    for (const auto& s : p["suppliers"]) suppliers.push_back(s["supplier_id"]);
    EXPECT_EQ(movements, (std::vector<std::string>{"m-1", "m-2", "m-3"}));
    EXPECT_EQ(suppliers, (std::vector<std::string>{"supplier-b", "supplier-a"}));
}

TEST_F(ProductOutboxTest, ArchiveRestoreAndLinkQueueTheirRecords) {
    insertSupplier(kSupplierA, QStringLiteral("مورد"));
    repo->save(product());
    const LocalProduct stored = productRow(idOf(1));

    // Moves the clock from 30.250123 to 31.250123 seconds, so the times of the archiving differ
    // from those of the first save.
    clock->advanceMicros(1'000'000);
    repo->deleteProduct(stored);
    SyncOperation row = onlyRowOf(idOf(1));
    EXPECT_EQ(row.action, QStringLiteral("delete"));
    Json p = parseJson(row.payloadJson);
    EXPECT_EQ(p["deleted_at"], "2024-03-10T08:15:31.250123Z");
    EXPECT_EQ(p["updated_at"], "2024-03-10T08:15:31.250123Z");
    EXPECT_EQ(p["is_active"], true);
    const LocalProduct archived = productRow(idOf(1));
    EXPECT_EQ(archived.deletedAt, QDateTime::fromSecsSinceEpoch(kStartMicros / 1000000 + 1));
    EXPECT_EQ(archived.syncStatus, QStringLiteral("pending"));

    // Archiving left is_active true, so it is forced to 0 here; otherwise the check after restore
    // would pass without restore setting it.
    db->customStatement(
        QStringLiteral("UPDATE products SET is_active = 0, sync_status = 'synced'"));
    repo->restore(productRow(idOf(1)));
    // The upsert has replaced the waiting delete, as onlyRowOf would report two rows.
    row = onlyRowOf(idOf(1));
    EXPECT_EQ(row.action, QStringLiteral("upsert"));
    p = parseJson(row.payloadJson);
    EXPECT_TRUE(p["deleted_at"].is_null());
    EXPECT_EQ(p["is_active"], true);
    EXPECT_EQ(productRow(idOf(1)).deletedAt, std::nullopt);
    EXPECT_TRUE(productRow(idOf(1)).isActive);

    // The record as the caller read it: its times are local texts, and the row is not written.
    db->customStatement(QStringLiteral("UPDATE products SET sync_status = 'synced'"));
    // The status was just set to "synced" so that a write would show: archiving, for one, turns it
    // to "pending".
    const LocalProduct read = productRow(idOf(1));
    repo->linkSupplier(read, kSupplierA);
    p = payloadOf(idOf(1));
    EXPECT_EQ(p["updated_at"], "2024-03-10T10:15:31.000");
    EXPECT_EQ(p["suppliers"].size(), 1u);
    EXPECT_EQ(productRow(idOf(1)).syncStatus, QStringLiteral("synced"));
}

// Archiving a product that is not stored writes no row but still queues it.
TEST_F(ProductOutboxTest, ArchivingAnUnknownRecordQueuesItAnyway) {
    repo->save(product());
    // A copy of a stored record under an id the table lacks, so there is no row to archive and the
    // product count stays at one.
    LocalProduct ghost = productRow(idOf(1)).copyWith({.id = QStringLiteral("ghost")});
    repo->deleteProduct(ghost);
    EXPECT_EQ(products().size(), 1u);
    EXPECT_EQ(onlyRowOf(QStringLiteral("ghost")).action, QStringLiteral("delete"));
}

TEST_F(ProductOutboxTest, CategoryPayloadBytes) {
    const Category top{.id = QStringLiteral("cat-1"),
                       .organizationId = kOrganizationId,
                       .parentId = std::nullopt,
                       .name = QStringLiteral("مشروبات \"باردة\""),
                       .isActive = false,
                       .version = 3,
                       .syncStatus = QStringLiteral("pending"),
                       .createdAt = QDateTime::fromSecsSinceEpoch(1710000000),
                       .updatedAt = QDateTime::fromSecsSinceEpoch(1710000000),
                       .deletedAt = std::nullopt};
    // This call writes the record's own times: 1710000000 is 16:00 UTC and appears as 18:00 local,
    // without a zone mark. The base version is the record's version, 3.
    ProductRepositoryTestAccess::queueCategory(*repo, top, QStringLiteral("upsert"));
    SyncOperation row = onlyRowOf(QStringLiteral("cat-1"));
    EXPECT_EQ(row.payloadJson.toUtf8().toStdString(),
              std::string(R"({"organization_id":"11111111-1111-4111-8111-111111111111",)"
                          R"("parent_id":null,"name":"مشروبات \"باردة\"","is_active":false,)"
                          R"("updated_at":"2024-03-09T18:00:00.000","deleted_at":null})"));
    EXPECT_EQ(row.entityType, QStringLiteral("category"));
    EXPECT_EQ(row.baseVersion, 3);

    // Archived now: "delete", the deletion time set, is_active as it was.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(kStartMicros / 1000, Qt::UTC);
    const Category child =
        top.copyWith({.parentId = std::optional<QString>(QStringLiteral("cat-0")),
                      .updatedAt = now,
                      .deletedAt = std::optional(now)});
    // QDateTime ends at milliseconds, so the times in child could give .250 but not .250123. The
    // expected microseconds have to come from the repository's clock, which sets this call apart
    // from queueCategory. The waiting upsert of the same category is replaced.
    ProductRepositoryTestAccess::queueCategoryWrittenNow(*repo, child, QStringLiteral("delete"));
    row = onlyRowOf(QStringLiteral("cat-1"));
    EXPECT_EQ(row.action, QStringLiteral("delete"));
    const Json p = parseJson(row.payloadJson);
    EXPECT_EQ(p["parent_id"], "cat-0");
    EXPECT_EQ(p["is_active"], false);
    EXPECT_EQ(p["deleted_at"], kNowUtcText.toStdString());
    EXPECT_EQ(p["updated_at"], kNowUtcText.toStdString());
}

}  // namespace
}  // namespace tavro::test
