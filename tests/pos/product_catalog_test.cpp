/*
 * Checks the product catalogue on its own, with no page and no database: scanning a code,
 * filtering and ordering the grid, counting for the category chips, and the stock badge. The
 * tables hold plain text and numbers, which small builders turn into products and categories
 * before the catalogue is asked. Stock and weights are in thousandths. The filter and chip tests
 * share one shop, so a change to its products or categories shifts the expected lists and counts
 * of both.
 */
#include "features/pos/product_catalog.h"
#include "core/domain/seeded_ids.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavro::pos {
namespace {

using test::byName;
using test::PrintTo;
using test::u;

// --- scanning -------------------------------------------------------------------------------

struct ScanProduct {
    const char* id;
    const char* sku;
    const char* barcode;  // nullptr: none
    bool scale = false;
    bool active = true;
};

LocalProduct row(const ScanProduct& p) {
    LocalProduct product;
    product.id = u(p.id);
    product.name = u(p.id);
    product.sku = u(p.sku);
    if (p.barcode) product.barcode = u(p.barcode);
    product.isScaleBarcode = p.scale;
    product.isActive = p.active;
    return product;
}

// The quantity is nonzero only for a scale code, which carries its weight; an exact match and a
// failed scan both expect 0.
struct ScanCase {
    const char* name;
    std::vector<ScanProduct> products;
    const char* code;
    ScanMatch::Kind kind;
    const char* productId;  // nullptr when not found
    int64_t quantityMilli;
};

using Kind = ScanMatch::Kind;
// A scale code has 13 characters: a leading 2, five for the item, five for the weight and two
// more. 2123450125099 is thus item 12345 with 01250, or 1250 thousandths.
const ScanProduct kScale12345{"scale", "S-1", "12345", true};

// An exact match on barcode or SKU wins over the scale reading, with the SKU compared in any case
// and the barcode only as stored. The item code need only end a scale product's barcode, or its
// SKU when it has no barcode, so 9912345 matches 12345. Two different candidates give no match
// rather than a guess, but inactive products do not count as candidates. The weight must be five
// plain digits: +1250 and a blank before 1250 are refused, though a lenient number parser would
// take both.
const ScanCase kScans[] = {
    {"ExactBarcodeBeforeTheScaleRule",
     {{"plain", "P-1", "2123450125099"}, kScale12345},
     "2123450125099",
     Kind::Exact,
     "plain",
     0},
    {"ScaleCodeAddsItsThousandths", {kScale12345}, "2123450125099", Kind::Scale, "scale", 1250},
    {"ScaleCodeEndingWithTheItemCode",
     {{"scale", "S-1", "9912345", true}},
     "2123450125099",
     Kind::Scale,
     "scale",
     1250},
    {"ScaleCodeFromTheSkuWithoutBarcode",
     {{"scale", "212345", nullptr, true}},
     "2123450000107",
     Kind::Scale,
     "scale",
     1},
    {"ScaleWeightZero", {kScale12345}, "2123450000099", Kind::NotFound, nullptr, 0},
    {"TwoScaleCandidates",
     {kScale12345, {"other", "S-2", "5512345", true}},
     "2123450125099",
     Kind::NotFound,
     nullptr,
     0},
    {"ScaleWeightWithALetter", {kScale12345}, "21234501a5099", Kind::NotFound, nullptr, 0},
    {"ScaleWeightWithASign", {kScale12345}, "212345+125099", Kind::NotFound, nullptr, 0},
    {"ScaleWeightWithABlank", {kScale12345}, "212345 125099", Kind::NotFound, nullptr, 0},
    {"ScaleWeightInArabicDigits", {kScale12345}, "212345٠١٢٥٠99", Kind::NotFound, nullptr, 0},
    {"TwelveCharacters", {kScale12345}, "212345012509", Kind::NotFound, nullptr, 0},
    {"NotBeginningWithTwo", {kScale12345}, "3123450125099", Kind::NotFound, nullptr, 0},
    {"NotAScaleProduct", {{"plain", "P-1", "12345"}}, "2123450125099", Kind::NotFound, nullptr, 0},
    {"SkuInAnotherCase", {{"p", "AbC-1", nullptr}}, "aBc-1", Kind::Exact, "p", 0},
    {"BarcodeOnlyAsStored", {{"p", "P-1", "AB12"}}, "ab12", Kind::NotFound, nullptr, 0},
    {"BarcodeAndSkuOfOneProduct", {{"p", "X1", "X1"}}, "X1", Kind::Exact, "p", 0},
    {"TwoExactMatches",
     {{"a", "A-1", "X1"}, {"b", "x1", nullptr}},
     "X1",
     Kind::NotFound,
     nullptr,
     0},
    {"InactiveBarcode", {{"p", "P-1", "777", false, false}}, "777", Kind::NotFound, nullptr, 0},
    {"InactiveSku", {{"p", "P-1", nullptr, false, false}}, "p-1", Kind::NotFound, nullptr, 0},
    {"InactiveScaleProductIsNoCandidate",
     {kScale12345, {"old", "S-2", "5512345", true, false}},
     "2123450125099",
     Kind::Scale,
     "scale",
     1250},
    {"InactiveTwinLeavesOneExactMatch",
     {{"a", "A-1", "X1"}, {"b", "x1", nullptr, false, false}},
     "X1",
     Kind::Exact,
     "a",
     0},
};

class ScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, FindsOneProductOrNone) {
    const ScanCase& c = GetParam();
    std::vector<LocalProduct> products;
    for (const ScanProduct& p : c.products) products.push_back(row(p));
    const ProductCatalog catalog(products);
    const ScanMatch match = catalog.scan(u(c.code));
    EXPECT_EQ(match.kind, c.kind);
    if (c.productId) {
        // A failed scan has no product to look up, so the index is checked before it is used.
        ASSERT_GE(match.index, 0);
        EXPECT_EQ(catalog.product(match.index).id, u(c.productId));
    }
    EXPECT_EQ(match.quantityMilli, c.quantityMilli);
}

