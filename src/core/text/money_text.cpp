#include "core/text/money_text.h"

#include "core/text/rounding.h"

#include <cmath>
#include <cstdlib>

namespace tavro {
namespace {

constexpr int64_t kCompactThresholdMinor = 100000;

// Magnitude without overflow: INT64_MIN has no positive int64 counterpart.
uint64_t magnitudeOf(int64_t amount) {
    return amount < 0 ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
}

}  // namespace

QString oneDecimalText(double value) {
    const double magnitude = std::fabs(value);
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent);
    // magnitude == mantissa * 2^exponent exactly.
    const auto mantissa = static_cast<int64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    __int128 tenths = static_cast<__int128>(mantissa) * 10;
    if (exponent >= 0) {
        tenths <<= exponent;
    } else if (exponent > -120) {
        const int shift = -exponent;
        const __int128 whole = tenths >> shift;
        const __int128 rest = tenths - (whole << shift);
        tenths = whole + ((rest << 1) >= (static_cast<__int128>(1) << shift) ? 1 : 0);
    } else {
        tenths = 0;  // far below a twentieth
    }
    QString digits;
    for (__int128 units = tenths / 10; units > 0 || digits.isEmpty(); units /= 10)
        digits.prepend(QLatin1Char(static_cast<char>('0' + static_cast<int>(units % 10))));
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    return sign + digits + QLatin1Char('.') + QString::number(static_cast<int>(tenths % 10));
}

QString moneyText(int64_t amountMinor) {
    const uint64_t magnitude = magnitudeOf(amountMinor);
    QString text;
    if (amountMinor < 0) text += QLatin1Char('-');
    text += QString::number(magnitude / 100);
    text += QLatin1Char('.');
    text += QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    text += QStringLiteral(" ₪");
    return text;
}

QString compactMoneyText(int64_t amountMinor) {
    const QString sign = amountMinor < 0 ? QStringLiteral("-") : QString();
    if (magnitudeOf(amountMinor) < static_cast<uint64_t>(kCompactThresholdMinor)) {
        // "-0" for a small negative amount is the chart's own form, kept on purpose.
        return sign + QString::number(std::llabs(mulDivRound(amountMinor, 1, 100)));
    }
    // The label is defined on the double quotient; nothing is stored or summed from it.
    const double thousands = static_cast<double>(amountMinor) / kCompactThresholdMinor;
    return sign + oneDecimalText(std::fabs(thousands)) + QLatin1Char('k');
}

}  // namespace tavro
