// The products page on the shop file, offscreen:
// - the page from its construction to its first rows (the catalogue and the overview; goal:
//   300 ms);
// - a search keystroke to the new page of rows (goal: 100 ms), beside a plain loop doing the
//   same tests over the same products (goal: ratio <= 1.5);
// - the CSV export of every product, the work the page runs off the interface thread: the text
//   and the file (goal: 2 s);
// - an import of 5,000 new lines beside the same 5,000 direct saves (goal: ratio <= 1.3).
//
// TAVRO_BENCH_FACTOR scales the file (default 1: 50k products, about 3M stock movements).
#include "bench/support/shop_services.h"
#include "bench/support/summary.h"
#include "core/text/csv.h"
#include "core/uuid.h"
#include "features/products/product_repository.h"
#include "features/products/products_csv.h"
#include "features/products/products_page.h"
#include "features/products/products_table_model.h"
#include "ui/paged_table.h"
#include "ui/search_field.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTableView>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace tavro::bench {
namespace {

// Holds one signed-in administrator and the product repository for all the benchmarks here. The
// repository is built on *admin, so the destructor drops products first and admin second; the
// other order would leave it referring to a destroyed service.
struct Shop : ShopServices {
    Shop() : ShopServices(QStringLiteral("products_page")) {
        admin = signedInAdministrator(*db, clock);
        products = std::make_unique<ProductRepository>(*db, UuidGenerator::random(), *admin, clock);
    }
    ~Shop() {
        products.reset();
        admin.reset();
    }
    std::unique_ptr<AuthService> admin;
    std::unique_ptr<ProductRepository> products;
};

// Built at the first call and then shared, so preparing the shop file and signing in are paid
// once. Products saved by one benchmark stay there for those that run after it.
Shop& shop() {
    static Shop s;
    return s;
}

// Runs the event loop until the page's table shows rows.
void waitForRows(ProductsPage& page) {
    // Two triggers end the wait. The reset signal reacts at once, and the 1 ms poll catches rows
    // that were already there before the connection or that came without a reset.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (page.model()->rowCount() > 0) loop.quit();
    });
    // The loop is the context object, so this connection ends with it. The model outlives this
    // function, and a later reset would otherwise call a lambda holding a dangling reference.
    QObject::connect(page.model(), &QAbstractItemModel::modelReset, &loop, [&] {
        if (page.model()->rowCount() > 0) loop.quit();
    });
    poll.start(1);
    // Gives up after 120 s by quitting the loop in the same way, so a return does not prove that
    // rows are there.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Each iteration builds a new page, so nothing loaded by an earlier page object is reused. The
// page's destruction at the end of the body falls within the measured time too.
void BM_ProductsPageFirstRows(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) {
        ProductsPage page(*s.products, nullptr, *s.repo);
        waitForRows(page);
        benchmark::DoNotOptimize(page.model()->rowCount());
    }
}
BENCHMARK(BM_ProductsPageFirstRows)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

// The letters typed in turn: each changes the shown rows.
const QString kKeys[] = {QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("e"), QString()};

void BM_ProductsSearchKeystroke(benchmark::State& state) {
    auto& s = shop();
    ProductsPage page(*s.products, nullptr, *s.repo);
    // The first load has to be over before the timed loop, or it would be counted in the first
    // keystroke.
    waitForRows(page);
    // findChild matches type and object name, so this name must stay equal to the one the page
    // gives its field.
    auto* search = page.findChild<ui::SearchField*>(QStringLiteral("productSearch"));
    search->setDelay(0);
    int i = 0;
    for (auto _ : state) {
        // Cycles "a", "1", "e", empty, "a" and so on. Neighbouring texts differ, so each call
        // really changes the field. No event loop runs before the row count below: the time is
        // what setText does before it returns, plus that count.
        search->setText(kKeys[i++ % 4]);
        benchmark::DoNotOptimize(page.table()->view()->model()->rowCount());
    }
}
BENCHMARK(BM_ProductsSearchKeystroke)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

// The reference: the same status and search tests over the same products in a plain loop,
// lower-casing as it goes, then the name order and the first page.
void BM_PlainSearchLoop(benchmark::State& state) {
    auto& s = shop();
    // Static, so the overview and the product copies are read once, before any timed iteration,
    // and reused by the repetitions. The loop then measures memory work only, without the
    // database.
    static const ProductCatalogOverview overview = s.products->catalogOverview();
    static const std::vector<LocalProduct> all = [&] {
        std::vector<LocalProduct> rows;
        for (const auto& p : s.db->select(s.db->products()).get()) rows.push_back(p);
        return rows;
    }();
    int i = 0;
    for (auto _ : state) {
        const QString needle = kKeys[i++ % 4].trimmed().toLower();
        std::vector<int> shown;
        for (int r = 0; r < int(all.size()); ++r) {
            const LocalProduct& p = all[size_t(r)];
            if (p.deletedAt || !p.isActive) continue;
            // An empty needle skips the text tests, so every fourth iteration keeps all active,
            // undeleted products and sorts the longest list.
            if (!needle.isEmpty()) {
                const QString supplierId = overview.primarySupplierByProduct.value(p.id);
                const bool found =
                    p.name.toLower().contains(needle) || p.sku.toLower().contains(needle) ||
                    (p.barcode && p.barcode->contains(needle)) ||
                    (!supplierId.isEmpty() &&
                     overview.supplierNames.value(supplierId).toLower().contains(needle));
                if (!found) continue;
            }
            // Row numbers are collected instead of products, so the sort moves integers and not
            // whole records.
            shown.push_back(r);
        }
        // Stable, so products of the same name keep the order in which they were read.
        std::stable_sort(shown.begin(), shown.end(),
                         [&](int a, int b) { return all[size_t(a)].name < all[size_t(b)].name; });
        benchmark::DoNotOptimize(shown.data());
        benchmark::DoNotOptimize(std::min<size_t>(shown.size(), 25));
    }
}
BENCHMARK(BM_PlainSearchLoop)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

