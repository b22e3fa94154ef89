// The typed SQL layer against the same statements written directly on the SQLite C API, on the
// same kind of file (WAL, foreign keys on) and producing the same row structs, in one run.
// "Job" runs our calls inside one job on the database thread (the reference runs on that thread
// too); "Hop" calls from another thread, so every statement (or transaction) travels to the
// worker and back.
#include "bench/support/summary.h"
#include "core/database/app_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tavro;

constexpr int kRows = 10000;
const QDateTime kNow = QDateTime(QDate(2024, 3, 5), QTime(10, 15, 30), Qt::UTC);
const QString kUnitId = QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb");

LocalProduct makeProduct(int i, const QString& prefix = QStringLiteral("p")) {
    return LocalProduct{
        .id = QStringLiteral("%1-%2-4000-8000-000000000000").arg(prefix).arg(i, 8, 10, QChar('0')),
        .organizationId = kOrganizationId,
        .categoryId = std::nullopt,
        .sku = QStringLiteral("SKU-%1-%2").arg(prefix).arg(i),
        .barcode = i % 3 == 0
                       ? std::optional<QString>(QStringLiteral("62%1").arg(i, 11, 10, QChar('0')))
                       : std::nullopt,
        .name = QStringLiteral("منتج تجريبي رقم %1").arg(i),
        .productType = QStringLiteral("stock"),
        .salePriceMinor = (i % 2) * 10000 + i % 1000,  // half of them below 5000
        .purchasePriceMinor = 700,
        .taxRateBps = 1600,
        .unitId = kUnitId,
        .trackInventory = true,
        .allowNegativeStock = false,
        .isScaleBarcode = false,
        .minimumStockMilli = 0,
        .imagePath = std::nullopt,
        .description = i % 5 == 0 ? std::optional<QString>(QStringLiteral("وصف")) : std::nullopt,
        .isActive = true,
        .version = 0,
        .syncStatus = QStringLiteral("pending"),
        .createdAt = kNow,
        .updatedAt = kNow,
        .deletedAt = std::nullopt,
    };
}

const std::vector<LocalProduct>& products(int count = kRows) {
    static std::map<int, std::vector<LocalProduct>> made;
    auto& rows = made[count];
    if (rows.empty())
        for (int i = 0; i < count; ++i) rows.push_back(makeProduct(i));
    return rows;
}

// ---- the hand-written reference -------------------------------------------------------------

const char* const kColumns =
    "\"id\", \"organization_id\", \"category_id\", \"sku\", \"barcode\", \"name\", "
    "\"product_type\", \"sale_price_minor\", \"purchase_price_minor\", \"tax_rate_bps\", "
    "\"unit_id\", \"track_inventory\", \"allow_negative_stock\", \"is_scale_barcode\", "
    "\"minimum_stock_milli\", \"image_path\", \"description\", \"is_active\", \"version\", "
    "\"sync_status\", \"created_at\", \"updated_at\", \"deleted_at\"";

class Raw {
  public:
    explicit Raw(const QString& path) {
        sqlite3_open_v2(path.toUtf8().constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        exec("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
    }
    ~Raw() {
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close_v2(db_);
    }
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail();
    }
    sqlite3_stmt* statement(const std::string& sql) {
        auto& stmt = statements_[sql];
        if (!stmt && sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                                        nullptr) != SQLITE_OK)
            fail();
        return stmt;
    }
    void done(sqlite3_stmt* stmt) {
        if (sqlite3_step(stmt) != SQLITE_DONE) fail();
        sqlite3_reset(stmt);
    }
    [[noreturn]] void fail() {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db_));
        std::abort();
    }

  private:
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
};

