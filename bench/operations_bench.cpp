// The journal reads and the backup of the operations repository on a shop file of several
// years, each beside the plain thing it should stay close to in the same run:
// - accountBalances of all time, read from the kept totals per account, and of the file's last
//   month, beside the plain aggregate statement over the raw file (goals: under 50 ms and
//   150 ms, and not slower than the statement);
// - accountLedger of the cash box beside the one statement that selects the same rows,
//   stepped to its end with every column read;
// - createBackup beside `cp` of the same file followed by an fsync of the copy, since the
//   backup is made durable.
// Goals: the ledger within 1.5 times its statement, the backup within 1.3 times the copy.
//
// TAVRO_BENCH_FACTOR scales the file (default 1: 500k documents, about 3M journal lines).
#include "bench/support/shop_file_generator.h"
#include "bench/support/shop_services.h"
#include "bench/support/summary.h"
#include "core/accounting/chart.h"
#include "core/auth/auth_service.h"
#include "core/database/app_database.h"
#include "features/operations/figures/journal_reads.h"
#include "features/operations/operations_repository.h"
#include "features/operations/system/backup_service.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace tavro::bench {
namespace {

struct Shop : ShopServices {
    Shop() : ShopServices(QStringLiteral("operations")) {
        std::fprintf(stderr, "journal lines: %lld\n",
                     static_cast<long long>(
                         db->customSelect(QStringLiteral("SELECT count(*) AS n FROM journal_lines"))
                             .front()
                             .integer(QStringLiteral("n"))));
    }
};

Shop& shop() {
    static Shop s;
    return s;
}

// Steps a statement to its end, reading every column of every row as a reader would.
int64_t stepAll(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    int64_t rows = 0;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            if (sqlite3_column_type(stmt, i) == SQLITE_INTEGER)
                benchmark::DoNotOptimize(sqlite3_column_int64(stmt, i));
            else
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, i));
        }
        ++rows;
    }
    sqlite3_finalize(stmt);
    return rows;
}

void BM_AccountBalances(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) benchmark::DoNotOptimize(s.repo->journalReads().accountBalances());
}
BENCHMARK(BM_AccountBalances)->Unit(benchmark::kMillisecond);

void BM_AccountBalancesStatement(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(stepAll(
            s.raw,
            "SELECT l.account_id, SUM(l.debit_minor), SUM(l.credit_minor) FROM journal_lines l "
            "JOIN journal_entries e ON e.id = l.journal_entry_id WHERE e.status = 'posted' "
            "GROUP BY l.account_id"));
}
BENCHMARK(BM_AccountBalancesStatement)->Unit(benchmark::kMillisecond);

// December 2024, the file's last month, from local midnight of its first day.
const QDateTime kMonthFrom = QDate(2024, 12, 1).startOfDay();
const QDateTime kMonthTo = QDate(2025, 1, 1).startOfDay();

void BM_AccountBalancesMonth(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.repo->journalReads().accountBalances(kMonthFrom, kMonthTo));
}
BENCHMARK(BM_AccountBalancesMonth)->Unit(benchmark::kMillisecond);

void BM_AccountBalancesMonthStatement(benchmark::State& state) {
    auto& s = shop();
    const QByteArray sql =
        QStringLiteral(
            "SELECT l.account_id, SUM(l.debit_minor), SUM(l.credit_minor) FROM journal_lines l "
            "JOIN journal_entries e ON e.id = l.journal_entry_id WHERE e.status = 'posted' AND "
            "e.entry_date >= %1 AND e.entry_date < %2 GROUP BY l.account_id")
            .arg(kMonthFrom.toSecsSinceEpoch())
            .arg(kMonthTo.toSecsSinceEpoch())
            .toUtf8();
    for (auto _ : state) benchmark::DoNotOptimize(stepAll(s.raw, sql.constData()));
}
BENCHMARK(BM_AccountBalancesMonthStatement)->Unit(benchmark::kMillisecond);

void BM_CashLedger(benchmark::State& state) {
    auto& s = shop();
    size_t lines = 0;
    for (auto _ : state) {
        auto ledger =
            s.repo->journalReads().accountLedger(chart::kCashBox, std::nullopt, std::nullopt);
        lines = ledger.size();
        benchmark::DoNotOptimize(ledger);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_CashLedger)->Unit(benchmark::kMillisecond);

void BM_CashLedgerStatement(benchmark::State& state) {
    auto& s = shop();
    int64_t lines = 0;
    for (auto _ : state)
        lines = stepAll(s.raw,
                        "SELECT e.*, l.* FROM journal_lines l JOIN journal_entries e "
                        "ON e.id = l.journal_entry_id WHERE l.account_id = 'acc-111' "
                        "AND e.status = 'posted' ORDER BY e.entry_date DESC");
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_CashLedgerStatement)->Unit(benchmark::kMillisecond);

void BM_CreateBackup(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) benchmark::DoNotOptimize(s.repo->backup().createBackup());
    state.counters["MB"] = static_cast<double>(QFileInfo(s.live).size()) / 1e6;
}
BENCHMARK(BM_CreateBackup)->Unit(benchmark::kMillisecond);

// The backup's own commits after the copy flush the copy's pages on ext4 (ordered data), so
// `cp` followed by an fsync of the copy is the like-for-like figure on this platform.
void BM_CpAndFsyncOfTheFile(benchmark::State& state) {
    auto& s = shop();
    const QString target = s.root + QStringLiteral("/User/cp-copy.sqlite");
    for (auto _ : state) {
        if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-f"), s.live, target}) != 0)
            state.SkipWithError("cp failed");
        const int fd = ::open(target.toUtf8().constData(), O_WRONLY);
        ::fsync(fd);
        ::close(fd);
    }
    QFile::remove(target);
}
BENCHMARK(BM_CpAndFsyncOfTheFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavro::bench

int main(int argc, char** argv) {
    using namespace tavro::bench;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    printRatio("accountBalances all time vs the plain aggregate", reporter.at("BM_AccountBalances"),
               reporter.at("BM_AccountBalancesStatement"), 1);
    printAbsolute("accountBalances all time", reporter.at("BM_AccountBalances"), 0.050);
    printRatio("accountBalances for a month vs the plain aggregate",
               reporter.at("BM_AccountBalancesMonth"),
               reporter.at("BM_AccountBalancesMonthStatement"), 1);
    printAbsolute("accountBalances for a month", reporter.at("BM_AccountBalancesMonth"), 0.150);
    printRatio("accountLedger of the cash box", reporter.at("BM_CashLedger"),
               reporter.at("BM_CashLedgerStatement"), 1.5);
    printRatio("createBackup", reporter.at("BM_CreateBackup"),
               reporter.at("BM_CpAndFsyncOfTheFile"), 1.3);
    benchmark::Shutdown();
    return 0;
}
