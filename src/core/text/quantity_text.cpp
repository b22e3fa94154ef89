/*
 * Splits off the sign and keeps an unsigned magnitude, which has room even for -2^63, then prints
 * quotient and zero-padded remainder.
 */
#include "core/text/quantity_text.h"

namespace tavro {

QString quantityText(int64_t milli) {
    const bool negative = milli < 0;
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(milli) : milli;
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(magnitude / 1000)
        .arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
}

}  // namespace tavro
