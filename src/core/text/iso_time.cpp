/*
 * Converts between microseconds since the epoch, QDateTime and ISO-8601 text. What isoUtc writes
 * for a four-digit year parseIsoMicros reads back to the same microsecond, whereas isoText stops
 * at the millisecond.
 */
#include "core/text/iso_time.h"

#include "core/clock.h"

#include <QRegularExpression>

namespace tavro::text {

namespace {

// Expects 0 to 999999: 123000 gives ".123" and 5 gives ".000005".
QString fraction(int64_t subSecondMicros) {
    QString text = QStringLiteral(".%1").arg(subSecondMicros / 1000, 3, 10, QLatin1Char('0'));
    if (subSecondMicros % 1000 != 0)
        text += QStringLiteral("%1").arg(subSecondMicros % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

}  // namespace

QString isoUtc(int64_t microsSinceEpoch) {
    const int64_t seconds = floorDiv(microsSinceEpoch, 1000000);
    // fraction() needs a rest that is not negative, hence a second rounded down: -1 is second -1
    // with rest 999999.
    const int64_t rest = microsSinceEpoch - seconds * 1000000;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           fraction(rest) + QLatin1Char('Z');
}

QString isoText(const QDateTime& time) {
    if (time.timeSpec() == Qt::LocalTime)
        return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Converting first makes the "Z" true for a time held with an offset: 09:30 at +02:00 is
    // written as 07:30.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

std::optional<int64_t> parseIsoMicros(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2})(?::(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?)?)"
        R"((Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const auto m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Parts left out count as 0, so a date alone means midnight.
    const int hours = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minutes = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int seconds = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    const QTime time(hours, minutes, seconds);
    // The pattern checks only digit counts; a date such as 2024-02-30 or an hour of 25 is refused
    // here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    // Digits beyond the microsecond are dropped.
    const int64_t subMicros = m.captured(7).leftJustified(6, QLatin1Char('0')).left(6).toLongLong();

    const QString zone = m.captured(8);
    QDateTime at;
    if (zone.isEmpty()) {
        at = QDateTime(date, time, Qt::LocalTime);
    } else if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0) {
        at = QDateTime(date, time, Qt::UTC);
    } else {
        // Without the colon "+05:30" and "+0530" read alike, as 5 * 3600 + 30 * 60 = 19800
        // seconds; "+05" has no minutes.
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        const int offsetHours = digits.left(2).toInt();
        const int offsetMinutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (offsetMinutes > 59) return std::nullopt;
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        at = QDateTime(date, time, Qt::OffsetFromUTC,
                       sign * (offsetHours * 3600 + offsetMinutes * 60));
    }
    if (!at.isValid()) return std::nullopt;
    // `time` was built without milliseconds, so the fraction is added just once: ".5" is padded to
    // 500000.
    return at.toSecsSinceEpoch() * 1000000 + subMicros;
}

}  // namespace tavro::text
