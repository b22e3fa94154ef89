// Start-up of the program to a shown sign-in window on the generated shop file (journal already
// posted), as a user starts it: a new process over a private profile whose live database is a
// copy of the file, once with no backup due and once with one due (the backup copies the whole
// file). The reference is a minimal Qt program that opens one window, started the same way in
// the same run. Both end right after their window's first frame is painted. Goal: within 3 times
// the reference when no backup is due.
//
// Then the dashboard's first figures for a month: a new database object over the same file and
// one dashboardSummary of the month of its last trading day. Goal: 300 ms.
//
// TAVRO_BENCH_FACTOR scales the file (default 1: 500k documents, about 3M stock movements).
#include "bench/support/shop_file_generator.h"
#include "bench/support/summary.h"
#include "core/auth/auth_service.h"
#include "core/clock.h"
#include "core/database/app_database.h"
#include "core/text/iso_time.h"
#include "features/operations/figures/dashboard_reads.h"
#include "features/operations/operations_repository.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace tavro::bench {
namespace {

const char* const kMinimalWindowFlag = "--minimal-window";

double factor() {
    bool ok = false;
    const double f = qEnvironmentVariable("TAVRO_BENCH_FACTOR").toDouble(&ok);
    return ok && f > 0 ? f : 1.0;
}

// The reference: a window and nothing else, ended after its first paint like the program.
int minimalWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tavro"));
    window.resize(1366, 768);
    struct QuitAfterPaint : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && !quitting) {
                quitting = true;
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
            return QObject::eventFilter(watched, event);
        }
        bool quitting = false;
    } quit;
    window.installEventFilter(&quit);
    window.showMaximized();
    return app.exec();
}

void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "sqlite error";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

// One private profile for the whole run, over a copy of the shop file.
struct Profile {
    QString root =
        QDir::tempPath() +
        QStringLiteral("/tavro_startup_bench_%1").arg(QCoreApplication::applicationPid());
    QString live;

    Profile() { live = preparePrivateProfile(root, cachedShopFile(factor())); }
    ~Profile() { QDir(root).removeRecursively(); }

    QString backups() const { return root + QStringLiteral("/User/Documents/Tavro Backups"); }