INSTANTIATE_TEST_SUITE_P(Codes, ScanTest, ::testing::ValuesIn(kScans), byName);

// --- the grid's filter and the chips --------------------------------------------------------

Category category(const char* id, const char* name, const char* parent = nullptr) {
    Category c;
    c.id = u(id);
    c.name = u(name);
    // A category without a parent is a top one.
    if (parent) c.parentId = u(parent);
    c.isActive = true;
    return c;
}

// The table is not in name order, so a catalogue that merely kept the given order would fail. A
// null barcode means the product has none.
struct GridProduct {
    const char* id;
    const char* name;
    const char* sku;
    const char* barcode;
    const char* categoryId;
    bool track;
    int64_t stock;
    int64_t minimum;
    bool active = true;
};

// Names in code-unit order: تفاح < جبن < حليب < خبز < شيدر < صابون < عسل.
const GridProduct kShop[] = {
    {"milk", "حليب", "DA-01", "222AB", "dairy", true, 500, 1000},
    {"apple", "تفاح", "FR-01", "111", "fruit", true, 5000, 1000},
    {"bread", "خبز", "BK-01", nullptr, "food", false, 0, 0},
    {"soap", "صابون", "HS-01", "333", "home", true, 0, 0},
    {"cheese", "جبن", "DA-02", nullptr, "dairy", true, -2000, 0},
    {"cheddar", "شيدر", "DA-03", nullptr, "cheddarCat", true, 3000, 0},
    {"honey", "عسل", "HN-01", nullptr, "archived", true, 2000, 0},
    {"old", "قديم", "OLD-1", "444", "food", false, 0, 0, false},
};

// Three levels deep: food holds dairy and fruit, and dairy holds cheddarCat. The honey's category
// "archived" is left out on purpose of the tests that filter by an unlisted category.
const std::vector<Category> kCategories = {
    category("cheddarCat", "شيدر", "dairy"),
    category("dairy", "ألبان", "food"),
    category("food", "طعام"),
    category("fruit", "فواكه", "food"),
    category("home", "منزل"),
};

