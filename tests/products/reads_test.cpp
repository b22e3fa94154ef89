/*
 * Tests the reading side of the product repository against a database: lookups by barcode and SKU,
 * supplier links, lookup tables, stock totals, the catalogue overview, duplication and watched
 * lists. Rows come in two ways: through repo->save, which also writes barcode rows, and by direct
 * inserts or SQL that imitate what sync can leave behind, such as shared codes or two primary
 * links. Time comes from a clock that the tests move by hand, so changed timestamps can be checked
 * exactly. Random totals and overview maps are compared with the same result computed row by row
 * from the stored tables.
 */
#include "products_fixture.h"

#include "core/errors.h"
#include "support/temp_profile.h"

#include <QRandomGenerator>

#include <map>

namespace tavro::test {
namespace {

class ProductReadsTest : public ProductsTest {
  public:
    // A product saved with `code` as its only barcode; returns its id.
    QString saveWithBarcode(const QString& sku, const std::optional<QString>& code,
                            const QString& name = QStringLiteral("منتج")) {
        ProductSaveArgs args = product(sku, name);
        args.barcode = code;
        repo->save(args);
        // Takes the last row of products() as the one just saved, so the id must be read before
        // another product is added.
        return products().back().id;
    }
    // A product row as sync writes it: no barcode rows, only the column.
    QString insertPulledProduct(const QString& id, const QString& sku,
                                const std::optional<QString>& barcode,
                                std::optional<QDateTime> deletedAt = std::nullopt) {
        const QDateTime now = clock->nowUtc();
        LocalProduct p;
        p.id = id;
        p.organizationId = kOrganizationId;
        p.sku = sku;
        p.barcode = barcode;
        p.name = id;
        p.productType = QStringLiteral("stock");
        p.isActive = true;
        p.syncStatus = QStringLiteral("synced");
        p.createdAt = now;
        p.updatedAt = now;
        p.deletedAt = deletedAt;
        // Goes straight into the table instead of through repo->save, so several products can be
        // given the same code.
        db->insert(db->products(), p);
        return id;
    }
    std::optional<QString> foundId(const QString& code) {
        const auto p = repo->findByBarcode(code);
        return p ? std::optional(p->id) : std::nullopt;
    }
};

TEST_F(ProductReadsTest, FindByBarcodeTrimsAndPrefersTheBarcodeRow) {
    const QString tea = saveWithBarcode(QStringLiteral("T"), QStringLiteral("111"));
    // The code is trimmed before the search. One made of spaces is then empty and finds nothing.
    EXPECT_EQ(foundId(QStringLiteral("  111 ")), tea);
    EXPECT_EQ(foundId(QStringLiteral("   ")), std::nullopt);
    EXPECT_EQ(foundId(QStringLiteral("999")), std::nullopt);

    // Inactive products are found like active ones.
    db->customStatement(QStringLiteral("UPDATE products SET is_active = 0"));
    EXPECT_EQ(foundId(QStringLiteral("111")), tea);

    // Only the column holds the code: the live product of the column is found.
    const QString pulled =
        insertPulledProduct(QStringLiteral("pulled"), QStringLiteral("P"), QStringLiteral("222"));
    EXPECT_EQ(foundId(QStringLiteral("222")), pulled);
}

TEST_F(ProductReadsTest, ABarcodeRowOfAnArchivedProductGivesNone) {
    const QString archived = saveWithBarcode(QStringLiteral("A"), QStringLiteral("111"));
    repo->deleteProduct(productRow(archived));
    // The live product has the code in its column, but the barcode row is looked up first and
    // belongs to the archived one. That ends the search: there is no fallback to the column.
    insertPulledProduct(QStringLiteral("live"), QStringLiteral("L"), QStringLiteral("111"));
    EXPECT_EQ(foundId(QStringLiteral("111")), std::nullopt);
}

// Sync can give one code to several products: scanning finds the first live one instead of
// failing.
TEST_F(ProductReadsTest, DuplicateCodesFromSyncFindTheFirstLiveProduct) {
    // This row is archived and comes first, so a lookup that took the first match without checking
    // deletedAt would return gone.
    insertPulledProduct(QStringLiteral("gone"), QStringLiteral("G"), QStringLiteral("333"),
                        clock->nowUtc());
    insertPulledProduct(QStringLiteral("first"), QStringLiteral("F"), QStringLiteral("333"));
    insertPulledProduct(QStringLiteral("second"), QStringLiteral("S"), QStringLiteral("333"));
    EXPECT_EQ(foundId(QStringLiteral("333")), QStringLiteral("first"));
}

TEST_F(ProductReadsTest, FindBySkuFindsTheLiveProductOfTheTrimmedCode) {
    const QString id = saveWithBarcode(QStringLiteral("SKU-7"), std::nullopt);
    ASSERT_TRUE(repo->findBySku(QStringLiteral(" SKU-7 ")));
    EXPECT_EQ(repo->findBySku(QStringLiteral("SKU-7"))->id, id);
    // The SKU is compared with its case; sku-7 does not find SKU-7.
    EXPECT_FALSE(repo->findBySku(QStringLiteral("sku-7")));
    repo->deleteProduct(productRow(id));
    EXPECT_FALSE(repo->findBySku(QStringLiteral("SKU-7")));
}

// Two primary links can arrive from sync: the earliest one stands and nothing fails.
TEST_F(ProductReadsTest, TwoPrimaryLinksFromSyncTakeTheEarliest) {
    insertSupplier(kSupplierA, QStringLiteral("أ"));
    insertSupplier(kSupplierB, QStringLiteral("ب"));
    const QString id = saveWithBarcode(QStringLiteral("X"), std::nullopt);
    // early is 100 seconds before the clock's time. The later link is inserted first, so insertion
    // order alone would favour supplier B.
    const QDateTime early = clock->nowUtc().addSecs(-100);
    db->insert(db->productSuppliers(), LocalProductSupplier{.id = QStringLiteral("link-late"),
                                                            .productId = id,
                                                            .supplierId = kSupplierB,
                                                            .supplierSku = std::nullopt,
                                                            .lastPurchasePriceMinor = 0,
                                                            .isPrimary = true,
                                                            .createdAt = clock->nowUtc(),
                                                            .updatedAt = clock->nowUtc()});
    db->insert(db->productSuppliers(), LocalProductSupplier{.id = QStringLiteral("link-early"),
                                                            .productId = id,
                                                            .supplierId = kSupplierA,
                                                            .supplierSku = std::nullopt,
                                                            .lastPurchasePriceMinor = 0,
                                                            .isPrimary = true,
                                                            .createdAt = early,
                                                            .updatedAt = early});
    EXPECT_EQ(repo->getPrimarySupplierId(id), kSupplierA);

    // Linking a third supplier does not trip over the two primaries either.
    insertSupplier(QStringLiteral("supplier-c"), QStringLiteral("ج"));
    // The product already has primary links, so the new one must be added as a secondary link.
    repo->linkSupplier(productRow(id), QStringLiteral("supplier-c"));
    EXPECT_TRUE(repo->isLinkedToSupplier(id, QStringLiteral("supplier-c")));
    for (const auto& l : links(id))
        if (l.supplierId == QStringLiteral("supplier-c")) {
            EXPECT_FALSE(l.isPrimary);
        }
    // The overview takes the last primary link in stored order. Here that is link-early, so it
    // agrees with getPrimarySupplierId.
    EXPECT_EQ(repo->catalogOverview().primarySupplierByProduct.value(id), kSupplierA);
}

TEST_F(ProductReadsTest, LinkSupplierCreatesOrRenewsOneLink) {
    insertSupplier(kSupplierA, QStringLiteral("أ"));
    insertSupplier(kSupplierB, QStringLiteral("ب"));
    const QString id = saveWithBarcode(QStringLiteral("X"), std::nullopt);
    EXPECT_EQ(repo->getPrimarySupplierId(id), std::nullopt);

    repo->linkSupplier(productRow(id), kSupplierA);
    auto rows = links(id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].isPrimary);
    EXPECT_EQ(rows[0].lastPurchasePriceMinor, 900);

