#include "core/text/typed_amount.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cmath>

namespace tavro {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// [+-] digits [. digits] [(e|E) [+-] digits], at least one digit before the exponent. The
// grammar keeps out what strtod would also read: "inf", "nan", hexadecimal, a locale's marks.
bool isPlainDecimal(const QByteArray& s) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    qsizetype digits = 0;
    while (i < n && isDigit(s[i])) ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        qsizetype exponentDigits = 0;
        while (i < n && isDigit(s[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    return i == n;
}

// The typed number as a finite double, or none.
std::optional<double> parseNumber(QStringView text, DecimalComma comma) {
    QString trimmed = text.trimmed().toString();
    if (comma == DecimalComma::Accepted) trimmed.replace(QLatin1Char(','), QLatin1Char('.'));
    // Any character outside ASCII makes the text unreadable; toLatin1 would turn it into "?".
    for (const QChar c : trimmed)
        if (c.unicode() > 0x7f) return std::nullopt;
    const QByteArray ascii = trimmed.toLatin1();
    if (!isPlainDecimal(ascii)) return std::nullopt;
    // Qt's conversion reads "." whatever the process locale, which strtod would follow.
    bool ok = false;
    const double value = ascii.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<int64_t> parseTypedAmount(QStringView text, AmountKind kind, DecimalComma comma) {
    const auto number = parseNumber(text, comma);
    if (!number) return std::nullopt;
    // std::round rounds halves away from zero.
    const double scaled = std::round(*number * static_cast<double>(kind));
    // 2^63 is exact as a double; converting anything outside [-2^63, 2^63) is undefined.
    constexpr double kLimit = 9223372036854775808.0;
    if (!(scaled >= -kLimit && scaled < kLimit)) return std::nullopt;
    return static_cast<int64_t>(scaled);
}

int64_t typedAmount(QStringView text, AmountKind kind, DecimalComma comma) {
    return parseTypedAmount(text, kind, comma).value_or(0);
}

int64_t typedPercentBps(QStringView text, DecimalComma comma) {
    const auto number = parseNumber(text, comma);
    if (!number) return 0;
    return static_cast<int64_t>(std::round(std::clamp(*number, 0.0, 100.0) * 100.0));
}

}  // namespace tavro
