// The customers and suppliers lists on a shop file of several years (5,000 customers, 500
// suppliers, 500k documents), offscreen:
// - one list step (search, filter, sort, page) over all customers and over all suppliers, the
//   work of a keystroke on the figures on screen (goal: one frame, 16 ms);
// - the customers page's and the suppliers page's first figures, from construction to the
//   first rows (goal: 500 ms), beside the bare catalogue reads they are made of.
//
// TAVRO_BENCH_FACTOR scales the file (default 1).
#include "bench/support/shop_services.h"
#include "bench/support/summary.h"
#include "features/operations/parties/customer_reads.h"
#include "features/operations/parties/supplier_reads.h"
#include "features/parties/customer_catalog_list.h"
#include "features/parties/customer_catalog_view.h"
#include "features/parties/parties_page.h"
#include "features/parties/supplier_catalog_list.h"
#include "features/parties/supplier_catalog_view.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace tavro::bench {
namespace {

using parties::CustomerListChoice;
using parties::SupplierListChoice;

// The function-local static opens the shop file on the first call and hands the same services to
// each later one. main makes that first call before the run, so opening the file isn't counted in
// a benchmark's time.
ShopServices& shop() {
    static ShopServices s{QStringLiteral("parties_catalog")};
    return s;
}

// Built once and kept to the end of the program, so a list step is timed on a ready index. The
// catalogue is read, each row's party is copied into a list, the list is sorted by name, and both
// go to the builder. main calls this before the run; otherwise the first list step measured would
// also pay for the read and the sort.
const parties::CustomerCatalogIndex& customerIndex() {
    static const parties::CustomerCatalogIndex index = [] {
        auto catalog =
            std::make_shared<const CustomerCatalog>(shop().repo->customers().customerCatalog());
        std::vector<LocalParty> list;
        for (const auto& row : catalog->rows) list.push_back(row.party);
        // QString's operator< compares code units, not the locale's order. Parties with equal
        // names may come out in either order, as std::sort isn't stable.
        std::sort(list.begin(), list.end(),
                  [](const LocalParty& a, const LocalParty& b) { return a.name < b.name; });
        // The qualifier picks the builder that takes a list and a catalogue, not the function of
        // the same name around this lambda.
        return parties::customerIndex(list, catalog);
    }();
    return index;
}

// The suppliers' twin of customerIndex(): one read, sorted by name, held for the whole run and
// built by main before anything is timed.
const parties::SupplierCatalogIndex& supplierIndex() {
    static const parties::SupplierCatalogIndex index = [] {
        auto catalog =
            std::make_shared<const SupplierCatalog>(shop().repo->suppliers().supplierCatalog());
        std::vector<LocalParty> list;
        for (const auto& row : catalog->rows) list.push_back(row.party);
        std::sort(list.begin(), list.end(),
                  [](const LocalParty& a, const LocalParty& b) { return a.name < b.name; });
        return parties::supplierIndex(list, catalog);
    }();
    return index;
}

// Keystrokes and choices as a user makes them, each one list step.
const char* const kQueries[] = {"", "1", "12", "cus", "05"};
// Three sorts against five queries: the lengths share no factor, so 15 steps in a row meet each
// pairing once. Step 7 searches "12" (7 % 5 = 2) sorted by balance (7 % 3 = 1). A query or sort
// added here changes that count, and the Iterations(15) below would have to follow.
const QString kCustomerSorts[] = {parties::customer_sort::kName, parties::customer_sort::kBalance,
                                  parties::customer_sort::kLast};
const QString kSupplierSorts[] = {parties::supplier_sort::kName, parties::supplier_sort::kDue,
                                  parties::supplier_sort::kPayment};

void BM_CustomerListStep(benchmark::State& state) {
    const auto& index = customerIndex();
    size_t i = 0;
    for (auto _ : state) {
        // A fresh choice for each step: the fields not set here keep their defaults, and nothing
        // carries over from the step before.
        CustomerListChoice choice;
        choice.search = QString::fromLatin1(kQueries[i % std::size(kQueries)]);
        choice.sort = kCustomerSorts[i % std::size(kCustomerSorts)];
        ++i;
        // Handing the rows' address to DoNotOptimize keeps the compiler from dropping a step whose
        // result is otherwise unused.
        benchmark::DoNotOptimize(parties::customerListStep(index, choice).rows.data());
    }
}

void BM_SupplierListStep(benchmark::State& state) {
    const auto& index = supplierIndex();
    size_t i = 0;
    for (auto _ : state) {
        SupplierListChoice choice;
        // The filter is set outright, so the step runs over all suppliers whatever the default
        // choice is.
        choice.filter = parties::supplier_filter::kAll;
        choice.search = QString::fromLatin1(kQueries[i % std::size(kQueries)]);
        choice.sort = kSupplierSorts[i % std::size(kSupplierSorts)];
        ++i;
        benchmark::DoNotOptimize(parties::supplierListStep(index, choice).rows.data());
    }
}

// The bare read without a page: the reference that main sets the page's first figures against.
void BM_CustomerCatalog(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(shop().repo->customers().customerCatalog());
}

void BM_SupplierCatalog(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(shop().repo->suppliers().supplierCatalog());
}

// From construction to the first rows drawn from a catalogue.
template <class View>
void firstFigures(benchmark::State& state, const char* kind) {
    // The whole body is timed: building the page, waiting for its rows, and destroying the page
    // when the iteration ends.
    for (auto _ : state) {
        parties::PartiesPage page(QString::fromLatin1(kind), *shop().repo, nullptr, shop().clock);
        View* view = nullptr;
        // Only the matching branch is instantiated, so a View* is never assigned the other list's
        // view; a plain if would have to compile both.
        if constexpr (std::is_same_v<View, parties::CustomerCatalogView>) {
            view = page.customerView();
        } else {
            view = page.supplierView();
        }
        QEventLoop loop;
        // The loop is the connection's context object. It is declared after the page and so
        // destroyed first, which drops the connection before the page goes and keeps the lambda
        // from running on dead references.
        QObject::connect(view, &View::rowsShown, &loop, [&] {
            // rowsShown alone doesn't end the wait: with no index yet, or an empty one, the loop
            // runs on until rows come from a loaded catalogue.
            if (view->catalogIndex() && view->catalogIndex()->size() > 0) loop.quit();
        });
        // Ends the wait after 60 seconds, so a list that never loads can't hang the run.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        if (!view->catalogIndex()) std::fprintf(stderr, "the %s list did not load\n", kind);
    }
}

void BM_CustomersFirstFigures(benchmark::State& state) {
    firstFigures<parties::CustomerCatalogView>(state, "customer");
}

void BM_SuppliersFirstFigures(benchmark::State& state) {
    firstFigures<parties::SupplierCatalogView>(state, "supplier");
}

// Fifteen iterations are one full round of the query and sort pairings, so the mean weighs each
// pairing equally.
BENCHMARK(BM_CustomerListStep)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15)
    ->Apply(fiveRepetitions);
