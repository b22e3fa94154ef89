/*
 * Pins down the cart's arithmetic in whole minor units, thousandths of a unit and basis points,
 * where 10000 is the whole. The parameterized tests build a cart or a line from a table row and
 * compare the results with the row's worked amounts; the plain tests cover merging, document
 * items, overflow and the discount's range. Two roundings run side by side: a line rounds its own
 * subtotal and tax, while the totals come from document prices that already carry the invoice
 * discount, so the two can differ once such a discount applies. A refused change must leave the
 * cart as it was.
 */
#include "features/pos/cart.h"
#include "core/domain/seeded_ids.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace tavro::pos {
namespace {

using test::byName;
using test::PrintTo;
using test::u;

// Builds an active product whose name is derived from its id, so tests can predict descriptions. A
// rate of 1600 is 16 %, and the unit decides whether the quantity label counts pieces or
// kilograms.
LocalProduct product(const QString& id, int64_t salePriceMinor, int64_t taxRateBps = 0,
                     bool kilogram = false) {
    LocalProduct p;
    p.id = id;
    p.name = QStringLiteral("منتج ") + id;
    p.salePriceMinor = salePriceMinor;
    p.taxRateBps = taxRateBps;
    p.unitId = QString(kilogram ? seeded::kKilogramUnitId : seeded::kPieceUnitId);
    p.isActive = true;
    return p;
}

// One cart line in raw integers: a quantity of 2500 is 2.5 units and a discount of 1000 is 10 %.
struct LineSpec {
    int64_t unitPriceMinor;
    int64_t taxRateBps;
    int64_t quantityMilli;
    int64_t discountBps;
};

// Expected amounts for one cart. The line amounts ignore the invoice discount; the document price
// and the totals include it.
struct ArithmeticCase {
    const char* name;
    std::vector<LineSpec> lines;
    int64_t invoiceDiscountBps;
    // The first line's amounts, as shown on it.
    int64_t effectiveUnitPrice, lineSubtotal, lineTax, lineAmount;
    // The first line's unit price in the document.
    int64_t documentUnitPrice;
    // The total is subtotal plus tax. The discount is what the lines' own subtotals lose on the
    // way to the document: 2813 - 2673 = 140 in the first case.
    CartTotals totals;
};

// Halves round away from zero, so -2.5 becomes -3. A small invoice discount can vanish in the unit
// price: 100 less 0.5 % is 99.5, which rounds back to 100, while 0.51 % gives 99.49 and so 99. Tax
// is taken from the rounded subtotal: 16 % of 2673 is 427.68, stored as 428.
const ArithmeticCase kArithmetic[] = {
    // The line rounds 2812.5 up to 2813; the document line of 1069 comes to round(2672.5).
    {"WorkedExample",
     {{1250, 1600, 2500, 1000}},
     500,
     1125,
     2813,
     450,
     3263,
     1069,
     {.subtotal = 2673, .discount = 140, .tax = 428, .total = 3101}},
    {"WorkedExampleWithoutInvoiceDiscount",
     {{1250, 1600, 2500, 1000}},
     0,
     1125,
     2813,
     450,
     3263,
     1125,
     {.subtotal = 2813, .discount = 0, .tax = 450, .total = 3263}},
    {"FullInvoiceDiscount",
     {{1250, 1600, 2500, 1000}, {300, 0, 1000, 0}},
     10000,
     1125,
     2813,
     450,
     3263,
     0,
     {.subtotal = 0, .discount = 3113, .tax = 0, .total = 0}},
    {"NegativeHalfRoundsAway",
     {{-1, 0, 2500, 0}},
     0,
     -1,
     -3,
     0,
     -3,
     -1,
     {.subtotal = -3, .discount = 0, .tax = 0, .total = -3}},
    {"HalfAMinorOffRoundsBack",
     {{100, 0, 1000, 0}},
     50,
     100,
     100,
     0,
     100,
     100,
     {.subtotal = 100, .discount = 0, .tax = 0, .total = 100}},
    {"OneMinorOff",
     {{100, 0, 1000, 0}},
     51,
     100,
     100,
     0,
     100,
     99,
     {.subtotal = 99, .discount = 1, .tax = 0, .total = 99}},
    {"FullLineDiscount", {{999, 1600, 3000, 10000}}, 0, 0, 0, 0, 0, 0, {}},
    {"TwoLinesWeighedAndTaxed",
     {{1200, 1600, 1500, 0}, {250, 0, 4000, 2000}},
     0,
     1200,
     1800,
     288,
     2088,
     1200,
     {.subtotal = 2600, .discount = 0, .tax = 288, .total = 2888}},
};

class CartArithmeticTest : public ::testing::TestWithParam<ArithmeticCase> {};

TEST_P(CartArithmeticTest, LinesShowTheirOwnAmountsAndTotalsAreTheDocuments) {
    const ArithmeticCase& c = GetParam();
    Cart cart;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        const LineSpec& s = c.lines[i];
        // The index serves as product id to keep the specs on separate lines, since putting a
        // known id replaces its line. The sale price is 0, so the expected amounts can come only
        // from the line's own unit price.
        ASSERT_TRUE(cart.put({.product = product(QString::number(i), 0, s.taxRateBps),
                              .quantityMilli = s.quantityMilli,
                              .unitPriceMinor = s.unitPriceMinor,
                              .discountBps = s.discountBps}));
    }
    const CartLine& first = cart.lines().front();
    EXPECT_EQ(first.effectiveUnitPriceMinor(), c.effectiveUnitPrice);
    EXPECT_EQ(first.subtotal(), c.lineSubtotal);
    EXPECT_EQ(first.tax(), c.lineTax);
    EXPECT_EQ(first.amountMinor(), c.lineAmount);
    // The invoice discount is folded into the unit price after the line discount: 1250 less 10 %
    // is 1125, and less 5 % is 1068.75, rounded to 1069.
    EXPECT_EQ(first.documentItem(c.invoiceDiscountBps).unitPriceMinor, c.documentUnitPrice);
    EXPECT_EQ(cartTotals(cart, c.invoiceDiscountBps), c.totals);
}

