#pragma once

#include <cstdint>

// The largest stored amount and quantity. A shop's file holds at most some 10^8 rows of one
// kind over many years (the benchmarks' three-year file: 3M movements and journal lines), so a
// sum of bounded amounts stays below 10^8 x 10^10 = 10^18, nine times inside 64 bits, and so
// does a quantity times an amount (10^8 x 10^10), which the figure tables multiply per line.
namespace tavro::bounds {

// 100,000,000.00 in minor units: any one price, cost, line, document, payment, debt or expense.
inline constexpr int64_t kMaxAmountMinor = 10'000'000'000;
// 100,000 units (or kilograms) in thousandths: any one line, movement or count.
inline constexpr int64_t kMaxQuantityMilli = 100'000'000;

// Whether |value| is within the bound (negative amounts and quantities of returns and issues
// included).
constexpr bool amountInRange(int64_t value) {
    return value >= -kMaxAmountMinor && value <= kMaxAmountMinor;
}
constexpr bool quantityInRange(int64_t value) {
    return value >= -kMaxQuantityMilli && value <= kMaxQuantityMilli;
}

}  // namespace tavro::bounds