    repo->linkSupplier(productRow(id), kSupplierB);
    EXPECT_FALSE(links(id)[1].isPrimary);

    // Both links get a supplier SKU and a price of 777 instead of 900, so a renewal that built the
    // link afresh would be noticed.
    db->customStatement(QStringLiteral(
        "UPDATE product_suppliers SET supplier_sku = 'S-1', last_purchase_price_minor = 777"));
    const auto before = links(id)[0];
    clock->advanceSeconds(30);
    repo->linkSupplier(productRow(id), kSupplierA);
    const auto after = links(id)[0];
    // Renewing keeps the row's id, SKU, price, primary flag and creation time, and moves updatedAt
    // by the 30 seconds. The count of 2 below shows that no third link was added.
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.supplierSku, QStringLiteral("S-1"));
    EXPECT_EQ(after.lastPurchasePriceMinor, 777);
    EXPECT_TRUE(after.isPrimary);
    EXPECT_EQ(after.createdAt, before.createdAt);
    EXPECT_EQ(after.updatedAt, before.updatedAt.addSecs(30));
    EXPECT_EQ(links(id).size(), 2u);
    // One save and three link calls leave a single row in the outbox.
    EXPECT_EQ(count(QStringLiteral("sync_outbox")), 1);
    EXPECT_FALSE(repo->isLinkedToSupplier(id, QStringLiteral("nobody")));
}

