#include "features/operations/figures/dashboard_reads.h"

#include "core/accounting/chart.h"
#include "core/database/running_totals.h"
#include "core/domain/document_types.h"
#include "core/domain/party_kinds.h"
#include "core/domain/statuses.h"

#include <algorithm>

namespace tavro {

DashboardReads::DashboardReads(ReadContext context) : context_(std::move(context)) {}

DashboardPeriod DashboardReads::period(const QDateTime& from, const QDateTime& to) {
    auto& database = context_.database();
    const auto seconds = figures::secondsOf(from, to);
    const auto totals = figures::saleTotals(database, seconds);
    DashboardPeriod out{.salesMinor = totals.salesMinor,
                        .returnsMinor = totals.returnsMinor,
                        .costMinor = totals.costMinor,
                        .expensesMinor = figures::expensesTotal(database, seconds),
                        .saleCount = totals.saleCount,
                        .paymentsByMethod = figures::entryPaymentsByMethod(database, seconds),
                        .salesByDay = {}};

    // Days are local calendar days, each from its own midnight to the next one.
    int64_t dayStart = 0;
    int64_t dayEnd = 0;
    auto days = figures::netSalesByBucket(database, seconds, [&](int64_t at) {
        if (at < dayStart || at >= dayEnd) {
            const QDate day = QDateTime::fromSecsSinceEpoch(at).date();
            dayStart = day.startOfDay().toSecsSinceEpoch();
            dayEnd = day.addDays(1).startOfDay().toSecsSinceEpoch();
        }
        return dayStart;
    });
    // Newest first, the days with a sale before those with returns only.
    std::stable_sort(days.begin(), days.end(), [](const auto& a, const auto& b) {
        return a.hasSale != b.hasSale ? a.hasSale : a.start > b.start;
    });
    for (const auto& day : days)
        out.salesByDay.push_back({QDateTime::fromSecsSinceEpoch(day.start), day.netMinor});
    return out;
}

DashboardSummary DashboardReads::dashboardSummary(const QDateTime& from, const QDateTime& to) {
    // One transaction: every figure is read at the same moment.
    return context_.database().readTransaction([&] { return summary(from, to); });
}

DashboardSummary DashboardReads::summary(const QDateTime& from, const QDateTime& to) {
    auto& database = context_.database();
    // A table made again (an upgrade) takes the triggers of the totals with it.
    running_totals::ensure(database);
    DashboardSummary out;
    out.current = period(from, to);
    out.previous = period(figures::previousStart(from, to), from);

    out.receivablesMinor = figures::accountBalance(database, chart::kReceivables);
    out.payablesMinor = figures::accountBalance(database, chart::kPayables);
    out.cashMinor = figures::accountBalance(database, chart::kCashBox);

    // A product with movements but no row has no price, so its stock adds nothing to the
    // value and every product with a row is counted.
    const auto stock = database.customSelect(
        QStringLiteral("SELECT \"value_all\" AS value, \"low_all\" AS low, \"missing_all\" AS "
                       "missing FROM ") +
        QLatin1String(running_totals::kProductTotals));
    out.stockValueMinor = stock.front().integer(QStringLiteral("value"));
    out.lowStockCount = stock.front().integer(QStringLiteral("low"));
    out.missingBarcodeCount = stock.front().integer(QStringLiteral("missing"));

    const auto parties = database.customSelect(
        QStringLiteral("SELECT COALESCE(SUM(\"kind\" IN (?1, ?2)), 0) AS customers, "
                       "COALESCE(SUM(\"kind\" IN (?3, ?2)), 0) AS suppliers FROM \"parties\" "
                       "WHERE \"deleted_at\" IS NULL"),
        {QString(party_kind::kCustomer), QString(party_kind::kBoth),
         QString(party_kind::kSupplier)});
    out.customerCount = parties.front().integer(QStringLiteral("customers"));
    out.supplierCount = parties.front().integer(QStringLiteral("suppliers"));
    out.suspendedSaleCount = figures::suspendedSaleCount(database);
    out.syncErrorCount = figures::syncErrorCount(database);

    // Of equal dates, the one written last comes first.
    for (const auto& row : database.customSelect(
             QStringLiteral(
                 "SELECT d.\"document_number\" AS number, d.\"document_type\" AS type, "
                 "d.\"total_minor\" AS total, d.\"document_date\" AS at, p.\"name\" AS party "
                 "FROM \"documents\" d LEFT JOIN \"parties\" p ON p.\"id\" = d.\"party_id\" "
                 "WHERE d.\"status\" = ? AND d.\"deleted_at\" IS NULL ORDER BY "
                 "d.\"document_date\" DESC, d.rowid DESC LIMIT 6"),
             {QString(status::kPosted)})) {
        auto party = row.nullableText(QStringLiteral("party"));
        if (!party)
            party = row.text(QStringLiteral("type")).startsWith(QLatin1String("sale"))
                        ? QStringLiteral("بيع نقدي")
                        : QStringLiteral("مورد غير محدد");
        out.activities.push_back(
            {row.text(QStringLiteral("number")), *party, row.integer(QStringLiteral("total")),
             QDateTime::fromSecsSinceEpoch(row.integer(QStringLiteral("at")))});
    }

    // Of equal quantities, the smaller product id comes first; a product without its row is
    // shown by its id.
    auto sold = figures::productSales(database, figures::secondsOf(from, to));
    figures::rankProducts(sold, &figures::ProductSales::quantityMilli, 5);
    for (size_t i = 0; i < std::min<size_t>(5, sold.size()); ++i) {
        const auto names = database.customSelect(
            QStringLiteral("SELECT \"name\" AS name FROM \"products\" WHERE \"id\" = ?"),
            {sold[i].productId});
        out.topProducts.push_back(
            {names.empty() ? sold[i].productId : names.front().text(QStringLiteral("name")),
             sold[i].quantityMilli});
    }

    out.generatedAt = context_.clock().nowUtc().toLocalTime();
    return out;
}

}  // namespace tavro