// GoogleTest needs the names that byName yields to be unique within the suite and made of letters,
// digits or underscores, so a new case needs a name that fits.
INSTANTIATE_TEST_SUITE_P(Carts, CartArithmeticTest, ::testing::ValuesIn(kArithmetic), byName);

TEST(CartArithmetic, EmptyCartHasNothingToPay) {
    EXPECT_EQ(cartTotals(Cart{}, 0), CartTotals{});
    EXPECT_EQ(cartTotals(Cart{}, 2500), CartTotals{});
    EXPECT_TRUE(documentItems(Cart{}, 0).empty());
}

TEST(Cart, AddingTwiceSumsTheQuantityAndKeepsTheFirstLinesTermsAndPlace) {
    Cart cart;
    ASSERT_TRUE(cart.add(product(u("a"), 500), 1000));
    ASSERT_TRUE(cart.add(product(u("b"), 700), 1000));
    // Edits go through a copy and put(), which replaces the line with the same product id in
    // place; the pointer from find() is not written through.
    CartLine edited = *cart.find(u("a"));
    edited.unitPriceMinor = 450;
    edited.discountBps = 1000;
    edited.notes = u("بدون سكر");
    ASSERT_TRUE(cart.put(edited));

    // The second add carries a new name and a sale price of 999. The line must take over the
    // product data but keep its edited price of 450, and its quantity becomes 1000 + 2500 = 3500.
    LocalProduct renamed = product(u("a"), 999);
    renamed.name = u("اسم جديد");
    ASSERT_TRUE(cart.add(renamed, 2500));

    ASSERT_EQ(cart.size(), 2);
    const CartLine& line = cart.lines().front();
    EXPECT_EQ(line.product, renamed);
    EXPECT_EQ(line.quantityMilli, 3500);
    EXPECT_EQ(line.unitPriceMinor, 450);
    EXPECT_EQ(line.discountBps, 1000);
    EXPECT_EQ(line.notes, u("بدون سكر"));
    EXPECT_EQ(cart.lines().back().product.id, u("b"));
    // A new line takes the sale price, no discount and no note.
    EXPECT_EQ(
        cart.lines().back(),
        (CartLine{.product = product(u("b"), 700), .quantityMilli = 1000, .unitPriceMinor = 700}));
}