class GridFixture {
  public:
    GridFixture() {
        std::vector<LocalProduct> products;
        QHash<QString, int64_t> stock;
        for (const GridProduct& g : kShop) {
            LocalProduct p;
            p.id = u(g.id);
            p.name = u(g.name);
            p.sku = u(g.sku);
            if (g.barcode) p.barcode = u(g.barcode);
            p.categoryId = u(g.categoryId);
            p.trackInventory = g.track;
            p.minimumStockMilli = g.minimum;
            p.isActive = g.active;
            products.push_back(p);
            // Soap gets no stock entry at all, so the low-stock case also shows that a missing
            // entry counts as 0.
            if (g.stock != 0) stock.insert(p.id, g.stock);
        }
        // The stock is set after this assignment, which replaces the whole catalogue.
        catalog = ProductCatalog(products);
        catalog.setStock(stock);
    }
    QStringList shownIds(const ProductFilter& filter) const {
        QStringList ids;
        for (const int i : catalog.shown(filter, kCategories)) ids << catalog.product(i).id;
        return ids;
    }
    ProductCatalog catalog;
};

struct FilterCase {
    const char* name;
    ProductFilter filter;
    QStringList favorites;
    QStringList shown;
};

// The inactive product is the one missing from this list.
const QStringList kAllByName = {u("apple"),   u("cheese"), u("milk"), u("bread"),
                                u("cheddar"), u("soap"),   u("honey")};

