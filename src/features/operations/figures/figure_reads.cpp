#include "features/operations/figures/figure_reads.h"

#include "core/accounting/chart.h"
#include "core/clock.h"
#include "core/database/running_totals.h"
#include "core/domain/document_types.h"
#include "core/domain/statuses.h"

#include <QDate>
#include <QTime>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tavro::figures {

namespace {

// Smallest whole second not before `time`.
int64_t secondsCeil(const QDateTime& time) {
    const int64_t ms = time.toMSecsSinceEpoch();
    return ms >= 0 ? (ms + 999) / 1000 : -((-ms) / 1000);
}

// round(x / 1000), halves away from zero, as SQL over an integer expression (SQLite's integer
// division truncates toward zero).
QString perMilleRounded(const QString& x) {
    return QStringLiteral(
               "CASE WHEN (%1) >= 0 THEN ((%1) + 500) / 1000 ELSE ((%1) - 500) / 1000 "
               "END")
        .arg(x);
}

// The live documents of the period, over the document alias "d"; binds status, from, to. The
// period's reads filter the type with "+", so that they take the date index that holds every
// column they read.
const QString kLivePeriod = QStringLiteral(
    "d.\"status\" = ?1 AND d.\"deleted_at\" IS NULL AND d.\"document_date\" >= ?2 AND "
    "d.\"document_date\" < ?3");

std::vector<db::SqlValue> livePeriodParams(Seconds period) {
    return {QString(status::kPosted), period.from, period.to};
}

int64_t single(AppDatabase& database, const QString& sql,
               const std::vector<db::SqlValue>& params = {}) {
    const auto rows = database.customSelect(sql, params);
    return rows.empty() ? 0 : rows.front().integer(QStringLiteral("n"));
}

// Slots of 15 minutes: every UTC offset in use is a multiple of them, so a slot mostly lies in
// one local hour and one local day; one that does not is summed second by second.
constexpr int64_t kSlot = running_totals::kSlotSeconds;

std::string_view textAt(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string_view(text, size_t(sqlite3_column_bytes(stmt, column)))
                : std::string_view();
}

int64_t ceilDiv(int64_t a, int64_t b) {
    return -floorDiv(-a, b);
}

}  // namespace

Seconds secondsOf(const QDateTime& from, const QDateTime& to) {
    return {secondsCeil(from), secondsCeil(to)};
}

QDateTime previousStart(const QDateTime& from, const QDateTime& to) {
    const QDateTime f = from.toLocalTime();
    const QDateTime t = to.toLocalTime();
    const int64_t days = f.date().daysTo(t.date());
    if (days > 0) {
        const QDate start = f.date().addDays(-days);
        if (f == f.date().startOfDay() && t == t.date().startOfDay()) return start.startOfDay();
        if (f.time() == t.time()) {
            const QDateTime candidate(start, f.time());
            // A clock time that the day skips keeps the elapsed-time rule.
            if (candidate.isValid() && candidate.time() == f.time()) return candidate;
        }
    }
    return from.addMSecs(-from.msecsTo(to));
}

