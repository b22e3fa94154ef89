/*
 * Checks, on plain values, the functions that turn a cart into draft text or parked items and
 * back, and the small ones that label the cart and enable its tools. A cart leaves through
 * draftText and suspendedItems and returns through readDraft and takenBackLines, which look
 * product ids up in kActive and drop or limit what a cart cannot hold. mergeDraft then joins a
 * read draft to the current cart. Quantities are in thousandths, prices in minor units and
 * discounts in hundredths of a percent.
 */
#include "features/pos/cart_draft.h"
#include "core/domain/seeded_ids.h"
#include "features/pos/cart_panel.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavro::pos {
namespace {

using test::byName;
using test::PrintTo;
using test::u;

LocalProduct product(const QString& id, int64_t salePriceMinor) {
    LocalProduct p;
    p.id = id;
    p.name = u("منتج ") + id;
    p.salePriceMinor = salePriceMinor;
    p.unitId = QString(seeded::kPieceUnitId);
    p.isActive = true;
    return p;
}

// kActive copies both products and kRestores further down builds lines from them, so they must
// stay above both: constants in one source file are initialised in the order they are written.
const LocalProduct kTea = product(u("tea"), 1250);
const LocalProduct kRice = product(u("rice"), 800);
const std::vector<LocalProduct> kActive{kTea, kRice};

// The price is given apart from the product because a line keeps its own: kTea costs 1250, but a
// test may sell it at 1200. A quantity of 2500 is 2.5 units and a discount of 1000 is 10 percent.
CartLine line(const LocalProduct& p, int64_t quantity, int64_t price, int64_t discount = 0,
              std::optional<QString> notes = std::nullopt) {
    return {.product = p,
            .quantityMilli = quantity,
            .unitPriceMinor = price,
            .discountBps = discount,
            .notes = std::move(notes)};
}

TEST(DraftText, IsCompactOrderedJsonWithArabicAsWritten) {
    Cart cart;
    cart.put(line(kTea, 2500, 1200, 1000, u("بدون سكر")));
    cart.put(line(kRice, 1000, 800));
    // The paid 700 and the received 9000 are set so that the expected text can show they are left
    // out: a draft carries no typed amounts.
    const InvoiceValues invoice{.customerId = u("c-1"),
                                .paymentMethod = u("partial"),
                                .invoiceDiscountBps = 500,
                                .paidNowMinor = 700,
                                .receivedMinor = 9000,
                                .notes = u("توصيل \"مساءً\"")};
    // The comparison is on the exact text, so key order, the lack of spaces and the null for a
    // line without notes all count. Arabic letters stand unescaped, and the quotes inside the
    // notes get a backslash.
    EXPECT_EQ(draftText(cart, invoice),
              u(R"({"customer_id":"c-1","payment_method":"partial","discount_bps":500,)"
                R"("notes":"توصيل \"مساءً\"","items":[{"product_id":"tea","quantity_milli":2500,)"
                R"("unit_price_minor":1200,"discount_bps":1000,"notes":"بدون سكر"},)"
                R"({"product_id":"rice","quantity_milli":1000,"unit_price_minor":800,)"
                R"("discount_bps":0,"notes":null}]})"));
}

TEST(DraftText, IsEmptyForACartWithoutLines) {
    // A customer and notes alone do not make a draft; without lines there is nothing to bring
    // back.
    EXPECT_EQ(draftText(Cart{}, InvoiceValues{.customerId = u("c-1"), .notes = u("x")}), QString());
}

TEST(DraftText, ReadsBackAsItWasWritten) {
    Cart cart;
    cart.put(line(kRice, 3000, 750, 2500, u("كيس كبير")));
    // A price of 0 survives a draft, whereas takenBackLines reads a parked 0 as the product's
    // current price.
    cart.put(line(kTea, 1000, 0));
    const InvoiceValues invoice{.customerId = u("c-9"),
                                .paymentMethod = u("mixed"),
                                .invoiceDiscountBps = 1234,
                                .notes = u("ملاحظة")};
    const DraftReading reading = readDraft(draftText(cart, invoice), kActive);
    ASSERT_EQ(reading.kind, DraftReading::Kind::Lines);
    EXPECT_EQ(reading.draft.lines, cart.lines());
    EXPECT_EQ(reading.draft.customerId, invoice.customerId);
    EXPECT_EQ(reading.draft.paymentMethod, invoice.paymentMethod);
    EXPECT_EQ(reading.draft.invoiceDiscountBps, invoice.invoiceDiscountBps);
    EXPECT_EQ(reading.draft.notes, invoice.notes);
}

// One stored text and what readDraft must make of it. The fields after kind have defaults, so a
// case names only what differs, and they are compared only for Kind::Lines.
struct RestoreCase {
    const char* name;
    const char* text;
    DraftReading::Kind kind;
    // When lines are built: the lines and the invoice values read.
    std::vector<CartLine> lines = {};
    const char* method = "cash";
    int64_t invoiceDiscountBps = 0;
    const char* notes = "";
    std::optional<QString> customerId = std::nullopt;
};

using Kind = DraftReading::Kind;

// The draft also arrives from another till through sync: what it holds is outside input.
const RestoreCase kRestores[] = {
    {"Empty", "", Kind::Nothing},
    {"NotJson", "{items", Kind::Unreadable},
    {"NotAnObject", R"([{"product_id":"tea"}])", Kind::Unreadable},
    {"MissingItems", R"({"customer_id":null,"payment_method":"cash"})", Kind::Nothing},
    {"OnlyAnInactiveProduct",
     R"({"items":[{"product_id":"gone","quantity_milli":"abc","unit_price_minor":1}]})",
     Kind::Nothing},
    {"StringQuantity",
     R"({"items":[{"product_id":"tea","quantity_milli":"1000","unit_price_minor":1}]})",
     Kind::Unreadable},
    {"FractionalPrice",
     R"({"items":[{"product_id":"tea","quantity_milli":1000,"unit_price_minor":1.5}]})",
     Kind::Unreadable},
    {"MissingPrice", R"({"items":[{"product_id":"tea","quantity_milli":1000}]})", Kind::Unreadable},
    {"NumericProductId",
     R"({"items":[{"product_id":7,"quantity_milli":1000,"unit_price_minor":1}]})",
     Kind::Unreadable},
    {"ItemsNotAnArray", R"({"items":{"tea":1000}})", Kind::Unreadable},
    {"NotesNotAString",
     R"({"notes":5,"items":[{"product_id":"tea","quantity_milli":1000,"unit_price_minor":1}]})",
     Kind::Unreadable},
    {"QuantityPast64Bits",
     R"({"items":[{"product_id":"tea","quantity_milli":99999999999999999999,)"
     R"("unit_price_minor":1}]})",
     Kind::Unreadable},
    {"NullsGiveTheDefaults",
     R"({"customer_id":null,"payment_method":null,"discount_bps":null,"notes":null,)"
     R"("items":[{"product_id":"tea","quantity_milli":1000,"unit_price_minor":1250,)"
     R"("discount_bps":null,"notes":null}]})",
     Kind::Lines,
     {line(kTea, 1000, 1250)}},
    {"ZeroOrNegativeQuantityAndNegativePriceSkipped",
     R"({"items":[{"product_id":"tea","quantity_milli":-1000,"unit_price_minor":1250},)"
     R"({"product_id":"tea","quantity_milli":0,"unit_price_minor":1250},)"
     R"({"product_id":"rice","quantity_milli":1000,"unit_price_minor":-1},)"
     R"({"product_id":"rice","quantity_milli":2000,"unit_price_minor":800}]})",
     Kind::Lines,
     {line(kRice, 2000, 800)}},
    {"DiscountsHeldToAHundredPercent",
     R"({"discount_bps":15000,"items":[{"product_id":"tea","quantity_milli":1000,)"
     R"("unit_price_minor":1250,"discount_bps":15000},{"product_id":"rice",)"
     R"("quantity_milli":1000,"unit_price_minor":800,"discount_bps":-200}]})",
     Kind::Lines,
     {line(kTea, 1000, 1250, 10000), line(kRice, 1000, 800, 0)},
     "cash",
     10000},
    {"UnknownMethodIsCash",
     R"({"payment_method":"x","customer_id":"c-2","notes":"ن",)"
     R"("items":[{"product_id":"tea","quantity_milli":1000,"unit_price_minor":1250,)"
     R"("notes":""}]})",
     Kind::Lines,
     {line(kTea, 1000, 1250)},
     "cash",
     0,
     "ن",
     u("c-2")},
    {"KnownMethodKept",
     R"({"payment_method":"credit","items":[{"product_id":"rice","quantity_milli":500,)"
     R"("unit_price_minor":800}]})",
     Kind::Lines,
     {line(kRice, 500, 800)},
     "credit"},
};
TAVRO_PRINT_CASE(RestoreCase)

class DraftRestoreTest : public ::testing::TestWithParam<RestoreCase> {};

// A value of the wrong type, such as the quantity "1000" in quotes or a price of 1.5, makes the
// whole draft Unreadable. An item whose product is not in kActive is skipped even with "abc" as
// its quantity, and with no item left the result is Nothing. Whole numbers that a cart cannot hold
// do not fail the draft: a quantity of 0 or a price of -1 drops that line, a discount of 15000
// becomes 10000 and one of -200 becomes 0.
TEST_P(DraftRestoreTest, ReadsOnlyWhatACartCanHold) {
    const RestoreCase& c = GetParam();
    const DraftReading reading = readDraft(QString::fromUtf8(c.text), kActive);
    ASSERT_EQ(reading.kind, c.kind);
    if (c.kind != Kind::Lines) return;
    EXPECT_EQ(reading.draft.lines, c.lines);
    EXPECT_EQ(reading.draft.paymentMethod, QString::fromUtf8(c.method));
    EXPECT_EQ(reading.draft.invoiceDiscountBps, c.invoiceDiscountBps);
    EXPECT_EQ(reading.draft.notes, QString::fromUtf8(c.notes));
    EXPECT_EQ(reading.draft.customerId, c.customerId);
}

// gtest builds each test's name from what byName returns, so the names in the table must be unique
// and use only letters and digits.
INSTANTIATE_TEST_SUITE_P(Drafts, DraftRestoreTest, ::testing::ValuesIn(kRestores), byName);

// Rice is in both, so its line takes the draft's 3000 at 700 but stays first. Bread is only in the
// cart and stays untouched, and tea is only in the draft and goes to the end.
TEST(MergeDraft, ReplacesLinesInPlaceAppendsTheRestAndKeepsTheTypedAmounts) {
    Cart cart;
    const LocalProduct bread = product(u("bread"), 300);
    cart.put(line(kRice, 1000, 800));
    cart.put(line(bread, 1000, 300));
    // The draft has no paid or received amount to give, so 400 and 5000 must come through the
    // merge unchanged.
    InvoiceValues invoice{.paidNowMinor = 400, .receivedMinor = 5000};
    const RestoredDraft draft{.lines = {line(kTea, 2000, 1250), line(kRice, 3000, 700)},
                              .customerId = u("c-1"),
                              .paymentMethod = u("partial"),
                              .invoiceDiscountBps = 300,
                              .notes = u("ن")};
    mergeDraft(cart, invoice, draft);
    EXPECT_EQ(cart.lines(), (std::vector<CartLine>{line(kRice, 3000, 700), line(bread, 1000, 300),
                                                   line(kTea, 2000, 1250)}));
    EXPECT_EQ(invoice, (InvoiceValues{.customerId = u("c-1"),
                                      .paymentMethod = u("partial"),
                                      .invoiceDiscountBps = 300,
                                      .paidNowMinor = 400,
                                      .receivedMinor = 5000,
                                      .notes = u("ن")}));
}

TEST(SuspendedCarts, GoOutInCartOrderAndComeBackAsOutsideInput) {
    Cart cart;
    // Notes that are present but empty go out as no notes at all, as the nullopt expected for tea
    // shows.
    cart.put(line(kTea, 1500, 1100, 500, u("")));
    cart.put(line(kRice, 1000, 0, 0, u("ن")));
    EXPECT_EQ(suspendedItems(cart),
              (std::vector<SuspendedCartItem>{{u("tea"), 1500, 1100, 500, std::nullopt},
                                              {u("rice"), 1000, 0, 0, u("ن")}}));

    const std::vector<SuspendedCartItem> parked{
        {u("tea"), 1500, 1100, 500, std::nullopt},
        {u("rice"), 1000, 0, 0, u("ن")},          // price 0: today's price
        {u("gone"), 1000, 500, 0, std::nullopt},  // no longer active
        {u("tea"), 0, 1100, 0, std::nullopt},     // nothing to sell
        {u("rice"), 1000, -5, 0, std::nullopt},   // a negative price
        {u("rice"), 1000, 800, 20000, std::nullopt},
    };
    // Six entries give three lines. The rice parked at 0 gets 800 from kActive, and the discount
    // of 20000 is held to 10000. The two rice entries stay two lines, since entries of one product
    // are not joined here.
    EXPECT_EQ(takenBackLines(parked, kActive),
              (std::vector<CartLine>{line(kTea, 1500, 1100, 500), line(kRice, 1000, 800, 0, u("ن")),
                                     line(kRice, 1000, 800, 10000)}));
}

TEST(SuspendedCarts, TheNextCartKeepsTheModeThePaidAmountAndTheNotes) {
    // All fields are filled so that each shows whether it is kept. The customer, the discount of
    // 700 and the received 9000 go with the parked sale and return to their defaults.
    const InvoiceValues before{.customerId = u("c-1"),
                               .paymentMethod = u("partial"),
                               .invoiceDiscountBps = 700,
                               .paidNowMinor = 2500,
                               .receivedMinor = 9000,
                               .notes = u("ملاحظة")};
    EXPECT_EQ(
        afterSuspension(before),
        (InvoiceValues{.paymentMethod = u("partial"), .paidNowMinor = 2500, .notes = u("ملاحظة")}));
}

TEST(SuspendedCarts, LabelsAndTimes) {
    // Hour and minute go in without leading zeros, so five past nine reads 9:5, unlike the padded
    // time below.
    EXPECT_EQ(suspensionLabel(QTime(9, 5)), u("سلة 9:5"));
    EXPECT_EQ(suspensionLabel(QTime(0, 0)), u("سلة 0:0"));
    EXPECT_EQ(suspensionLabel(QTime(23, 59)), u("سلة 23:59"));
    // Built in local time and handed over as UTC, so the expected text holds in whatever time zone
    // the test runs: suspendedAtText has to convert back. The 42 milliseconds are padded to 042.
    const QDateTime at(QDate(2026, 3, 3), QTime(9, 5, 7, 42), Qt::LocalTime);
    EXPECT_EQ(suspendedAtText(at.toUTC()), u("2026-03-03 09:05:07.042"));
    EXPECT_EQ(knownPaymentMethod(u("mixed")), u("mixed"));
    EXPECT_EQ(knownPaymentMethod(u("Cash")), u("cash"));
    EXPECT_EQ(knownPaymentMethod(QString()), u("cash"));
}

// The expected flags are given by position. The first and third follow whether there are lines,
// the fourth and fifth whether there is a last document, and the second is true in all four
// states.
struct ToolbarCase {
    const char* name;
    bool lines;
    bool lastDocument;
    CartToolbar tools;
};
TAVRO_PRINT_CASE(ToolbarCase)

class CartToolbarTest : public ::testing::TestWithParam<ToolbarCase> {};

TEST_P(CartToolbarTest, FollowsTheLinesAndTheLastSale) {
    const ToolbarCase& c = GetParam();
    EXPECT_EQ(cartToolbar(c.lines, c.lastDocument), c.tools);
}

INSTANTIATE_TEST_SUITE_P(
    States, CartToolbarTest,
    ::testing::Values(ToolbarCase{"Empty", false, false, {false, true, false, false, false}},
                      ToolbarCase{"Lines", true, false, {true, true, true, false, false}},
                      ToolbarCase{"EmptyAfterASale", false, true, {false, true, false, true, true}},
                      ToolbarCase{"LinesAfterASale", true, true, {true, true, true, true, true}}),
    byName);

TEST(CartLineCard, ShowsThePriceAndAnyDiscount) {
    EXPECT_EQ(linePriceText(line(kTea, 1000, 1250)), u("12.50 ₪"));
    EXPECT_EQ(linePriceText(line(kTea, 1000, 1250, 1000)), u("12.50 ₪ • خصم 10.0%"));
    // 1255 is 12.55 percent, which is shown rounded to one decimal.
    EXPECT_EQ(linePriceText(line(kTea, 1000, 1250, 1255)), u("12.50 ₪ • خصم 12.6%"));
    EXPECT_EQ(cartCountText(3), u("3 أصناف"));
}

}  // namespace
}  // namespace tavro::pos