// Text parameters stay alive until the statement has run, so SQLite need not copy them.
struct Texts {
    std::vector<QByteArray> keep;
    void bind(sqlite3_stmt* s, int i, const QString& v) {
        keep.push_back(v.toUtf8());
        sqlite3_bind_text(s, i, keep.back().constData(), static_cast<int>(keep.back().size()),
                          SQLITE_STATIC);
    }
    void bind(sqlite3_stmt* s, int i, const std::optional<QString>& v) {
        if (v)
            bind(s, i, *v);
        else
            sqlite3_bind_null(s, i);
    }
};
void bindInt(sqlite3_stmt* s, int i, int64_t v) {
    sqlite3_bind_int64(s, i, v);
}
void bindTime(sqlite3_stmt* s, int i, const QDateTime& v) {
    sqlite3_bind_int64(s, i, v.toSecsSinceEpoch());
}
void bindTime(sqlite3_stmt* s, int i, const std::optional<QDateTime>& v) {
    if (v)
        bindTime(s, i, *v);
    else
        sqlite3_bind_null(s, i);
}

void bindProduct(sqlite3_stmt* s, const LocalProduct& p, Texts& t) {
    t.keep.reserve(12);
    t.bind(s, 1, p.id);
    t.bind(s, 2, p.organizationId);
    t.bind(s, 3, p.categoryId);
    t.bind(s, 4, p.sku);
    t.bind(s, 5, p.barcode);
    t.bind(s, 6, p.name);
    t.bind(s, 7, p.productType);
    bindInt(s, 8, p.salePriceMinor);
    bindInt(s, 9, p.purchasePriceMinor);
    bindInt(s, 10, p.taxRateBps);
    t.bind(s, 11, p.unitId);
    bindInt(s, 12, p.trackInventory);
    bindInt(s, 13, p.allowNegativeStock);
    bindInt(s, 14, p.isScaleBarcode);
    bindInt(s, 15, p.minimumStockMilli);
    t.bind(s, 16, p.imagePath);
    t.bind(s, 17, p.description);
    bindInt(s, 18, p.isActive);
    bindInt(s, 19, p.version);
    t.bind(s, 20, p.syncStatus);
    bindTime(s, 21, p.createdAt);
    bindTime(s, 22, p.updatedAt);
    bindTime(s, 23, p.deletedAt);
}

QString text(sqlite3_stmt* s, int i) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                             sqlite3_column_bytes(s, i));
}
std::optional<QString> nullableText(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
    return text(s, i);
}
QDateTime time(sqlite3_stmt* s, int i) {
    return QDateTime::fromSecsSinceEpoch(sqlite3_column_int64(s, i));
}
std::optional<QDateTime> nullableTime(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
    return time(s, i);
}

LocalProduct readProduct(sqlite3_stmt* s) {
    return LocalProduct{
        .id = text(s, 0),
        .organizationId = text(s, 1),
        .categoryId = nullableText(s, 2),
        .sku = text(s, 3),
        .barcode = nullableText(s, 4),
        .name = text(s, 5),
        .productType = text(s, 6),
        .salePriceMinor = sqlite3_column_int64(s, 7),
        .purchasePriceMinor = sqlite3_column_int64(s, 8),
        .taxRateBps = sqlite3_column_int64(s, 9),
        .unitId = nullableText(s, 10),
        .trackInventory = sqlite3_column_int64(s, 11) != 0,
        .allowNegativeStock = sqlite3_column_int64(s, 12) != 0,
        .isScaleBarcode = sqlite3_column_int64(s, 13) != 0,
        .minimumStockMilli = sqlite3_column_int64(s, 14),
        .imagePath = nullableText(s, 15),
        .description = nullableText(s, 16),
        .isActive = sqlite3_column_int64(s, 17) != 0,
        .version = sqlite3_column_int64(s, 18),
        .syncStatus = text(s, 19),
        .createdAt = time(s, 20),
        .updatedAt = time(s, 21),
        .deletedAt = nullableTime(s, 22),
    };
}

const std::string kInsert = std::string("INSERT INTO \"products\" (") + kColumns +
                            ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                            "?, ?, ?)";
const std::string kSelect = std::string("SELECT ") + kColumns + " FROM \"products\"";
const std::string kSelectById = kSelect + " WHERE \"id\" = ?";
const std::string kSelectCheap = kSelect + " WHERE \"sale_price_minor\" < ?";
const std::string kUpdatePrice =
    "UPDATE \"products\" SET \"sale_price_minor\" = ?, \"updated_at\" = ? WHERE \"id\" = ?";

