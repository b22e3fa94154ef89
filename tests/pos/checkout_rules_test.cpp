/*
 * Pins down the checkout rules with tables of cases: which payment entries an invoice yields, when
 * a split payment is accepted, and how typed text becomes an edited cart line. A table row holds
 * the inputs and the expected result, and one test body per table runs the rule and compares.
 * Money is in minor units, quantities in thousandths and discounts in hundredths of a percent, so
 * 15340 is 153.40, 2500 is 2.5 and 1000 is 10 percent.
 */
#include "features/pos/checkout_rules.h"
#include "core/domain/seeded_ids.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tavro {

// Comparing two vectors of entries looks this operator up from inside std, so it has to sit in the
// namespace of the type itself and not in pos. A field added to the type goes uncompared until it
// is added here.
bool operator==(const DocumentPaymentInput& a, const DocumentPaymentInput& b) {
    return a.method == b.method && a.amountMinor == b.amountMinor &&
           a.tenderedMinor == b.tenderedMinor && a.reference == b.reference &&
           a.bankName == b.bankName && a.dueDate == b.dueDate;
}
// Leaves out the bank name and the due date, so entries that differ only there print the same text
// when a comparison fails.
void PrintTo(const DocumentPaymentInput& p, std::ostream* os) {
    *os << p.method.toStdString() << ' ' << p.amountMinor << '/' << p.tenderedMinor << ' '
        << p.reference.value_or(QStringLiteral("-")).toStdString();
}

