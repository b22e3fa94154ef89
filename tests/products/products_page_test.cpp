/*
 * Checks the products page's logic without a window: which catalogue rows a filter shows and in
 * what order, the totals on the cards, the cell texts and the table model. Data runs from a list
 * of products and an overview of names and stock into a ProductCatalogIndex, whose shown() gives
 * row numbers that the model or namesOf turns back into products. Prices are in hundredths and
 * stock in thousandths of a unit, so 1500 reads as 15.00 or 1.5.
 */
#include "features/products/products_page_rows.h"
#include "features/products/products_table_model.h"
#include "ui/theme.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <vector>

namespace tavro {
namespace {

using namespace product_filter;

const QString kPieceUnit = QStringLiteral("unit-piece");
const QString kKilo = QString(seeded::kKilogramUnitId);

// Builds a live, active, tracked product sold by the piece. An empty SKU falls back to the id,
// which is why the name cell of p1 shows p1 as its SKU.
LocalProduct item(const QString& id, const QString& name, const QString& sku = {},
                  std::optional<QString> barcode = std::nullopt) {
    LocalProduct p;
    p.id = id;
    p.name = name;
    p.sku = sku.isEmpty() ? id : sku;
    p.barcode = std::move(barcode);
    p.isActive = true;
    p.trackInventory = true;
    p.unitId = kPieceUnit;
    p.syncStatus = QStringLiteral("pending");
    return p;
}

// Works on its own copy, so archived(piece) leaves piece live. A set deletedAt is what marks a
// product archived; no test here looks at the instant itself.
LocalProduct archived(LocalProduct p) {
    p.deletedAt = QDateTime::fromSecsSinceEpoch(1700000000);
    return p;
}

// Keeps the order of shown(), so a single comparison with the expected list checks both the
// filtering and the sorting.
QStringList namesOf(const ProductCatalogIndex& index, const ProductFilter& filter) {
    QStringList names;
    for (int row : index.shown(filter)) names << index.catalog()[row].name;
    return names;
}

// The defaults match active products of whatever stock, sorted by name, so a case names just what
// departs from that.
ProductFilter with(QString search, QString stock = kAll, QString status = kActive,
                   QString sort = kByName) {
    ProductFilter f;
    f.search = std::move(search);
    f.stock = std::move(stock);
    f.status = std::move(status);
    f.sort = std::move(sort);
    return f;
}

// The search lower-cases the text but compares the barcode as stored, and looks through the
// names of live primary suppliers only.
TEST(ProductsPageRows, FilterAndSortTable) {
    // The text abc sits in a different place in four products: the name of p1, the SKU of p2, the
    // barcode of p3 and the name of the archived p5. A search for it among active products has to
    // return the first two and leave out the others.
    std::vector<LocalProduct> catalog{
        item(QStringLiteral("p1"), QStringLiteral("Abc")),
        item(QStringLiteral("p2"), QStringLiteral("Tea"), QStringLiteral("ABC-1")),
        item(QStringLiteral("p3"), QStringLiteral("Coffee"), QStringLiteral("C-1"),
             QStringLiteral("ABC")),
        item(QStringLiteral("p4"), QStringLiteral("Sugar"), QStringLiteral("S-1"),
             QStringLiteral("629100")),
        archived(item(QStringLiteral("p5"), QStringLiteral("Old abc"))),
        item(QStringLiteral("p6"), QStringLiteral("Rice")),
    };
    // The margins are 500 for Abc, 800 for Tea, 50 for Coffee and 600 for Sugar. They sort by
    // amount: as a share of the price, Abc with no purchase price would come first.
    catalog[0].salePriceMinor = 500;
    catalog[1].salePriceMinor = 900;
    catalog[1].purchasePriceMinor = 100;
    catalog[2].salePriceMinor = 700;
    catalog[2].purchasePriceMinor = 650;
    catalog[3].salePriceMinor = 800;
    catalog[3].purchasePriceMinor = 200;
    catalog[5].isActive = false;
    catalog[3].trackInventory = false;
    ProductCatalogOverview overview;
    overview.supplierNames = {{QStringLiteral("s1"), QStringLiteral("Nile Foods")}};
    // s-archived is linked to p6 but has no name in the overview, so searching for the bare id
    // must find nothing.
    overview.primarySupplierByProduct = {{QStringLiteral("p4"), QStringLiteral("s1")},
                                         {QStringLiteral("p6"), QStringLiteral("s-archived")}};
    // Sugar has no stock entry. In the stock order it comes after Abc at 0 and before Tea at 5000.
    overview.stockMilliByProduct = {
        {QStringLiteral("p1"), 0}, {QStringLiteral("p2"), 5000}, {QStringLiteral("p3"), -2000}};
    const ProductCatalogIndex index(catalog, overview);

    struct Case {
        const char* name;
        ProductFilter filter;
        QStringList expected;
    };
    // Surrounding spaces in a search are dropped, and a part of a barcode is enough: 6291 finds
    // 629100. Sugar counts as available because it is not tracked, though it has no stock entry.
    // With no minimum set, low and out pick the same two products, at 0 and -2000.
    const std::vector<Case> cases{
        {"upper case finds sku and name, not barcode",
         with(QStringLiteral("ABC")),
         {QStringLiteral("Abc"), QStringLiteral("Tea")}},
        {"lower case the same",
         with(QStringLiteral("  abc ")),
         {QStringLiteral("Abc"), QStringLiteral("Tea")}},
        {"barcode as stored", with(QStringLiteral("6291")), {QStringLiteral("Sugar")}},
        {"supplier name", with(QStringLiteral("nile")), {QStringLiteral("Sugar")}},
        {"archived supplier not searched", with(QStringLiteral("s-archived"), kAll, kAll), {}},
        {"archived ones by status", with({}, kAll, kArchived), {QStringLiteral("Old abc")}},
        {"inactive", with({}, kAll, kInactive), {QStringLiteral("Rice")}},
        {"all statuses by name",
         with({}, kAll, kAll),
         {QStringLiteral("Abc"), QStringLiteral("Coffee"), QStringLiteral("Old abc"),
          QStringLiteral("Rice"), QStringLiteral("Sugar"), QStringLiteral("Tea")}},
        {"available: untracked or above 0",
         with({}, kAvailable),
         {QStringLiteral("Sugar"), QStringLiteral("Tea")}},
        {"low: not above the minimum",
         with({}, kLow),
         {QStringLiteral("Abc"), QStringLiteral("Coffee")}},
        {"out: 0 or below", with({}, kOut), {QStringLiteral("Abc"), QStringLiteral("Coffee")}},
        {"no barcode", with({}, kNoBarcode), {QStringLiteral("Abc"), QStringLiteral("Tea")}},
        {"price high",
         with({}, kAll, kActive, kPriceHigh),
         {QStringLiteral("Tea"), QStringLiteral("Sugar"), QStringLiteral("Coffee"),
          QStringLiteral("Abc")}},
        {"stock low",
         with({}, kAll, kActive, kStockLow),
         {QStringLiteral("Coffee"), QStringLiteral("Abc"), QStringLiteral("Sugar"),
          QStringLiteral("Tea")}},
        {"margin high",
         with({}, kAll, kActive, kMarginHigh),
         {QStringLiteral("Tea"), QStringLiteral("Sugar"), QStringLiteral("Abc"),
          QStringLiteral("Coffee")}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(namesOf(index, c.filter), c.expected) << c.name;
    }

    ProductFilter byCategory;
    catalog[0].categoryId = QStringLiteral("c1");
    // The category changed after the first index was built, so a new index is made from the
    // changed catalogue.
    const ProductCatalogIndex withCategory(catalog, overview);
    byCategory.category = QStringLiteral("c1");
    EXPECT_EQ(namesOf(withCategory, byCategory), QStringList{QStringLiteral("Abc")});
}

TEST(ProductsPageRows, CardsCountLiveProductsOnly) {
    std::vector<LocalProduct> catalog{
        item(QStringLiteral("p1"), QStringLiteral("A")),
        item(QStringLiteral("p2"), QStringLiteral("B"), {}, QStringLiteral("111")),
        archived(item(QStringLiteral("p3"), QStringLiteral("C"))),
    };
    catalog[0].purchasePriceMinor = 333;
    catalog[1].purchasePriceMinor = 1000;
    // B's stock of 2000 is above its minimum of 1000 and A's 1500 is above 0, so neither is low.
    catalog[1].minimumStockMilli = 1000;
    catalog[2].purchasePriceMinor = 999999;
    ProductCatalogOverview overview;
    // 1.5 x 3.33 = 4.995, rounded half away from zero to 5.00.
    overview.stockMilliByProduct = {
        {QStringLiteral("p1"), 1500}, {QStringLiteral("p2"), 2000}, {QStringLiteral("p3"), 9000}};
    const ProductCatalogCards cards = catalogCards(ProductCatalogIndex(catalog, overview));
    EXPECT_EQ(cards.productCount, 2);
    EXPECT_EQ(cards.stockValueMinor, 500 + 2000);
    EXPECT_EQ(cards.lowOrOut, 0);
    EXPECT_EQ(cards.withoutBarcode, 1);

    // Only archived products: every card is 0.
    const std::vector<LocalProduct> onlyArchived{archived(item(QStringLiteral("p"), "X"))};
    const ProductCatalogCards none = catalogCards(ProductCatalogIndex(onlyArchived, {}));
    EXPECT_EQ(none.productCount, 0);
    EXPECT_EQ(none.stockValueMinor, 0);
    EXPECT_EQ(none.lowOrOut, 0);
    EXPECT_EQ(none.withoutBarcode, 0);
}

// Stock 0 with minimum 0 counts as low and as out, and shows red.
TEST(ProductsPageRows, EmptyStockIsLowAndOut) {
    const std::vector<LocalProduct> catalog{item(QStringLiteral("p"), QStringLiteral("Z"))};
    const ProductCatalogIndex index(catalog, {});
    EXPECT_EQ(index.shown(with({}, kLow)).size(), 1u);
    EXPECT_EQ(index.shown(with({}, kOut)).size(), 1u);
    // The product meets both conditions but is counted once.
    EXPECT_EQ(catalogCards(index).lowOrOut, 1);
    EXPECT_EQ(ProductsTableModel::stockColor(catalog[0], 0), ui::color::danger);
}

TEST(ProductsPageRows, CellTexts) {
    ProductCatalogOverview overview;
    overview.unitNames = {{kPieceUnit, QStringLiteral("قطعة")}, {kKilo, QStringLiteral("كغ")}};
    LocalProduct piece = item(QStringLiteral("p"), QStringLiteral("P"));
    LocalProduct kilo = piece;
    kilo.unitId = kKilo;
    LocalProduct untracked = piece;
    untracked.trackInventory = false;
    LocalProduct noUnit = piece;
    noUnit.unitId = QStringLiteral("unknown");
    struct Case {
        const char* name;
        LocalProduct product;
        int64_t stock;
        QString text;
    };
    // Truncating -1500 gives -1, where rounding down would give -2. An untracked product gets its
    // fixed text in place of the stock, and a unit with no name leaves the number and the space
    // after it.
    const std::vector<Case> cases{
        {"piece truncated", piece, 1500, QStringLiteral("1 قطعة")},
        {"piece negative truncated toward zero", piece, -1500, QStringLiteral("-1 قطعة")},
        {"kilogram three decimals", kilo, 1500, QStringLiteral("1.500 كغ")},
        {"untracked", untracked, 1500, QStringLiteral("غير مخزني")},
        {"unit without entry", noUnit, 2000, QStringLiteral("2 ")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProductsTableModel::stockText(c.product, c.stock, overview), c.text) << c.name;
    }

    LocalProduct margin = piece;
    margin.salePriceMinor = 1500;
    // The percentage is taken of the purchase price: 1500 - 1200 = 300, and 300 / 1200 is 25%. A
    // purchase price of 0 has no percentage, so the amount stands alone.
    margin.purchasePriceMinor = 0;
    EXPECT_EQ(ProductsTableModel::marginText(margin), QStringLiteral("15.00 ₪"));
    margin.purchasePriceMinor = 1200;
    EXPECT_EQ(ProductsTableModel::marginText(margin), QStringLiteral("3.00 ₪ (25.0%)"));
    margin.purchasePriceMinor = 3000;
    EXPECT_EQ(ProductsTableModel::marginText(margin), QStringLiteral("-15.00 ₪ (-50.0%)"));

    EXPECT_EQ(ProductsTableModel::syncText(QStringLiteral("synced")), QStringLiteral("متزامن"));
    EXPECT_EQ(ProductsTableModel::syncText(QStringLiteral("conflict")), QStringLiteral("تعارض"));
    EXPECT_EQ(ProductsTableModel::syncText(QStringLiteral("failed")),
              QStringLiteral("بانتظار الرفع"));
    // piece is still active here: being archived takes precedence over the active flag.
    EXPECT_EQ(ProductsTableModel::statusText(archived(piece)), QStringLiteral("مؤرشف"));
    piece.isActive = false;
    EXPECT_EQ(ProductsTableModel::statusText(piece), QStringLiteral("متوقف"));
}

TEST(ProductsPageRows, ModelPassesTheTester) {
    std::vector<LocalProduct> catalog{item(QStringLiteral("p1"), QStringLiteral("A")),
                                      item(QStringLiteral("p2"), QStringLiteral("B"))};
    ProductCatalogOverview overview;
    overview.categoryNames = {{QStringLiteral("c"), QStringLiteral("مشروبات")}};
    catalog[1].categoryId = QStringLiteral("c");
    // No name is known for this category id, so row 0 falls back to the general category text.
    catalog[0].categoryId = QStringLiteral("archived-category");
    auto index = std::make_shared<const ProductCatalogIndex>(catalog, overview);
    ProductsTableModel model;
    // The tester is attached while the model is empty, so it watches the signals of both setRows
    // calls; in Fatal mode the first broken model rule ends the program.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(index, index->shown({}));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, ProductsTableModel::CategoryColumn).data().toString(),
              QStringLiteral("عام"));
    EXPECT_EQ(model.index(1, ProductsTableModel::CategoryColumn).data().toString(),
              QStringLiteral("مشروبات"));
    EXPECT_EQ(model.index(0, ProductsTableModel::SupplierColumn).data().toString(),
              QStringLiteral("غير محدد"));
    EXPECT_EQ(model.index(0, ProductsTableModel::NameColumn).data().toString(),
              QStringLiteral("A\np1 • دون باركود"));
    model.setRows(index, {});
    EXPECT_EQ(model.rowCount(), 0);
}

}  // namespace
}  // namespace tavro
