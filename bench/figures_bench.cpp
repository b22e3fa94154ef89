// The dashboard and report figures on a shop file of several years, for a day, a month and a
// year, and the stock balances of the 50k products, each beside the smallest set of
// hand-written statements that gives the same figures, stepped to their ends over the same
// file in the same run. Goals: within 1.5 times the statements, and a month's dashboard within
// 300 ms.
//
// The all-time totals (stock per product and warehouse, the accounts, the cost per slot) are
// running totals of the file, moved by every write. So the calls are also measured as the
// first one on a newly opened connection (nothing in its page cache) and right after a write
// (one movement and one journal line rewritten).
//
// TAVRO_BENCH_FACTOR scales the file (default 1: 500k documents, about 3M stock movements).
#include "bench/support/shop_file_generator.h"
#include "bench/support/shop_services.h"
#include "bench/support/summary.h"
#include "core/auth/auth_service.h"
#include "core/database/app_database.h"
#include "core/uuid.h"
#include "features/operations/figures/dashboard_reads.h"
#include "features/operations/figures/report_reads.h"
#include "features/operations/operations_repository.h"
#include "features/operations/stock/stock_service.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavro::bench {
namespace {

struct Shop : ShopServices {
    Shop() : ShopServices(QStringLiteral("figures")) {}
};

// Built on the first call. The benchmarks call it ahead of their timed loops, so generating or
// opening the shop is not part of any figure.
Shop& shop() {
    static Shop s;
    return s;
}

// The last day, month and year of the generated trading.
struct Period {
    // The statements take the period as half-open: a document dated exactly `from` counts, one
    // dated exactly `to` belongs to the next period.
    QDateTime from;
    QDateTime to;
};
// The argument is the benchmark's range value: 0 is 30 December, 1 is December 2024, and any other
// value gives the whole of 2024. The bounds are local midnights, so they move with the TZ that
// main sets.
Period period(int64_t which) {
    switch (which) {
        case 0:
            return {QDate(2024, 12, 30).startOfDay(), QDate(2024, 12, 31).startOfDay()};
        case 1:
            return {QDate(2024, 12, 1).startOfDay(), QDate(2025, 1, 1).startOfDay()};
        default:
            return {QDate(2024, 1, 1).startOfDay(), QDate(2025, 1, 1).startOfDay()};
    }
}

// Runs one statement and reads every column of every row, so that the cost of fetching the values
// is counted and not just the search. No tail pointer is passed to the prepare call, so a string
// with two statements would run only its first. Preparing is part of the measured time, as nothing
// is kept between calls.
void stepAll(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        for (int i = 0; i < columns; ++i) {
            // Integers are read as they are stored. Text, reals and nulls all go through the text
            // call, which gives a null pointer for a null.
            if (sqlite3_column_type(stmt, i) == SQLITE_INTEGER)
                benchmark::DoNotOptimize(sqlite3_column_int64(stmt, i));
            else
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, i));
        }
    sqlite3_finalize(stmt);
}

// Each `arg` replaces the lowest-numbered marker left, so `from` lands in %1 and `to` in %2. The
// SQL must hold both markers and no other percent sign followed by a digit.
std::string fill(const char* sql, int64_t from, int64_t to) {
    return QString::fromLatin1(sql).arg(from).arg(to).toStdString();
}

// A bare condition with no leading WHERE or AND, so whoever joins it into a statement adds the
// keyword.
const char* const kLive = "status = 'posted' AND deleted_at IS NULL";