namespace {

// The cost of the live sales and returns dated in [from, to), from their lines: sales add
// their lines' cost, returns take theirs off by the absolute quantity.
int64_t linesCost(AppDatabase& database, int64_t from, int64_t to) {
    if (from >= to) return 0;
    const QString cost = perMilleRounded(
        QStringLiteral("CASE WHEN d.\"document_type\" = ?4 THEN l.\"quantity_milli\" ELSE "
                       "ABS(l.\"quantity_milli\") END * l.\"unit_cost_snapshot_minor\""));
    return single(
        database,
        QStringLiteral("SELECT COALESCE(SUM(CASE WHEN d.\"document_type\" = ?4 THEN c ELSE -c "
                       "END), 0) AS n FROM (SELECT d.\"document_type\" AS \"document_type\", ") +
            cost +
            QStringLiteral(
                " AS c FROM \"documents\" d JOIN \"document_lines\" l ON l.\"document_id\" = "
                "d.\"id\" WHERE +d.\"document_type\" IN (?4, ?5) AND ") +
            kLivePeriod + QStringLiteral(") d"),
        {QString(status::kPosted), from, to, QString(document_type::kSale),
         QString(document_type::kSaleReturn)});
}

// The whole slots of the period from the running totals, the parts of slots at its ends from
// the lines.
int64_t costTotal(AppDatabase& database, Seconds period) {
    const int64_t firstSlot = ceilDiv(period.from, kSlot);
    const int64_t endSlot = floorDiv(period.to, kSlot);
    if (firstSlot >= endSlot) return linesCost(database, period.from, period.to);
    return single(database,
                  QStringLiteral("SELECT COALESCE(SUM(\"cost_minor\"), 0) AS n FROM ") +
                      QLatin1String(running_totals::kCostSlots) +
                      QStringLiteral(" WHERE \"slot\" >= ? AND \"slot\" < ?"),
                  {firstSlot, endSlot}) +
           linesCost(database, period.from, firstSlot * kSlot) +
           linesCost(database, endSlot * kSlot, period.to);
}

}  // namespace

SaleTotals saleTotals(AppDatabase& database, Seconds period) {
    SaleTotals out;
    const auto params = std::vector<db::SqlValue>{QString(status::kPosted),
                                                  period.from,
                                                  period.to,
                                                  QString(document_type::kSale),
                                                  QString(document_type::kSaleReturn),
                                                  QString(document_type::kPurchase)};
    for (const auto& row : database.customSelect(
             QStringLiteral("SELECT d.\"document_type\" AS type, COUNT(*) AS n, "
                            "SUM(d.\"total_minor\") AS total, SUM(ABS(d.\"total_minor\")) AS "
                            "absolute FROM \"documents\" d WHERE +d.\"document_type\" IN (?4, ?5, "
                            "?6) AND ") +
                 kLivePeriod + QStringLiteral(" GROUP BY d.\"document_type\""),
             params)) {
        const QString type = row.text(QStringLiteral("type"));
        if (type == document_type::kSale) {
            out.saleCount = row.integer(QStringLiteral("n"));
            out.salesMinor = row.integer(QStringLiteral("total"));
        } else if (type == document_type::kSaleReturn) {
            out.returnsMinor = row.integer(QStringLiteral("absolute"));
        } else {
            out.purchaseCount = row.integer(QStringLiteral("n"));
            out.purchasesMinor = row.integer(QStringLiteral("total"));
        }
    }
    out.costMinor = costTotal(database, period);
    return out;
}

int64_t expensesTotal(AppDatabase& database, Seconds period) {
    return single(database,
                  QStringLiteral("SELECT COALESCE(SUM(\"amount_minor\"), 0) AS n FROM \"expenses\" "
                                 "WHERE \"deleted_at\" IS NULL AND \"expense_date\" >= ? AND "
                                 "\"expense_date\" < ?"),
                  {period.from, period.to});
}

OrderedSums<QString> entryPaymentsByMethod(AppDatabase& database, Seconds period) {
    OrderedSums<QString> out;
    for (const auto& row : database.customSelect(
             QStringLiteral("SELECT \"method\" AS method, SUM(\"amount_minor\") AS amount, "
                            "MIN(\"entry\") AS first FROM ") +
                 QLatin1String(running_totals::kPeriodEntries) +
                 QStringLiteral(" WHERE \"document_date\" >= ? AND \"document_date\" < ? GROUP "
                                "BY \"method\" ORDER BY first"),
             {period.from, period.to}))
        out.push_back({row.text(QStringLiteral("method")), row.integer(QStringLiteral("amount"))});
    return out;
}