std::string upsertSql() {
    std::string sql = kInsert + " ON CONFLICT (\"id\") DO UPDATE SET ";
    const QStringList names = QString::fromLatin1(kColumns).split(QStringLiteral(", "));
    for (int i = 1; i < names.size(); ++i)
        sql +=
            (i > 1 ? ", " : "") + names[i].toStdString() + " = excluded." + names[i].toStdString();
    return sql;
}

void rawInsert(Raw& raw, const std::string& sql, const LocalProduct& p) {
    sqlite3_stmt* s = raw.statement(sql);
    Texts t;
    bindProduct(s, p, t);
    raw.done(s);
}

std::vector<LocalProduct> rawSelect(Raw& raw, const std::string& sql,
                                    const std::function<void(sqlite3_stmt*, Texts&)>& bind) {
    sqlite3_stmt* s = raw.statement(sql);
    Texts t;
    bind(s, t);
    std::vector<LocalProduct> out;
    while (sqlite3_step(s) == SQLITE_ROW) out.push_back(readProduct(s));
    sqlite3_reset(s);
    return out;
}

// ---- files ----------------------------------------------------------------------------------

// In memory where the system has it: the layer's own cost is measured, not the disk's flushes
// (which other work on the machine makes vary a lot).
QTemporaryDir& folder() {
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/data_layer_bench-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/data_layer_bench-XXXXXX"));
    return dir;
}

// A new file with the shop's schema, made by the database class itself, holding `rows`
// products.
QString makeFile(const QString& name, int rows) {
    const QString path = folder().filePath(name);
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
    {
        AppDatabase db(AppDatabase::directConnection(path));
        db.transaction([&] {
            for (const auto& p : products(rows)) db.insert(db.products(), p);
        });
    }
    return path;
}

std::unique_ptr<AppDatabase> openOurs(const QString& path) {
    auto db = std::make_unique<AppDatabase>(
        std::make_unique<db::WorkerExecutor>([path] { return path; }));
    db->customSelect(QStringLiteral("SELECT 1"));
    return db;
}

// One file pair per measured operation, kept for every run of its benchmarks.
struct Files {
    std::unique_ptr<AppDatabase> ours;
    std::unique_ptr<Raw> raw;
};
Files& files(const std::string& name, int rows) {
    folder();  // made first, so it is removed after the databases in it have closed
    static std::map<std::string, Files> made;
    Files& f = made[name];
    if (!f.ours) {
        f.ours = openOurs(makeFile(QString::fromStdString(name + "-ours.sqlite"), rows));
        f.raw = std::make_unique<Raw>(makeFile(QString::fromStdString(name + "-raw.sqlite"), rows));
    }
    return f;
}

enum class Mode { Raw, Job, Hop };

// Runs `body` the way `mode` asks: on our database thread inside one job, or here. The
// reference runs on that thread too, so that both meet the same core.
template <class F>
void inMode(AppDatabase& db, Mode mode, F&& body) {
    if (mode != Mode::Hop)
        db.run([&](db::Connection&) { body(); });
    else
        body();
}

// ---- the operations -------------------------------------------------------------------------

