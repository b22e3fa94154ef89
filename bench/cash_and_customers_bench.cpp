// The customer reads on a shop file of several years, one customer of which has 1,000
// documents, each beside one hand-written statement that gives the same figures:
// - customerBalance of that customer;
// - customerCatalog of every customer, with its ageing and the day's collections.
// Goal: each within 1.5 times its statement.
//
// TAVRO_BENCH_FACTOR scales the file (default 1: 500k documents, 5,000 customers).
#include "bench/support/shop_file_generator.h"
#include "bench/support/summary.h"
#include "core/auth/auth_service.h"
#include "core/database/app_database.h"
#include "features/operations/operations_repository.h"
#include "features/operations/parties/customer_reads.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace tavro::bench {
namespace {

constexpr int64_t kNow = 1'735'000'000;  // seconds; the clock of the run

// Runs SQL that returns no rows of interest and turns a failure into an exception. The message is
// copied before sqlite3_free releases it; the connection stays with the caller.
void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

// The busy customer's history: 1,000 documents (sales, some of them returned), payments with
// their allocations, and debts, as the operations write them.
void addBusyCustomer(sqlite3* db, const std::string& party) {
    // The id as a quoted SQL literal, ready to be joined into the statements below.
    const std::string p = "'" + party + "'";
    // One transaction around the four inserts: they are committed together, with a single write to
    // disk at the end.
    exec(db, "BEGIN");
    // Rows lie 12 hours apart, from 500 days before kNow. Rows 19, 39 and so on are returns whose
    // notes name the sale just before them, so row 19 carries 'RETURN:busy-18'. Rows divisible by
    // 3 are paid in full; the others have (i * 37) % 10000 paid, which stays below their total.
    // Sale 18 is fully paid while return 19 keeps 10019 - 703 = 9316, so this sale's open amount
    // is negative after the return and must stay out of the ageing.
    exec(db,
         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
         "INSERT INTO documents (id, organization_id, document_type, document_number, party_id, "
         "document_date, due_date, status, subtotal_minor, tax_minor, total_minor, paid_minor, "
         "payment_method, notes, version, sync_status, created_at, updated_at) SELECT "
         "'busy-' || i, '11111111-1111-4111-8111-111111111111', "
         "CASE WHEN i % 20 = 19 THEN 'sale_return' ELSE 'sale' END, 'POS01-S-B' || i, " +
             p + ", " + std::to_string(kNow) + " - (1000 - i) * 43200, CASE WHEN i % 2 = 0 THEN " +
             std::to_string(kNow) +
             " - (1000 - i) * 43200 + 2592000 END, 'posted', 10000 + i, 0, 10000 + i, "
             "CASE WHEN i % 3 = 0 THEN 10000 + i ELSE (i * 37) % 10000 END, 'credit', "
             "CASE WHEN i % 20 = 19 THEN 'RETURN:busy-' || (i - 1) END, 0, 'pending', " +
             std::to_string(kNow) + ", " + std::to_string(kNow) + " FROM n");
    // One payment a day going back from kNow. Payments 9, 19 and so on are reversed, which leaves
    // 90 posted ones; both statements have to pass over the reversed ten.
    exec(db,
         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99) "
         "INSERT INTO customer_payments (id, organization_id, party_id, payment_number, "
         "amount_minor, payment_method, status, payment_date, version, sync_status, created_at, "
         "updated_at) SELECT 'busy-pay-' || i, '11111111-1111-4111-8111-111111111111', " +
             p +
             ", 'RCP-B' || i, 5000, 'cash', CASE WHEN i % 10 = 9 THEN 'reversed' ELSE "
             "'posted' END, " +
             std::to_string(kNow) + " - i * 86400, 0, 'pending', " + std::to_string(kNow) + ", " +
             std::to_string(kNow) + " FROM n");
    // Debt i falls due i * 8 days before kNow, which spreads the debts over the ageing: debt 3 is
    // 24 days late, debt 5 is 40, debt 9 is 72 and debt 13 is 104. Debt 0 is due at kNow itself
    // and so is not yet late.
    exec(db,
         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19) "
         "INSERT INTO customer_debts (id, organization_id, party_id, debt_number, amount_minor, "
         "description, debt_date, due_date, status, version, sync_status, created_at, updated_at) "
         "SELECT 'busy-debt-' || i, '11111111-1111-4111-8111-111111111111', " +
             p + ", 'DEBT-B' || i, 7000, 'دين', " + std::to_string(kNow) + " - i * 86400 * 9, " +
             std::to_string(kNow) + " - i * 86400 * 8, 'open', 0, 'pending', " +
             std::to_string(kNow) + ", " + std::to_string(kNow) + " FROM n");
    // Payment i allocates 3000 of its 5000 and leaves 2000 free. Every fourth one goes to a debt,
    // the rest to document i * 7. The debt numbers i % 20 come out as 0, 4, 8, 12 and 16, five
    // times each: 15000 against a debt of 7000, so the catalogue's lower bound of zero for an open
    // debt comes into play.
    exec(db,
         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99) "
         "INSERT INTO payment_allocations (id, payment_id, document_id, debt_id, amount_minor, "
         "created_at) SELECT 'busy-alloc-' || i, 'busy-pay-' || i, CASE WHEN i % 4 = 0 THEN "
         "NULL ELSE 'busy-' || (i * 7) END, CASE WHEN i % 4 = 0 THEN 'busy-debt-' || (i % 20) "
         "END, 3000, " +
             std::to_string(kNow) + " FROM n");
    exec(db, "COMMIT");
}

