// Label sheets and the label page's search on the generated shop file (50k products):
// - an A4 sheet of 1,000 labels "50x30" with QR, from pressing the button to the audit row:
//   the products read, the PDF laid out, the file written (goal: under 2 s);
// - 200 thermal labels, the same way (goal: under 1 s);
// - a keystroke in the label page's search until its model holds the listed products, while
//   the page's one products read is in flight (goal: under 100 ms). A keystroke asks for no
//   further read while one is on its way: the counter "reads" stays at 1.
//
// TAVRO_BENCH_FACTOR scales the file (default 1).
#include "bench/support/shop_services.h"
#include "bench/support/summary.h"
#include "core/platform/shell.h"
#include "features/labels/barcode_labels_page.h"
#include "features/labels/label_printing.h"
#include "features/labels/label_products_model.h"
#include "ui/theme.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tavro::bench {
namespace {

// Starts nothing: the figure is the sheet's own work.
class NoShell : public platform::Shell {
  public:
    void openFile(const QString&) override {}
    void revealFile(const QString&) override {}
    void printFile(const QString&, const QString&) override {}
    void printFileAndWait(const QString&) override {}
    void runRawPrinter(const QString&, bool, bool) override {}
    std::optional<QString> pickFile(const platform::FilePickerRequest&) override { return {}; }
    void handOffRestore(qint64, const QString&, const QString&, const QString&,
                        const QString&) override {}
};

struct Shop {
    ShopServices services{QStringLiteral("labels")};
    NoShell shell;
    std::vector<QString> ids;  // active products

    Shop() {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(services.raw,
                           "SELECT id FROM products WHERE is_active = 1 AND deleted_at IS NULL "
                           "ORDER BY rowid LIMIT 10",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            ids.push_back(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
        sqlite3_finalize(st);
        if (ids.size() < 10) throw std::runtime_error("the shop file has too few products");
    }

    labels::LabelSetup setup() {
        return {.shell = &shell, .folder = services.root + QStringLiteral("/labels")};
    }
};

Shop& shop() {
    static Shop s;
    return s;
}

void runSheet(benchmark::State& state, const labels::LabelRequest& request) {
    auto& s = shop();
    for (auto _ : state) {
        const auto made = labels::writeLabelSheet(*s.services.repo, request, s.setup());
        if (!made) state.SkipWithError("no labels made");
        benchmark::DoNotOptimize(made);
    }
}

void BM_A4Sheet1000WithQr(benchmark::State& state) {
    labels::LabelRequest request;
    for (const QString& id : shop().ids) request.list.setCopies(id, 100);
    request.sizeKey = QStringLiteral("50x30");
    request.mode = labels::kA4;
    request.options.addQr = true;
    runSheet(state, request);
}
BENCHMARK(BM_A4Sheet1000WithQr)->Unit(benchmark::kMillisecond)->Apply(fiveRepetitions);

void BM_Thermal200(benchmark::State& state) {
    labels::LabelRequest request;
    request.list.setCopies(shop().ids[0], 100);
    request.list.setCopies(shop().ids[1], 100);
    request.mode = labels::kThermal;
    runSheet(state, request);
}
BENCHMARK(BM_Thermal200)->Unit(benchmark::kMillisecond)->Apply(fiveRepetitions);

// The page, its first read answered; closed before the application ends.
std::unique_ptr<labels::BarcodeLabelsPage> shown;

labels::BarcodeLabelsPage& shownPage() {
    if (!shown) {
        shown = std::make_unique<labels::BarcodeLabelsPage>(*shop().services.repo);
        shown->resize(1366, 768);
        shown->show();
        while (shown->reading() || shown->model()->rowCount() == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return *shown;
}

// A letter typed into an empty search, then taken back: the two heaviest keystrokes.
const QString kTyped[] = {QStringLiteral("ح"), QString()};

void BM_LabelSearchKeystroke(benchmark::State& state) {
    auto& page = shownPage();
    // The first keystroke starts the read; no event is run until the loop ends, so it stays in
    // flight for every keystroke measured.
    page.setSearch(QStringLiteral("x"));
    int n = 0;
    for (auto _ : state) page.setSearch(kTyped[n++ % 2]);
    state.counters["shown"] = page.model()->rowCount();
    state.counters["reads"] = page.reading() ? 1 : 0;
    while (page.reading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
BENCHMARK(BM_LabelSearchKeystroke)->Unit(benchmark::kMillisecond)->Apply(fiveRepetitions);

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
    std::printf("\n");
    printAbsolute("A4 sheet of 1,000 labels 50x30 with QR", reporter.at("BM_A4Sheet1000WithQr"),
                  2.0);
    printAbsolute("200 thermal labels", reporter.at("BM_Thermal200"), 1.0);
    printAbsolute("label search keystroke to the list, one read in flight",
                  reporter.at("BM_LabelSearchKeystroke"), 0.100);
    std::fflush(stdout);
    return 0;
}
