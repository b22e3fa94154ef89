/*
 * Checks how text typed into a field becomes a whole number of hundredths for money, thousandths
 * for quantities, or basis points for percentages. Each row of the first table is read as both
 * kinds, with the decimal comma accepted and refused, and unreadable text must stay distinct from
 * a real zero. The shorter calls, which return a plain number, turn unreadable text into 0.
 */
#include "core/text/typed_amount.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace tavro {
namespace {

using test::byName;
using test::PrintTo;
using test::u;

constexpr std::nullopt_t kUnreadable = std::nullopt;

// One text read four ways: money and quantity, with "," accepted and refused.
struct TypedCase {
    const char* name;
    const char* text;
    std::optional<int64_t> money;           // "," taken as "."
    std::optional<int64_t> quantity;        // "," taken as "."
    std::optional<int64_t> moneyPointOnly;  // "," refused
    std::optional<int64_t> quantityPointOnly;
};

// Money is the number times 100 and quantity times 1000, with halves rounded away from zero:
// "-0.025" gives -2.5, so -3, and -25. The range is checked after multiplying: "9e16" fits as
// money (9e18) but not as a quantity (9e19). "1,234.5" fails both ways, since the comma is either
// refused or turned into a second point.
const TypedCase kTyped[] = {
    {"Whole", "15", 1500, 15000, 1500, 15000},
    {"CommaDecimal", "15,5", 1550, 15500, kUnreadable, kUnreadable},
    {"PointDecimal", "15.5", 1550, 15500, 1550, 15500},
    {"Empty", "", kUnreadable, kUnreadable, kUnreadable, kUnreadable},
    {"BlanksOnly", "   ", kUnreadable, kUnreadable, kUnreadable, kUnreadable},
    {"BlanksAround", " 2.5 ", 250, 2500, 250, 2500},
    // The double 1.005 is 1.00499..., so x 100 stays below the half.
    {"DoubleBelowHalf", "1.005", 100, 1005, 100, 1005},
    {"DoubleAtHalf", "12.345", 1235, 12345, 1235, 12345},
    {"QuantityHalfRoundsUp", "0.0005", 0, 1, 0, 1},
    {"NegativeHalfRoundsAway", "-0.025", -3, -25, -3, -25},
    {"LeadingPlus", "+3", 300, 3000, 300, 3000},
    {"BarePoint", ".5", 50, 500, 50, 500},
    {"TrailingPoint", "5.", 500, 5000, 500, 5000},
    {"Exponent", "1e2", 10000, 100000, 10000, 100000},
    {"NotANumber", "nan", kUnreadable, kUnreadable, kUnreadable, kUnreadable},
    {"Infinity", "inf", kUnreadable, kUnreadable, kUnreadable, kUnreadable},
    {"InfinityWord", "Infinity", kUnreadable, kUnreadable, kUnreadable, kUnreadable},
    {"ExponentOverflows", "1e400", kUnreadable, kUnreadable, kUnreadable, kUnreadable},
    // Fits 64 bits as a number, not once multiplied.
    {"BeyondSixtyFourBits", "9e18", kUnreadable, kUnreadable, kUnreadable, kUnreadable},
    {"NegativeBeyondSixtyFourBits", "-1e17", kUnreadable, kUnreadable, kUnreadable, kUnreadable},
    {"LargestMoneyThatFits", "9e16", 9000000000000000000, kUnreadable, 9000000000000000000,
     kUnreadable},
    {"TwoPoints", "1.2.3", kUnreadable, kUnreadable, kUnreadable, kUnreadable},
    {"ThousandsComma", "1,234.5", kUnreadable, kUnreadable, kUnreadable, kUnreadable},
    {"Letters", "12abc", kUnreadable, kUnreadable, kUnreadable, kUnreadable},
    {"Hexadecimal", "0x10", kUnreadable, kUnreadable, kUnreadable, kUnreadable},
    {"SignOnly", "-", kUnreadable, kUnreadable, kUnreadable, kUnreadable},
    {"ArabicDigits", "١٥", kUnreadable, kUnreadable, kUnreadable, kUnreadable},
};

class TypedAmountTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedAmountTest, ReadsEachKindOfField) {
    const TypedCase& c = GetParam();
    const QString text = u(c.text);
    EXPECT_EQ(parseTypedAmount(text, AmountKind::Money, DecimalComma::Accepted), c.money);
    EXPECT_EQ(parseTypedAmount(text, AmountKind::Quantity, DecimalComma::Accepted), c.quantity);
    EXPECT_EQ(parseTypedAmount(text, AmountKind::Money, DecimalComma::Refused), c.moneyPointOnly);
    EXPECT_EQ(parseTypedAmount(text, AmountKind::Quantity, DecimalComma::Refused),
              c.quantityPointOnly);
    // The plain form has no way to report unreadable text, so callers that must tell it from a
    // typed 0 need parseTypedAmount().
    EXPECT_EQ(typedAmount(text, AmountKind::Money, DecimalComma::Accepted), c.money.value_or(0));
}

INSTANTIATE_TEST_SUITE_P(Texts, TypedAmountTest, ::testing::ValuesIn(kTyped), byName);

struct PercentCase {
    const char* name;
    const char* text;
    int64_t bps;
};

// Basis points are the percentage times 100, limited to 0..10000: "12,5" gives 1250, "150" would
// be 15000 and gives 10000. "0.005" is half a point and rounds up to 1. "1e30" is finite and meets
// the upper limit, though it is far beyond 64 bits, while "1e400" overflows a double and counts as
// unreadable, so 0.
const PercentCase kPercents[] = {
    {"Plain", "12,5", 1250},      {"AboveAHundred", "150", 10000}, {"Negative", "-5", 0},
    {"Unreadable", "abc", 0},     {"Infinity", "1e400", 0},        {"HugeButFinite", "1e30", 10000},
    {"SmallestStep", "0.005", 1},
};

class TypedPercentTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(TypedPercentTest, LimitsToAHundredPercent) {
    EXPECT_EQ(typedPercentBps(u(GetParam().text), DecimalComma::Accepted), GetParam().bps);
}

INSTANTIATE_TEST_SUITE_P(Texts, TypedPercentTest, ::testing::ValuesIn(kPercents), byName);

}  // namespace
}  // namespace tavro