// A private profile holding a copy of the shop file as the live database, the busy customer
// added, and the services over it.
struct Shop {
    // The process id keeps the folders of two runs at the same time apart.
    QString root =
        QDir::tempPath() +
        QStringLiteral("/tavro_cash_customers_bench_%1").arg(QCoreApplication::applicationPid());
    QString live;
    QString busy = partyId(0);
    // The clock takes microseconds, kNow is in seconds.
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(kNow * 1'000'000);
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<OperationsRepository> repo;
    // A second connection, read-only, on which the hand-written statements run beside the
    // services.
    sqlite3* raw = nullptr;

    Shop() {
        const QString source = cachedShopFile(factorFromEnvironment());
        // The shop file is kept for later runs; the busy customer is written into the private
        // copy.
        live = preparePrivateProfile(root, source);
        QFile::setPermissions(live, QFile::ReadOwner | QFile::WriteOwner);
        {
            // The writing connection lives just for this block and is closed before AppDatabase
            // opens the same file.
            sqlite3* w = nullptr;
            if (sqlite3_open(live.toUtf8().constData(), &w) != SQLITE_OK)
                throw std::runtime_error("cannot open the shop file");
            addBusyCustomer(w, busy.toStdString());
            sqlite3_close(w);
        }

        db = std::make_unique<AppDatabase>(AppDatabase::openConnection(), clock);
        // A trivial query, so that opening work left to the first use is finished before the raw
        // connection is opened and before anything is timed.
        db->customSelect(QStringLiteral("SELECT 1"));
        auth = std::make_unique<AuthService>(*db, UuidGenerator::random(), clock, nullptr);
        repo = std::make_unique<OperationsRepository>(*db, UuidGenerator::random(), *auth, clock);
        if (sqlite3_open_v2(live.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK)
            throw std::runtime_error("cannot open the shop file");
    }
    ~Shop() {
        // Every connection is closed before the folder is removed, and the services go before the
        // database they were built on.
        sqlite3_close_v2(raw);
        repo.reset();
        auth.reset();
        db.reset();
        QDir(root).removeRecursively();
    }
};

Shop& shop() {
    static Shop s;
    return s;
}

// Steps a statement to its end, reading every column of every row as a reader would; returns
// the sum of the integer columns, to compare with ours.
int64_t stepAll(sqlite3* db, const std::string& sql, const std::vector<std::string>& texts = {},
                int64_t* rowsOut = nullptr) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    // SQL parameters count from 1, so texts[0] becomes ?1. SQLITE_TRANSIENT makes SQLite keep its
    // own copy of the text.
    for (size_t i = 0; i < texts.size(); ++i)
        sqlite3_bind_text(stmt, static_cast<int>(i + 1), texts[i].c_str(), -1, SQLITE_TRANSIENT);
    int64_t sum = 0;
    int64_t rows = 0;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            // The type is asked row by row, since a column may hold an integer in one row and NULL
            // in the next. NULL and text add nothing to the sum but are still fetched, so that the
            // statement pays for reading them.
            if (sqlite3_column_type(stmt, i) == SQLITE_INTEGER)
                sum += sqlite3_column_int64(stmt, i);
            else
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, i));
        }
        ++rows;
    }
    sqlite3_finalize(stmt);
    if (rowsOut) *rowsOut = rows;
    return sum;
}