void BM_ExportAllProducts(benchmark::State& state) {
    auto& s = shop();
    // The index is built once, outside the timed loop; the figure covers only making the text and
    // handling the file.
    static const auto index = std::make_shared<const ProductCatalogIndex>(
        s.db->select(s.db->products()).get(), s.products->catalogOverview());
    std::vector<int> rows;
    for (int r = 0; r < int(index->catalog().size()); ++r) rows.push_back(r);
    int64_t at = 1'735'000'000'000;
    for (auto _ : state) {
        // The number rises with each iteration, so exportPath never gets the same one twice within
        // a run of this function.
        const QString path = csv::exportPath(QStringLiteral("products_"), ++at);
        csv::writeFile(path, product_csv::exportText(*index, rows));
        // Keeps the exports from piling up on the disk; the removal is counted in the time.
        QFile::remove(path);
    }
    state.counters["products"] = double(rows.size());
}
BENCHMARK(BM_ExportAllProducts)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

constexpr int kImportLines = 5000;
// Shared by the import and the direct saves. Both build codes from the run number by the same
// pattern, so taking ++batch from one counter keeps either from meeting products the other has
// already created.
int batch = 0;

// The lines of new products: each run its own codes.
QByteArray importFile(int run) {
    csv::CsvText out(product_csv::kHeader);
    for (int i = 0; i < kImportLines; ++i) {
        const QString sku = QStringLiteral("IMP-%1-%2").arg(run).arg(i);
        out.addLine({csv::quoted(sku), csv::quoted(QStringLiteral("منتج مستورد ") + sku),
                     csv::quoted(QStringLiteral("99%1%2")
                                     .arg(run, 3, 10, QLatin1Char('0'))
                                     .arg(i, 6, 10, QLatin1Char('0'))),
                     csv::quoted(QString()), csv::quoted(QString()), QStringLiteral("5.0"),
                     QStringLiteral("3.50"), QStringLiteral("5.00"), QStringLiteral("1.50"),
                     QStringLiteral("نشط")});
    }
    return out.text().toUtf8();
}

void BM_ImportLines(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) {
        // Building the text is left out of the time, which covers only the import of finished
        // bytes.
        state.PauseTiming();
        const QByteArray bytes = importFile(++batch);
        state.ResumeTiming();
        benchmark::DoNotOptimize(product_csv::importBytes(bytes, *s.products));
    }
}
// One iteration per repetition, because each adds 5,000 products for good; a count chosen by the
// library would let the file grow by an unknown amount.
BENCHMARK(BM_ImportLines)->Apply(fiveRepetitions)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DirectSaves(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) {
        const int run = ++batch;
        for (int i = 0; i < kImportLines; ++i) {
            const QString sku = QStringLiteral("IMP-%1-%2").arg(run).arg(i);
            // The same values as an imported line, in minor units and thousandths: 3.50 becomes
            // 350, 5.00 becomes 500 and a stock of 5.0 becomes 5000. If importFile changes, this
            // must follow, or the ratio compares different work.
            ProductSaveArgs args{.name = QStringLiteral("منتج مستورد ") + sku,
                                 .primarySupplierId = std::nullopt,
                                 .purchasePriceMinor = 350,
                                 .salePriceMinor = 500,
                                 .sku = sku};
            args.barcode = QStringLiteral("99%1%2")
                               .arg(run, 3, 10, QLatin1Char('0'))
                               .arg(i, 6, 10, QLatin1Char('0'));
            args.initialStockMilli = 5000;
            s.products->save(args);
        }
    }
}
BENCHMARK(BM_DirectSaves)->Apply(fiveRepetitions)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavro::bench

int main(int argc, char** argv) {
    using namespace tavro::bench;
    // Both variables must be set before QApplication is constructed, which reads the platform
    // name. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", "Asia/Jerusalem");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TimesReporter reporter;
    runInterleaved(argc, argv, reporter);
    std::printf("\n");
    // Goals are in seconds, although the benchmarks print milliseconds. The names must equal those
    // of the registered functions.
    printAbsolute("products page to first rows", reporter.at("BM_ProductsPageFirstRows"), 0.3);
    printAbsolute("products search keystroke", reporter.at("BM_ProductsSearchKeystroke"), 0.1);
    printRatio("products search keystroke", reporter.at("BM_ProductsSearchKeystroke"),
               reporter.at("BM_PlainSearchLoop"), 1.5);
    printAbsolute("products CSV export, every product", reporter.at("BM_ExportAllProducts"), 2.0);
    printRatio("products CSV import of 5000 lines", reporter.at("BM_ImportLines"),
               reporter.at("BM_DirectSaves"), 1.3);
    benchmark::Shutdown();
    return 0;
}
