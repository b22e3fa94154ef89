#pragma once

#include "core/database/app_database.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// The reads that the dashboard and the report figures share. Each is one aggregate statement
// over the indexes whose result is exactly what adding up the rows one by one gives.
namespace tavro::figures {

// Amounts under keys in the order the keys were first met.
template <class Key>
using OrderedSums = std::vector<std::pair<Key, int64_t>>;

// A period [from, to) as whole stored seconds: stored times are whole seconds, so
// "at >= from && at < to" on them is exactly the comparison of instants.
struct Seconds {
    int64_t from = 0;
    int64_t to = 0;
};
Seconds secondsOf(const QDateTime& from, const QDateTime& to);

// The period of equal length that ends where [from, to) begins. Counted in local calendar days
// when both ends fall at the same local time of day (a day across a daylight-saving change is
// 23 or 25 hours long), else in elapsed time.
QDateTime previousStart(const QDateTime& from, const QDateTime& to);

// Live ("posted", not archived) sales, sale returns and purchases dated in a period.
struct SaleTotals {
    int64_t salesMinor = 0;    // sum of the sales' totals
    int64_t returnsMinor = 0;  // sum of the returns' absolute totals
    int64_t saleCount = 0;
    int64_t purchasesMinor = 0;
    int64_t purchaseCount = 0;
    // Per line round(quantity x cost snapshot / 1000): the sales' lines less the returns'
    // (absolute quantity).
    int64_t costMinor = 0;
};
SaleTotals saleTotals(AppDatabase& database, Seconds period);

// Sum of the live expenses dated in the period.
int64_t expensesTotal(AppDatabase& database, Seconds period);

// Payment entries of the live documents (every type) dated in the period, per method, in the
// order the entries were stored.
OrderedSums<QString> entryPaymentsByMethod(AppDatabase& database, Seconds period);

// For the live sales of the period, the paid part that no payment entry covers, when it is 1 or
// more, per the sale's own payment method, in stored order of the sales.
OrderedSums<QString> uncoveredPaymentsByMethod(AppDatabase& database, Seconds period);

// Net sales (sales add their total, returns subtract their absolute total) of the period per
// bucket. `bucketOf` maps a stored second to the start of its bucket, as a stored second.
struct BucketSum {
    int64_t start = 0;
    int64_t netMinor = 0;
    bool hasSale = false;
};
std::vector<BucketSum> netSalesByBucket(AppDatabase& database, Seconds period,
                                        const std::function<int64_t(int64_t)>& bucketOf);
// The local midnight of a stored second's local day; the local start of its clock hour.
int64_t localDayStart(int64_t seconds);
int64_t localHourStart(int64_t seconds);

// The lines of the live sales dated in the period, summed per product: quantity, line totals
// and per line round(quantity x cost snapshot / 1000). In no order.
struct ProductSales {
    QString productId;
    int64_t quantityMilli = 0;
    int64_t salesMinor = 0;
    int64_t costMinor = 0;
};
std::vector<ProductSales> productSales(AppDatabase& database, Seconds period);
// Sorts `sold` by `amount` of each, largest first, ties by the smaller product id (in stored
// byte order), so far as `count` of them are needed.
void rankProducts(std::vector<ProductSales>& sold, int64_t ProductSales::*amount, size_t count);

// balanceMinor of an account over every posted entry; 0 for an unknown account.
int64_t accountBalance(AppDatabase& database, const QString& accountId);

// Rows of `suspended_sales`; outbox rows in "failed" or "conflict".
int64_t suspendedSaleCount(AppDatabase& database);
int64_t syncErrorCount(AppDatabase& database);

}  // namespace tavro::figures