// The period statements both figures share, written as one would by hand.
std::vector<std::string> periodStatements(int64_t a, int64_t b, const char* bucket) {
    const std::string live = std::string(" AND ") + kLive;
    // The order matters, as reportStatements picks the first three by position: totals per type,
    // cost of goods, expenses, then payments per method and net sales per time bucket. Cost is
    // rounded per line before summing, half away from zero, because integer division truncates:
    // 1500 milli at 333 is 499500, plus 500 is 500000, over 1000 is 500. Returns take the absolute
    // quantity first and are then subtracted, so the sign they are stored with doesn't matter.
    return {
        fill("SELECT document_type, COUNT(*), SUM(total_minor), SUM(ABS(total_minor)) FROM "
             "documents WHERE document_type IN ('sale', 'sale_return', 'purchase') AND "
             "document_date >= %1 AND document_date < %2 AND status = 'posted' AND deleted_at "
             "IS NULL GROUP BY document_type",
             a, b),
        fill("SELECT SUM(CASE WHEN d.document_type = 'sale' THEN c ELSE -c END) FROM (SELECT "
             "d.document_type, CASE WHEN x >= 0 THEN (x + 500) / 1000 ELSE (x - 500) / 1000 END "
             "AS c FROM (SELECT d.document_type, CASE WHEN d.document_type = 'sale' THEN "
             "l.quantity_milli ELSE ABS(l.quantity_milli) END * l.unit_cost_snapshot_minor AS x "
             "FROM documents d JOIN document_lines l ON l.document_id = d.id WHERE "
             "d.document_type IN ('sale', 'sale_return') AND d.document_date >= %1 AND "
             "d.document_date < %2 AND d.status = 'posted' AND d.deleted_at IS NULL) d) d",
             a, b),
        fill("SELECT SUM(amount_minor) FROM expenses WHERE deleted_at IS NULL AND expense_date "
             ">= %1 AND expense_date < %2",
             a, b),
        fill("SELECT p.method, SUM(p.amount_minor), MIN(p.rowid) AS first FROM documents d JOIN "
             "document_payments p ON p.document_id = d.id WHERE d.document_date >= %1 AND "
             "d.document_date < %2 AND d.status = 'posted' AND d.deleted_at IS NULL GROUP BY "
             "p.method ORDER BY first",
             a, b),
        QString::fromLatin1("SELECT strftime('%3', document_date, 'unixepoch', 'localtime') AS k, "
                            "SUM(CASE WHEN document_type = 'sale' THEN total_minor ELSE "
                            "-ABS(total_minor) END) FROM documents WHERE document_type IN ('sale', "
                            "'sale_return') AND document_date >= %1 AND document_date < %2 AND "
                            "status = 'posted' AND deleted_at IS NULL GROUP BY k")
            .arg(a)
            .arg(b)
            .arg(QString::fromLatin1(bucket))
            .toStdString(),
    };
}

// All-time totals as one would sum them by hand over the indexes: every line of the three
// accounts from the (account, debit, credit) index, then the lines of the entries that are not
// posted, found through the status index.
const char* const kBalances =
    "SELECT account_id, SUM(debit_minor), SUM(credit_minor) FROM journal_lines WHERE account_id "
    "IN ('acc-111', 'acc-113', 'acc-21') GROUP BY account_id";
// CROSS JOIN makes SQLite read the entries first, and the plus sign before account_id keeps the
// account index out of the choice, so lines are reached through their entry. Writing "not posted"
// as two ranges lets an index on status serve it, which an inequality would not. Posted balances
// are the totals above less these; stepAll reads both sets and leaves out that subtraction.
const char* const kUnpostedLines =
    "SELECT l.account_id, SUM(l.debit_minor), SUM(l.credit_minor) FROM journal_entries e CROSS "
    "JOIN journal_lines l ON l.journal_entry_id = e.id WHERE (e.status < 'posted' OR e.status > "
    "'posted') AND "
    "+l.account_id IN ('acc-111', 'acc-113', 'acc-21') GROUP BY l.account_id";
// Stock per product over every warehouse, summed along the (warehouse, product, quantity)
// index and then per product.
const std::string kStockCte =
    "WITH w AS (SELECT warehouse_id, product_id, SUM(quantity_milli) AS q FROM stock_movements "
    "GROUP BY warehouse_id, product_id), s AS MATERIALIZED (SELECT product_id, SUM(q) AS q FROM "
    "w GROUP BY product_id) ";

