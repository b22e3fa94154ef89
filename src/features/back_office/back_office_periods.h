#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// Periods of the back-office pages, always counted in calendar days of the local zone, so a day
// of 23 or 25 hours is still one day.
namespace tavro::back_office {

// A period from `from` included to `to` excluded; an open bound is none.
struct LocalPeriod {
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;
    bool operator==(const LocalPeriod&) const = default;
};

// The named periods of the expense filter and the reports page.
enum class PeriodWord { All, Today, Week, Month, Year, Custom };

// The start of a named period that ends with today: midnight of today, of six calendar days
// before today, of the month's first day or of 1 January; none for All and Custom.
std::optional<QDateTime> periodStart(PeriodWord word, const QDate& today);

// [start of the first day, midnight after the last day); an unset day leaves its bound open.
LocalPeriod dayRange(const std::optional<QDate>& firstDay, const std::optional<QDate>& lastDay);

// "dd/MM/yyyy" with the year as a plain number, from the time's local date.
QString dayText(const QDateTime& time);
QString dayText(const QDate& day);

}  // namespace tavro::back_office