namespace pos {
namespace {

using test::u;

LocalProduct product() {
    LocalProduct p;
    p.id = u("p1");
    p.name = u("خبز");
    p.salePriceMinor = 1250;
    p.taxRateBps = 1600;
    return p;
}

InvoiceValues invoice(const char* mode, int64_t received = 0, int64_t paidNow = 0) {
    InvoiceValues v;
    v.paymentMethod = u(mode);
    v.receivedMinor = received;
    v.paidNowMinor = paidNow;
    return v;
}

// The entries and the paid sum are expected separately because one does not follow from the other:
// the mixed row has 700 paid and no entries.
struct EntriesCase {
    const char* name;
    InvoiceValues invoice;
    int64_t total;
    std::vector<DocumentPaymentInput> entries;
    int64_t paid;
    const char* method;
};
using test::PrintTo;

class PaymentEntriesTest : public ::testing::TestWithParam<EntriesCase> {};

TEST_P(PaymentEntriesTest, FollowTheMode) {
    const EntriesCase& c = GetParam();
    EXPECT_EQ(paymentEntries(c.invoice, c.total), c.entries);
    EXPECT_EQ(paidAmount(c.invoice, c.total), c.paid);
    EXPECT_EQ(documentMethod(c.invoice.paymentMethod), u(c.method));
}

// The amount goes towards the total and the tendered sum is what was handed over: cash(15340,
// 20000) settles 153.40 out of 200.00.
DocumentPaymentInput cash(int64_t amount, int64_t tendered) {
    return {.method = u("cash"), .amountMinor = amount, .tenderedMinor = tendered};
}

// A cash sum below the total counts as the exact amount, so 100 received against 15340 still gives
// 15340 tendered. Partial takes the part paid now and yields no entry when that is 0. Credit
// ignores the 9999 received.
INSTANTIATE_TEST_SUITE_P(
    Modes, PaymentEntriesTest,
    ::testing::Values(
        EntriesCase{
            "cash_nothing_received", invoice("cash"), 15340, {cash(15340, 15340)}, 15340, "cash"},
        EntriesCase{"cash_200_received",
                    invoice("cash", 20000),
                    15340,
                    {cash(15340, 20000)},
                    15340,
                    "cash"},
        EntriesCase{
            "cash_less_received", invoice("cash", 100), 15340, {cash(15340, 15340)}, 15340, "cash"},
        EntriesCase{"partial_nothing", invoice("partial"), 15340, {}, 0, "cash"},
        EntriesCase{
            "partial_some", invoice("partial", 0, 5000), 15340, {cash(5000, 5000)}, 5000, "cash"},
        EntriesCase{"credit", invoice("credit", 9999), 15340, {}, 0, "credit"},
        EntriesCase{"mixed_paid_now", invoice("mixed", 0, 700), 15340, {}, 700, "cash"}),
    test::byName);

// No value in entries means the payment is refused, which differs from an accepted payment with an
// empty list.
struct MixedCase {
    const char* name;
    MixedPaymentInput input;
    bool customer;
    std::optional<std::vector<DocumentPaymentInput>> entries;
};

class MixedPaymentsTest : public ::testing::TestWithParam<MixedCase> {};

TEST_P(MixedPaymentsTest, AcceptOnlyWhenTheFourRulesHold) {
    EXPECT_EQ(mixedPayments(GetParam().input, 10000, GetParam().customer), GetParam().entries);
}

const QDate kDue(2024, 4, 1);

DocumentPaymentInput card(int64_t amount) {
    return {.method = u("card"), .amountMinor = amount, .tenderedMinor = amount};
}

// The due date is entered as a day but expected as that day's local midnight. The number is
// expected as typed, with the blanks of " 77 " kept.
DocumentPaymentInput cheque(int64_t amount, const char* number, const char* bank) {
    return {.method = u("check"),
            .amountMinor = amount,
            .tenderedMinor = amount,
            .reference = u(number),
            .bankName = u(bank),
            .dueDate = QDateTime(kDue, QTime(0, 0), Qt::LocalTime)};
}

// Against the total of 100, cash 50 and card 30 fall short and pass only with a customer; 60 and
// 40,01 make 10001 and fail even with one. Unreadable text counts as 0, and a part of 0 yields no
// entry. The refused cheques cover the full total, so what refuses them is the missing date or the
// blank number, not a shortfall.
INSTANTIATE_TEST_SUITE_P(
    Rules, MixedPaymentsTest,
    ::testing::Values(
        MixedCase{
            "short_without_customer", {.cash = u("50"), .card = u("30")}, false, std::nullopt},
        MixedCase{"short_with_customer",
                  {.cash = u("50"), .card = u("30")},
                  true,
                  std::vector{cash(5000, 5000), card(3000)}},
        MixedCase{"nothing", {}, true, std::nullopt},
        MixedCase{"above_total", {.cash = u("60"), .card = u("40,01")}, true, std::nullopt},
        MixedCase{"card_only_total", {.card = u("100")}, false, std::vector{card(10000)}},
        MixedCase{"comma_decimals",
                  {.cash = u("99,5"), .card = u("0.5")},
                  false,
                  std::vector{cash(9950, 9950), card(50)}},
        MixedCase{"unreadable_counts_zero",
                  {.cash = u("abc"), .card = u("100")},
                  false,
                  std::vector{card(10000)}},
        MixedCase{"cheque_without_due_date",
                  {.check = u("100"), .checkNumber = u("77")},
                  false,
                  std::nullopt},
        MixedCase{"cheque_number_of_blanks",
                  {.check = u("100"), .checkNumber = u("   "), .dueDate = kDue},
                  false,
                  std::nullopt},
        MixedCase{"cheque_complete",
                  {.cash = u("20"),
                   .check = u("80"),
                   .checkNumber = u(" 77 "),
                   .bank = u("بنك"),
                   .dueDate = kDue},
                  false,
                  std::vector{cash(2000, 2000), cheque(8000, " 77 ", "بنك")}}),
    test::byName);

// The input's texts are given by position: quantity, unit price, discount percent, note.
struct EditorCase {
    const char* name;
    LineEditorInput input;
    bool mayDiscount;
    std::optional<CartLine> line;  // none: the editor stays open
};

// The discount and the note are both set, so a row can tell a value that was kept from one that
// was cleared.
CartLine original() {
    return {.product = product(),
            .quantityMilli = 2500,
            .unitPriceMinor = 1250,
            .discountBps = 1000,
            .notes = u("بدون سكر")};
}

CartLine with(int64_t quantity, int64_t price, int64_t discount, std::optional<QString> note) {
    CartLine l = original();
    l.quantityMilli = quantity;
    l.unitPriceMinor = price;
    l.discountBps = discount;
    l.notes = note;
    return l;
}

class LineEditorTest : public ::testing::TestWithParam<EditorCase> {};

TEST_P(LineEditorTest, ReadsTheFieldsAsTheRightsAllow) {
    EXPECT_EQ(editedLine(original(), GetParam().input, GetParam().mayDiscount), GetParam().line);
}

// A discount is pulled into 0 to 100 percent, so 150 gives 10000 and -5 gives 0, while a bad
// quantity or a negative price refuses the whole edit. An empty note becomes no note. Without the
// right, the typed price 0 and discount 100 give way to the original 1250 and 1000, yet the
// quantity 3 and the emptied note still go through.
INSTANTIATE_TEST_SUITE_P(Fields, LineEditorTest,
                         ::testing::Values(EditorCase{"discount_150_is_100_percent",
                                                      {u("2.5"), u("12.50"), u("150"), u("x")},
                                                      true,
                                                      with(2500, 1250, 10000, u("x"))},
                                           EditorCase{"negative_discount_is_0",
                                                      {u("2.5"), u("12.50"), u("-5"), u("")},
                                                      true,
                                                      with(2500, 1250, 0, std::nullopt)},
                                           EditorCase{"quantity_0_keeps_it_open",
                                                      {u("0"), u("12.50"), u("10"), u("")},
                                                      true,
                                                      std::nullopt},
                                           EditorCase{"unreadable_quantity_keeps_it_open",
                                                      {u("kg"), u("12.50"), u("10"), u("")},
                                                      true,
                                                      std::nullopt},
                                           EditorCase{"negative_price_keeps_it_open",
                                                      {u("1"), u("-1"), u("10"), u("")},
                                                      true,
                                                      std::nullopt},
                                           EditorCase{"price_0_accepted",
                                                      {u("1,25"), u("0"), u("0"), u("  ملاحظة ")},
                                                      true,
                                                      with(1250, 0, 0, u("ملاحظة"))},
                                           EditorCase{"locked_without_the_right",
                                                      {u("3"), u("0"), u("100"), u("")},
                                                      false,
                                                      with(3000, 1250, 1000, std::nullopt)}),
                         test::byName);

TEST(LineEditorFields, ArePrefilledFromTheLine) {
    CartLine l = original();
    // 1055 is 10.55 percent, which the field shows with one decimal as 10.6.
    l.discountBps = 1055;
    const LineEditorInput fields = lineEditorFields(l);
    EXPECT_EQ(fields.quantity, u("2.500"));
    EXPECT_EQ(fields.unitPrice, u("12.50"));
    EXPECT_EQ(fields.discountPercent, u("10.6"));
    EXPECT_EQ(fields.note, u("بدون سكر"));
    // QString's == treats null and empty text as equal, so this accepts either for a missing note.
    EXPECT_EQ(lineEditorFields(with(1, 5, 0, std::nullopt)).note, QString());
}

}  // namespace
}  // namespace pos
}  // namespace tavro
