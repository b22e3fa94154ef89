#pragma once

#include <cstdint>

namespace tavro {

// numerator / denominator rounded to the nearest integer, halves away from zero.
// Throws InvalidArgument for a zero denominator or a result outside 64 bits.
int64_t roundDiv(__int128 numerator, int64_t denominator);

// round(a * b / denominator) with a 128-bit product, so quantity x price cannot overflow.
inline int64_t mulDivRound(int64_t a, int64_t b, int64_t denominator) {
    return roundDiv(static_cast<__int128>(a) * b, denominator);
}

}  // namespace tavro
