/*
 * Checks how an amount in hundredths is written in full with its currency sign and in a compact
 * form for tight spaces. One table drives both functions, so each row shows the two texts of the
 * same number side by side. A separate test repeats a few amounts under other default locales and
 * restores the first one at the end.
 */
#include "core/text/money_text.h"
#include "support/case_names.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tavro {
namespace {

using test::byName;
using test::PrintTo;
using test::u;

struct AmountCase {
    const char* name;
    int64_t amountMinor;
    const char* money;
    const char* compact;
};

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The compact form changes at 100000 minor units, tested before rounding: 99999 rounds to "1000",
// while 100000 becomes "1.0k". Below that, halves round away from zero, and a negative amount
// keeps its sign even when it rounds to "-0". The smallest int64_t has no positive counterpart in
// that type, so its row fails if the sign is removed by plain negation.
const AmountCase kAmounts[] = {
    {"Zero", 0, "0.00 ₪", "0"},
    {"FiveMinor", 5, "0.05 ₪", "0"},
    {"OneMinorBelowZero", -1, "-0.01 ₪", "-0"},
    {"NegativeFortyMinor", -40, "-0.40 ₪", "-0"},
    {"JustBelowHalf", 49, "0.49 ₪", "0"},
    {"HalfRoundsUp", 50, "0.50 ₪", "1"},
    {"NegativeJustBelowHalf", -49, "-0.49 ₪", "-0"},
    {"NegativeHalfRoundsAway", -50, "-0.50 ₪", "-1"},
    {"OneUnit", 100, "1.00 ₪", "1"},
    {"MinusOneUnit", -100, "-1.00 ₪", "-1"},
    {"TwoAndAHalf", 250, "2.50 ₪", "3"},
    {"MinusOneAndAHalf", -150, "-1.50 ₪", "-2"},
    {"BelowThresholdRoundsDown", 99949, "999.49 ₪", "999"},
    {"BelowThresholdRoundsToAThousand", 99950, "999.50 ₪", "1000"},
    {"LargestBelowThreshold", 99999, "999.99 ₪", "1000"},
    {"NegativeBelowThresholdRoundsDown", -99949, "-999.49 ₪", "-999"},
    {"NegativeLargestBelowThreshold", -99999, "-999.99 ₪", "-1000"},
    {"Threshold", 100000, "1000.00 ₪", "1.0k"},
    {"NegativeThreshold", -100000, "-1000.00 ₪", "-1.0k"},
    {"JustBelowElevenFifty", 114999, "1149.99 ₪", "1.1k"},
    // 1.15 is held as 1.1499..., 1.25 exactly, 1.35 as 1.3500...01, 9.95 as 9.9499...
    {"ElevenFiftyStaysDown", 115000, "1150.00 ₪", "1.1k"},
    {"TwelveFiftyGoesUp", 125000, "1250.00 ₪", "1.3k"},
    {"NegativeTwelveFiftyGoesAway", -125000, "-1250.00 ₪", "-1.3k"},
    {"TwentyTwoFiftyGoesUpNotToEven", 225000, "2250.00 ₪", "2.3k"},
    {"ThirteenFiftyGoesUp", 135000, "1350.00 ₪", "1.4k"},
    {"NineNinetyFiveStaysDown", 995000, "9950.00 ₪", "9.9k"},
    {"CarriesIntoTheHundreds", 9995000, "99950.00 ₪", "100.0k"},
    {"NegativeCarriesIntoTheHundreds", -9995000, "-99950.00 ₪", "-100.0k"},
    {"NoThousandsSeparator", 123456789, "1234567.89 ₪", "1234.6k"},
    {"TenMillions", 1000050000, "10000500.00 ₪", "10000.5k"},
    {"Int64Max", kMax, "92233720368547758.07 ₪", "92233720368547.8k"},
    {"Int64Min", kMin, "-92233720368547758.08 ₪", "-92233720368547.8k"},
};

class AmountTextTest : public ::testing::TestWithParam<AmountCase> {};

TEST_P(AmountTextTest, WritesMoneyAndCompactForms) {
    const AmountCase& c = GetParam();
    EXPECT_EQ(moneyText(c.amountMinor), u(c.money));
    EXPECT_EQ(compactMoneyText(c.amountMinor), u(c.compact));
}

INSTANTIATE_TEST_SUITE_P(Amounts, AmountTextTest, ::testing::ValuesIn(kAmounts), byName);

// Screens run under an Arabic locale: the texts must keep ASCII digits, "." and no grouping.
TEST(AmountText, IgnoresTheDefaultLocale) {
    const QLocale before;
    // Arabic (Egypt) has its own digits, and German swaps the roles of "." and ",", so a call that
    // used the default locale would show up in one of them. The locale name in the message tells
    // which.
    for (const QLocale& locale :
         {QLocale(QLocale::Arabic, QLocale::Egypt), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        EXPECT_EQ(moneyText(-123456789), u("-1234567.89 ₪")) << locale.name().toStdString();
        EXPECT_EQ(compactMoneyText(123456789), u("1234.6k")) << locale.name().toStdString();
        EXPECT_EQ(compactMoneyText(-99949), u("-999")) << locale.name().toStdString();
    }
    QLocale::setDefault(before);
}

}  // namespace
}  // namespace tavro
