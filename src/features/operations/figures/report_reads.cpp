/*
 * Builds the dashboard summary by running the shared figure reads for the requested period and for
 * the one just before it, then deriving profits, averages and percentage changes from them. The
 * public call opens one read transaction and does all its work inside it. Kept totals are brought
 * up to date first, because the stock figures come straight from them. Sales, expenses, payments,
 * the chart values and the top products follow the period, while account balances, stock,
 * suspended sales and unsynced documents describe the present state.
 */
#include "features/operations/figures/report_reads.h"

#include "core/accounting/chart.h"
#include "core/database/running_totals.h"
#include "core/domain/document_types.h"
#include "core/domain/statuses.h"

#include <algorithm>

namespace tavro {

namespace {

// Per cent change against `previous`; a previous value below 0 turns the sign.
double changePercent(int64_t current, int64_t previous) {
    // The divisor keeps its sign: going from -200 to 100 gives 300 / -200 * 100 = -150.
    if (previous != 0)
        return static_cast<double>(current - previous) / static_cast<double>(previous) * 100;
    // No ratio exists against 0, so a nonzero current value counts as 100 and 0 to 0 as no change.
    return current != 0 ? 100 : 0;
}

// In seconds, and inclusive where it is compared: a period of exactly 48 hours is still charted by
// hour.
constexpr int64_t kHourlyUpTo = 48 * 3600;

}  // namespace

ReportReads::ReportReads(ReadContext context) : context_(std::move(context)) {}

DashboardSummaryV2 ReportReads::dashboardSummaryV2(const QDateTime& from, const QDateTime& to) {
    // One transaction: every figure is read at the same moment.
    return context_.database().readTransaction([&] { return summary(from, to); });
}

DashboardSummaryV2 ReportReads::summary(const QDateTime& from, const QDateTime& to) {
    auto& database = context_.database();
    // A table made again (an upgrade) takes the triggers of the totals with it.
    running_totals::ensure(database);
    const auto seconds = figures::secondsOf(from, to);
    // The earlier period ends at `from`, which is exclusive there, so a sale at that second counts
    // only in the current one.
    const auto before = figures::secondsOf(figures::previousStart(from, to), from);
    const auto current = figures::saleTotals(database, seconds);
    const auto previous = figures::saleTotals(database, before);

    DashboardSummaryV2 out;
    // Returns arrive as a positive sum, hence the subtraction. Sales 10000, returns 1000, cost
    // 6000 and expenses 500 give net sales 9000, gross profit 3000 and net profit 2500.
    out.netSalesMinor = current.salesMinor - current.returnsMinor;
    out.purchasesMinor = current.purchasesMinor;
    out.purchaseCount = current.purchaseCount;
    out.returnsMinor = current.returnsMinor;
    out.costMinor = current.costMinor;
    out.grossProfitMinor = out.netSalesMinor - out.costMinor;
    out.expensesMinor = figures::expensesTotal(database, seconds);
    out.netProfitMinor = out.grossProfitMinor - out.expensesMinor;
    out.saleCount = current.saleCount;
    // Returns lower the amount but not the count, and the integer division drops the fraction:
    // 10000 over 3 sales is 3333.
    out.averageInvoiceMinor = current.saleCount == 0 ? 0 : out.netSalesMinor / current.saleCount;

    const int64_t previousNetSales = previous.salesMinor - previous.returnsMinor;
    const int64_t previousExpenses = figures::expensesTotal(database, before);
    out.salesChangePercent = changePercent(out.netSalesMinor, previousNetSales);
    // Must follow the same formula as netProfitMinor, or the two periods are not comparable.
    out.netProfitChangePercent =
        changePercent(out.netProfitMinor, previousNetSales - previous.costMinor - previousExpenses);
    out.expensesChangePercent = changePercent(out.expensesMinor, previousExpenses);

    out.cashMinor = figures::accountBalance(database, chart::kCashBox);
    out.receivablesMinor = figures::accountBalance(database, chart::kReceivables);
    out.payablesMinor = figures::accountBalance(database, chart::kPayables);

    // The stock balances of the active products over every warehouse.
    const auto stock = database.customSelect(
        QStringLiteral("SELECT \"value_active\" AS value, \"low_active\" AS low, "
                       "\"out_active\" AS out FROM ") +
        QLatin1String(running_totals::kProductTotals));
    out.stockValueMinor = stock.front().integer(QStringLiteral("value"));
    out.lowStockCount = stock.front().integer(QStringLiteral("low"));
    out.outOfStockCount = stock.front().integer(QStringLiteral("out"));

    out.suspendedSaleCount = figures::suspendedSaleCount(database);
    // The two ranges stand for "not synced" because SQLite can use an index for < and > but not
    // for <>. COUNT without grouping yields a row even when nothing matches, so front() is valid.
    out.unsyncedDocumentCount =
        database
            .customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM \"documents\" WHERE "
                                         "(\"sync_status\" < ?2 OR \"sync_status\" > ?2) "
                                         "AND \"status\" = ?1 AND \"deleted_at\" IS NULL"),
                          {QString(status::kPosted), QString(status::kSynced)})
            .front()
            .integer(QStringLiteral("n"));

    out.paymentsByMethod = figures::entryPaymentsByMethod(database, seconds);
    for (const auto& [method, amount] : figures::uncoveredPaymentsByMethod(database, seconds)) {
        // Entries of cash 500 with uncovered cash 200 and card 100 become cash 700, then card 100
        // appended at the end.
        auto it = std::find_if(out.paymentsByMethod.begin(), out.paymentsByMethod.end(),
                               [&](const auto& entry) { return entry.first == method; });
        if (it == out.paymentsByMethod.end())
            out.paymentsByMethod.push_back({method, amount});
        else
            it->second += amount;
    }

    const bool hourly = from.msecsTo(to) <= kHourlyUpTo * 1000;
    // The last day found is remembered, so further seconds within it need no calendar work.
    // Starting with an empty range makes the first call compute its day.
    int64_t dayStart = 0;
    int64_t dayEnd = 0;
    const auto buckets = figures::netSalesByBucket(database, seconds, [&](int64_t at) {
        if (hourly) return figures::localHourStart(at);
        if (at < dayStart || at >= dayEnd) {
            const QDate day = QDateTime::fromSecsSinceEpoch(at).date();
            dayStart = day.startOfDay().toSecsSinceEpoch();
            // Taken from the calendar rather than by adding 86400, since a day with a clock change
            // is 23 or 25 hours long.
            dayEnd = day.addDays(1).startOfDay().toSecsSinceEpoch();
        }
        return dayStart;
    });
    for (const auto& bucket : buckets)
        out.dailyValues.push_back({QDateTime::fromSecsSinceEpoch(bucket.start), bucket.netMinor});

    // Ranked by sales; of equal sales, the smaller product id comes first. Products that are
    // not active or have no row are left out before the five are taken.
    auto sold = figures::productSales(database, seconds);
    // Ranks the whole list, not just five, since any number of leading products may be skipped
    // below.
    figures::rankProducts(sold, &figures::ProductSales::salesMinor, sold.size());
    for (const auto& product : sold) {
        if (out.topProducts.size() == 5) break;
        const auto names = database.customSelect(
            QStringLiteral("SELECT \"name\" AS name FROM \"products\" WHERE \"id\" = ? AND "
                           "\"is_active\" <> 0 AND \"deleted_at\" IS NULL"),
            {product.productId});
        if (names.empty()) continue;
        out.topProducts.push_back({names.front().text(QStringLiteral("name")), product.salesMinor,
                                   product.quantityMilli, product.costMinor});
    }
    return out;
}

}  // namespace tavro
