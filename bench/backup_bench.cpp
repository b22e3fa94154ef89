// The backup of the shop file of several years, beside the plain copy it replaced:
// - createBackup, which copies through SQLite's online backup from the live connection into a
//   new file and makes it durable, against a checkpoint, a file copy and an fsync of the same
//   file (goal: within 1.3 times);
// - VACUUM INTO the same folder, the other way SQLite copies a live database, shown beside
//   them: it rebuilds every table and index, which is why the backup does not use it.
//
// TAVRO_BENCH_FACTOR scales the file (default 1: 500k documents).
#include "bench/support/shop_services.h"
#include "bench/support/summary.h"
#include "features/operations/system/backup_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace tavro::bench {
namespace {

ShopServices& shop() {
    static ShopServices s(QStringLiteral("backup"));
    return s;
}

QString backupFolder() {
    return qEnvironmentVariable("USERPROFILE") + QStringLiteral("/Documents/Tavro Backups");
}

void emptyBackupFolder() {
    QDir folder(backupFolder());
    folder.removeRecursively();
}

void fsyncFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    if (fd < 0 || ::fsync(fd) != 0) throw std::runtime_error("cannot sync the copy");
    ::close(fd);
}

void BM_CreateBackup(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) {
        state.PauseTiming();
        emptyBackupFolder();
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.repo->backup().createBackup());
    }
    emptyBackupFolder();
}
BENCHMARK(BM_CreateBackup)->Unit(benchmark::kMillisecond)->Apply(fiveRepetitions);

// What the backup did before: a full checkpoint, then the main file copied and synced.
void BM_CopyAndFsync(benchmark::State& state) {
    auto& s = shop();
    const QString target = backupFolder() + QStringLiteral("/plain-copy.sqlite");
    for (auto _ : state) {
        state.PauseTiming();
        emptyBackupFolder();
        QDir().mkpath(backupFolder());
        state.ResumeTiming();
        s.db->run([&](db::Connection& c) {
            c.execute(QStringLiteral("PRAGMA wal_checkpoint(FULL)"));
            std::filesystem::copy_file(QFile::encodeName(s.live).toStdString(),
                                       QFile::encodeName(target).toStdString());
        });
        fsyncFile(target);
    }
    emptyBackupFolder();
}
BENCHMARK(BM_CopyAndFsync)->Unit(benchmark::kMillisecond)->Apply(fiveRepetitions);

void BM_VacuumInto(benchmark::State& state) {
    auto& s = shop();
    const QString target = backupFolder() + QStringLiteral("/vacuum.sqlite");
    for (auto _ : state) {
        state.PauseTiming();
        emptyBackupFolder();
        QDir().mkpath(backupFolder());
        state.ResumeTiming();
        s.db->run([&](db::Connection& c) { c.execute(QStringLiteral("VACUUM INTO ?"), {target}); });
        fsyncFile(target);
    }
    emptyBackupFolder();
}
BENCHMARK(BM_VacuumInto)->Unit(benchmark::kMillisecond)->Apply(fiveRepetitions);

}  // namespace
}  // namespace tavro::bench

int main(int argc, char** argv) {
    using namespace tavro::bench;
    QCoreApplication app(argc, argv);
    TimesReporter reporter;
    runInterleaved(argc, argv, reporter);
    std::printf("\n");
    const double copy = reporter.at("BM_CopyAndFsync");
    const double vacuum = reporter.at("BM_VacuumInto");
    std::printf("VACUUM INTO (not used): %s, %.2f times the copy\n", duration(vacuum).c_str(),
                copy > 0 ? vacuum / copy : 0.0);
    printRatio("createBackup of the shop file", reporter.at("BM_CreateBackup"), copy, 1.3);
    benchmark::Shutdown();
    return 0;
}