// A step of one unit is 1000 thousandths, for weighed goods too.
struct UnitChangeCase {
    const char* name;
    int64_t quantityMilli;
    int units;
    std::optional<int64_t> after;  // none: the line is removed
};

// A result of zero or less removes the line: 1000 - 1000 is 0 and 400 - 1000 is -600. Otherwise
// the fraction survives, as in 400 + 1000 = 1400.
const UnitChangeCase kUnitChanges[] = {
    {"OneUnitDownIsRemoved", 1000, -1, std::nullopt},
    {"WeighedBelowAUnitDownIsRemoved", 400, -1, std::nullopt},
    {"WeighedUpByAUnit", 400, +1, 1400},
    {"TwoUnitsDownToOne", 2000, -1, 1000},
};

class CartUnitChangeTest : public ::testing::TestWithParam<UnitChangeCase> {};

TEST_P(CartUnitChangeTest, ChangesByWholeUnits) {
    const UnitChangeCase& c = GetParam();
    Cart cart;
    // The changed line sits between two others, so the test also sees whether its neighbours keep
    // their order when it goes or stays.
    ASSERT_TRUE(cart.add(product(u("x"), 100), 5000));
    ASSERT_TRUE(cart.add(product(u("k"), 1200, 0, true), c.quantityMilli));
    ASSERT_TRUE(cart.add(product(u("z"), 100), 1000));
    ASSERT_TRUE(cart.changeByUnit(u("k"), c.units));
    if (!c.after) {
        EXPECT_EQ(cart.find(u("k")), nullptr);
        ASSERT_EQ(cart.size(), 2);
        EXPECT_EQ(cart.lines().back().product.id, u("z"));
        // Removing the middle line moves the last one forward, and a lookup by id has to follow it
        // to its new position.
        EXPECT_EQ(cart.find(u("z")), &cart.lines().back());
    } else {
        ASSERT_NE(cart.find(u("k")), nullptr);
        EXPECT_EQ(cart.find(u("k"))->quantityMilli, *c.after);
        EXPECT_EQ(cart.lines()[1].product.id, u("k"));
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, CartUnitChangeTest, ::testing::ValuesIn(kUnitChanges), byName);

struct LabelCase {
    const char* name;
    bool kilogram;
    int64_t quantityMilli;
    const char* label;
};

// Pieces drop the fraction instead of rounding, so 1500 shows as 1. Kilograms keep three decimals
// with leading zeros, so 5 shows as 0.005.
const LabelCase kLabels[] = {
    {"PieceTruncated", false, 1500, "1"},
    {"PieceWhole", false, 3000, "3"},
    {"KilogramThreeDecimals", true, 1500, "1.500 كغم"},
    {"KilogramFromTheWorkedText", true, 2750, "2.750 كغم"},
    {"KilogramBelowOne", true, 5, "0.005 كغم"},
};

class QuantityLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(QuantityLabelTest, ShowsUnitsOrKilograms) {
    const LabelCase& c = GetParam();
    const CartLine line{.product = product(u("p"), 100, 0, c.kilogram),
                        .quantityMilli = c.quantityMilli};
    EXPECT_EQ(line.quantityLabel(), u(c.label));
}

INSTANTIATE_TEST_SUITE_P(Labels, QuantityLabelTest, ::testing::ValuesIn(kLabels), byName);

struct CashCase {
    const char* name;
    int64_t received;
    int64_t total;
    int64_t change;
    int64_t tendered;
};

// Change is never negative, and the tendered amount is never below the total: 3000 against 3101
// gives no change and 3101 tendered, while 5000 gives 1899 back. Nothing typed counts as paying
// exactly.
const CashCase kCash[] = {
    {"NothingTyped", 0, 3101, 0, 3101},
    {"Exact", 3101, 3101, 0, 3101},
    {"Short", 3000, 3101, 0, 3101},
    {"Over", 5000, 3101, 1899, 5000},
};

class CashTest : public ::testing::TestWithParam<CashCase> {};

TEST_P(CashTest, ChangeAndTendered) {
    const CashCase& c = GetParam();
    EXPECT_EQ(changeDue(c.received, c.total), c.change);
    EXPECT_EQ(amountTendered(c.received, c.total), c.tendered);
}

INSTANTIATE_TEST_SUITE_P(Cash, CashTest, ::testing::ValuesIn(kCash), byName);

TEST(CartDocumentItems, CarryTheNoteAfterADashAndTheDiscountInThePrice) {
    Cart cart;
    ASSERT_TRUE(cart.put({.product = product(u("a"), 0, 1600),
                          .quantityMilli = 2500,
                          .unitPriceMinor = 1250,
                          .discountBps = 1000,
                          .notes = u("مقطع")}));
    ASSERT_TRUE(cart.put({.product = product(u("b"), 0),
                          .quantityMilli = 1000,
                          .unitPriceMinor = 300,
                          .notes = QString()}));
    const auto items = documentItems(cart, 500);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].productId, u("a"));
    EXPECT_EQ(items[0].description, u("منتج a — مقطع"));
    EXPECT_EQ(items[0].quantityMilli, 2500);
    EXPECT_EQ(items[0].unitPriceMinor, 1069);
    EXPECT_EQ(items[0].taxRateBps, 1600);
    // An empty note is no note.
    EXPECT_EQ(items[1].description, u("منتج b"));
    // The second line has no discount of its own, so just the invoice's 5 % applies: 300 becomes
    // 285.
    EXPECT_EQ(items[1].unitPriceMinor, 285);
}

