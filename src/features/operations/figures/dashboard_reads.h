#pragma once

#include "features/operations/figures/figure_reads.h"
#include "features/operations/read_context.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

namespace tavro {

// The figures of one period of the dashboard.
struct DashboardPeriod {
    int64_t salesMinor = 0;    // the sales' totals, tax included
    int64_t returnsMinor = 0;  // the sale returns' absolute totals
    int64_t costMinor = 0;     // cost of the goods sold less that of the goods returned
    int64_t expensesMinor = 0;
    int64_t saleCount = 0;
    // Payment entries of the period's documents of every type, per method.
    figures::OrderedSums<QString> paymentsByMethod;
    // Net sales per local day (local midnight): the sales' days newest first, then the days
    // that have only returns, newest first.
    figures::OrderedSums<QDateTime> salesByDay;

    int64_t grossProfitMinor() const { return salesMinor - returnsMinor - costMinor; }
    int64_t netProfitMinor() const { return grossProfitMinor() - expensesMinor; }
    // Dropped toward zero; 0 without sales.
    int64_t averageInvoiceMinor() const {
        return saleCount == 0 ? 0 : (salesMinor - returnsMinor) / saleCount;
    }
    bool operator==(const DashboardPeriod&) const = default;
};

struct DashboardTopProduct {
    QString name;
    int64_t quantityMilli = 0;
    bool operator==(const DashboardTopProduct&) const = default;
};

struct DashboardActivity {
    QString documentNumber;
    QString partyName;
    int64_t totalMinor = 0;
    QDateTime documentDate;
    bool operator==(const DashboardActivity&) const = default;
};

struct DashboardSummary {
    DashboardPeriod current;
    DashboardPeriod previous;
    int64_t receivablesMinor = 0;
    int64_t payablesMinor = 0;
    int64_t cashMinor = 0;
    int64_t stockValueMinor = 0;
    int64_t customerCount = 0;
    int64_t supplierCount = 0;
    int64_t lowStockCount = 0;
    int64_t missingBarcodeCount = 0;
    int64_t suspendedSaleCount = 0;
    int64_t syncErrorCount = 0;
    std::vector<DashboardActivity> activities;
    std::vector<DashboardTopProduct> topProducts;
    QDateTime generatedAt;
    bool operator==(const DashboardSummary&) const = default;
};

// The main dashboard's figures. Reads only, checks no permission.
class DashboardReads {
  public:
    explicit DashboardReads(ReadContext context);

    // [from, to) and the period of equal length just before it.
    DashboardSummary dashboardSummary(const QDateTime& from, const QDateTime& to);

  private:
    DashboardSummary summary(const QDateTime& from, const QDateTime& to);
    DashboardPeriod period(const QDateTime& from, const QDateTime& to);

    ReadContext context_;
};

}  // namespace tavro