OrderedSums<QString> uncoveredPaymentsByMethod(AppDatabase& database, Seconds period) {
    // Materialized, so that each sale's entries are summed once and not again for the filter.
    auto params = livePeriodParams(period);
    params.push_back(QString(document_type::kSale));
    OrderedSums<QString> out;
    for (const auto& row : database.customSelect(
             QStringLiteral(
                 "WITH u AS MATERIALIZED (SELECT d.\"payment_method\" AS method, d.rowid AS "
                 "first, d.\"paid_minor\" - COALESCE((SELECT SUM(p.\"amount_minor\") FROM "
                 "\"document_payments\" p WHERE p.\"document_id\" = d.\"id\"), 0) AS uncovered "
                 "FROM \"documents\" d WHERE +d.\"document_type\" = ?4 AND ") +
                 kLivePeriod +
                 QStringLiteral(
                     ") SELECT method, SUM(uncovered) AS amount, MIN(first) AS first FROM "
                     "u WHERE uncovered >= 1 GROUP BY method ORDER BY first"),
             params))
        out.push_back({row.text(QStringLiteral("method")), row.integer(QStringLiteral("amount"))});
    return out;
}

std::vector<BucketSum> netSalesByBucket(AppDatabase& database, Seconds period,
                                        const std::function<int64_t(int64_t)>& bucketOf) {
    std::map<int64_t, BucketSum> buckets;
    auto add = [&](int64_t bucket, const QString& type, int64_t net) {
        auto& sum = buckets[bucket];
        sum.start = bucket;
        sum.netMinor += net;
        if (type == document_type::kSale) sum.hasSale = true;
    };
    // Grouped by slot and type; the net is the total for sales and minus the absolute total
    // for returns.
    const QString select = QStringLiteral(
        "SELECT %1 AS at, d.\"document_type\" AS type, SUM(CASE WHEN d.\"document_type\" = ?4 "
        "THEN d.\"total_minor\" ELSE -ABS(d.\"total_minor\") END) AS net FROM \"documents\" d "
        "WHERE +d.\"document_type\" IN (?4, ?5) AND ");
    auto params = livePeriodParams(period);
    params.push_back(QString(document_type::kSale));
    params.push_back(QString(document_type::kSaleReturn));
    // Slots on the quarter hours of the clock, so that their edges are those of local hours
    // and days wherever the offset is a whole number of quarter hours.
    const int64_t base = floorDiv(period.from, kSlot) * kSlot;
    params.push_back(base);
    const auto slots = database.customSelect(
        select.arg(QStringLiteral("(d.\"document_date\" - ?6) / %1").arg(kSlot)) + kLivePeriod +
            QStringLiteral(" GROUP BY at, type"),
        params);
    std::set<int64_t> split;
    for (const auto& row : slots) {
        const int64_t start = base + row.integer(QStringLiteral("at")) * kSlot;
        const int64_t first = std::max(start, period.from);
        const int64_t last = std::min(start + kSlot, period.to) - 1;
        const int64_t bucket = bucketOf(first);
        if (bucket == bucketOf(last)) {
            add(bucket, row.text(QStringLiteral("type")), row.integer(QStringLiteral("net")));
            continue;
        }
        // A slot across a bucket's edge: its seconds one by one, once for all its types.
        if (!split.insert(start).second) continue;
        auto inSlot = params;
        inSlot[1] = first;
        inSlot[2] = last + 1;
        for (const auto& second :
             database.customSelect(select.arg(QStringLiteral("d.\"document_date\"")) + kLivePeriod +
                                       QStringLiteral(" GROUP BY at, type"),
                                   inSlot))
            add(bucketOf(second.integer(QStringLiteral("at"))), second.text(QStringLiteral("type")),
                second.integer(QStringLiteral("net")));
    }
    std::vector<BucketSum> out;
    out.reserve(buckets.size());
    for (const auto& [start, sum] : buckets) out.push_back(sum);
    return out;
}

int64_t localDayStart(int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).date().startOfDay().toSecsSinceEpoch();
}

int64_t localHourStart(int64_t seconds) {
    const QTime time = QDateTime::fromSecsSinceEpoch(seconds).time();
    return seconds - time.minute() * 60 - time.second();
}

