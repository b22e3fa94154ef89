// How fast the audit list answers a change of its filter on a log of 1M rows (a shop after
// three years): the time from the new filter to its rows, for searches that match often,
// rarely and never, and for an action that is rare. Goal: 200 ms each.
//
// Beside each, where one statement can say the same, one hand-written SQL statement over the
// raw file: SQLite's LIKE, which folds only ASCII letters and so is not the list's rule, but
// shows what a single statement costs. The action's reference walks the time index as the
// statement would without the action index.
//
// The audit file is generated once under /tmp and then reused. A file of the earlier layout
// (without the search index) is copied and opened, which builds the index as a shop's file
// gets it at its first start; the time is printed.
#include "bench/support/summary.h"
#include "core/auth/auth_service.h"
#include "core/database/app_database.h"
#include "features/operations/operations_repository.h"
#include "features/operations/system/audit_reads.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavro::bench {
namespace {

constexpr int64_t kRows = 1'000'000;

// Three years of rows, two to a second at times; every 100,000th row is a partial return,
// and ten rows are restores.
void fill(AppDatabase& db) {
    db.transaction([&] {
        db.customStatement(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                "INSERT INTO audit_logs (id, action, entity_type, entity_id, description, "
                "user_name, "
                "created_at) SELECT lower(hex(randomblob(16))), "
                "CASE WHEN i % 100000 = 7 THEN 'partial_return' WHEN i % 100000 = 50 THEN "
                "'restore' "
                "WHEN i % 10 < 4 THEN 'create' WHEN i % 10 < 6 THEN 'print' "
                "WHEN i % 10 = 6 THEN 'update' WHEN i % 10 = 7 THEN 'create' "
                "WHEN i % 10 = 8 THEN CASE WHEN i % 20 = 8 THEN 'open' ELSE 'close' END "
                "ELSE 'backup' END, 'sale', 'doc-' || i, "
                "CASE WHEN i % 100000 = 7 THEN 'مرتجع جزئي للفاتورة POS01-SR-' || "
                "(1734000000000000 + i) "
                "WHEN i % 100000 = 50 THEN 'استعادة نسخة احتياطية' "
                "WHEN i % 10 < 4 THEN 'إنشاء فاتورة بيع POS01-S-' || (1734000000000000 + i) "
                "WHEN i % 10 < 6 THEN 'طباعة الإيصال POS01-S-' || (1734000000000000 + i) "
                "WHEN i % 10 = 6 THEN 'تحديث إعدادات المنشأة والطباعة' "
                "WHEN i % 10 = 7 THEN 'إضافة عميل Customer ' || (i % 5000) "
                "WHEN i % 10 = 8 THEN 'وردية الصندوق POS01' "
                "ELSE 'نسخة احتياطية tavro-' || (20240101000000 + i) END, "
                "CASE i % 4 WHEN 0 THEN 'مدير النظام' WHEN 1 THEN 'أحمد علي' "
                "WHEN 2 THEN 'Sara Haddad' ELSE 'محمد خالد' END, "
                "1640995200 + (i / 2) * 190 FROM n"),
            {db::SqlValue(kRows)});
    });
}

struct AuditFile {
    QString root = QDir::tempPath() + QStringLiteral("/tavro_audit_bench_v2");
    QString path = root + QStringLiteral("/AppData/TavroPOS/tavro_pos.sqlite");
    QString earlier = QDir::tempPath() +
                      QStringLiteral("/tavro_audit_bench_v1/AppData/TavroPOS/tavro_pos.sqlite");
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<OperationsRepository> repo;
    sqlite3* raw = nullptr;

    AuditFile() {
        QDir().mkpath(root + QStringLiteral("/AppData/TavroPOS"));
        QDir().mkpath(root + QStringLiteral("/User"));
        qputenv("APPDATA", (root + QStringLiteral("/AppData")).toUtf8());
        qputenv("USERPROFILE", (root + QStringLiteral("/User")).toUtf8());
        if (!QFileInfo::exists(path) && QFileInfo::exists(earlier)) QFile::copy(earlier, path);
        db = std::make_unique<AppDatabase>(AppDatabase::openConnection());
        QElapsedTimer opening;
        opening.start();
        db->customSelect(QStringLiteral("SELECT 1"));
        std::fprintf(stderr, "opening the file: %lld ms\n",
                     static_cast<long long>(opening.elapsed()));
        const auto count = [&] {
            return db->customSelect(QStringLiteral("SELECT count(*) AS n FROM audit_logs"))
                .front()
                .integer(QStringLiteral("n"));
        };
        if (count() != kRows) {
            std::fprintf(stderr, "generating %lld audit rows...\n", static_cast<long long>(kRows));
            db->customStatement(QStringLiteral("DELETE FROM audit_logs"));
            fill(*db);
        }
        auth =
            std::make_unique<AuthService>(*db, UuidGenerator::random(), Clock::system(), nullptr);
        repo = std::make_unique<OperationsRepository>(*db, UuidGenerator::random(), *auth);
        if (sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK)
            throw std::runtime_error("cannot open the audit file");
        std::fprintf(stderr, "audit rows: %lld\n", static_cast<long long>(count()));
    }
    ~AuditFile() {
        sqlite3_close_v2(raw);
        repo.reset();
        auth.reset();
        db.reset();
    }
};

AuditFile& file() {
    static AuditFile f;
    return f;
}