TEST_F(ProductReadsTest, ProductsForSupplierAreActiveLiveAndByName) {
    insertSupplier(kSupplierA, QStringLiteral("أ"));
    insertSupplier(kSupplierB, QStringLiteral("ب"));
    EXPECT_TRUE(repo->getProductsForSupplier(kSupplierA).empty());
    auto linked = [&](const QString& sku, const QString& name) {
        ProductSaveArgs args = product(sku, name);
        args.primarySupplierId = kSupplierA;
        repo->save(args);
        return products().back();
    };
    linked(QStringLiteral("2"), QStringLiteral("ب-منتج"));
    linked(QStringLiteral("1"), QStringLiteral("أ-منتج"));
    // The next three products each miss one condition: SKU 3 is inactive, 4 is archived and 5 is
    // not linked to the supplier.
    ProductSaveArgs inactive = product(QStringLiteral("3"), QStringLiteral("ت"));
    inactive.primarySupplierId = kSupplierA;
    inactive.isActive = false;
    repo->save(inactive);
    repo->deleteProduct(linked(QStringLiteral("4"), QStringLiteral("ث")));
    saveWithBarcode(QStringLiteral("5"), std::nullopt);

    QStringList names;
    for (const auto& p : repo->getProductsForSupplier(kSupplierA)) names << p.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("أ-منتج"), QStringLiteral("ب-منتج")}));
    EXPECT_TRUE(repo->getProductsForSupplier(kSupplierB).empty());
}