std::vector<ProductSales> productSales(AppDatabase& database, Seconds period) {
    // Summed here rather than grouped in SQL: hashing the lines' product ids costs less than
    // SQLite's sorting them.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::unordered_map<std::string, ProductSales, Hash, std::equal_to<>> sums;
    database.run([&](db::Connection& c) {
        c.query(QStringLiteral("SELECT \"product_id\", \"quantity_milli\", \"line_total_minor\", "
                               "\"cost_minor\" FROM ") +
                    QLatin1String(running_totals::kPeriodSaleLines) +
                    QStringLiteral(" WHERE \"document_date\" >= ? AND \"document_date\" < ?"),
                {period.from, period.to}, [&](sqlite3_stmt* stmt) {
                    const auto id = textAt(stmt, 0);
                    auto it = sums.find(id);
                    if (it == sums.end()) it = sums.emplace(std::string(id), ProductSales{}).first;
                    auto& sum = it->second;
                    sum.quantityMilli += sqlite3_column_int64(stmt, 1);
                    sum.salesMinor += sqlite3_column_int64(stmt, 2);
                    sum.costMinor += sqlite3_column_int64(stmt, 3);
                });
    });
    std::vector<ProductSales> out;
    out.reserve(sums.size());
    for (auto& [id, sum] : sums) {
        sum.productId = QString::fromStdString(id);
        out.push_back(std::move(sum));
    }
    return out;
}

void rankProducts(std::vector<ProductSales>& sold, int64_t ProductSales::*amount, size_t count) {
    const auto middle = sold.begin() + std::ptrdiff_t(std::min(count, sold.size()));
    std::partial_sort(sold.begin(), middle, sold.end(), [&](const auto& a, const auto& b) {
        if (a.*amount != b.*amount) return a.*amount > b.*amount;
        return a.productId.toUtf8() < b.productId.toUtf8();
    });
}

int64_t accountBalance(AppDatabase& database, const QString& accountId) {
    const auto accounts = database.customSelect(
        QStringLiteral("SELECT \"normal_balance\" AS side FROM \"accounts\" WHERE \"id\" = ?"),
        {accountId});
    if (accounts.empty()) return 0;
    // Every line of the account from the running totals (no row: no lines), less the lines of
    // the entries that are not posted: the system writes none, so the status index finds them
    // at once and their lines follow by entry (the reference keeps every line's entry).
    const auto kept = database.customSelect(
        QStringLiteral("SELECT \"debit_minor\" AS debit, \"credit_minor\" AS credit FROM ") +
            QLatin1String(running_totals::kAccounts) + QStringLiteral(" WHERE \"account_id\" = ?"),
        {accountId});
    const auto [allDebit, allCredit] =
        kept.empty() ? std::pair<int64_t, int64_t>{0, 0}
                     : std::pair{kept.front().integer(QStringLiteral("debit")),
                                 kept.front().integer(QStringLiteral("credit"))};
    const auto unposted = database.customSelect(
        QStringLiteral("SELECT COALESCE(SUM(l.\"debit_minor\"), 0) AS debit, "
                       "COALESCE(SUM(l.\"credit_minor\"), 0) AS credit FROM "
                       "main.\"journal_entries\" e CROSS JOIN main.\"journal_lines\" l ON "
                       "l.\"journal_entry_id\" = e.\"id\" WHERE (e.\"status\" < ?2 OR "
                       "e.\"status\" > ?2) AND +l.\"account_id\" = ?1"),
        {accountId, QString(status::kPosted)});
    const int64_t debit = allDebit - unposted.front().integer(QStringLiteral("debit"));
    const int64_t credit = allCredit - unposted.front().integer(QStringLiteral("credit"));
    return accounts.front().text(QStringLiteral("side")) == QLatin1String("debit") ? debit - credit
                                                                                   : credit - debit;
}

int64_t suspendedSaleCount(AppDatabase& database) {
    return single(database, QStringLiteral("SELECT COUNT(*) AS n FROM \"suspended_sales\""));
}

int64_t syncErrorCount(AppDatabase& database) {
    return single(database,
                  QStringLiteral("SELECT COUNT(*) AS n FROM \"sync_outbox\" WHERE \"status\" IN "
                                 "(?, ?)"),
                  {QString(status::kFailed), QString(status::kConflict)});
}

}  // namespace tavro::figures
