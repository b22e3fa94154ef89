/*
 * Turns named periods and chosen days into bounds in local time, and dates into display text.
 */
#include "features/back_office/back_office_periods.h"

namespace tavro::back_office {

std::optional<QDateTime> periodStart(PeriodWord word, const QDate& today) {
    switch (word) {
        case PeriodWord::Today:
            return today.startOfDay();
        case PeriodWord::Week:
            // Six days back plus today makes seven: on 10 March the period starts on 4 March.
            return today.addDays(-6).startOfDay();
        case PeriodWord::Month:
            return QDate(today.year(), today.month(), 1).startOfDay();
        case PeriodWord::Year:
            return QDate(today.year(), 1, 1).startOfDay();
        case PeriodWord::All:
        case PeriodWord::Custom:
            break;
    }
    return std::nullopt;
}

LocalPeriod dayRange(const std::optional<QDate>& firstDay, const std::optional<QDate>& lastDay) {
    LocalPeriod period;
    if (firstDay) period.from = firstDay->startOfDay();
    // The end is excluded, so a last day of 31 March gives the start of 1 April and keeps all of
    // the 31st.
    if (lastDay) period.to = lastDay->addDays(1).startOfDay();
    return period;
}

QString dayText(const QDate& day) {
    return QStringLiteral("%1/%2/%3")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.year());
}

QString dayText(const QDateTime& time) {
    // Converted before the date is taken, since a UTC time near midnight can belong to another
    // local day.
    return dayText(time.toLocalTime().date());
}

}  // namespace tavro::back_office
