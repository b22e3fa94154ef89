// The point-of-sale screen, offscreen, on a shop file of several years (50k products with
// stock in the main warehouse):
// - a scan: Enter in the search field on a product's barcode until the cart side shows the
//   line (goal: under 50 ms);
// - a keystroke in the search field until the grid's model holds the products that pass,
//   beside a plain loop doing the same tests over the same rows (goal: under 50 ms, ratio <= 2);
//   and, for the record, until the grid has laid its tiles out again;
// - opening the screen until the grid paints its first tiles (goal: under 300 ms); the stock
//   badges may follow;
// - F8 on a five-line cash sale until the sale dialog shows, sync off (goal: under 300 ms):
//   the shift check, the document, the draft cleared and the stock read again.
//
// TAVRO_BENCH_FACTOR scales the file (default 1).
#include "bench/support/shop_services.h"
#include "bench/support/summary.h"
#include "core/auth/password_hasher.h"
#include "core/platform/shell.h"
#include "core/uuid.h"
#include "features/operations/stock/cash_shift_service.h"
#include "features/pos/cart_keeper.h"
#include "features/pos/checkout_dialogs.h"
#include "features/pos/checkout_panel.h"
#include "features/pos/point_of_sale_page.h"
#include "features/pos/product_grid_model.h"
#include "features/products/product_repository.h"
#include "ui/search_field.h"
#include "ui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace tavro::bench {
namespace {

struct Shop {
    ShopServices services{QStringLiteral("pos")};
    ProductRepository products{*services.db, UuidGenerator::random(), *services.auth,
                               services.clock};
    std::vector<QString> barcodes;  // of active piece products, for the scans

