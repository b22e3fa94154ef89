// The sales register on a shop file of several years (about 450k sales), offscreen:
// - the page's first rows, from construction to the first page shown (goal: 300 ms);
// - a keystroke in the search to the new page, against a plain loop over the same
//   lower-case texts (goal: 100 ms, and within 1.5 times the loop);
// - the CSV of the whole register, built and written (goal: 3 s).
//
// TAVRO_BENCH_FACTOR scales the file (default 1: 500k documents).
#include "bench/support/shop_services.h"
#include "bench/support/summary.h"
#include "core/platform/environment.h"
#include "core/uuid.h"
#include "features/documents/document_outputs.h"
#include "features/documents/document_register.h"
#include "features/documents/documents_page.h"
#include "features/documents/documents_table_model.h"
#include "features/operations/trade/document_reads.h"
#include "features/products/product_repository.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace tavro::bench {
namespace {

using documents::DocumentsPage;
using documents::RegisterFilter;
using documents::RegisterIndex;
using documents::RegisterKind;

// Members are destroyed in reverse order, so the page goes first, while the products and the shop
// services it was given by reference are still alive. Keep `shop` at the top and `page` at the
// bottom.
struct Register {
    ShopServices shop{QStringLiteral("documents_register")};
    std::unique_ptr<ProductRepository> products;
    std::shared_ptr<const RegisterIndex> index;
    std::unique_ptr<DocumentsPage> page;

    Register() {
        products = std::make_unique<ProductRepository>(*shop.db, UuidGenerator::random(),
                                                       *shop.auth, shop.clock);
        page = open();
        // The deleter does nothing because the page keeps ownership. The pointer is good only
        // while this page lives and holds the same index.
        index = std::shared_ptr<const RegisterIndex>(page->registerIndex(), [](auto*) {});
    }
    // Builds a page and runs a local event loop until its rows are up, so the caller gets back a
    // page that is ready to filter, or whatever state it reached after a minute.
    std::unique_ptr<DocumentsPage> open() {
        auto page = std::make_unique<DocumentsPage>(
            RegisterKind::Sale, *shop.repo, *products, nullptr, [] {}, shop.clock);
        QEventLoop loop;
        // A signal that comes with no index or an empty one is passed over. The loop is the
        // connection's context, so the connection ends with it on return and the lambda can't run
        // later on references to dead locals.
        QObject::connect(page.get(), &DocumentsPage::rowsShown, &loop, [&] {
            if (page->registerIndex() && page->registerIndex()->size() > 0) loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        if (!page->registerIndex()) std::fprintf(stderr, "the register did not load\n");
        return page;
    }
};

// Built on the first call and shared by all the benchmarks. It creates widgets, so the
// QApplication must exist by then.
Register& shopRegister() {
    static Register r;
    return r;
}

// Typed one key at a time: each keystroke is one query.
const char* const kQueries[] = {"4", "45", "452", "pos01", "12.5"};

// The page is a local of the iteration, so its destruction is timed along with its opening.
void BM_FirstRows(benchmark::State& state) {
    Register& r = shopRegister();
    for (auto _ : state) {
        auto page = r.open();
        benchmark::DoNotOptimize(page->model()->rowCount());
    }
}

// Copies the current filter and changes only the search text. The row count is read straight after
// `setFilter`, with no event loop run here in between.
void BM_Keystroke(benchmark::State& state) {
    Register& r = shopRegister();
    size_t i = 0;
    for (auto _ : state) {
        RegisterFilter f = r.page->filter();
        f.search = QString::fromLatin1(kQueries[i++ % std::size(kQueries)]);
        r.page->setFilter(f);
        benchmark::DoNotOptimize(r.page->model()->rowCount());
    }
}

// The baseline takes the queries in the same order as BM_Keystroke and scans every text for each
// one, collecting the matching positions as a filter would.
void BM_KeystrokeLoop(benchmark::State& state) {
    const RegisterIndex& index = *shopRegister().page->registerIndex();
    size_t i = 0;
    for (auto _ : state) {
        const QString q = QString::fromLatin1(kQueries[i++ % std::size(kQueries)]).toLower();
        std::vector<int> kept;
        for (int p = 0; p < index.size(); ++p)
            if (index.searchText(p).contains(q)) kept.push_back(p);
        benchmark::DoNotOptimize(kept.data());
    }
}

// Each row holds a pointer to its document, so the index has to outlive the write. Building the
// rows is inside the timed loop, and removing the file is not.
void BM_ExportCsv(benchmark::State& state) {
    const RegisterIndex& index = *shopRegister().page->registerIndex();
    const QString path =
        platform::joinPath(platform::programDataDir(), QStringLiteral("\\exports\\bench.csv"));
    for (auto _ : state) {
        std::vector<documents::CsvDocument> rows;
        rows.reserve(index.size());
        for (int p = 0; p < index.size(); ++p) {
            const LocalDocument& d = index.documents()[p];
            rows.push_back({index.shownNumber(p),
                            documents::partyText(RegisterKind::Sale, std::nullopt, d), &d});
        }
        documents::writeRegisterCsv(path, rows);
    }
    QFile::remove(path);
}

BENCHMARK(BM_FirstRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(fiveRepetitions);
// Five iterations make exactly one pass over the five queries, so this and the plain loop average
// the same mix. Change the count together with kQueries.
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMillisecond)->Iterations(5)->Apply(fiveRepetitions);
BENCHMARK(BM_KeystrokeLoop)->Unit(benchmark::kMillisecond)->Iterations(5)->Apply(fiveRepetitions);
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(fiveRepetitions);

}  // namespace
}  // namespace tavro::bench

int main(int argc, char** argv) {
    // Both variables are set before the QApplication is built, since Qt picks its platform plugin
    // there. A value given by the caller wins.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Loads the shop now, so that no benchmark has to build it.
    tavro::bench::shopRegister();
    tavro::bench::TimesReporter reporter;
    tavro::bench::runInterleaved(argc, argv, reporter);
    std::printf("\n");
    // Limits are in seconds: 0.3 stands for the 300 ms goal. The names looked up must match the
    // registered functions.
    tavro::bench::printAbsolute("sales register first rows", reporter.at("BM_FirstRows"), 0.3);
    tavro::bench::printAbsolute("register keystroke to the new page", reporter.at("BM_Keystroke"),
                                0.1);
    tavro::bench::printRatio("register keystroke against a plain loop", reporter.at("BM_Keystroke"),
                             reporter.at("BM_KeystrokeLoop"), 1.5);
    tavro::bench::printAbsolute("CSV of the whole sales register", reporter.at("BM_ExportCsv"),
                                3.0);
    benchmark::Shutdown();
    return 0;
}
