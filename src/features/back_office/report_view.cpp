/*
 * Turns a dashboard summary and a period into report text: change lines, ratios, bar labels and
 * CSV rows. Periods are half open, ending at the start of the day after the last one, and
 * lastReportDay() undoes that shift for display. The canSeeProfit flag keeps cost and profit
 * figures out of both the ratios and the export.
 */
#include "features/back_office/report_view.h"

#include "core/text/csv.h"
#include "core/text/money_text.h"

#include <algorithm>

namespace tavro::back_office {

// All and Custom become Month before periodStart is called, since its result is dereferenced and
// must hold a value. The end is the start of tomorrow, so all of today counts.
ReportPeriod reportPeriod(PeriodWord word, const QDate& today) {
    const PeriodWord start =
        word == PeriodWord::All || word == PeriodWord::Custom ? PeriodWord::Month : word;
    return {*periodStart(start, today), today.addDays(1).startOfDay()};
}

// 3 to 5 March ends at the start of 6 March, so 5 March is included whole.
ReportPeriod customReportPeriod(const QDate& firstDay, const QDate& lastDay) {
    return {firstDay.startOfDay(), lastDay.addDays(1).startOfDay()};
}

// The end is turned to local time before its date is read, as a UTC value could fall on another
// day.
QDate lastReportDay(const ReportPeriod& period) {
    return period.to.toLocalTime().date().addDays(-1);
}

// Zero counts as rising and gets a plus. With inverse set the flag is turned round: -3 gives true
// and 0 gives false.
ChangeLine changeLine(double changePercent, bool inverse) {
    const bool rising = changePercent >= 0;
    return {(rising ? QStringLiteral("+") : QString()) + oneDecimalText(changePercent) +
                QStringLiteral("% عن الفترة السابقة"),
            inverse ? !rising : rising};
}

namespace {

// A zero whole gives 0 instead of dividing by zero; 250 of 1000 gives 25.
double share(int64_t part, int64_t whole) {
    return whole == 0 ? 0.0 : static_cast<double>(part) * 100.0 / static_cast<double>(whole);
}

}  // namespace

std::vector<Ratio> reportRatios(const DashboardSummaryV2& s, bool canSeeProfit) {
    const int64_t net = s.netSalesMinor;
    int64_t collected = 0;
    for (const auto& [method, amount] : s.paymentsByMethod) collected += amount;
    std::vector<Ratio> ratios;
    if (canSeeProfit) {
        ratios.push_back({QStringLiteral("هامش مجمل الربح"), share(s.grossProfitMinor, net)});
        ratios.push_back({QStringLiteral("هامش صافي الربح"), share(s.netProfitMinor, net)});
        ratios.push_back({QStringLiteral("نسبة تكلفة البضاعة"), share(s.costMinor, net)});
    }
    ratios.push_back({QStringLiteral("نسبة المصروفات"), share(s.expensesMinor, net)});
    // Measured against sales before returns: net 900 with returns of 100 gives 10.
    ratios.push_back(
        {QStringLiteral("نسبة المرتجعات"), share(s.returnsMinor, net + s.returnsMinor)});
    // Payments of 1200 against net sales of 1000 would be 120 and are held at 100.
    ratios.push_back(
        {QStringLiteral("نسبة التحصيل"), std::clamp(share(collected, net), 0.0, 100.0)});
    return ratios;
}

QString percentText(double percent) {
    return oneDecimalText(percent) + QStringLiteral("%");
}

// Local hour 0 is labelled by its date, 5 March as 5/3; other hours lose their minutes, so 09:30
// reads 09:00.
QString barLabel(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    if (local.time().hour() != 0)
        return QStringLiteral("%1:00").arg(local.time().hour(), 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1/%2").arg(local.date().day()).arg(local.date().month());
}

}  // namespace tavro::back_office

namespace tavro::back_office {

std::vector<std::pair<QString, QString>> reportExportRows(const DashboardSummaryV2& s,
                                                          const ReportPeriod& period,
                                                          bool canSeeProfit) {
    std::vector<std::pair<QString, QString>> rows{
        {QStringLiteral("من"), dayText(period.from)},
        {QStringLiteral("إلى"), dayText(lastReportDay(period))},
        {QStringLiteral("صافي المبيعات"), csv::amount(s.netSalesMinor)},
        {QStringLiteral("المشتريات"), csv::amount(s.purchasesMinor)},
        {QStringLiteral("المرتجعات"), csv::amount(s.returnsMinor)},
    };
    // Cost is withheld along with profit, because net sales less cost would reveal the gross
    // profit.
    if (canSeeProfit) {
        rows.push_back({QStringLiteral("تكلفة البضاعة"), csv::amount(s.costMinor)});
        rows.push_back({QStringLiteral("مجمل الربح"), csv::amount(s.grossProfitMinor)});
    }
    rows.push_back({QStringLiteral("المصروفات"), csv::amount(s.expensesMinor)});
    if (canSeeProfit) rows.push_back({QStringLiteral("صافي الربح"), csv::amount(s.netProfitMinor)});
    rows.push_back({QStringLiteral("عدد فواتير البيع"), QString::number(s.saleCount)});
    rows.push_back({QStringLiteral("متوسط الفاتورة"), csv::amount(s.averageInvoiceMinor)});
    rows.push_back({QStringLiteral("رصيد الصندوق"), csv::amount(s.cashMinor)});
    rows.push_back({QStringLiteral("ذمم العملاء"), csv::amount(s.receivablesMinor)});
    rows.push_back({QStringLiteral("ذمم الموردين"), csv::amount(s.payablesMinor)});
    if (canSeeProfit)
        rows.push_back({QStringLiteral("قيمة المخزون"), csv::amount(s.stockValueMinor)});
    return rows;
}

QString reportCsv(const DashboardSummaryV2& summary, const ReportPeriod& period,
                  bool canSeeProfit) {
    csv::CsvText out(QStringLiteral("المؤشر,القيمة"));
    // The profit check stays in reportExportRows, so a row added there reaches the CSV without a
    // change here.
    for (const auto& [name, value] : reportExportRows(summary, period, canSeeProfit))
        out.addLine({csv::quoted(name), csv::quoted(value)});
    return out.text();
}

}  // namespace tavro::back_office
