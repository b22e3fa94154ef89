#pragma once

#include <cstdint>

namespace tavro {

// round(a * b / denominator), halves away from zero, with the product held exactly, so
// quantity x price cannot overflow on the way. Throws InvalidArgument for a zero denominator
// or a result outside 64 bits.
int64_t mulDivRound(int64_t a, int64_t b, int64_t denominator);

}  // namespace tavro
