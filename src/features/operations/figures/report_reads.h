#pragma once

#include "features/operations/figures/figure_reads.h"
#include "features/operations/read_context.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

namespace tavro {

struct DashboardTopProductV2 {
    QString name;
    int64_t salesMinor = 0;  // sum of the line totals
    int64_t quantityMilli = 0;
    int64_t costMinor = 0;
    bool operator==(const DashboardTopProductV2&) const = default;
};

// Net sales of one local day (at its midnight) or one local clock hour.
struct DashboardDailyValueV2 {
    QDateTime date;
    int64_t valueMinor = 0;
    bool operator==(const DashboardDailyValueV2&) const = default;
};

struct DashboardSummaryV2 {
    int64_t netSalesMinor = 0;
    int64_t purchasesMinor = 0;
    int64_t purchaseCount = 0;
    int64_t returnsMinor = 0;
    int64_t costMinor = 0;
    int64_t grossProfitMinor = 0;
    int64_t expensesMinor = 0;
    int64_t netProfitMinor = 0;
    int64_t saleCount = 0;
    int64_t averageInvoiceMinor = 0;
    int64_t cashMinor = 0;
    int64_t receivablesMinor = 0;
    int64_t payablesMinor = 0;
    int64_t stockValueMinor = 0;  // of the active products
    int64_t lowStockCount = 0;
    int64_t outOfStockCount = 0;
    int64_t suspendedSaleCount = 0;
    int64_t unsyncedDocumentCount = 0;
    double salesChangePercent = 0;
    double netProfitChangePercent = 0;
    double expensesChangePercent = 0;
    // Money received or paid in the period per method: the payment entries of its documents,
    // then the paid part of its sales that no entry covers.
    figures::OrderedSums<QString> paymentsByMethod;
    // Oldest first; by hour for a period of 48 hours or less, else by day.
    std::vector<DashboardDailyValueV2> dailyValues;
    std::vector<DashboardTopProductV2> topProducts;
    bool operator==(const DashboardSummaryV2&) const = default;
};

// The reports page's figures. Reads only, checks no permission.
class ReportReads {
  public:
    explicit ReportReads(ReadContext context);

    // [from, to) compared with the period of equal length just before it.
    DashboardSummaryV2 dashboardSummaryV2(const QDateTime& from, const QDateTime& to);

  private:
    DashboardSummaryV2 summary(const QDateTime& from, const QDateTime& to);

    ReadContext context_;
};

}  // namespace tavro
