#include "features/back_office/report_view.h"

#include "core/text/money_text.h"

#include <algorithm>

namespace tavro::back_office {

ReportPeriod reportPeriod(PeriodWord word, const QDate& today) {
    const PeriodWord start =
        word == PeriodWord::All || word == PeriodWord::Custom ? PeriodWord::Month : word;
    return {*periodStart(start, today), today.addDays(1).startOfDay()};
}

ReportPeriod customReportPeriod(const QDate& firstDay, const QDate& lastDay) {
    return {firstDay.startOfDay(), lastDay.addDays(1).startOfDay()};
}

QDate lastReportDay(const ReportPeriod& period) {
    return period.to.toLocalTime().date().addDays(-1);
}

ChangeLine changeLine(double changePercent, bool inverse) {
    const bool rising = changePercent >= 0;
    return {(rising ? QStringLiteral("+") : QString()) + oneDecimalText(changePercent) +
                QStringLiteral("% عن الفترة السابقة"),
            inverse ? !rising : rising};
}

namespace {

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
    ratios.push_back(
        {QStringLiteral("نسبة المرتجعات"), share(s.returnsMinor, net + s.returnsMinor)});
    ratios.push_back(
        {QStringLiteral("نسبة التحصيل"), std::clamp(share(collected, net), 0.0, 100.0)});
    return ratios;
}

QString percentText(double percent) {
    return oneDecimalText(percent) + QStringLiteral("%");
}

QString barLabel(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    if (local.time().hour() != 0)
        return QStringLiteral("%1:00").arg(local.time().hour(), 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1/%2").arg(local.date().day()).arg(local.date().month());
}

}  // namespace tavro::back_office
