#include "core/text/rounding.h"

#include "core/errors.h"

#include <limits>

namespace tavro {
namespace {

// Plain 64-bit halves instead of a 128-bit integer type, which not every compiler has.
struct Wide {
    uint64_t high;
    uint64_t low;
};

uint64_t magnitude(int64_t v) {
    return v < 0 ? 0 - static_cast<uint64_t>(v) : v;
}

Wide multiply(uint64_t a, uint64_t b) {
    const uint64_t mask = 0xffffffffu;
    const uint64_t a0 = a & mask, a1 = a >> 32, b0 = b & mask, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t middle = (p00 >> 32) + (p01 & mask) + (p10 & mask);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & mask)};
}

// n / d and n % d for n.high < d <= 2^63: the quotient fits 64 bits, and twice a remainder
// plus one never exceeds 64 bits, so the shift below cannot lose a bit.
void divide(Wide n, uint64_t d, uint64_t& quotient, uint64_t& remainder) {
    if (n.high == 0) {
        quotient = n.low / d;
        remainder = n.low % d;
        return;
    }
    uint64_t q = 0;
    uint64_t r = n.high;
    for (int bit = 63; bit >= 0; --bit) {
        r = (r << 1) | ((n.low >> bit) & 1);
        q <<= 1;
        if (r >= d) {
            r -= d;
            q |= 1;
        }
    }
    quotient = q;
    remainder = r;
}

[[noreturn]] void outOfRange(int64_t a, int64_t b, int64_t denominator) {
    throw InvalidArgument(
        QStringLiteral("amount out of range: %1 × %2 / %3 does not fit in 64 bits")
            .arg(a)
            .arg(b)
            .arg(denominator));
}

}  // namespace

int64_t mulDivRound(int64_t a, int64_t b, int64_t denominator) {
    if (denominator == 0) throw InvalidArgument(QStringLiteral("division by zero"));
    const bool negative = ((a < 0) != (b < 0)) != (denominator < 0);
    const uint64_t d = magnitude(denominator);
    const Wide product = multiply(magnitude(a), magnitude(b));
    if (product.high >= d) outOfRange(a, b, denominator);
    uint64_t q = 0;
    uint64_t r = 0;
    divide(product, d, q, r);
    // r >= d - r is 2r >= d without the doubling overflowing.
    const bool up = r >= d - r;
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + negative;
    // Checked before rounding up, which could wrap a quotient of 2^64 - 1.
    if (q > limit || (q == limit && up)) outOfRange(a, b, denominator);
    if (up) ++q;
    return negative ? static_cast<int64_t>(0 - q) : static_cast<int64_t>(q);
}

}  // namespace tavro