// A change that would take an amount past 64 bits is refused and changes nothing, so the
// totals a redraw asks for are always there.
TEST(CartOverflow, RefusesTheChangeAndKeepsTheCart) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    Cart cart;
    ASSERT_TRUE(cart.add(product(u("a"), 1000), 2000));
    const auto before = cart.lines();
    const CartTotals totals = cartTotals(cart, 0);

    // The line already holds 2000, so adding the largest value overflows the sum before any price
    // is involved.
    EXPECT_FALSE(cart.add(product(u("a"), 1000), kMax));         // the quantity itself
    // A quantity of 1000000 is 1000 units, and 1000 times half the maximum is far out of range.
    EXPECT_FALSE(cart.add(product(u("b"), kMax / 2), 1000000));  // the line subtotal
    // At this rate the tax on 10000 equals the 64-bit maximum, leaving no room for the subtotal on
    // top.
    EXPECT_FALSE(cart.put({.product = product(u("c"), 0, kMax),
                           .quantityMilli = 1000,
                           .unitPriceMinor = 10000}));  // the tax
    // This product is already in the cart, so the refusal must also leave the existing line
    // unreplaced.
    EXPECT_FALSE(cart.put({.product = product(u("a"), 1000),
                           .quantityMilli = 1000,
                           .unitPriceMinor = 100000,
                           .discountBps = kMax}));  // the effective price
    // Two lines that fit alone but not together.
    ASSERT_TRUE(cart.put(
        {.product = product(u("d"), 0), .quantityMilli = 1000, .unitPriceMinor = kMax / 4}));
    EXPECT_FALSE(cart.put(
        {.product = product(u("e"), 0), .quantityMilli = 1000, .unitPriceMinor = kMax / 4}));
    // Taking the single unit of this line away removes it, which brings the cart back to the state
    // saved at the start.
    ASSERT_TRUE(cart.changeByUnit(u("d"), -1));
    EXPECT_EQ(cart.lines(), before);
    EXPECT_EQ(cartTotals(cart, 0), totals);
    EXPECT_FALSE(cart.changeByUnit(u("missing"), 1));
}

// Below 0 counts as 0 and above 10000 counts as 10000, so a discount can neither raise the price
// nor push the total below zero.
TEST(CartInvoiceDiscount, OutsideTheRangeIsHeldToIt) {
    Cart cart;
    ASSERT_TRUE(cart.add(product(u("a"), 1000), 1000));
    EXPECT_EQ(cartTotals(cart, -500), cartTotals(cart, 0));
    EXPECT_EQ(cartTotals(cart, 20000), cartTotals(cart, 10000));
}

}  // namespace
}  // namespace tavro::pos