BENCHMARK(BM_SupplierListStep)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15)
    ->Apply(fiveRepetitions);
BENCHMARK(BM_CustomerCatalog)->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(fiveRepetitions);
BENCHMARK(BM_SupplierCatalog)->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(fiveRepetitions);
// With one iteration, each repetition is the opening of one new page.
BENCHMARK(BM_CustomersFirstFigures)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Apply(fiveRepetitions);
BENCHMARK(BM_SuppliersFirstFigures)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Apply(fiveRepetitions);

}  // namespace
}  // namespace tavro::bench

int main(int argc, char** argv) {
    // A zone set by the caller is kept. With TZ unset, glibc looks at the zone file again on
    // localtime calls, which would add to the times measured.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    // Must come before QApplication, which picks its platform plugin while it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tavro::bench::shop();
    tavro::bench::customerIndex();
    tavro::bench::supplierIndex();
    tavro::bench::TimesReporter reporter;
    tavro::bench::runInterleaved(argc, argv, reporter);
    std::printf("\n");
    using tavro::bench::printAbsolute;
    using tavro::bench::printRatio;
    // Goals are given in seconds: 0.016 is the 16 ms frame.
    printAbsolute("customer list step over all customers", reporter.at("BM_CustomerListStep"),
                  0.016);
    printAbsolute("supplier list step over all suppliers", reporter.at("BM_SupplierListStep"),
                  0.016);
    printAbsolute("customers page first figures", reporter.at("BM_CustomersFirstFigures"), 0.5);
    // The two goals bind in different cases. If the bare read takes 200 ms, the ratio allows the
    // page 300 ms; if it takes 400 ms, the ratio would allow 600 ms, but the 0.5 s goal above is
    // stricter.
    printRatio("customers page first figures against the bare customerCatalog()",
               reporter.at("BM_CustomersFirstFigures"), reporter.at("BM_CustomerCatalog"), 1.5);
    printAbsolute("suppliers page first figures", reporter.at("BM_SuppliersFirstFigures"), 0.5);
    printRatio("suppliers page first figures against the bare supplierCatalog()",
               reporter.at("BM_SuppliersFirstFigures"), reporter.at("BM_SupplierCatalog"), 1.5);
    benchmark::Shutdown();
    return 0;
}
