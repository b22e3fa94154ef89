// The back-office pages on the shop file, offscreen: each page from its construction to its
// first rows on screen, a search keystroke on the inventory, and the cash account's first
// ledger page beside the whole-ledger read. Goals: 300 ms to first rows, 50 ms a keystroke,
// 200 ms the first ledger page.
//
// TAVRO_BENCH_FACTOR scales the file (default 1: 500k documents, about 3M stock movements).
#include "bench/support/shop_services.h"
#include "bench/support/summary.h"
#include "core/accounting/chart.h"
#include "features/back_office/accounts_page.h"
#include "features/back_office/inventory_count_page.h"
#include "features/back_office/inventory_model.h"
#include "features/back_office/reports_page.h"
#include "features/operations/figures/journal_reads.h"
#include "features/operations/operations_repository.h"
#include "features/operations/stock/stock_service.h"
#include "ui/search_field.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace tavro::bench {
namespace {

struct Shop : ShopServices {
    Shop() : ShopServices(QStringLiteral("back_office")) {}
};

// Built on the first call. The benchmarks call it ahead of their timed loops, so preparing the
// shop file is not part of any figure.
Shop& shop() {
    static Shop s;
    return s;
}

// Runs the event loop until `signal` of `sender` fires.
template <class Sender, class Signal>
void waitFor(Sender* sender, Signal signal) {
    // The signal has to fire from within this loop: one emitted before the connect is missed, and
    // the wait then lasts until the timer ends it after two minutes. The function returns nothing,
    // so both endings look the same to the caller. The loop is the context of the connection and
    // of the timer, so neither can reach it after it is destroyed.
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_InventoryPage(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) {
        // The page is a local of the loop body, so an iteration measures its construction, its
        // load and its destruction.
        back_office::InventoryCountPage page(*s.repo);
        waitFor(&page, &back_office::InventoryCountPage::loaded);
        benchmark::DoNotOptimize(page.model()->rowCount());
    }
}
BENCHMARK(BM_InventoryPage)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

// The read of the balances without a page around it. main sets the page's time against this one,
// which shows what the page adds to the data.
void BM_InventoryBalances(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) benchmark::DoNotOptimize(s.repo->stock().inventoryBalances());
}
BENCHMARK(BM_InventoryBalances)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

void BM_InventorySearchKeystroke(benchmark::State& state) {
    auto& s = shop();
    back_office::InventoryCountPage page(*s.repo);
    // The first load is finished before the loop, so the keystrokes work on a filled list.
    waitFor(&page, &back_office::InventoryCountPage::loaded);
    // Found by type and object name; the page has to keep this name on its field.
    auto* search = page.findChild<ui::SearchField*>(QStringLiteral("searchField"));
    int i = 0;
    // The counter alternates "a" and the empty text, so two iterations in a row never set the same
    // text. Nothing is awaited here: the time covers what setText does before it returns.
    for (auto _ : state) {
        // A letter typed and taken back: both redraw the listed rows.
        search->setText(++i % 2 ? QStringLiteral("a") : QString());
        benchmark::DoNotOptimize(page.model()->rowCount());
    }
}
BENCHMARK(BM_InventorySearchKeystroke)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

void BM_AccountsPage(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) {
        back_office::AccountsPage page(*s.repo, s.clock);
        waitFor(&page, &back_office::AccountsPage::loaded);
    }
}
BENCHMARK(BM_AccountsPage)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

// A month chosen on the open page, to its rows: December and November by turns.
void BM_AccountsPageMonth(benchmark::State& state) {
    auto& s = shop();
    back_office::AccountsPage page(*s.repo, s.clock);
    // The opening load has to be over first, or the first wait in the loop could end on its signal
    // instead of the chosen month's.
    waitFor(&page, &back_office::AccountsPage::loaded);
    int i = 0;
    for (auto _ : state) {
        // The last day is one month on and one day back: 1 December gives 1 January, then 31
        // December; 1 November gives 30 November. Changing the month each time keeps the page from
        // being asked for the period it already has.
        const QDate first = ++i % 2 ? QDate(2024, 12, 1) : QDate(2024, 11, 1);
        page.setPeriod(first, first.addMonths(1).addDays(-1));
        waitFor(&page, &back_office::AccountsPage::loaded);
    }
}
BENCHMARK(BM_AccountsPageMonth)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

// The page size is the ledger model's own constant, so the benchmark follows the page if that size
// changes.
void BM_LedgerFirstPage(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.repo->journalReads().accountLedgerPage(
            QString(chart::kCashBox), std::nullopt, std::nullopt, std::nullopt,
            back_office::LedgerModel::kPageSize));
}
BENCHMARK(BM_LedgerFirstPage)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

// The same account, also without dates, but read in one piece: the base of the ratio for the first
// page.
void BM_LedgerWhole(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.repo->journalReads().accountLedger(QString(chart::kCashBox),
                                                                      std::nullopt, std::nullopt));
}
BENCHMARK(BM_LedgerWhole)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

void BM_ReportsPageMonth(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) {
        back_office::ReportsPage page(
            *s.repo, [] { return true; }, s.clock);
        waitFor(&page, &back_office::ReportsPage::loaded);
    }
}
BENCHMARK(BM_ReportsPageMonth)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavro::bench

int main(int argc, char** argv) {
    using namespace tavro::bench;
    // Both variables are set before QApplication is built, because Qt picks its platform plugin
    // there. A value given by the caller is kept. The time zone decides where days and months
    // begin, so a fixed default gives the same periods on different machines.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", "Asia/Jerusalem");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TimesReporter reporter;
    runInterleaved(argc, argv, reporter);
    std::printf("\n");
    // The page may take 1.5 times the plain read: with balances in 100 ms, the rows have 150 ms.
    // The absolute limits below are in seconds, so 0.05 is 50 ms.
    printRatio("inventory page over 50k products to rows shown", reporter.at("BM_InventoryPage"),
               reporter.at("BM_InventoryBalances"), 1.5);
    printAbsolute("inventory page over 50k products to rows shown", reporter.at("BM_InventoryPage"),
                  0.3);
    printAbsolute("inventory search keystroke", reporter.at("BM_InventorySearchKeystroke"), 0.05);
    printAbsolute("accounts page to first rows, all time", reporter.at("BM_AccountsPage"), 0.3);
    printAbsolute("accounts page to first rows, a month", reporter.at("BM_AccountsPageMonth"), 0.3);
    // A limit of 1.0 asks that the first page take no longer than the whole ledger.
    printRatio("cash account ledger, first page", reporter.at("BM_LedgerFirstPage"),
               reporter.at("BM_LedgerWhole"), 1.0);
    printAbsolute("cash account ledger, first page", reporter.at("BM_LedgerFirstPage"), 0.2);
    printAbsolute("reports page for a month", reporter.at("BM_ReportsPageMonth"), 0.3);
    benchmark::Shutdown();
    return 0;
}