// Debts count in full here, while a document counts only what paid_minor leaves open. A payment of
// 5000 with 3000 allocated to a document must therefore lower the balance by 2000: all 5000 are
// taken off and the 3000 added back. If the 3000 went to one of the customer's own debts, nothing
// is added back. The plus before document_type keeps SQLite from using an index on that column for
// the condition, which leaves the search to party_id.
const std::string kBalanceStatement =
    "SELECT (SELECT COALESCE(SUM(total_minor - paid_minor), 0) FROM documents WHERE party_id = "
    "?1 AND +document_type = 'sale' AND status = 'posted' AND deleted_at IS NULL) "
    "- (SELECT COALESCE(SUM(MAX(total_minor - paid_minor, 0)), 0) FROM documents WHERE "
    "party_id = ?1 AND +document_type = 'sale_return' AND status = 'posted' AND deleted_at IS "
    "NULL) "
    "+ (SELECT COALESCE(SUM(amount_minor), 0) FROM customer_debts WHERE party_id = ?1) "
    "- (SELECT COALESCE(SUM(amount_minor), 0) FROM customer_payments WHERE party_id = ?1 AND "
    "status = 'posted') "
    "+ (SELECT COALESCE(SUM(a.amount_minor), 0) FROM customer_payments p JOIN "
    "payment_allocations a ON a.payment_id = p.id WHERE p.party_id = ?1 AND p.status = "
    "'posted' AND (a.debt_id IS NULL OR a.debt_id NOT IN (SELECT id FROM customer_debts WHERE "
    "party_id = ?1)))";