// Food takes in dairy and fruit but not cheddar, which sits two levels down; dairy does take it
// in. Untracked bread counts as in stock, and low stock means at or under the minimum, so soap
// with 0 against 0 is listed. A favourite that matches no product is ignored. In the last case
// "01" and food leave milk, apple and bread, and the favourites then drop milk.
const FilterCase kFilters[] = {
    {"EverythingActiveByName", {}, {}, kAllByName},
    {"FavouritesFirstEachGroupByName",
     {},
     {u("soap"), u("milk"), u("nobody")},
     {u("milk"), u("soap"), u("apple"), u("cheese"), u("bread"), u("cheddar"), u("honey")}},
    {"FavouritesOnly", {.favoritesOnly = true}, {u("soap"), u("milk")}, {u("milk"), u("soap")}},
    {"SkuContainsTheQuery", {.query = u("da-0")}, {}, {u("cheese"), u("milk"), u("cheddar")}},
    {"NameContainsTheQuery", {.query = u("بن")}, {}, {u("cheese")}},
    {"BarcodeAsStored", {.query = u("222")}, {}, {u("milk")}},
    {"BarcodeLettersOnlyInTheirOwnCase", {.query = u("ab")}, {}, {}},
    {"InactiveNotFoundBySearch", {.query = u("444")}, {}, {}},
    {"TopCategoryTakesDirectSubCategories",
     {.categoryId = u("food")},
     {},
     {u("apple"), u("cheese"), u("milk"), u("bread")}},
    {"SubCategory", {.categoryId = u("dairy")}, {}, {u("cheese"), u("milk"), u("cheddar")}},
    {"CategoryNoLongerActiveStillFilters", {.categoryId = u("archived")}, {}, {u("honey")}},
    {"InStockOnly",
     {.inStockOnly = true},
     {},
     {u("apple"), u("milk"), u("bread"), u("cheddar"), u("honey")}},
    {"LowStockOnly", {.lowStockOnly = true}, {}, {u("cheese"), u("milk"), u("soap")}},
    {"EveryTestTogether",
     {.query = u("01"), .categoryId = u("food"), .inStockOnly = true, .favoritesOnly = true},
     {u("apple"), u("bread"), u("soap")},
     {u("apple"), u("bread")}},
};

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, ShowsTheProductsThatPassEveryTest) {
    const FilterCase& c = GetParam();
    GridFixture grid;
    grid.catalog.setFavorites(c.favorites);
    EXPECT_EQ(grid.shownIds(c.filter), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterTest, ::testing::ValuesIn(kFilters), byName);

TEST(CategoryChips, CountActiveProductsInTheCategoryAndItsDirectSubCategories) {
    GridFixture grid;
    // The first chip has no id and counts all 7 active products. Food has 4: apple, milk, cheese
    // and bread. Cheddar and honey appear only in the 7, since one is two levels below food and
    // the other's category is not listed.
    const std::vector<CategoryChip> top = {
        {std::nullopt, u("الكل"), 7}, {u("food"), u("طعام"), 4}, {u("home"), u("منزل"), 1}};
    EXPECT_EQ(grid.catalog.categoryChips(kCategories), top);
    // These chips count a category's own products alone: dairy has 2, milk and cheese, without the
    // cheddar below it.
    const std::vector<CategoryChip> underFood = {{u("dairy"), u("ألبان"), 2},
                                                 {u("fruit"), u("فواكه"), 1}};
    EXPECT_EQ(grid.catalog.subCategoryChips(kCategories, u("food")), underFood);
    const std::vector<CategoryChip> underHome;
    EXPECT_EQ(grid.catalog.subCategoryChips(kCategories, u("home")), underHome);
}

// --- badges and availability ----------------------------------------------------------------

struct BadgeCase {
    const char* name;
    bool track;
    bool kilogram;
    bool scale;
    bool allowNegative;
    int64_t stock;
    int64_t minimum;
    const char* text;
    BadgeTone tone;
    bool unavailable;
};

// Out of stock is decided before low stock, so 0 against a minimum of 0 is red and not amber,
// while 1000 against 1000 is amber. Kilograms show three decimals, for a scale product too,
// whatever its unit. Pieces are cut toward zero: 2999 shows 2 and -1500 shows -1. A product is
// unavailable only when it is tracked, has nothing left and may not go negative.
const BadgeCase kBadges[] = {
    {"NotTracked", false, false, false, false, 0, 0, "غير مخزني", BadgeTone::Grey, false},
    {"KilogramInStock", true, true, false, false, 2500, 1000, "متوفر • 2.500 كغم",
     BadgeTone::Indigo, false},
    {"ScaleProductInKilograms", true, false, true, false, 750, 1000, "منخفض • 0.750 كغم",
     BadgeTone::Amber, false},
    {"NegativeAllowedStaysTappable", true, false, false, true, 0, 0, "نافد • 0 قطعة",
     BadgeTone::Red, false},
    {"ZeroWithMinimumZero", true, false, false, false, 0, 0, "نافد • 0 قطعة", BadgeTone::Red, true},
    {"BelowZeroTruncatesTowardZero", true, false, false, true, -1500, 0, "نافد • -1 قطعة",
     BadgeTone::Red, false},
    {"AtTheMinimum", true, false, false, false, 1000, 1000, "منخفض • 1 قطعة", BadgeTone::Amber,
     false},
    {"PiecesTruncated", true, false, false, false, 2999, 1000, "متوفر • 2 قطعة", BadgeTone::Indigo,
     false},
    {"OneThousandthIsAvailable", true, true, false, false, 1, 0, "متوفر • 0.001 كغم",
     BadgeTone::Indigo, false},
};

class BadgeTest : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(BadgeTest, ReadsStockStateAndQuantity) {
    const BadgeCase& c = GetParam();
    LocalProduct p;
    p.trackInventory = c.track;
    p.unitId = QString(c.kilogram ? seeded::kKilogramUnitId : seeded::kPieceUnitId);
    p.isScaleBarcode = c.scale;
    p.allowNegativeStock = c.allowNegative;
    p.minimumStockMilli = c.minimum;
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(stockBadge(p, c.stock), (StockBadge{u(c.text), c.tone}));
    EXPECT_EQ(isUnavailable(p, c.stock), c.unavailable);
}

INSTANTIATE_TEST_SUITE_P(Badges, BadgeTest, ::testing::ValuesIn(kBadges), byName);

}  // namespace
}  // namespace tavro::pos