// Lists what one dashboard needs: the period, the equally long period before it, the all-time
// balances and stock, and the small counts and lists. The strings are built once, before timing
// starts.
std::vector<std::string> dashboardStatements(const Period& p) {
    const int64_t a = p.from.toSecsSinceEpoch(), b = p.to.toSecsSinceEpoch();
    // Steps back by calendar days and not by seconds, so a daylight-saving change can't move the
    // start off midnight. For December the length is 31 days, which puts the earlier period's
    // start at 31 October.
    const int64_t before =
        p.from.date().addDays(-p.from.date().daysTo(p.to.date())).startOfDay().toSecsSinceEpoch();
    auto out = periodStatements(a, b, "%Y-%m-%d");
    // The earlier period ends at `a`, where the current one starts, so no document falls in both.
    // All five statements are run again for it.
    for (auto& s : periodStatements(before, a, "%Y-%m-%d")) out.push_back(s);
    out.push_back(kBalances);
    out.push_back(kUnpostedLines);
    // Reads `s` twice, for the stock value and for the low-stock count, which is why the CTE is
    // materialized. A stock of 2500 milli at 199 gives 497500 and rounds to 498. In the low-stock
    // count a product without movements has stock 0, so with a minimum of 0 it is counted. The
    // last figure counts active products whose barcode is null or blank.
    out.push_back(
        kStockCte +
        "SELECT (SELECT SUM(CASE WHEN v >= 0 THEN (v + 500) / 1000 ELSE (v - 500) / "
        "1000 END) FROM (SELECT s.q * COALESCE(p.purchase_price_minor, 0) AS v FROM s LEFT JOIN "
        "products p ON p.id = s.product_id)), (SELECT COUNT(*) FROM products p LEFT JOIN s ON "
        "s.product_id = p.id WHERE p.is_active AND p.track_inventory AND p.minimum_stock_milli "
        ">= COALESCE(s.q, 0)), (SELECT COUNT(*) FROM products WHERE is_active AND (barcode IS "
        "NULL OR trim(barcode) = ''))");
    // IN yields 0 or 1, so the sums are counts, and a party of kind 'both' is counted in each of
    // them.
    out.push_back(
        "SELECT SUM(kind IN ('customer', 'both')), SUM(kind IN ('supplier', 'both')) FROM parties "
        "WHERE deleted_at IS NULL");
    out.push_back("SELECT COUNT(*) FROM suspended_sales");
    out.push_back("SELECT COUNT(*) FROM sync_outbox WHERE status IN ('failed', 'conflict')");
    // The left join keeps documents that have no party, with a null name.
    out.push_back(
        "SELECT d.document_number, d.document_type, d.total_minor, d.document_date, p.name FROM "
        "documents d LEFT JOIN parties p ON p.id = d.party_id WHERE d.status = 'posted' AND "
        "d.deleted_at IS NULL ORDER BY d.document_date DESC LIMIT 6");
    // The five best sellers are picked by quantity before the join, so product names are looked up
    // for five rows only. The left join keeps a seller whose product row is missing.
    out.push_back(fill(
        "SELECT t.id, p.name, t.q FROM (SELECT l.product_id AS id, SUM(l.quantity_milli) AS q "
        "FROM documents d JOIN document_lines l ON l.document_id = d.id WHERE d.document_type = "
        "'sale' AND d.document_date >= %1 AND d.document_date < %2 AND d.status = 'posted' AND "
        "d.deleted_at IS NULL GROUP BY l.product_id ORDER BY q DESC LIMIT 5) t LEFT JOIN products "
        "p ON p.id = t.id",
        a, b));
    return out;
}

