/*
 * Gives the party lists their badges, date text and the fallback sort key for missing dates.
 */
#include "features/parties/catalog_list.h"

#include <QDate>
#include <QTime>

namespace tavro::parties {

Badge accountBadge(const LocalParty& party) {
    // Tested first, so an archived party that is still marked active shows as archived.
    if (isArchived(party)) return {QStringLiteral("مؤرشف"), Tone::Red};
    if (party.isActive) return {QStringLiteral("نشط"), Tone::Green};
    return {QStringLiteral("متوقف"), Tone::Grey};
}

Badge syncBadge(const QString& syncStatus) {
    if (syncStatus == QLatin1String("synced")) return {QStringLiteral("متزامن"), Tone::Green};
    return {QStringLiteral("بانتظار الرفع"), Tone::Amber};
}

QString accountDateText(const std::optional<QDateTime>& time) {
    if (!time || !time->isValid()) return QStringLiteral("—");
    const QDate d = time->date();
    // 5 March 2024 gives 05/03/2024.
    return QStringLiteral("%1/%2/%3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year());
}

// The result shifts with the zone: where local time was two hours ahead of UTC it is -7200.
int64_t localEpochSeconds() {
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

}  // namespace tavro::parties
