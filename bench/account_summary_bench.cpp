// The customer account dialog's summary: the figures and ageing of one customer who has 1,000
// documents, on a shop file of several years, as the dialog reads them, beside the whole
// customer catalogue it would otherwise compute. Goal: the summary under 300 ms.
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

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace tavro::bench {
namespace {

// Seconds since 1970. The SQL below uses the value as it stands and the clock takes it times
// 1'000'000, so dates in the file and the time of the run meet at the same moment in every run.
constexpr int64_t kNow = 1'735'000'000;

// 1,000 credit sales of the first customer over about two years, every other one due 30 days
// after its date, a third of them paid.
void addBusyCustomer(const QString& file, const std::string& party) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot open the shop file");
    const std::string now = std::to_string(kNow);
    // Row i is dated (1000 - i) * 18 hours before kNow: row 0 lies 750 days back, row 999 lies 18
    // hours back. Even rows fall due 2,592,000 seconds later, which is 30 days; odd rows get NULL,
    // no due date. Where i divides by 3 the sale is paid in full, otherwise nothing is paid, so
    // row 4 keeps its 10004 open.
    const std::string sql =
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
        "INSERT INTO documents (id, organization_id, document_type, document_number, party_id, "
        "document_date, due_date, status, subtotal_minor, tax_minor, total_minor, paid_minor, "
        "payment_method, version, sync_status, created_at, updated_at) SELECT 'account-' || i, "
        "'11111111-1111-4111-8111-111111111111', 'sale', 'POS01-S-A' || i, '" +
        party + "', " + now + " - (1000 - i) * 64800, CASE WHEN i % 2 = 0 THEN " + now +
        " - (1000 - i) * 64800 + 2592000 END, 'posted', 10000 + i, 0, 10000 + i, CASE WHEN i % 3 "
        "= 0 THEN 10000 + i ELSE 0 END, 'credit', 0, 'pending', " +
        now + ", " + now + " FROM n";
    char* error = nullptr;
    // A single INSERT is its own transaction, so a failure leaves none of the 1,000 rows behind.
    // The message is copied before sqlite3_free releases it.
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        sqlite3_close(db);
        throw std::runtime_error(text);
    }
    sqlite3_close(db);
}

struct Shop {
    QString root =
        QDir::tempPath() +
        QStringLiteral("/tavro_account_summary_bench_%1").arg(QCoreApplication::applicationPid());
    QString busy = partyId(0);
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(kNow * 1'000'000);
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<OperationsRepository> repo;

    // openConnection takes no path, so the private profile has to be prepared first. The extra
    // sales go in through a plain connection that is closed again before the services open the
    // file.
    Shop() {
        const QString live = preparePrivateProfile(root, cachedShopFile(factorFromEnvironment()));
        addBusyCustomer(live, busy.toStdString());
        db = std::make_unique<AppDatabase>(AppDatabase::openConnection(), clock);
        // A trivial query, so that any opening work left to the first use is done before the
        // timing starts.
        db->customSelect(QStringLiteral("SELECT 1"));
        auth = std::make_unique<AuthService>(*db, UuidGenerator::random(), clock, nullptr);
        repo = std::make_unique<OperationsRepository>(*db, UuidGenerator::random(), *auth, clock);
    }
    // The services go before the database they were built on, and the folder goes last, once the
    // connection no longer holds its files.
    ~Shop() {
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

void BM_AccountSummary(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) benchmark::DoNotOptimize(s.repo->customers().customerCatalogRow(s.busy));
}

void BM_WholeCatalogue(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) benchmark::DoNotOptimize(s.repo->customers().customerCatalog());
}

// The function names are the keys that main looks up in the reporter; a rename has to be made in
// both places.
BENCHMARK(BM_AccountSummary)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeCatalogue)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavro::bench

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    auto& s = tavro::bench::shop();
    // The summary must be the catalogue's own row of that customer.
    const auto row = s.repo->customers().customerCatalogRow(s.busy);
    const auto catalog = s.repo->customers().customerCatalog();
    const auto* full = catalog.find(s.busy);
    // A customer missing on either side counts as a difference too, and the run then ends before
    // anything is timed.
    if (!row || !full || !(*row == *full)) {
        std::fprintf(stderr, "the summary differs from the catalogue's row\n");
        return 1;
    }
    tavro::bench::TimesReporter reporter;
    tavro::bench::runInterleaved(argc, argv, reporter);
    // Limits are in seconds: 0.3 is the goal of 300 ms.
    tavro::bench::printAbsolute("account summary of a customer with 1,000 documents",
                                reporter.at("BM_AccountSummary"), 0.3);
    tavro::bench::printAbsolute("whole customer catalogue (for comparison)",
                                reporter.at("BM_WholeCatalogue"), 0.3);
    return 0;
}
