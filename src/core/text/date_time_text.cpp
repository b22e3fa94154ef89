/*
 * Writes points in time as text, field by field with zero padding. Both long forms end in
 * longText, which expects a time already in local time and its fraction digits ready made, while
 * the short form reads its fields directly.
 */
#include "core/text/date_time_text.h"

#include <cstdlib>

namespace tavro {
namespace {

QString padded(qint64 value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// "0042" and "-0042": the sign stays in front of the zeros.
QString fourDigitYear(int year) {
    const QString digits = padded(std::abs(static_cast<qint64>(year)), 4);
    return year < 0 ? QStringLiteral("-") + digits : digits;
}

qint64 floorDiv(qint64 a, qint64 b) {
    // C++ division cuts toward zero; one is taken off when a remainder is left and the signs
    // differ, so -1 by 1000 gives -1, not 0. `b` must not be 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Local fields to the second, then `fraction` as given.
QString longText(const QDateTime& local, const QString& fraction) {
    const QDate date = local.date();
    const QTime time = local.time();
    return fourDigitYear(date.year()) + QLatin1Char('-') + padded(date.month(), 2) +
           QLatin1Char('-') + padded(date.day(), 2) + QLatin1Char(' ') + padded(time.hour(), 2) +
           QLatin1Char(':') + padded(time.minute(), 2) + QLatin1Char(':') +
           padded(time.second(), 2) + QLatin1Char('.') + fraction;
}

}  // namespace

QString dateTimeText(const QDateTime& time) {
    if (!time.isValid()) return QString();
    const QDate date = time.date();
    const QTime clock = time.time();
    return padded(date.day(), 2) + QLatin1Char('/') + padded(date.month(), 2) + QLatin1Char('/') +
           QString::number(date.year()) + QLatin1Char(' ') + padded(clock.hour(), 2) +
           QLatin1Char(':') + padded(clock.minute(), 2);
}

QString longLocalTimeText(const QDateTime& time) {
    if (!time.isValid()) return QString();
    const QDateTime local = time.toLocalTime();
    return longText(local, padded(local.time().msec(), 3));
}

QString longLocalTimeTextFromMicros(int64_t microsSinceEpoch) {
    const qint64 millis = floorDiv(microsSinceEpoch, 1000);
    // Rounding the second down keeps this within 0 to 999999, also before 1970: -1 gives -1 +
    // 1000000 = 999999.
    const qint64 fractionMicros = microsSinceEpoch - floorDiv(microsSinceEpoch, 1000000) * 1000000;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime);
    if (!local.isValid()) return QString();
    // 123456 is written "123456", while 123000 has no microsecond part and becomes "123".
    const QString fraction =
        fractionMicros % 1000 != 0 ? padded(fractionMicros, 6) : padded(fractionMicros / 1000, 3);
    return longText(local, fraction);
}

}  // namespace tavro