    // A backup made a minute ago, or none recorded; earlier backup files are removed either way.
    void recordBackup(bool recent) {
        QDir(backups()).removeRecursively();
        sqlite3* db = nullptr;
        if (sqlite3_open(live.toUtf8().constData(), &db) != SQLITE_OK)
            throw std::runtime_error("cannot open the live file");
        try {
            if (recent) {
                const QString at = text::isoUtc((Clock::system()->nowSeconds() - 60) * 1000000);
                exec(db,
                     "INSERT INTO app_settings (key, value, updated_at) VALUES "
                     "('last_backup_at', '" +
                         at.toStdString() +
                         "', 0) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
            } else {
                exec(db, "DELETE FROM app_settings WHERE key = 'last_backup_at'");
            }
        } catch (...) {
            sqlite3_close(db);
            throw;
        }
        sqlite3_close(db);
    }
};

Profile& profile() {
    static Profile p;
    return p;
}

QProcessEnvironment childEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("APPDATA"), profile().root + QStringLiteral("/AppData"));
    env.insert(QStringLiteral("USERPROFILE"), profile().root + QStringLiteral("/User"));
    env.insert(QStringLiteral("TAVRO_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    env.insert(QStringLiteral("TAVRO_INITIAL_ADMIN_PASSWORD"), QStringLiteral("Bench-Admin-1"));
    // No sync server: the engine stays off, as on a shop without one.
    for (const char* name : {"TAVRO_SYNC_BASE_URL", "TAVRO_DEVICE_ID", "TAVRO_DEVICE_TOKEN"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// Starts `program` and waits for its end; the seconds from start to exit.
double runToExit(benchmark::State& state, const QString& program, const QStringList& args) {
    QProcess process;
    process.setProcessEnvironment(childEnvironment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        state.SkipWithError("the program did not start up and end cleanly");
        return 0;
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

void BM_MinimalWindow(benchmark::State& state) {
    profile();
    for (auto _ : state)
        state.SetIterationTime(runToExit(state, QCoreApplication::applicationFilePath(),
                                         {QString::fromLatin1(kMinimalWindowFlag)}));
}

void BM_StartUp(benchmark::State& state) {
    const bool backupDue = state.range(0) == 1;
    for (auto _ : state) {
        profile().recordBackup(!backupDue);
        state.SetIterationTime(runToExit(state, QStringLiteral(TAVRO_PROGRAM), {}));
    }
    profile().recordBackup(true);
}

// The month of the file's last trading day, from local midnight of its 1st.
struct Month {
    QDateTime from;
    QDateTime to;
};
Month lastTradingMonth(AppDatabase& db) {
    const auto rows =
        db.customSelect(QStringLiteral("SELECT MAX(document_date) AS at FROM documents"));
    const QDate last =
        QDateTime::fromSecsSinceEpoch(rows.front().integer(QStringLiteral("at"))).date();
    const QDate first(last.year(), last.month(), 1);
    return {first.startOfDay(), first.addMonths(1).startOfDay()};
}

void BM_DashboardFirstMonth(benchmark::State& state) {
    const QString live = profile().live;
    qputenv("APPDATA", (profile().root + QStringLiteral("/AppData")).toUtf8());
    qputenv("USERPROFILE", (profile().root + QStringLiteral("/User")).toUtf8());
    for (auto _ : state) {
        // Services as the program holds them after start-up: the file is open, nothing read.
        auto db = std::make_unique<AppDatabase>(AppDatabase::openConnection(), Clock::system());
        db->customSelect(QStringLiteral("SELECT 1"));
        auto auth =
            std::make_unique<AuthService>(*db, UuidGenerator::random(), Clock::system(), nullptr);
        auto repo = std::make_unique<OperationsRepository>(*db, UuidGenerator::random(), *auth,
                                                           Clock::system());
        const Month month = lastTradingMonth(*db);
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(repo->dashboard().dashboardSummary(month.from, month.to));
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        repo.reset();
        auth.reset();
        db->close();
    }
}

// Each figure is the fastest of its repetitions, the one least disturbed by other work.
void repeated(benchmark::internal::Benchmark* b, int repetitions) {
    b->UseManualTime()->Iterations(1)->Repetitions(repetitions)->ReportAggregatesOnly(true);
    b->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_MinimalWindow)->Apply([](auto* b) { repeated(b, 5); });
BENCHMARK(BM_StartUp)->ArgName("backup_due")->Arg(0)->Apply([](auto* b) { repeated(b, 5); });
BENCHMARK(BM_StartUp)->ArgName("backup_due")->Arg(1)->Apply([](auto* b) { repeated(b, 2); });
BENCHMARK(BM_DashboardFirstMonth)->Apply([](auto* b) { repeated(b, 3); });

}  // namespace
}  // namespace tavro::bench

int main(int argc, char** argv) {
    using namespace tavro::bench;
    if (argc > 1 && std::strcmp(argv[1], kMinimalWindowFlag) == 0) return minimalWindow(argc, argv);
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", "Asia/Jerusalem");
    QCoreApplication app(argc, argv);
    int count = argc;
    benchmark::Initialize(&count, argv);
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    const double reference = reporter.at("BM_MinimalWindow");
    printRatio("start-up to the sign-in window, no backup due",
               reporter.at("BM_StartUp/backup_due:0"), reference, 3);
    const double due = reporter.at("BM_StartUp/backup_due:1");
    if (due > 0 && reference > 0)
        std::printf(
            "start-up to the sign-in window, backup due: ours %s, reference %s, ratio %.1f "
            "(no goal: the backup copies the whole file)\n",
            duration(due).c_str(), duration(reference).c_str(), due / reference);
    printAbsolute("dashboard first figures for a month", reporter.at("BM_DashboardFirstMonth"),
                  0.3);
    benchmark::Shutdown();
    return 0;
}