    Shop() {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(
            services.raw,
            "SELECT barcode FROM products WHERE is_active = 1 AND deleted_at IS NULL "
            "AND unit_id = 'bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb' AND barcode IS NOT "
            "NULL ORDER BY rowid LIMIT 40",
            -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            barcodes.push_back(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
        sqlite3_finalize(st);
    }
};

Shop& shop() {
    static Shop s;
    return s;
}

// The receipts are written but neither opened nor printed.
class QuietShell : public platform::Shell {
  public:
    int opened = 0;
    void openFile(const QString&) override { ++opened; }
    void revealFile(const QString&) override {}
    void printFile(const QString&, const QString&) override { ++opened; }
    void printFileAndWait(const QString&) override {}
    void runRawPrinter(const QString&, bool, bool) override {}
    std::optional<QString> pickFile(const platform::FilePickerRequest&) override {
        return std::nullopt;
    }
    void handOffRestore(qint64, const QString&, const QString&, const QString&,
                        const QString&) override {}
};

// Runs events until `done` holds.
template <class Done>
void waitFor(Done done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

std::unique_ptr<pos::PointOfSalePage> openPage() {
    auto& s = shop();
    auto page = std::make_unique<pos::PointOfSalePage>(s.products, *s.services.repo, nullptr,
                                                       *s.services.auth);
    page->resize(1366, 768);
    page->show();
    waitFor([&] { return page->gridModel()->rowCount() > 0; });
    return page;
}

// The screen the scans and keystrokes work on, its loads all answered; closed before the
// application ends.
std::unique_ptr<pos::PointOfSalePage> shown;

pos::PointOfSalePage& shownPage() {
    if (!shown) {
        shown = openPage();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return *shown;
}

void BM_ScanToCartLine(benchmark::State& state) {
    auto& s = shop();
    auto& page = shownPage();
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (page.state().cart.size() >= 20) page.clearLines();
        const QString code = s.barcodes[next++ % s.barcodes.size()];
        page.searchField()->setText(code);
        QCoreApplication::processEvents();
        const int lines = page.state().cart.size();
        state.ResumeTiming();
        Q_EMIT page.searchField()->returnPressed();
        // The cart side laid out and painted with the line.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = page.state().cart.size();
}
BENCHMARK(BM_ScanToCartLine)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

// A letter typed into an empty search, then taken back: the two heaviest keystrokes.
const QString kTyped[] = {QStringLiteral("ح"), QString()};

void BM_KeystrokeToModel(benchmark::State& state) {
    auto& page = shownPage();
    int n = 0;
    for (auto _ : state) page.searchField()->setText(kTyped[n++ % 2]);
    state.counters["shown"] = page.gridModel()->rowCount();
}
BENCHMARK(BM_KeystrokeToModel)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

// The same tests over the same rows, each text lower-cased once beforehand as ours is.
void BM_KeystrokePlainLoop(benchmark::State& state) {
    auto& page = shownPage();
    const pos::ProductCatalog& catalog = page.catalog();
    std::vector<QString> names, skus;
    for (int i = 0; i < catalog.size(); ++i) {
        names.push_back(catalog.product(i).name.toLower());
        skus.push_back(catalog.product(i).sku.toLower());
    }
    const pos::PointOfSaleState& filter = page.state();
    int n = 0;
    std::size_t shown = 0;
    for (auto _ : state) {
        const QString query = kTyped[n++ % 2];
        std::vector<int> favorites, others;
        for (int i = 0; i < catalog.size(); ++i) {
            const LocalProduct& p = catalog.product(i);
            if (!query.isEmpty() && !names[i].contains(query) && !skus[i].contains(query) &&
                !(p.barcode && p.barcode->contains(query)))
                continue;
            if (filter.selectedCategoryId && p.categoryId != filter.selectedCategoryId) continue;
            const int64_t stock = catalog.stockOf(i);
            if (filter.inStockOnly && p.trackInventory && stock <= 0) continue;
            if (filter.lowStockOnly && !(p.trackInventory && stock <= p.minimumStockMilli))
                continue;
            if (filter.favoritesOnly && !catalog.isFavorite(i)) continue;
            (catalog.isFavorite(i) ? favorites : others).push_back(i);
        }
        favorites.insert(favorites.end(), others.begin(), others.end());
        shown = favorites.size();
        benchmark::DoNotOptimize(favorites);
    }
    state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK(BM_KeystrokePlainLoop)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

void BM_KeystrokeToTilesLaidOut(benchmark::State& state) {
    auto& page = shownPage();
    int n = 0;
    for (auto _ : state) {
        page.searchField()->setText(kTyped[n++ % 2]);
        page.grid()->doItemsLayout();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_KeystrokeToTilesLaidOut)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

void BM_OpenToFirstTiles(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) {
        auto page = std::make_unique<pos::PointOfSalePage>(s.products, *s.services.repo, nullptr,
                                                           *s.services.auth);
        PaintCounter counter;
        page->grid()->viewport()->installEventFilter(&counter);
        page->resize(1366, 768);
        page->show();
        waitFor([&] { return page->gridModel()->rowCount() > 0 && counter.paints > 0; });
        state.PauseTiming();
        page.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstTiles)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

// The administrator signed in, the five products sold on negative stock, and a shift open.
void prepareSales() {
    auto& s = shop();
    static const QString password = QStringLiteral("Bench-Passw0rd!");
    const QString salt = makePasswordSalt();
    s.services.db->customStatement(
        QStringLiteral("UPDATE app_users SET password_hash = ?, password_salt = ? WHERE id = "
                       "'user-admin'"),
        {hashPassword(password, salt), salt});
    s.services.auth->login(QStringLiteral("admin"), password);
    for (int i = 0; i < 5; ++i)
        s.services.db->customStatement(
            QStringLiteral("UPDATE products SET track_inventory = 1, allow_negative_stock = 1 "
                           "WHERE barcode = ?"),
            {s.barcodes[static_cast<std::size_t>(i)]});
    if (!s.services.repo->cash().currentCashShift())
        s.services.repo->cash().openCashShift(QStringLiteral("قياس"), 0);
}

void BM_F8ToSaleDialog(benchmark::State& state) {
    auto& s = shop();
    prepareSales();
    auto shell = std::make_shared<QuietShell>();
    platform::Shell::setInstance(shell);
    auto page = std::make_unique<pos::PointOfSalePage>(s.products, *s.services.repo, nullptr,
                                                       *s.services.auth);
    pos::attachCheckoutPanel(*page);
    pos::attachCartKeeper(*page);
    page->resize(1366, 768);
    page->show();
    waitFor([&] { return page->gridModel()->rowCount() > 0; });
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 5; ++i) {
            page->searchField()->setText(s.barcodes[static_cast<std::size_t>(i)]);
            Q_EMIT page->searchField()->returnPressed();
        }
        QCoreApplication::processEvents();
        const int receipts = shell->opened;
        state.ResumeTiming();
        page->actions().checkout();
        pos::SaleDoneDialog* dialog = nullptr;
        waitFor([&] {
            dialog = page->findChild<pos::SaleDoneDialog*>();
            return dialog && dialog->isVisible();
        });
        state.PauseTiming();
        dialog->accept();
        waitFor([&] { return shell->opened > receipts; });
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["lines"] = 5;
    page.reset();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_F8ToSaleDialog)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavro::bench

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    QApplication app(argc, argv);
    tavro::ui::applyApplicationStyle(app);
    tavro::bench::shop();
    tavro::bench::TimesReporter reporter;
    tavro::bench::runInterleaved(argc, argv, reporter);
    tavro::bench::shown.reset();
    using tavro::bench::printAbsolute;
    using tavro::bench::printRatio;
    std::printf("\n");
    printAbsolute("scan to the cart line shown", reporter.at("BM_ScanToCartLine"), 0.050);
    printAbsolute("keystroke to the grid's model", reporter.at("BM_KeystrokeToModel"), 0.050);
    printRatio("keystroke to the grid's model vs a plain loop", reporter.at("BM_KeystrokeToModel"),
               reporter.at("BM_KeystrokePlainLoop"), 2);
    printAbsolute("keystroke to the tiles laid out", reporter.at("BM_KeystrokeToTilesLaidOut"),
                  0.050);
    printAbsolute("opening the screen to the first tiles", reporter.at("BM_OpenToFirstTiles"),
                  0.300);
    printAbsolute("F8 to the sale dialog, five-line cash sale", reporter.at("BM_F8ToSaleDialog"),
                  0.300);
    std::fflush(stdout);
    return 0;
}
