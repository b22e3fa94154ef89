// The receipt of a 30-line sale on the generated shop file: the document and its lines read,
// the 80 mm PDF laid out with its QR symbol, the file written and the audit row, with a shell
// that starts nothing. Goal: 200 ms.
//
// TAVRO_BENCH_FACTOR scales the file (default 1).
#include "bench/support/shop_file_generator.h"
#include "bench/support/shop_services.h"
#include "bench/support/summary.h"
#include "core/auth/password_hasher.h"
#include "core/platform/shell.h"
#include "features/operations/trade/document_service.h"
#include "features/pos/receipt.h"

#include <QDir>
#include <QGuiApplication>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace tavro::bench {
namespace {

// Used twice: its hash is written into the administrator's row, then the login is made with the
// plain text.
const QString kPassword = QStringLiteral("Bench-Passw0rd!");

// Starts nothing: the figure is the receipt's own work.
class NoShell : public platform::Shell {
  public:
    void openFile(const QString&) override {}
    void revealFile(const QString&) override {}
    void printFile(const QString&, const QString&) override {}
    void printFileAndWait(const QString&) override {}
    void runRawPrinter(const QString&, bool, bool) override {}
    // An empty result means that no file was picked.
    std::optional<QString> pickFile(const platform::FilePickerRequest&) override { return {}; }
    void handOffRestore(qint64, const QString&, const QString&, const QString&,
                        const QString&) override {}
};

void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is copied before sqlite3_free releases it, since the exception needs the
        // text afterwards.
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

// Prepares the file through a plain SQLite connection, then signs in and creates the sale once, so
// none of this is part of the measured time.
struct Shop : ShopServices {
    QString documentId;
    NoShell shell;

    Shop() : ShopServices(QStringLiteral("receipt")) {
        sqlite3* w = nullptr;
        if (sqlite3_open(live.toUtf8().constData(), &w) != SQLITE_OK)
            throw std::runtime_error("cannot open the shop file");
        // Hash and salt are stored together, because the login can only reproduce the hash with
        // the same salt.
        const QString salt = makePasswordSalt();
        exec(w, "UPDATE app_users SET password_hash = '" +
                    hashPassword(kPassword, salt).toStdString() + "', password_salt = '" +
                    salt.toStdString() + "' WHERE id = 'user-admin'");
        // Lets the sale go through whatever stock the generated file holds for these products.
        exec(w, "UPDATE products SET allow_negative_stock = 1");
        // The direct connection is closed before the services write to the same file.
        sqlite3_close(w);
        auth->login(QStringLiteral("admin"), kPassword);
        std::vector<DocumentItemInput> items;
        int64_t total = 0;
        for (int n = 1; n <= 30; ++n) {
            // Numbers 37, 74 and so on up to 1110 give thirty different products.
            items.push_back({productId(n * 37),
                             QStringLiteral("صنف تجريبي بوصف متوسط الطول ") + QString::number(n),
                             1500, 1250 + n, 1600});
            // Rounds half up, in thousandths and then in ten-thousandths. For n = 1: 1500 * 1251 =
            // 1,876,500, plus 500, over 1000 gives 1877; the 1600 rate adds (3,003,200 + 5000) /
            // 10000 = 300, so the line comes to 2177. Each line is rounded before it is added, so
            // the total can differ from one rounding of the whole sum.
            const int64_t subtotal = (1500 * (1250 + n) + 500) / 1000;
            total += subtotal + (subtotal * 1600 + 5000) / 10000;
        }
        documentId = repo->documents().createDocument(
            items, {}, total, std::nullopt, QStringLiteral("cash"), QStringLiteral("sale"));
    }
};

Shop& shop() {
    static Shop s;
    return s;
}

// Every iteration writes the receipt of the same document, into a folder under the benchmark's own
// root.
void BM_Receipt30Lines(benchmark::State& state) {
    auto& s = shop();
    const pos::ReceiptSetup setup{.shell = &s.shell,
                                  .folder = s.root + QStringLiteral("/receipts")};
    for (auto _ : state)
        benchmark::DoNotOptimize(pos::writeAndPrintReceipt(*s.repo, s.documentId, setup));
}
BENCHMARK(BM_Receipt30Lines)->Unit(benchmark::kMillisecond)->Apply(fiveRepetitions);

}  // namespace
}  // namespace tavro::bench

int main(int argc, char** argv) {
    using namespace tavro::bench;
    // Must come before QGuiApplication, which picks its platform when constructed. The application
    // object in turn must exist before the benchmarks run, as laying out text needs Qt's fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // The goal is in seconds, and the name must match the registered function.
    printAbsolute("receipt of a 30-line sale, layout and file", reporter.at("BM_Receipt30Lines"),
                  0.200);
    benchmark::Shutdown();
    return 0;
}