// The report's counterpart of dashboardStatements. It shares the period statements and balances
// but takes less from the earlier period and adds unassigned payments, unsynced documents and a
// best-seller list by sales value.
std::vector<std::string> reportStatements(const Period& p) {
    const int64_t a = p.from.toSecsSinceEpoch(), b = p.to.toSecsSinceEpoch();
    const int64_t before =
        p.from.date().addDays(-p.from.date().daysTo(p.to.date())).startOfDay().toSecsSinceEpoch();
    // Up to 48 hours are grouped by hour, anything longer by day. The day period is 24 hours and
    // gets hours; the month and the year get days.
    const char* bucket = b - a <= 48 * 3600 ? "%Y-%m-%d %H" : "%Y-%m-%d";
    auto out = periodStatements(a, b, bucket);
    auto previous = periodStatements(before, a, bucket);
    // Only totals, cost and expenses are compared with the earlier period, so its payments and
    // time buckets are not run.
    out.push_back(previous[0]);
    out.push_back(previous[1]);
    out.push_back(previous[2]);
    // Finds the part of each sale's paid amount that its payment rows don't cover and puts it
    // under the document's own method. With 5000 paid and rows adding up to 3000, 2000 is left;
    // with no rows COALESCE makes it the full 5000. Sales with nothing left are dropped, and
    // methods come out in the order they first appear.
    out.push_back(fill(
        "SELECT payment_method, SUM(u), MIN(r) AS first FROM (SELECT payment_method, rowid AS r, "
        "paid_minor - COALESCE((SELECT SUM(amount_minor) FROM document_payments p WHERE "
        "p.document_id = d.id), 0) AS u FROM documents d WHERE document_type = 'sale' AND "
        "document_date >= %1 AND document_date < %2 AND status = 'posted' AND deleted_at IS "
        "NULL) WHERE u >= 1 GROUP BY payment_method ORDER BY first",
        a, b));
    out.push_back(kBalances);
    out.push_back(kUnpostedLines);
    // Starts from the products, not from the stock. A product without movements has a null `q`,
    // which makes its value null and its comparisons never true, so it adds nothing to any of the
    // three sums.
    out.push_back(
        kStockCte +
        "SELECT SUM(CASE WHEN v >= 0 THEN (v + 500) / 1000 ELSE (v - 500) / 1000 END), "
        "SUM(track_inventory AND q <= minimum_stock_milli), SUM(track_inventory AND q <= 0) FROM "
        "(SELECT p.track_inventory, p.minimum_stock_milli, q, q * p.purchase_price_minor AS v "
        "FROM products p LEFT JOIN s ON s.product_id = p.id WHERE p.is_active AND "
        "p.deleted_at IS NULL)");
    out.push_back("SELECT COUNT(*) FROM suspended_sales");
    // The two ranges again stand for "not equal" in a form an index can serve. The brackets are
    // needed, since AND binds tighter than OR and the live condition would otherwise cover only
    // the first range.
    out.push_back(std::string("SELECT COUNT(*) FROM documents WHERE ") + kLive +
                  " AND (sync_status < 'synced' OR sync_status > 'synced')");
    // Here the products are joined before the limit, because inactive or deleted ones must drop
    // out first or fewer than five rows could be left. CROSS JOIN keeps the grouped sales as the
    // outer loop, with one product looked up for each.
    out.push_back(
        fill("SELECT p.name, t.s, t.q, t.c FROM (SELECT l.product_id AS id, "
             "SUM(l.line_total_minor) AS s, SUM(l.quantity_milli) AS q, SUM(CASE WHEN "
             "l.quantity_milli * l.unit_cost_snapshot_minor >= 0 THEN (l.quantity_milli * "
             "l.unit_cost_snapshot_minor + 500) / 1000 ELSE (l.quantity_milli * "
             "l.unit_cost_snapshot_minor - 500) / 1000 END) AS c FROM documents d JOIN "
             "document_lines l ON l.document_id = d.id WHERE d.document_type = 'sale' AND "
             "d.document_date >= %1 AND d.document_date < %2 AND d.status = 'posted' AND "
             "d.deleted_at IS NULL GROUP BY l.product_id) t CROSS JOIN products p ON p.id = t.id "
             "AND p.is_active AND p.deleted_at IS NULL ORDER BY t.s DESC LIMIT 5",
             a, b));
    return out;
}

// Must stay below kStockCte: strings at namespace scope are constructed in the order they are
// defined, and this one copies it. Products without movements show 0, and the rowid settles the
// order of equal names.
const std::string kInventoryBalances =
    kStockCte +
    "SELECT p.*, COALESCE(s.q, 0) FROM products p LEFT JOIN s ON s.product_id = p.id WHERE "
    "p.is_active AND p.deleted_at IS NULL ORDER BY p.name, p.rowid";