struct Case {
    const char* name;
    const char* action;  // empty: every action
    const char* search;
    const char* reference;  // one statement, or none
};

const Case kCases[] = {
    {"matches often (Latin)", "", "pos01-s",
     "SELECT * FROM audit_logs WHERE description LIKE '%pos01-s%' OR user_name LIKE '%pos01-s%' "
     "ORDER BY created_at DESC, rowid DESC LIMIT 100"},
    {"matches often (user name)", "", "sara",
     "SELECT * FROM audit_logs WHERE description LIKE '%sara%' OR user_name LIKE '%sara%' "
     "ORDER BY created_at DESC, rowid DESC LIMIT 100"},
    {"matches rarely (Arabic)", "", "مرتجع جزئي",
     "SELECT * FROM audit_logs WHERE instr(description, 'مرتجع جزئي') OR "
     "instr(user_name, 'مرتجع جزئي') ORDER BY created_at DESC, rowid DESC LIMIT 100"},
    {"matches rarely (Latin)", "", "pos01-sr",
     "SELECT * FROM audit_logs WHERE description LIKE '%pos01-sr%' OR user_name LIKE "
     "'%pos01-sr%' ORDER BY created_at DESC, rowid DESC LIMIT 100"},
    {"matches never (Latin)", "", "zzq",
     "SELECT * FROM audit_logs WHERE description LIKE '%zzq%' OR user_name LIKE '%zzq%' "
     "ORDER BY created_at DESC, rowid DESC LIMIT 100"},
    {"matches never (Arabic)", "", "غير موجود",
     "SELECT * FROM audit_logs WHERE instr(description, 'غير موجود') OR "
     "instr(user_name, 'غير موجود') ORDER BY created_at DESC, rowid DESC LIMIT 100"},
    {"matches never (letters SQL cannot fold)", "", "été", nullptr},
    {"rare action, no search", "restore", "",
     "SELECT * FROM audit_logs INDEXED BY idx_audit_logs_created_at WHERE action = 'restore' "
     "ORDER BY created_at DESC, rowid DESC LIMIT 100"},
    {"rare action, search matches never", "restore", "zzq",
     "SELECT * FROM audit_logs INDEXED BY idx_audit_logs_created_at WHERE action = 'restore' "
     "AND (description LIKE '%zzq%' OR user_name LIKE '%zzq%') "
     "ORDER BY created_at DESC, rowid DESC LIMIT 100"},
};

AuditLogFilter filterOf(const Case& c) {
    return AuditLogFilter{
        .action = *c.action ? std::optional<QString>(QString::fromUtf8(c.action)) : std::nullopt,
        .search = QString::fromUtf8(c.search)};
}

void BM_Ours(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    const AuditLogFilter filter = filterOf(c);
    auto& reads = file().repo->auditReads();
    size_t rows = 0;
    for (auto _ : state) {
        rows = reads.latestMatches(filter).rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.SetLabel(std::string(c.name) + ", " + std::to_string(rows) + " rows");
}

// Stepped to its end with the columns read, as a list would read them.
void BM_Reference(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(file().raw, c.reference, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(file().raw));
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        sqlite3_reset(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, i));
            ++rows;
        }
    }
    sqlite3_finalize(stmt);
    state.SetLabel(std::string(c.name) + ", " + std::to_string(rows) + " rows");
}

// A search typed on from a text that was answered in full: answered from that answer.
void BM_Narrowed(benchmark::State& state) {
    auto& reads = file().repo->auditReads();
    const AuditLogMatches first = reads.latestMatches({.action = std::nullopt, .search = "zzq"});
    if (!first.complete) throw std::runtime_error("expected a complete answer");
    for (auto _ : state) {
        auto next = narrowedMatches(first, {.action = std::nullopt, .search = "zzqx"});
        benchmark::DoNotOptimize(next);
    }
}

void repeated(benchmark::internal::Benchmark* b) {
    b->UseRealTime()->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true)->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

void registerAll() {
    const int n = int(std::size(kCases));
    for (int i = 0; i < n; ++i) {
        benchmark::RegisterBenchmark("BM_Ours", BM_Ours)
            ->Arg(i)
            ->Apply(repeated)
            ->Unit(benchmark::kMillisecond);
        if (kCases[i].reference)
            benchmark::RegisterBenchmark("BM_Reference", BM_Reference)
                ->Arg(i)
                ->Apply(repeated)
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_Narrowed", BM_Narrowed)->Unit(benchmark::kMicrosecond);
}

}  // namespace
}  // namespace tavro::bench

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    tavro::bench::file();
    tavro::bench::registerAll();
    tavro::bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    using tavro::bench::kCases;
    for (size_t i = 0; i < std::size(kCases); ++i) {
        // Appended, not "/" + text: GCC 12 at -O3 sees a false overlap (-Werror=restrict) there.
        std::string arg(1, '/');
        arg += std::to_string(i);
        const std::string name = std::string("audit list, ") + kCases[i].name;
        tavro::bench::printAbsolute(name, reporter.at("BM_Ours" + arg), 0.2);
        if (kCases[i].reference)
            tavro::bench::printRatio(name + " vs one statement", reporter.at("BM_Ours" + arg),
                                     reporter.at("BM_Reference" + arg), 1.5);
    }
    tavro::bench::printAbsolute("audit list, a search typed on from a complete answer",
                                reporter.at("BM_Narrowed"), 0.2);
    benchmark::Shutdown();
}
