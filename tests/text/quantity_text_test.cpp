/*
 * Checks that a count of thousandths is written with exactly three decimals, over the whole 64-bit
 * range.
 */
#include "core/text/quantity_text.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tavro {
namespace {

using test::byName;
using test::PrintTo;
using test::u;

struct QuantityCase {
    const char* name;
    int64_t milli;
    const char* text;
};

// -1 has a whole part of zero, so the sign cannot come from that part; the smallest int64_t has no
// positive counterpart to format instead.
const QuantityCase kQuantities[] = {
    {"Zero", 0, "0.000"},
    {"OneThousandth", 1, "0.001"},
    {"TwoAndAHalf", 2500, "2.500"},
    {"BelowZero", -1, "-0.001"},
    {"Int64Min", std::numeric_limits<int64_t>::min(), "-9223372036854775.808"},
};

class QuantityTextTest : public ::testing::TestWithParam<QuantityCase> {};

TEST_P(QuantityTextTest, WritesThreeDecimals) {
    EXPECT_EQ(quantityText(GetParam().milli), u(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Quantities, QuantityTextTest, ::testing::ValuesIn(kQuantities), byName);

}  // namespace
}  // namespace tavro