// The services over a connection opened anew on the shop file, as at the program's start.
struct FreshServices {
    // Everything here is new except the clock, which comes from the shop.
    explicit FreshServices(Shop& s)
        : db(std::make_unique<AppDatabase>(AppDatabase::openConnection(), s.clock)) {
        // Sends a first statement over the connection while the timer is still paused. It reads no
        // table, so it brings none of the shop's rows into the cache.
        db->customSelect(QStringLiteral("SELECT 1"));
        auth = std::make_unique<AuthService>(*db, UuidGenerator::random(), s.clock, nullptr);
        repo = std::make_unique<OperationsRepository>(*db, UuidGenerator::random(), *auth, s.clock);
    }
    // The later members are built on references to the earlier ones, so this order is also what
    // lets them be destroyed last to first.
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<OperationsRepository> repo;
};

// Runs `call` on fresh services, timing the call only.
template <class F>
void onFreshConnection(benchmark::State& state, Shop& s, F call) {
    for (auto _ : state) {
        // Opening the connection is left out of the time.
        state.PauseTiming();
        auto fresh = std::make_unique<FreshServices>(s);
        state.ResumeTiming();
        call(*fresh->repo);
        state.PauseTiming();
        // Closing is left out too. The timer has to be running again before the loop takes its
        // next turn, hence the resume after it.
        fresh.reset();
        state.ResumeTiming();
    }
}

// A write that moves the running totals: one movement and one journal line rewritten as they
// are, through the connection the figures read on.
void rewriteRows(Shop& s) {
    // SQLite carries out an update even when the value stays the same, so the write is real while
    // the figures don't change and later runs read the same data. The journal line is taken from
    // 'acc-111', one of the accounts in the balances. On an empty table MAX gives null and nothing
    // is updated.
    s.db->customStatement(QStringLiteral(
        "UPDATE stock_movements SET quantity_milli = quantity_milli WHERE rowid = (SELECT "
        "MAX(rowid) FROM stock_movements); UPDATE journal_lines SET debit_minor = debit_minor "
        "WHERE rowid = (SELECT MAX(rowid) FROM journal_lines WHERE account_id = 'acc-111')"));
}

// The range value chooses the period. Iterations share the shop's connection, so the later ones
// find its page cache warm.
void BM_Dashboard(benchmark::State& state) {
    auto& s = shop();
    const Period p = period(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(s.repo->dashboard().dashboardSummary(p.from, p.to));
}

// The baseline for the same period: the list is made before the loop, and each iteration prepares
// and steps all of it through the raw SQLite handle.
void BM_DashboardStatements(benchmark::State& state) {
    auto& s = shop();
    const auto statements = dashboardStatements(period(state.range(0)));
    for (auto _ : state)
        for (const auto& sql : statements) stepAll(s.raw, sql);
}

// Pairs with BM_ReportStatements by range value, as the two dashboard benchmarks do.
void BM_Report(benchmark::State& state) {
    auto& s = shop();
    const Period p = period(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(s.repo->reports().dashboardSummaryV2(p.from, p.to));
}

void BM_ReportStatements(benchmark::State& state) {
    auto& s = shop();
    const auto statements = reportStatements(period(state.range(0)));
    for (auto _ : state)
        for (const auto& sql : statements) stepAll(s.raw, sql);
}

// Fixed to the month, so main compares it with the month's statements.
void BM_DashboardFirstCall(benchmark::State& state) {
    auto& s = shop();
    const Period p = period(1);
    onFreshConnection(state, s, [&](OperationsRepository& repo) {
        benchmark::DoNotOptimize(repo.dashboard().dashboardSummary(p.from, p.to));
    });
}

// The write is inside the timed loop, so its own cost counts toward the limits along with that of
// the reads after it.
void BM_DashboardAfterWrite(benchmark::State& state) {
    auto& s = shop();
    const Period p = period(1);
    for (auto _ : state) {
        rewriteRows(s);
        benchmark::DoNotOptimize(s.repo->dashboard().dashboardSummary(p.from, p.to));
    }
}

void BM_InventoryBalances(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) benchmark::DoNotOptimize(s.repo->stock().inventoryBalances());
}

// Measures the same call as BM_InventoryBalances, but each iteration gets its own connection.
void BM_InventoryBalancesFirstCall(benchmark::State& state) {
    auto& s = shop();
    onFreshConnection(state, s, [&](OperationsRepository& repo) {
        benchmark::DoNotOptimize(repo.stock().inventoryBalances());
    });
}

void BM_InventoryBalancesStatements(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) stepAll(s.raw, kInventoryBalances);
}