TEST_F(ProductReadsTest, LookupTables) {
    // s-2 is inserted before s-1, but the list is ordered by name. The type both counts as a
    // supplier and an inactive supplier stays in the list; the deleted one and the customer do
    // not.
    insertSupplier(QStringLiteral("s-2"), QStringLiteral("ب مورد"));
    insertSupplier(QStringLiteral("s-1"), QStringLiteral("أ مورد"), QStringLiteral("both"));
    insertSupplier(QStringLiteral("s-off"), QStringLiteral("ت متوقف"), QStringLiteral("supplier"),
                   std::nullopt, false);
    insertSupplier(QStringLiteral("s-gone"), QStringLiteral("محذوف"), QStringLiteral("supplier"),
                   clock->nowUtc());
    insertSupplier(QStringLiteral("c-1"), QStringLiteral("زبون"), QStringLiteral("customer"));
    QStringList suppliers;
    for (const auto& s : repo->getSuppliers()) suppliers << s.id;
    EXPECT_EQ(suppliers,
              (QStringList{QStringLiteral("s-1"), QStringLiteral("s-2"), QStringLiteral("s-off")}));

    // The closed warehouse would sort first by name, so its absence is plain. The second id
    // expected below is in the database without this test adding it.
    insertWarehouse(QStringLiteral("w-closed"), QStringLiteral("أ مغلق"), false);
    insertWarehouse(kBranchWarehouse, QStringLiteral("الفرع"));
    QStringList warehouses;
    for (const auto& w : repo->getWarehouses()) warehouses << w.id;
    EXPECT_EQ(warehouses, (QStringList{kBranchWarehouse,
                                       QStringLiteral("cccccccc-cccc-4ccc-8ccc-cccccccccccc")}));

    QStringList units;
    for (const auto& u : repo->getUnits()) units << u.name;
    EXPECT_EQ(units, (QStringList{QStringLiteral("قطعة"), QStringLiteral("كيلوغرام")}));

    const QDateTime now = clock->nowUtc();
    auto category = [&](const QString& id, const QString& name, bool active,
                        std::optional<QDateTime> deleted) {
        db->insert(db->categories(), Category{.id = id,
                                              .organizationId = kOrganizationId,
                                              .parentId = std::nullopt,
                                              .name = name,
                                              .isActive = active,
                                              .syncStatus = QStringLiteral("synced"),
                                              .createdAt = now,
                                              .updatedAt = now,
                                              .deletedAt = deleted});
    };
    // Of these three, c-a alone is both active and not deleted. It is listed before the category
    // that was already there, though its id sorts after it.
    category(QStringLiteral("c-a"), QStringLiteral("ألبان"), true, std::nullopt);
    category(QStringLiteral("c-off"), QStringLiteral("ب"), false, std::nullopt);
    category(QStringLiteral("c-gone"), QStringLiteral("ت"), true, now);
    QStringList categories;
    for (const auto& c : repo->getCategories()) categories << c.id;
    EXPECT_EQ(categories, (QStringList{QStringLiteral("c-a"),
                                       QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa")}));

    // categoryNames is a sorted map, so keys() lists the two ids in id order, the reverse of
    // getCategories. unitNames holds the short form of the unit, not the full name that getUnits
    // gives.
    const ProductCatalogOverview overview = repo->catalogOverview();
    EXPECT_EQ(overview.categoryNames.keys(),
              (QStringList{QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"),
                           QStringLiteral("c-a")}));
    EXPECT_EQ(overview.unitNames.value(QStringLiteral("dddddddd-dddd-4ddd-8ddd-dddddddddddd")),
              QStringLiteral("كغم"));
    EXPECT_EQ(overview.supplierNames.size(), 3);
    EXPECT_EQ(overview.supplierNames.value(QStringLiteral("s-1")), QStringLiteral("أ مورد"));
}

TEST_F(ProductReadsTest, StockHistoryAndTotalsCoverEveryWarehouse) {
    insertWarehouse(kBranchWarehouse, QStringLiteral("الفرع"));
    const QString id = saveWithBarcode(QStringLiteral("X"), std::nullopt);
    const QString other = saveWithBarcode(QStringLiteral("Y"), std::nullopt);
    insertMovement(QStringLiteral("m1"), id, QStringLiteral("purchase_receipt"), 3000,
                   kBranchWarehouse);
    // Moves m2 to a later time; the history lists the newest movement first.
    clock->advanceSeconds(10);
    insertMovement(QStringLiteral("m2"), id, QStringLiteral("sale_issue"), -500, kBranchWarehouse);
    QStringList history;
    for (const auto& m : repo->stockHistory(id)) history << m.id;
    EXPECT_EQ(history, (QStringList{QStringLiteral("m2"), QStringLiteral("m1")}));

    const auto overview = repo->catalogOverview();
    // 3000 - 500 = 2500. A product without movements has no entry at all, which contains() can
    // tell from an entry of 0 and value() cannot.
    EXPECT_EQ(overview.stockMilliByProduct.value(id), 2500);
    EXPECT_FALSE(overview.stockMilliByProduct.contains(other));
}

// The totals summed in SQL equal those of adding up every movement one by one.
TEST_F(ProductReadsTest, StockTotalsMatchTheRowByRowSum) {
    insertWarehouse(kBranchWarehouse, QStringLiteral("الفرع"));
    QRandomGenerator random(17);
    std::vector<QString> ids;
    for (int i = 0; i < 20; ++i)
        ids.push_back(saveWithBarcode(QStringLiteral("P%1").arg(i), std::nullopt));
    std::map<QString, int64_t> expected;
    db->transaction([&] {
        for (int i = 0; i < 600; ++i) {
            const QString& id = ids[random.bounded(15)];  // five products keep no movement
            // The upper bound is excluded, so quantities run from -5000 to 4999 and totals can
            // fall on either side of zero.
            const int64_t q = random.bounded(-5000, 5000);
            insertMovement(
                QStringLiteral("m%1").arg(i), id, QStringLiteral("inventory_adjustment"), q,
                i % 2 ? kBranchWarehouse : QStringLiteral("cccccccc-cccc-4ccc-8ccc-cccccccccccc"));
        }
    });
    // The expected sums come from reading the rows back, and a product gets an entry only once a
    // movement names it.
    for (const auto& m : db->select(db->stockMovements()).get())
        expected[m.productId] += m.quantityMilli;
    const auto totals = repo->catalogOverview().stockMilliByProduct;
    // The size check is needed because the loop below visits expected products only and would miss
    // a surplus entry.
    EXPECT_EQ(static_cast<size_t>(totals.size()), expected.size());
    for (const auto& [id, total] : expected) EXPECT_EQ(totals.value(id), total) << id.toStdString();
}

// The overview's maps equal those of reading every row in stored order and letting the last
// primary link of a product win, whatever order the links were written in and whatever the
// ids hold: ids outside ASCII (Arabic, and characters beyond 16 bits, whose order as stored
// bytes differs from Qt's) and products with links but no stock, or stock but no links.
TEST_F(ProductReadsTest, CatalogOverviewMatchesTheRowByRowReading) {
    const QStringList suppliers{QStringLiteral("s-1"), QStringLiteral("s-2"),
                                QStringLiteral("مورد"), QStringLiteral("s-\U0001F600")};
    for (const QString& s : suppliers) insertSupplier(s, s);
    // The last two stems sort differently in the two encodings. As UTF-8 bytes, U+FF21 (EF BC A1)
    // comes before U+1F600 (F0 9F 98 80); as UTF-16, which Qt compares, the surrogate D83D puts
    // U+1F600 first. Code that assumed the two orders agree would go wrong on these ids.
    const QStringList stems{QStringLiteral("p"), QStringLiteral("منتج"),
                            QStringLiteral("\U0001F600"), QStringLiteral("\uFF21")};
    QStringList ids;
    // The stems are dealt out in turn, so the 40 ids hold ten of each: for i = 5, 5 % 4 = 1 picks
    // the second stem.
    for (int i = 0; i < 40; ++i)
        ids << insertPulledProduct(stems[i % stems.size()] + QString::number(i),
                                   QStringLiteral("S%1").arg(i), std::nullopt);
    // Each seed starts from empty link and movement tables but keeps the products and suppliers.
    // SCOPED_TRACE adds the seed to a failure's message.
    for (const int seed : {3, 11, 29}) {
        SCOPED_TRACE(seed);
        QRandomGenerator random(static_cast<quint32>(seed));
        db->transaction([&] {
            db->customStatement(QStringLiteral("DELETE FROM product_suppliers"));
            db->customStatement(QStringLiteral("DELETE FROM stock_movements"));
            for (int i = 0; i < 120; ++i) {
                const QString& product = ids[random.bounded(ids.size())];
                const QString& supplier = suppliers[random.bounded(suppliers.size())];
                // The ids l3-0, l3-1 and so on do not repeat, so what OR IGNORE skips is a row
                // that breaks some other constraint. About two links in three are drawn as
                // primary, so a product can have several, and with created_at at 0 throughout,
                // time cannot rank them.
                db->customStatement(
                    QStringLiteral(
                        "INSERT OR IGNORE INTO product_suppliers (id, product_id, supplier_id, "
                        "is_primary, created_at, updated_at) VALUES (?, ?, ?, ?, 0, 0)"),
                    {QStringLiteral("l%1-%2").arg(seed).arg(i), product, supplier,
                     int64_t{random.bounded(3) != 0}});
            }
            // Drawing from the first 30 ids leaves the last ten without stock, though they may
            // have links.
            for (int i = 0; i < 80; ++i)
                insertMovement(QStringLiteral("m%1-%2").arg(seed).arg(i), ids[random.bounded(30)],
                               QStringLiteral("inventory_adjustment"), random.bounded(-3000, 3000));
        });

        // insert replaces an earlier value under the same key, so reading in rowid order leaves
        // the last primary link of a product in the map.
        QMap<QString, QString> primary;
        for (const auto& link : db->customSelect(QStringLiteral(
                 "SELECT product_id, supplier_id FROM product_suppliers WHERE is_primary = 1 "
                 "ORDER BY rowid")))
            primary.insert(link.text(QStringLiteral("product_id")),
                           link.text(QStringLiteral("supplier_id")));
        QMap<QString, int64_t> stock;
        for (const auto& m : db->select(db->stockMovements()).get())
            stock[m.productId] += m.quantityMilli;

        const ProductCatalogOverview overview = repo->catalogOverview();
        EXPECT_EQ(overview.primarySupplierByProduct, primary);
        EXPECT_EQ(overview.stockMilliByProduct, stock);
        // Keys come back in UTF-16 order: s-1, s-2, then the s- id with the surrogate pair, and
        // the Arabic id last, since its first letter U+0645 is above the letter s.
        EXPECT_EQ(overview.supplierNames.keys(),
                  (QStringList{suppliers[0], suppliers[1], suppliers[3], suppliers[2]}));
    }
}

TEST_F(ProductReadsTest, DuplicateMakesAnInactiveCopyWithoutBarcodes) {
    insertSupplier(kSupplierA, QStringLiteral("أ"));
    ProductSaveArgs args = product(QStringLiteral("A1"), QStringLiteral("شاي"));
    args.barcode = QStringLiteral("111");
    args.primarySupplierId = kSupplierA;
    args.description = QStringLiteral("وصف");
    args.initialStockMilli = 5000;
    repo->save(args);

    // 1710058530042 ms since the epoch: the remainder by 10000 is 42.
    clock->set(int64_t{1710058530042} * 1000);
    // The SKU's suffix is the clock's milliseconds modulo 10000, written without leading zeros:
    // 42, not 0042.
    repo->duplicate(productRow(idOf(1)));
    const LocalProduct copy = products().back();
    EXPECT_EQ(copy.sku, QStringLiteral("A1-COPY-42"));
    EXPECT_EQ(copy.name, QStringLiteral("شاي - نسخة"));
    EXPECT_FALSE(copy.isActive);
    EXPECT_EQ(copy.barcode, std::nullopt);
    // The copy has no barcode in its column or as a row, and no movement, so the 5000 of stock
    // stays with the original; the description and the primary supplier are carried over.
    EXPECT_TRUE(barcodeRows(copy.id).empty());
    EXPECT_TRUE(movements(copy.id).empty());
    EXPECT_EQ(copy.description, QStringLiteral("وصف"));
    EXPECT_EQ(repo->getPrimarySupplierId(copy.id), kSupplierA);
}

TEST_F(ProductReadsTest, WatchedListsFollowArchiveAndRestore) {
    saveWithBarcode(QStringLiteral("B"), std::nullopt, QStringLiteral("ب"));
    const QString first = saveWithBarcode(QStringLiteral("A"), std::nullopt, QStringLiteral("أ"));
    std::unique_ptr<db::Watch<std::vector<LocalProduct>>> active(repo->watchActive());
    std::unique_ptr<db::Watch<std::vector<LocalProduct>>> catalog(repo->watchCatalog());
    auto names = [](const std::vector<LocalProduct>& list) {
        QStringList out;
        for (const auto& p : list) out << p.name;
        return out;
    };
    // The lists may load after the watch calls return, so their values are read once ready() is
    // true for both.
    ASSERT_TRUE(waitUntil([&] { return active->ready() && catalog->ready(); }));
    EXPECT_EQ(names(active->value()), (QStringList{QStringLiteral("أ"), QStringLiteral("ب")}));

    repo->deleteProduct(productRow(first));
    ASSERT_TRUE(waitUntil([&] { return active->value().size() == 1; }));
    EXPECT_EQ(names(active->value()), QStringList{QStringLiteral("ب")});
    // The size is tested before element 0 is used. The archived product stays in the catalogue
    // list, with deletedAt set.
    ASSERT_TRUE(
        waitUntil([&] { return catalog->value().size() == 2 && catalog->value()[0].deletedAt; }));

    repo->restore(productRow(first));
    ASSERT_TRUE(waitUntil([&] { return active->value().size() == 2; }));
}

}  // namespace
}  // namespace tavro::test
