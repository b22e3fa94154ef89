#pragma once

#include "features/back_office/back_office_periods.h"
#include "features/operations/figures/report_reads.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <utility>
#include <vector>

// The reports page's texts and figures, apart from its widgets.
namespace tavro::back_office {

// [midnight of the period's first day, midnight after today). Custom has no period of its own.
struct ReportPeriod {
    QDateTime from;
    QDateTime to;
    bool operator==(const ReportPeriod&) const = default;
};
ReportPeriod reportPeriod(PeriodWord word, const QDate& today);
ReportPeriod customReportPeriod(const QDate& firstDay, const QDate& lastDay);
// The last day the period includes: the calendar day before `to`.
QDate lastReportDay(const ReportPeriod& period);

// "+" for 0 or more, the change with one decimal, "% عن الفترة السابقة"; good when 0 or more,
// or below 0 on an inverse card.
struct ChangeLine {
    QString text;
    bool good = true;
};
ChangeLine changeLine(double changePercent, bool inverse);

struct Ratio {
    QString label;
    double percent = 0;
};
// The six ratios in order; without the profit right the three cost and profit ratios are left
// out.
std::vector<Ratio> reportRatios(const DashboardSummaryV2& summary, bool canSeeProfit);
// The ratio with one decimal and "%".
QString percentText(double percent);

// "HH:00" for a time with an hour, else "d/M".
QString barLabel(const QDateTime& time);

// Indicator and value, in the export's order; the profit rows only with the right.
std::vector<std::pair<QString, QString>> reportExportRows(const DashboardSummaryV2& summary,
                                                          const ReportPeriod& period,
                                                          bool canSeeProfit);
QString reportCsv(const DashboardSummaryV2& summary, const ReportPeriod& period, bool canSeeProfit);

}  // namespace tavro::back_office