// The catalogue as one would write it by hand: every item that moves a customer's figures in
// one list, summed per customer.
std::string catalogStatement() {
    // The file's dates are in seconds and are multiplied by 1000000 in the SQL, to compare with
    // the clock in microseconds.
    const std::string now = std::to_string(kNow * 1'000'000);
    // Strictly before now: an item due at this very moment still counts as current.
    const std::string past = "i.open > 0 AND i.due * 1000000 < " + now;
    // Whole days, rounded down. An item less than a day late gives 0, which is why the first
    // bucket asks for at most 30 with no lower bound, and 30 days and 23 hours still belong to it.
    const std::string days = "(" + now + " - i.due * 1000000) / 86400000000";
    // Midnight of the clock's day in the local time zone, in seconds like payment_date, so the
    // day's collections depend on TZ.
    const std::string midnight = std::to_string(
        QDateTime(QDateTime::fromSecsSinceEpoch(kNow).date(), QTime(0, 0)).toSecsSinceEpoch());
    // ret finds the sale of a return in its notes: the text after the 7 characters of 'RETURN:',
    // cut before ':PARTIAL:' if that follows. 'RETURN:busy-18' gives 'busy-18'. items then lists
    // sales, debts, payments and returns with two amounts: bal moves the balance, open is aged.
    // Payments and returns have open 0, because a return is already taken off the open amount of
    // its sale. The last join keeps customers without items, whose sums become 0.
    return "WITH ret AS (SELECT party_id, CASE WHEN instr(substr(notes, 8), ':PARTIAL:') > 0 "
           "THEN substr(notes, 8, instr(substr(notes, 8), ':PARTIAL:') - 1) ELSE substr(notes, "
           "8) END AS src, SUM(MAX(total_minor - paid_minor, 0)) AS rest FROM documents WHERE "
           "document_type = 'sale_return' AND status = 'posted' AND deleted_at IS NULL AND "
           "party_id IS NOT NULL GROUP BY 1, 2), "
           "items AS ("
           "SELECT d.party_id AS pid, d.total_minor - d.paid_minor AS bal, d.total_minor - "
           "d.paid_minor - COALESCE(r.rest, 0) AS open, d.due_date AS due, d.total_minor AS "
           "total, d.document_date AS date, 1 AS sale FROM documents d LEFT JOIN ret r ON "
           "r.party_id = d.party_id AND r.src = d.id WHERE d.document_type = 'sale' AND "
           "d.deleted_at IS NULL AND d.party_id IS NOT NULL "
           "UNION ALL SELECT b.party_id, o, o, b.due_date, 0, NULL, 0 FROM (SELECT b.*, MAX(0, "
           "MIN(b.amount_minor - COALESCE((SELECT SUM(a.amount_minor) FROM payment_allocations a "
           "JOIN customer_payments p ON p.id = a.payment_id WHERE a.debt_id = b.id AND "
           "p.party_id = b.party_id AND p.status = 'posted'), 0), b.amount_minor)) AS o FROM "
           "customer_debts b) b "
           "UNION ALL SELECT p.party_id, COALESCE((SELECT SUM(amount_minor) FROM "
           "payment_allocations WHERE payment_id = p.id), 0) - p.amount_minor, 0, NULL, 0, NULL, "
           "0 FROM customer_payments p WHERE p.status = 'posted' "
           "UNION ALL SELECT party_id, -rest, 0, NULL, 0, NULL, 0 FROM ret), "
           "sums AS (SELECT i.pid, SUM(i.bal) AS balance, SUM(CASE WHEN " +
           past + " THEN i.open ELSE 0 END) AS overdue, SUM(i.total) AS sales, SUM(i.sale) AS " +
           "invoices, SUM(CASE WHEN i.open > 0 AND (i.due IS NULL OR i.due * 1000000 >= " + now +
           ") THEN i.open ELSE 0 END) AS current, SUM(CASE WHEN " + past + " AND " + days +
           " <= 30 THEN i.open ELSE 0 END) AS b30, SUM(CASE WHEN " + past + " AND " + days +
           " BETWEEN 31 AND 60 THEN i.open ELSE 0 END) AS b60, SUM(CASE WHEN " + past + " AND " +
           days + " BETWEEN 61 AND 90 THEN i.open ELSE 0 END) AS b90, SUM(CASE WHEN " + past +
           " AND " + days +
           " > 90 THEN i.open ELSE 0 END) AS b91, MAX(i.date) AS last FROM items i GROUP BY "
           "i.pid) "
           "SELECT c.*, COALESCE(s.balance, 0), COALESCE(s.overdue, 0), COALESCE(s.sales, 0), "
           "COALESCE(s.invoices, 0), COALESCE(s.current, 0), COALESCE(s.b30, 0), "
           "COALESCE(s.b60, 0), COALESCE(s.b90, 0), COALESCE(s.b91, 0), s.last, (SELECT "
           "SUM(amount_minor) FROM customer_payments WHERE status = 'posted' AND payment_date >= " +
           midnight +
           ") FROM parties c LEFT JOIN sums s ON s.pid = c.id WHERE c.kind IN ('customer', "
           "'both') ORDER BY c.rowid";
}

void BM_CustomerBalance(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) benchmark::DoNotOptimize(s.repo->customers().customerBalance(s.busy));
}

void BM_CustomerBalanceStatement(benchmark::State& state) {
    auto& s = shop();
    const std::vector<std::string> party{s.busy.toStdString()};
    // stepAll prepares and finalizes the statement in each iteration, so the reference time
    // includes parsing and planning the SQL.
    for (auto _ : state) benchmark::DoNotOptimize(stepAll(s.raw, kBalanceStatement, party));
}

void BM_CustomerCatalog(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) benchmark::DoNotOptimize(s.repo->customers().customerCatalog());
}

void BM_CustomerCatalogStatement(benchmark::State& state) {
    auto& s = shop();
    // The text is put together once, outside the timed loop.
    const std::string sql = catalogStatement();
    for (auto _ : state) benchmark::DoNotOptimize(stepAll(s.raw, sql));
}

