#include "core/text/rounding.h"

#include "core/errors.h"

#include <limits>

namespace tavro {

int64_t roundDiv(__int128 numerator, int64_t denominator) {
    if (denominator == 0) throw InvalidArgument(QStringLiteral("division by zero"));
    __int128 n = numerator;
    __int128 d = denominator;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    const bool negative = n < 0;
    const __int128 magnitude = negative ? -n : n;
    __int128 q = magnitude / d;
    if ((magnitude % d) * 2 >= d) ++q;
    const __int128 result = negative ? -q : q;
    if (result > std::numeric_limits<int64_t>::max() ||
        result < std::numeric_limits<int64_t>::min())
        throw InvalidArgument(QStringLiteral("amount out of range"));
    return static_cast<int64_t>(result);
}

}  // namespace tavro
