/*
 * Pins mulDivRound, which multiplies two 64-bit integers and divides by a third as if the product
 * had unlimited width. Quotients are rounded to the nearest integer with halves going away from
 * zero, and a result outside int64_t raises InvalidArgument. A table covers the signs and the
 * edges by hand; where a 128-bit integer exists, random operands are compared with a simple
 * reference.
 */
#include "core/text/rounding.h"
#include "core/errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>

namespace tavro::test {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(MulDivRoundTest, RoundsHalvesAwayFromZeroAndRefusesWhatDoesNotFit) {
    struct Case {
        const char* name;
        int64_t a, b, denominator;
        std::optional<int64_t> result;  // none: out of range
    };
    // The sign of the exact quotient decides the direction: 5 * 1 / -2 is -2.5 and gives -3, while
    // -3 * -1 / 2 is 1.5 and gives 2. The product 65535 * 281479271743489 is 2^64 - 1, and its
    // half rounds to 2^63, which fits only as a negative number. The product 8191 *
    // 4504149450301441 is 2^65 - 1; its half rounds up to 2^64, which would wrap to 0 in an
    // unsigned 64-bit quotient.
    const Case cases[] = {
        {"exact", 2500, 4000, 1000, 10000},
        {"below a half", 1499, 1, 1000, 1},
        {"a half rounds up", 1500, 1, 1000, 2},
        {"a second half rounds up too", 2500, 1, 1000, 3},
        {"a negative half rounds down", -1500, 1, 1000, -2},
        {"a negative half from the other factor", 1500, -1, 1000, -2},
        {"just above a negative half", -1499, 1, 1000, -1},
        {"two negatives", -3, -1, 2, 2},
        {"a negative denominator", 5, 1, -2, -3},
        {"three negatives", -5, -1, -2, -3},
        {"zero times the smallest", 0, kMin, -1, 0},
        {"below a half of a unit", 1, 1, 3, 0},
        {"a negative third", -1, 1, 3, 0},
        {"line tax", 12345, 1600, 10000, 1975},
        {"the largest back", kMax, kMax, kMax, kMax},
        {"the smallest back", kMin, 1, 1, kMin},
        {"the smallest squared over itself", kMin, kMin, kMin, kMin},
        {"the smallest from a positive product", kMin, -1, -1, kMin},
        {"twice the largest halved", kMax, 2, 2, kMax},
        {"a half above 2^64", kMax, 3, 6, 4611686018427387904},
        {"a negative half above 2^64", -kMax, 3, 6, -4611686018427387904},
        {"a 126-bit product over the smallest", kMax, kMax, kMin, kMin + 2},
        {"a 2^64 - 1 product halved reaches the smallest", -65535, 281479271743489, 2, kMin},
        {"a 2^64 - 1 product halved passes the largest", 65535, 281479271743489, 2, std::nullopt},
        {"twice the largest", kMax, 2, 1, std::nullopt},
        {"minus the smallest", kMin, -1, 1, std::nullopt},
        {"the smallest over minus one", kMin, 1, -1, std::nullopt},
        {"the largest squared", kMax, kMax, 1, std::nullopt},
        {"a quotient of 2^64 - 1 rounding up", 8191, 4504149450301441, 2, std::nullopt},
        {"a 126-bit product just too large", kMax, kMax, kMax - 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.result) {
            EXPECT_EQ(mulDivRound(c.a, c.b, c.denominator), *c.result);
        } else {
            // Caught by hand, since the start of the message is checked too.
            try {
                const int64_t got = mulDivRound(c.a, c.b, c.denominator);
                ADD_FAILURE() << "gave " << got;
            } catch (const InvalidArgument& e) {
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("amount out of range: ")))
                    << e.text().toStdString();
            }
        }
    }
}

// Integer division by zero is undefined in C++, so it needs an error of its own, told apart from
// the range error by its text.
TEST(MulDivRoundTest, RefusesAZeroDenominator) {
    try {
        mulDivRound(1, 1, 0);
        ADD_FAILURE() << "no error";
    } catch (const InvalidArgument& e) {
        EXPECT_EQ(e.text().toStdString(), "Invalid argument(s): division by zero");
    }
}

TEST(MulDivRoundTest, TheOverflowErrorNamesTheOperands) {
    try {
        mulDivRound(kMax, 2, 1);
        ADD_FAILURE() << "no error";
    } catch (const InvalidArgument& e) {
        EXPECT_EQ(e.text().toStdString(),
                  "Invalid argument(s): amount out of range: 9223372036854775807 × 2 / 1 does "
                  "not fit in 64 bits");
    }
}

#ifdef __SIZEOF_INT128__
// Where the compiler has a 128-bit integer, it is the plain reference for random operands
// of every size.
std::optional<int64_t> reference(int64_t a, int64_t b, int64_t denominator) {
    // Widened before the multiplication. The largest magnitude, 2^63 * 2^63 = 2^126, still fits.
    __int128 n = static_cast<__int128>(a) * b;
    __int128 d = denominator;
    // Moves the sign into the numerator, so that only magnitudes are divided below.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    const __int128 magnitude = n < 0 ? -n : n;
    __int128 q = magnitude / d;
    // Rounding the magnitude up means away from zero once the sign is back. For -5 / 2 the
    // magnitude 5 gives q = 2 with remainder 1; 1 * 2 >= 2, so q becomes 3 and the result -3.
    if ((magnitude % d) * 2 >= d) ++q;
    const __int128 result = n < 0 ? -q : q;
    // Checked at full width, before the cast could cut bits off.
    if (result > kMax || result < kMin) return std::nullopt;
    return static_cast<int64_t>(result);
}

TEST(MulDivRoundTest, AgreesWithA128BitReference) {
    // The fixed seed repeats the same operands in each run, so a mismatch can be reproduced.
    std::mt19937_64 random(20240611);
    // A random width first, so small, medium and huge operands all occur.
    auto operand = [&] {
        // A width of 1 to 63 keeps the shift between 1 and 63 and the value below 2^63, so
        // negating it cannot overflow. A width of 3 gives 0 to 7.
        const int bits = 1 + static_cast<int>(random() % 63);
        const auto v = static_cast<int64_t>(random() >> (64 - bits));
        return random() % 2 ? v : -v;
    };
    int mismatches = 0;
    for (int i = 0; i < 100000 && mismatches < 10; ++i) {
        const int64_t a = operand();
        const int64_t b = operand();
        int64_t d = operand();
        if (d == 0) d = 1;
        // Stays empty when the call refuses, which matches the reference's answer for a result out
        // of range. Zero denominators are replaced above, so that other refusal does not come up
        // here.
        std::optional<int64_t> got;
        try {
            got = mulDivRound(a, b, d);
        } catch (const InvalidArgument&) {
        }
        if (got != reference(a, b, d)) {
            ++mismatches;
            ADD_FAILURE() << a << " * " << b << " / " << d;
        }
    }
}
#endif

}  // namespace
}  // namespace tavro::test