// A balance is shown in microseconds and the catalogue in milliseconds. The function names are the
// keys that main looks up in the reporter.
BENCHMARK(BM_CustomerBalance)->Apply(fiveRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CustomerBalanceStatement)->Apply(fiveRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CustomerCatalog)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerCatalogStatement)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

// Ours and the statement must give the same figures, or the comparison means nothing.
bool sameFigures() {
    auto& s = shop();
    const int64_t ours = s.repo->customers().customerBalance(s.busy);
    const int64_t statement = stepAll(s.raw, kBalanceStatement, {s.busy.toStdString()});
    if (ours != statement) {
        std::fprintf(stderr, "balance: ours %lld, statement %lld\n", static_cast<long long>(ours),
                     static_cast<long long>(statement));
        return false;
    }
    // The catalogue is compared through one total over all customers. stepAll adds up every
    // integer column, so the loop below has to add the same fields.
    const auto catalog = s.repo->customers().customerCatalog();
    int64_t figures = 0;
    for (const auto& row : catalog.rows) {
        // These are the integer columns that c.* brings in from parties. A new integer column in
        // that table has to be added here as well, or the totals no longer agree. Dates go in as
        // seconds, as the file stores them.
        figures += row.party.creditLimitMinor + (row.party.isActive ? 1 : 0) + row.party.version;
        figures += row.party.createdAt.toSecsSinceEpoch() + row.party.updatedAt.toSecsSinceEpoch();
        // A missing date is NULL in the statement and adds nothing there, so it adds nothing here;
        // the last invoice date below is handled alike.
        if (row.party.deletedAt) figures += row.party.deletedAt->toSecsSinceEpoch();
        // The day's collections are one figure for the whole catalogue, but the statement repeats
        // it in each row, so it is added once per customer.
        figures += row.balanceMinor + row.overdueMinor + row.salesMinor + row.invoiceCount +
                   row.currentMinor + row.overdue1To30Minor + row.overdue31To60Minor +
                   row.overdue61To90Minor + row.overdueOver90Minor +
                   (row.lastInvoiceDate ? row.lastInvoiceDate->toSecsSinceEpoch() : 0) +
                   catalog.todayCollectedMinor;
    }
    int64_t rows = 0;
    const int64_t reference = stepAll(s.raw, catalogStatement(), {}, &rows);
    // The number of rows is checked too, since a customer left out or listed twice need not show
    // in the total alone.
    if (figures != reference || rows != static_cast<int64_t>(catalog.rows.size())) {
        std::fprintf(stderr, "catalogue: ours %lld over %zu rows, statement %lld over %lld\n",
                     static_cast<long long>(figures), catalog.rows.size(),
                     static_cast<long long>(reference), static_cast<long long>(rows));
        return false;
    }
    std::fprintf(stderr, "busy customer: balance %lld, %lld customers\n",
                 static_cast<long long>(ours), static_cast<long long>(rows));
    return true;
}

}  // namespace
}  // namespace tavro::bench

int main(int argc, char** argv) {
    // Set before Qt or the C library first asks for the local time. The machine's own zone stays
    // in force, but with TZ set glibc does not check the zone file again at each conversion, which
    // would weigh on reads that convert many dates.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    // This first call also builds the shop, so neither the preparation nor the check is timed.
    if (!tavro::bench::sameFigures()) return 1;
    tavro::bench::TimesReporter reporter;
    tavro::bench::runInterleaved(argc, argv, reporter);
    std::printf("\n");
    // A statement of 200 microseconds allows customerBalance 300.
    tavro::bench::printRatio("customerBalance of a customer with 1,000 documents",
                             reporter.at("BM_CustomerBalance"),
                             reporter.at("BM_CustomerBalanceStatement"), 1.5);
    tavro::bench::printRatio("customerCatalog", reporter.at("BM_CustomerCatalog"),
                             reporter.at("BM_CustomerCatalogStatement"), 1.5);
    benchmark::Shutdown();
    return 0;
}