// Three repetitions; the summary takes the fastest, the one least disturbed by other work.
void periods(benchmark::internal::Benchmark* b) {
    // The argument name and range produce the "/period:0" to "/period:2" endings that main looks
    // up. Real time is used so that waiting on the disk counts, which CPU time would miss.
    b->ArgName("period")->DenseRange(0, 2)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(
        true);
    // Single repetitions are not reported, so the fastest has to be computed as an aggregate of
    // its own.
    b->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Dashboard)->Apply(periods);
BENCHMARK(BM_DashboardStatements)->Apply(periods);
BENCHMARK(BM_Report)->Apply(periods);
BENCHMARK(BM_ReportStatements)->Apply(periods);

// For benchmarks without a period, which keep their bare names. They too are repeated three times
// and give their minimum.
void once(benchmark::internal::Benchmark* b) {
    b->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
    b->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_DashboardFirstCall)->Apply(once);
BENCHMARK(BM_DashboardAfterWrite)->Apply(once);
BENCHMARK(BM_InventoryBalances)->Apply(once);
BENCHMARK(BM_InventoryBalancesFirstCall)->Apply(once);
BENCHMARK(BM_InventoryBalancesStatements)->Apply(once);

}  // namespace
}  // namespace tavro::bench

// The shop is not built here; the first benchmark to run does that. After the runs, main only
// looks up times by name and prints them against their limits.
int main(int argc, char** argv) {
    using namespace tavro::bench;
    // Local days and hours are Asia/Jerusalem's, with its daylight-saving changes, unless the
    // caller names a zone.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", "Asia/Jerusalem");
    QCoreApplication app(argc, argv);
    TimesReporter reporter;
    runInterleaved(argc, argv, reporter);
    std::printf("\n");
    const char* names[] = {"day", "month", "year"};
    for (int i = 0; i < 3; ++i) {
        // For i = 1 this gives "/period:1", so the month's lookup is "BM_Dashboard/period:1". The
        // order of `names` has to follow the cases of `period`.
        const std::string arg = "/period:" + std::to_string(i);
        printRatio(std::string("dashboardSummary for a ") + names[i],
                   reporter.at("BM_Dashboard" + arg), reporter.at("BM_DashboardStatements" + arg),
                   1.5);
        printRatio(std::string("dashboardSummaryV2 for a ") + names[i],
                   reporter.at("BM_Report" + arg), reporter.at("BM_ReportStatements" + arg), 1.5);
    }
    // The statements have no fresh-connection variant, so the first call is held to the time they
    // take on the shop's long-open connection.
    printRatio("dashboardSummary for a month, first call on a connection",
               reporter.at("BM_DashboardFirstCall"), reporter.at("BM_DashboardStatements/period:1"),
               1.5);
    printRatio("dashboardSummary for a month, right after a write",
               reporter.at("BM_DashboardAfterWrite"),
               reporter.at("BM_DashboardStatements/period:1"), 1.5);
    printRatio("inventoryBalances over 50k products", reporter.at("BM_InventoryBalances"),
               reporter.at("BM_InventoryBalancesStatements"), 1.5);
    printRatio("inventoryBalances over 50k products, first call on a connection",
               reporter.at("BM_InventoryBalancesFirstCall"),
               reporter.at("BM_InventoryBalancesStatements"), 1.5);
    // Absolute limits are in seconds, and only the month has one: 0.3 is the 300 ms goal, applied
    // to the plain call, the call after a write and the first call on a connection.
    printAbsolute("dashboardSummary for a month", reporter.at("BM_Dashboard/period:1"), 0.3);
    printAbsolute("dashboardSummary for a month, right after a write",
                  reporter.at("BM_DashboardAfterWrite"), 0.3);
    printAbsolute("dashboardSummary for a month, first call on a connection",
                  reporter.at("BM_DashboardFirstCall"), 0.3);
    benchmark::Shutdown();
    return 0;
}