void BM_Insert10k(benchmark::State& state) {
    const auto mode = static_cast<Mode>(state.range(0));
    Files& f = files("insert", 0);
    AppDatabase& db = *f.ours;
    const auto& rows = products();
    inMode(db, mode, [&] {
        for (auto _ : state) {
            if (mode == Mode::Raw) {
                f.raw->exec("BEGIN");
                for (const auto& p : rows) rawInsert(*f.raw, kInsert, p);
                f.raw->exec("COMMIT");
            } else {
                db.transaction([&] {
                    for (const auto& p : rows) db.insert(db.products(), p);
                });
            }
            state.PauseTiming();
            if (mode == Mode::Raw)
                f.raw->exec("DELETE FROM products");
            else
                db.customStatement(QStringLiteral("DELETE FROM products"));
            state.ResumeTiming();
        }
    });
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_PointSelect(benchmark::State& state) {
    const auto mode = static_cast<Mode>(state.range(0));
    Files& f = files("select", kRows);
    AppDatabase& db = *f.ours;
    const auto& rows = products();
    size_t i = 0;
    inMode(db, mode, [&] {
        for (auto _ : state) {
            const QString& id = rows[i++ % rows.size()].id;
            if (mode == Mode::Raw) {
                auto found = rawSelect(*f.raw, kSelectById,
                                       [&](sqlite3_stmt* s, Texts& t) { t.bind(s, 1, id); });
                benchmark::DoNotOptimize(found);
            } else {
                auto found =
                    db.select(db.products()).where(db.products().id.equals(id)).getSingle();
                benchmark::DoNotOptimize(found);
            }
        }
    });
}

void BM_Select10k(benchmark::State& state) {
    const auto mode = static_cast<Mode>(state.range(0));
    Files& f = files("scan", 2 * kRows);
    AppDatabase& db = *f.ours;
    inMode(db, mode, [&] {
        for (auto _ : state) {
            std::vector<LocalProduct> found;
            if (mode == Mode::Raw)
                found = rawSelect(*f.raw, kSelectCheap,
                                  [](sqlite3_stmt* s, Texts&) { bindInt(s, 1, 5000); });
            else
                found = db.select(db.products())
                            .where(db.products().salePriceMinor.lessThan(5000))
                            .get();
            if (found.size() != kRows) state.SkipWithError("wrong row count");
            benchmark::DoNotOptimize(found);
        }
    });
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Writes one product per iteration inside one open transaction, so the statement is measured
// rather than the disk flush of its commit.
template <class Write>
void writesInOneTransaction(benchmark::State& state, Files& f, Write write) {
    const auto mode = static_cast<Mode>(state.range(0));
    AppDatabase& db = *f.ours;
    const auto& rows = products();
    size_t i = 0;
    auto loop = [&] {
        for (auto _ : state) {
            ++i;
            write(mode, rows[i % rows.size()], static_cast<int64_t>(i));
        }
    };
    if (mode == Mode::Raw) {
        db.run([&](db::Connection&) {
            f.raw->exec("BEGIN");
            loop();
            f.raw->exec("COMMIT");
        });
    } else if (mode == Mode::Job) {
        db.run([&](db::Connection&) { db.transaction(loop); });
    } else {
        // The statements hop one by one, so the transaction is a free statement here.
        db.customStatement(QStringLiteral("BEGIN"));
        loop();
        db.customStatement(QStringLiteral("COMMIT"));
    }
}

void BM_UpdatePartialRow(benchmark::State& state) {
    Files& f = files("update", kRows);
    AppDatabase& db = *f.ours;
    writesInOneTransaction(state, f, [&](Mode mode, const LocalProduct& p, int64_t n) {
        if (mode == Mode::Raw) {
            sqlite3_stmt* s = f.raw->statement(kUpdatePrice);
            Texts t;
            bindInt(s, 1, n);
            bindTime(s, 2, kNow.addSecs(n));
            t.bind(s, 3, p.id);
            f.raw->done(s);
        } else {
            ProductsCompanion change;
            change.salePriceMinor = n;
            change.updatedAt = kNow.addSecs(n);
            db.update(db.products(), change, db.products().id.equals(p.id));
        }
    });
}

void BM_InsertOrUpdateExisting(benchmark::State& state) {
    Files& f = files("upsert", kRows);
    AppDatabase& db = *f.ours;
    const std::string upsert = upsertSql();
    writesInOneTransaction(state, f, [&](Mode mode, const LocalProduct& p, int64_t n) {
        const LocalProduct changed = p.copyWith({.salePriceMinor = n});
        if (mode == Mode::Raw)
            rawInsert(*f.raw, upsert, changed);
        else
            db.insertOnConflictUpdate(db.products(), changed);
    });
}

// The trip to the database thread and back, with nothing to do there.
void BM_Hop(benchmark::State& state) {
    AppDatabase& db = *files("select", kRows).ours;
    for (auto _ : state) db.run([](db::Connection&) {});
}

// Waits until the reruns queued so far have run.
void drain(AppDatabase& db) {
    std::promise<void> done;
    db.executor().post([&] { done.set_value(); });
    done.get_future().wait();
}

// One write as the program makes it (its own transaction), from another thread, with
// `range(0)` watched queries open on the written table. Their reruns queue behind the write, so
// in a loop each write also pays for the runs it caused.
void BM_WriteWithWatchers(benchmark::State& state) {
    const int watchers = static_cast<int>(state.range(0));
    Files& f = files("watched", kRows);
    AppDatabase& db = *f.ours;
    const auto& rows = products();
    // The screens' thread: it receives the results.
    QThread screens;
    screens.start();
    std::vector<db::Watch<std::vector<LocalProduct>>*> open;
    for (int w = 0; w < watchers; ++w) {
        auto* watch = db.select(db.products())
                          .where(db.products().id.equals(rows[static_cast<size_t>(w) * 7].id))
                          .watch();
        watch->moveToThread(&screens);
        open.push_back(watch);
    }
    drain(db);
    size_t i = 0;
    for (auto _ : state) {
        ProductsCompanion change;
        change.salePriceMinor = static_cast<int64_t>(++i);
        db.update(db.products(), change, db.products().id.equals(rows[(i % 20) * 7].id));
    }
    drain(db);  // the reruns still queued count too
    for (auto* watch : open) watch->deleteLater();
    screens.quit();
    screens.wait();
}

// Five repetitions; the summary takes the fastest, the one least disturbed by other work on
// the machine.
void repeated(benchmark::internal::Benchmark* b) {
    b->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}
void modes(benchmark::internal::Benchmark* b) {
    b->ArgName("mode")->DenseRange(0, 2);
    repeated(b);
}

BENCHMARK(BM_Insert10k)->Apply(modes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointSelect)->Apply(modes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Select10k)->Apply(modes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdatePartialRow)->Apply(modes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertOrUpdateExisting)->Apply(modes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Hop)->Apply(repeated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteWithWatchers)
    ->ArgName("watchers")
    ->Arg(0)
    ->Arg(20)
    ->Apply(repeated)
    ->Unit(benchmark::kMicrosecond);

// Our reads must give the very rows the reference gives, or the comparison means nothing.
bool sameRows() {
    Files& f = files("select", kRows);
    AppDatabase& db = *f.ours;
    const QString id = products()[17].id;
    const auto raw =
        rawSelect(*f.raw, kSelectById, [&](sqlite3_stmt* s, Texts& t) { t.bind(s, 1, id); });
    const auto ours = db.select(db.products()).where(db.products().id.equals(id)).get();
    return raw == ours && raw.size() == 1 && raw.front() == products()[17];
}

}  // namespace

int main(int argc, char** argv) {
    // Without TZ, glibc looks at /etc/localtime again for every local time it makes, and
    // reading rows would measure that rather than the code under test.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    if (!sameRows()) {
        std::fprintf(stderr, "our rows differ from the reference's\n");
        return 1;
    }
    bench::TimesReporter reporter;
    bench::runInterleaved(argc, argv, reporter);

    // Inside a job our layer stays within 1.3 times the C API. From another thread each
    // statement (or transaction) also pays a trip to the database thread, a worker waking up
    // included: nothing next to 10k rows, but as much again as a single-row statement itself.
    struct Figure {
        const char* benchmark;
        const char* name;
        double hopGoal;
    };
    const Figure figures[] = {
        {"BM_Insert10k", "insert 10k products", 1.3},
        {"BM_PointSelect", "select one product by id", 2.5},
        {"BM_Select10k", "select 10k products", 1.3},
        {"BM_UpdatePartialRow", "update a partial row", 2.5},
        {"BM_InsertOrUpdateExisting", "insert-or-update an existing row", 2.5},
    };
    std::printf("\n");
    for (const Figure& f : figures) {
        const std::string base = std::string(f.benchmark) + "/mode:";
        const double raw = reporter.at(base + "0");
        bench::printRatio(std::string(f.name) + " (job)", reporter.at(base + "1"), raw, 1.3);
        bench::printRatio(std::string(f.name) + " (hop)", reporter.at(base + "2"), raw, f.hopGoal);
    }
    bench::printAbsolute("one trip to the database thread and back", reporter.at("BM_Hop"), 10e-6);
    bench::printRatio("write with 20 watchers vs none",
                      reporter.at("BM_WriteWithWatchers/watchers:20"),
                      reporter.at("BM_WriteWithWatchers/watchers:0"), 2);
    benchmark::Shutdown();
    return 0;
}
