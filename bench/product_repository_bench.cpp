// The product repository on a shop file of several years, each operation beside hand-written
// SQL on the SQLite C API that does the same work in the same run:
// - findByBarcode, the scan path of the point of sale, beside one indexed SELECT of the
//   product by its barcode row (goal: ratio <= 1.5, and under 1 ms), and of a code that is
//   nowhere (goal: under 1 ms);
// - save of an existing product with three barcodes and about 60 movements beside the same
//   reads and writes in one transaction (goal: ratio <= 2);
// - catalogOverview, its stock read from the kept stock per product, beside its five statements
//   with the plain aggregate of every movement filling the same maps (goal: under 50 ms, and
//   not slower than them);
// - the first emission of watchCatalog beside the one statement reading every product into
//   the same records (goal: ratio <= 1.5).
// Every reference runs as one job on the database thread, so each side pays the trip to that
// thread; ours may make several.
//
// TAVRO_BENCH_FACTOR scales the file (default 1: 50k products, about 3M stock movements).
#include "bench/support/shop_file_generator.h"
#include "bench/support/shop_services.h"
#include "bench/support/summary.h"
#include "core/database/app_database.h"
#include "core/json/payload.h"
#include "features/products/product_repository.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavro::bench {
namespace {

// Prepared statements of the references, kept per connection text.
class Statements {
  public:
    // Each SQL text is compiled on first use and the same statement is handed back afterwards, so
    // a reference pays for preparation once and then only for running. The text alone is the key,
    // which means one Statements object must serve a single connection: on a hit `db` is not
    // looked at. The cache keeps ownership, so callers reset the statement and must not finalize
    // it.
    sqlite3_stmt* get(sqlite3* db, const char* sql) {
        // operator[] puts a null entry in for a new text, and the reference lets the prepare call
        // fill that slot directly. After a failed prepare the slot is null, so the next call tries
        // again.
        auto& stmt = cache_[sql];
        if (!stmt && sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        // Both calls are needed. Reset rewinds a statement that stopped on a row, without which
        // binding is refused, but it keeps the old bindings; clearing them makes a forgotten
        // parameter read as NULL rather than as the last caller's value.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return stmt;
    }
    ~Statements() {
        for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    }

  private:
    std::map<std::string, sqlite3_stmt*> cache_;
};

// Positions count from 1. SQLITE_TRANSIENT makes SQLite take its own copy, which the callers need
// because they bind temporaries such as `codes[i] + "-row"` that are gone before the statement is
// stepped.
void bindText(sqlite3_stmt* s, int at, const QByteArray& text) {
    sqlite3_bind_text(s, at, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}
// The byte count is passed along, so the text is not cut at an embedded zero. A NULL column comes
// out as a null QString, which compares equal to an empty one; columns where the difference
// matters go through nullableTextAt.
QString textAt(sqlite3_stmt* s, int column) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, column)),
                             sqlite3_column_bytes(s, column));
}
std::optional<QString> nullableTextAt(sqlite3_stmt* s, int column) {
    // The type has to be asked before the text is read, because reading a column as text may
    // convert it and leave its reported type undefined.
    if (sqlite3_column_type(s, column) == SQLITE_NULL) return std::nullopt;
    return textAt(s, column);
}
// The column holds whole seconds. NULL would read as 0 and become the epoch itself, so a nullable
// time needs its own test first.
QDateTime timeAt(sqlite3_stmt* s, int column) {
    return QDateTime::fromSecsSinceEpoch(sqlite3_column_int64(s, column));
}
// Steps to the end and drops the rows, so a SELECT pays for its full read and a write is carried
// through. Anything other than SQLITE_DONE at the end throws. The statement is not reset here;
// Statements::get does that on its next use.
void stepAll(sqlite3* db, sqlite3_stmt* s) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

// A products row read by hand, column by column.
LocalProduct rawProduct(sqlite3_stmt* s) {
    // Columns are taken by position from `SELECT *` or `SELECT p.*`, so these numbers must follow
    // the column order of the products table. A column added anywhere but at the end shifts every
    // number after it.
    LocalProduct p;
    p.id = textAt(s, 0);
    p.organizationId = textAt(s, 1);
    p.categoryId = nullableTextAt(s, 2);
    p.sku = textAt(s, 3);
    p.barcode = nullableTextAt(s, 4);
    p.name = textAt(s, 5);
    p.productType = textAt(s, 6);
    p.salePriceMinor = sqlite3_column_int64(s, 7);
    p.purchasePriceMinor = sqlite3_column_int64(s, 8);
    p.taxRateBps = sqlite3_column_int64(s, 9);
    p.unitId = nullableTextAt(s, 10);
    p.trackInventory = sqlite3_column_int64(s, 11) != 0;
    p.allowNegativeStock = sqlite3_column_int64(s, 12) != 0;
    p.isScaleBarcode = sqlite3_column_int64(s, 13) != 0;
    p.minimumStockMilli = sqlite3_column_int64(s, 14);
    p.imagePath = nullableTextAt(s, 15);
    p.description = nullableTextAt(s, 16);
    p.isActive = sqlite3_column_int64(s, 17) != 0;
    p.version = sqlite3_column_int64(s, 18);
    p.syncStatus = textAt(s, 19);
    p.createdAt = timeAt(s, 20);
    p.updatedAt = timeAt(s, 21);
    // A live product keeps deletedAt unset; without the test it would carry the epoch as its
    // deletion time.
    if (sqlite3_column_type(s, 22) != SQLITE_NULL) p.deletedAt = timeAt(s, 22);
    return p;
}

// A private profile holding a copy of the shop file as the live database, the repository over
// it, the barcodes to scan and the product to save.
struct Shop {
    // The process id in the name keeps two runs at the same time out of each other's files.
    QString root =
        QDir::tempPath() +
        QStringLiteral("/tavro_product_bench_%1").arg(QCoreApplication::applicationPid());
    // The base is widened to 64 bits before the multiplication, as the product, 1.735e15, does not
    // fit in 32. The hand-written save counts its seconds from the same base.
    std::shared_ptr<FixedClock> clock =
        std::make_shared<FixedClock>(int64_t{1'735'000'000} * 1'000'000);
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<ProductRepository> repo;
    std::vector<QString> codes;
    ProductSaveArgs saved;
    // Sizes the payload of the hand-written save and is reported as a counter beside the timings
    // of ours.
    int64_t savedMovements = 0;
    // Filled and used only inside jobs given to raw(), so on the database thread.
    Statements statements;

    Shop() {
        // Comes before the connection is opened: openConnection is given no path, so the profile
        // must already be in place by then.
        preparePrivateProfile(root, cachedShopFile(factorFromEnvironment()));

        db = std::make_unique<AppDatabase>(AppDatabase::openConnection(), clock);
        // A first query before anything is built on the database, so work put off until first use
        // falls here and not in a timed loop.
        db->customSelect(QStringLiteral("SELECT 1"));
        auth = signedInAdministrator(*db, clock);
        repo = std::make_unique<ProductRepository>(*db, UuidGenerator::random(), *auth, clock);

        // The remainder spreads the codes over the table: rowids 1, 788, 1575 and so on, the 64th
        // being 49582. Deleted products are left out because the lookups treat a code without a
        // product as an error. A smaller file may give fewer than 64.
        for (const auto& row : db->customSelect(QStringLiteral(
                 "SELECT b.barcode AS code FROM product_barcodes b JOIN products p ON p.id = "
                 "b.product_id WHERE p.deleted_at IS NULL AND b.rowid % 787 = 1 LIMIT 64")))
            codes.push_back(row.text(QStringLiteral("code")));

        // A live product with about 60 movements, saved once with three barcodes.
        const auto pick = db->customSelect(
            QStringLiteral("SELECT m.product_id AS id, count(*) AS n FROM stock_movements m "
                           "JOIN products p ON p.id = m.product_id WHERE p.deleted_at IS NULL "
                           "GROUP BY m.product_id ORDER BY abs(count(*) - 60) LIMIT 1"));
        const LocalProduct p =
            db->select(db->products())
                .where(db->products().id.equals(pick.front().text(QStringLiteral("id"))))
                .getSingle();
        // The count nearest to 60 wins: between products with 58 and 61 movements the distances
        // are 2 and 1, so the one with 61 is taken.
        savedMovements = pick.front().integer(QStringLiteral("n"));
        // The product's own barcode stays first in the list; a product without one gets BENCH-0
        // there, so the list still has three entries.
        const QString own = p.barcode.value_or(QStringLiteral("BENCH-0"));
        // Everything is copied from the stored row, so a repeated save changes nothing in these
        // fields beyond what the benchmark alters on purpose.
        saved = ProductSaveArgs{
            .name = p.name,
            .primarySupplierId = repo->getPrimarySupplierId(p.id),
            .purchasePriceMinor = p.purchasePriceMinor,
            .salePriceMinor = p.salePriceMinor,
            .sku = p.sku,
            .id = p.id,
            .barcode = own,
            .barcodes = QStringList{own, QStringLiteral("BENCH-1"), QStringLiteral("BENCH-2")},
            .categoryId = p.categoryId,
            .unitId = p.unitId,
            .minimumStockMilli = p.minimumStockMilli,
            .description = p.description};
        // This untimed save puts the three barcodes in place, so the first timed save already has
        // the same rows to replace as the later ones.
        repo->save(saved);
    }
    // The repository refers to the database and the session, and the session to the database, so
    // they go in that order. The folder is removed last, once the database object is gone.
    ~Shop() {
        repo.reset();
        auth.reset();
        db.reset();
        QDir(root).removeRecursively();
    }

    // Runs `job` on the database thread with the raw handle.
    template <class F>
    void raw(F&& job) {
        // Callers capture locals by reference and read them on the next line, so they rely on
        // run() returning only after the job has finished.
        db->run([&](db::Connection& c) { job(c.handle()); });
    }
};

// Built on the first call. main makes that call before the benchmarks start, which keeps the
// copying and the setup out of the timings.
Shop& shop() {
    static Shop s;
    return s;
}

void BM_FindByBarcode(benchmark::State& state) {
    auto& s = shop();
    size_t n = 0;
    for (auto _ : state) {
        // Walks the codes in turn, so neighbouring lookups ask for different products; with 64
        // codes the 65th lookup is back at the first. The list must not be empty, as its size is
        // the divisor.
        auto p = s.repo->findByBarcode(s.codes[n++ % s.codes.size()]);
        // A miss marks the run as failed, so a lookup that found nothing is not reported as a
        // scan.
        if (!p) state.SkipWithError("a code was not found");
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_FindByBarcode)->Apply(fiveRepetitions)->Unit(benchmark::kMicrosecond);

void BM_FindByBarcodeStatement(benchmark::State& state) {
    auto& s = shop();
    size_t n = 0;
    for (auto _ : state) {
        // The conversion to UTF-8 stays inside the loop, because the repository is also handed a
        // QString and each side should pay for it.
        const QByteArray code = s.codes[n++ % s.codes.size()].toUtf8();
        std::optional<LocalProduct> p;
        s.raw([&](sqlite3* db) {
            sqlite3_stmt* st = s.statements.get(
                db,
                "SELECT p.* FROM product_barcodes b JOIN products p ON p.id = b.product_id "
                "WHERE b.barcode = ? AND p.deleted_at IS NULL");
            bindText(st, 1, code);
            if (sqlite3_step(st) == SQLITE_ROW) p = rawProduct(st);
            // Only one step was made, so the statement still stands on its row and holds a read
            // open; the reset ends that before the job returns.
            sqlite3_reset(st);
        });
        if (!p) state.SkipWithError("a code was not found");
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_FindByBarcodeStatement)->Apply(fiveRepetitions)->Unit(benchmark::kMicrosecond);

// A code the catalogue does not hold: no barcode row, so the products' own column is asked too.
void BM_FindByBarcodeUnknown(benchmark::State& state) {
    auto& s = shop();
    int64_t n = 0;
    for (auto _ : state) {
        // The number is padded to ten digits after three zeros: 5 gives 0000000000005, thirteen
        // characters. The 64 codes repeat in turn, as the known ones do.
        auto p = s.repo->findByBarcode(QStringLiteral("000%1").arg(n++ % 64, 10, 10, QChar('0')));
        if (p) state.SkipWithError("an unknown code was found");
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_FindByBarcodeUnknown)->Apply(fiveRepetitions)->Unit(benchmark::kMicrosecond);

void BM_SaveExisting(benchmark::State& state) {
    auto& s = shop();
    ProductSaveArgs args = s.saved;
    int64_t n = 0;
    for (auto _ : state) {
        // The price swings between the stored one and one more, for example 1500, 1501, 1500, so
        // from the second iteration on each save really changes the row.
        args.salePriceMinor = s.saved.salePriceMinor + (n++ % 2);
        s.repo->save(args);
    }
    state.counters["movements"] = static_cast<double>(s.savedMovements);
}
BENCHMARK(BM_SaveExisting)->Apply(fiveRepetitions)->Unit(benchmark::kMicrosecond);

// The same checks, writes and reads by hand: the barcode checks and the stored row, then in
// one transaction the row, the barcodes, the supplier link, the read-back of the three child
// tables for the payload and the outbox row.
void BM_SaveExistingStatements(benchmark::State& state) {
    auto& s = shop();
    const QByteArray id = s.saved.id->toUtf8();
    // A product without a primary supplier gives empty bytes here, which later skips the insert of
    // the link.
    const QByteArray supplier = s.saved.primarySupplierId.value_or(QString()).toUtf8();
    std::vector<QByteArray> codes;
    for (const QString& c : *s.saved.barcodes) codes.push_back(c.toUtf8());
    // Filler of about the size of a real payload: 60 movements give 1800 + 7800 = 9600 bytes. It
    // is made once, so the reference pays for storing a payload but not for building one.
    const QByteArray payload(1800 + 130 * s.savedMovements, 'x');
    int64_t n = 0;
    for (auto _ : state) {
        // Reads n before the next line raises it. The first iteration has the base time and the
        // stored price; the second is one second later with the price one higher.
        const int64_t now = 1'735'000'000 + n;
        const int64_t price = s.saved.salePriceMinor + (n++ % 2);
        // All statements go in one job, so the reference makes a single trip to the database
        // thread per save.
        s.raw([&](sqlite3* db) {
            auto run = [&](const char* sql, auto bind) {
                sqlite3_stmt* st = s.statements.get(db, sql);
                bind(st);
                stepAll(db, st);
            };
            // Asks for each code whether another product holds it. This runs before BEGIN, so the
            // transaction covers only the writes and the read-back.
            for (const QByteArray& code : codes)
                run("SELECT * FROM product_barcodes WHERE barcode = ? AND NOT (product_id = ?) "
                    "LIMIT 1",
                    [&](sqlite3_stmt* st) {
                        bindText(st, 1, code);
                        bindText(st, 2, id);
                    });
            {
                sqlite3_stmt* st = s.statements.get(db, "SELECT * FROM products WHERE id = ?");
                bindText(st, 1, id);
                // Decoding the whole row matters here: stepping alone would leave out the cost of
                // turning the stored product into a record.
                if (sqlite3_step(st) == SQLITE_ROW) benchmark::DoNotOptimize(rawProduct(st));
                sqlite3_reset(st);
            }
            // Without an explicit transaction each write below would commit by itself and pay for
            // its own trip to the disk.
            run("BEGIN", [](sqlite3_stmt*) {});
            run("UPDATE products SET sale_price_minor = ?, sync_status = 'pending', "
                "updated_at = ? WHERE id = ?",
                [&](sqlite3_stmt* st) {
                    sqlite3_bind_int64(st, 1, price);
                    sqlite3_bind_int64(st, 2, now);
                    bindText(st, 3, id);
                });
            // The old rows go first because the same ids and codes are inserted again in every
            // iteration.
            run("DELETE FROM product_barcodes WHERE product_id = ?",
                [&](sqlite3_stmt* st) { bindText(st, 1, id); });
            for (size_t i = 0; i < codes.size(); ++i)
                run("INSERT INTO product_barcodes (id, product_id, barcode, is_primary, "
                    "created_at) VALUES (?, ?, ?, ?, ?)",
                    [&](sqlite3_stmt* st) {
                        bindText(st, 1, codes[i] + "-row");
                        bindText(st, 2, id);
                        bindText(st, 3, codes[i]);
                        // The comparison gives 1 for the first code and 0 for the others, so
                        // exactly one barcode is primary.
                        sqlite3_bind_int64(st, 4, i == 0);
                        sqlite3_bind_int64(st, 5, now);
                    });
            run("DELETE FROM product_suppliers WHERE product_id = ?",
                [&](sqlite3_stmt* st) { bindText(st, 1, id); });
            if (!supplier.isEmpty())
                run("INSERT INTO product_suppliers (id, product_id, supplier_id, "
                    "last_purchase_price_minor, is_primary, created_at, updated_at) "
                    "VALUES (?, ?, ?, ?, 1, ?, ?)",
                    [&](sqlite3_stmt* st) {
                        bindText(st, 1, id + "-link");
                        bindText(st, 2, id);
                        bindText(st, 3, supplier);
                        sqlite3_bind_int64(st, 4, s.saved.purchasePriceMinor);
                        sqlite3_bind_int64(st, 5, now);
                        sqlite3_bind_int64(st, 6, now);
                    });
            // The movements are the part that grows: a product with 60 of them reads 60 rows here
            // on every save.
            for (const char* sql :
                 {"SELECT * FROM product_barcodes WHERE product_id = ? ORDER BY rowid",
                  "SELECT * FROM stock_movements WHERE product_id = ? ORDER BY rowid",
                  "SELECT * FROM product_suppliers WHERE product_id = ? ORDER BY rowid"}) {
                sqlite3_stmt* st = s.statements.get(db, sql);
                bindText(st, 1, id);
                // Asking for every column as text makes SQLite fetch each value and format the
                // numbers, which is close to the work of writing them into a payload.
                while (sqlite3_step(st) == SQLITE_ROW)
                    for (int c = 0; c < sqlite3_column_count(st); ++c)
                        benchmark::DoNotOptimize(sqlite3_column_text(st, c));
                sqlite3_reset(st);
            }
            // Waiting or failed entries of this product give way to the new one; entries with
            // another status stay.
            run("DELETE FROM sync_outbox WHERE entity_type = 'product' AND entity_id = ? AND "
                "status IN ('pending', 'failed')",
                [&](sqlite3_stmt* st) { bindText(st, 1, id); });
            run("INSERT INTO sync_outbox (operation_id, organization_id, entity_type, entity_id, "
                "action, base_version, payload_json, occurred_at, created_at, updated_at) "
                "VALUES (?, '11111111-1111-4111-8111-111111111111', 'product', ?, 'upsert', 0, "
                "?, ?, ?, ?)",
                [&](sqlite3_stmt* st) {
                    // n was already raised above, so the ids within one run are -op-1, -op-2 and
                    // so on.
                    bindText(st, 1, id + "-op-" + QByteArray::number(n));
                    bindText(st, 2, id);
                    bindText(st, 3, payload);
                    sqlite3_bind_int64(st, 4, now);
                    sqlite3_bind_int64(st, 5, now);
                    sqlite3_bind_int64(st, 6, now);
                });
            run("COMMIT", [](sqlite3_stmt*) {});
        });
    }
}
BENCHMARK(BM_SaveExistingStatements)->Apply(fiveRepetitions)->Unit(benchmark::kMicrosecond);

void BM_CatalogOverview(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) benchmark::DoNotOptimize(s.repo->catalogOverview());
}
BENCHMARK(BM_CatalogOverview)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

void BM_CatalogOverviewStatements(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) {
        // Made anew in each iteration, so the maps start empty and freeing them is timed, as it is
        // for the overview the repository returns.
        ProductCatalogOverview o;
        s.raw([&](sqlite3* db) {
            // Inserting an existing key replaces its value, so the last row wins. For the primary
            // suppliers, read in rowid order, that is the row with the highest rowid.
            auto pairs = [&](const char* sql, QMap<QString, QString>& into) {
                sqlite3_stmt* st = s.statements.get(db, sql);
                while (sqlite3_step(st) == SQLITE_ROW) into.insert(textAt(st, 0), textAt(st, 1));
                sqlite3_reset(st);
            };
            pairs(
                "SELECT id, name FROM categories WHERE is_active = 1 AND deleted_at IS NULL "
                "ORDER BY name",
                o.categoryNames);
            pairs("SELECT id, symbol FROM units ORDER BY name", o.unitNames);
            pairs(
                "SELECT id, name FROM parties WHERE kind IN ('supplier', 'both') AND "
                "deleted_at IS NULL ORDER BY name",
                o.supplierNames);
            // NOT INDEXED makes SQLite read the movements table itself and group afterwards,
            // whatever indexes exist. Movements of 5000 and -2000 add up to 3000; a product
            // without movements gets no entry.
            sqlite3_stmt* st = s.statements.get(
                db,
                "SELECT product_id, SUM(quantity_milli) FROM stock_movements NOT INDEXED GROUP BY "
                "product_id");
            while (sqlite3_step(st) == SQLITE_ROW)
                o.stockMilliByProduct.insert(textAt(st, 0), sqlite3_column_int64(st, 1));
            sqlite3_reset(st);
            pairs(
                "SELECT product_id, supplier_id FROM product_suppliers WHERE is_primary = 1 "
                "ORDER BY rowid",
                o.primarySupplierByProduct);
        });
        benchmark::DoNotOptimize(o);
    }
}
BENCHMARK(BM_CatalogOverviewStatements)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

void BM_WatchCatalogFirstEmission(benchmark::State& state) {
    auto& s = shop();
    size_t rows = 0;
    for (auto _ : state) {
        // A new watch per iteration, since only the first value is measured. It is delivered
        // through this thread's events, so the loop below has to keep processing them; the watch
        // is also destroyed within the timed part.
        std::unique_ptr<db::Watch<std::vector<LocalProduct>>> w(s.repo->watchCatalog());
        while (!w->ready()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        rows = w->value().size();
    }
    // Reported on both sides, so it can be seen that they read the same number of products.
    state.counters["products"] = static_cast<double>(rows);
}
BENCHMARK(BM_WatchCatalogFirstEmission)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

void BM_WatchCatalogStatement(benchmark::State& state) {
    auto& s = shop();
    size_t rows = 0;
    for (auto _ : state) {
        std::vector<LocalProduct> out;
        // Sorts by name with the rowid as tie-break, so the reference pays for ordering the
        // catalogue as well as for reading it.
        s.raw([&](sqlite3* db) {
            sqlite3_stmt* st =
                s.statements.get(db, "SELECT * FROM products ORDER BY name ASC, rowid ASC");
            while (sqlite3_step(st) == SQLITE_ROW) out.push_back(rawProduct(st));
            sqlite3_reset(st);
        });
        rows = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["products"] = static_cast<double>(rows);
}
BENCHMARK(BM_WatchCatalogStatement)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavro::bench

int main(int argc, char** argv) {
    // Without TZ, glibc reads /etc/localtime again for every local time it makes.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    // Has to exist before the watch benchmark, which waits by processing events.
    QCoreApplication app(argc, argv);
    tavro::bench::shop();
    tavro::bench::TimesReporter reporter;
    // Fills the reporter; the lookups below use the names of the benchmark functions, so renaming
    // a function means changing its name here too.
    tavro::bench::runInterleaved(argc, argv, reporter);
    using tavro::bench::printAbsolute;
    using tavro::bench::printRatio;
    std::printf("\n");
    // Ours comes first, then the reference, then the highest ratio wanted.
    printRatio("findByBarcode", reporter.at("BM_FindByBarcode"),
               reporter.at("BM_FindByBarcodeStatement"), 1.5);
    // Limits are in seconds whatever unit a benchmark displays: 1e-3 is 1 ms, and 0.050 further
    // down is 50 ms.
    printAbsolute("findByBarcode scan", reporter.at("BM_FindByBarcode"), 1e-3);
    printAbsolute("findByBarcode of an unknown code", reporter.at("BM_FindByBarcodeUnknown"), 1e-3);
    printRatio("save existing product (3 barcodes, ~60 movements)", reporter.at("BM_SaveExisting"),
               reporter.at("BM_SaveExistingStatements"), 2);
    // A limit of 1 asks that reading the kept stock be no slower than summing every movement.
    printRatio("catalogOverview vs the plain aggregate", reporter.at("BM_CatalogOverview"),
               reporter.at("BM_CatalogOverviewStatements"), 1);
    printAbsolute("catalogOverview", reporter.at("BM_CatalogOverview"), 0.050);
    printRatio("watchCatalog first emission", reporter.at("BM_WatchCatalogFirstEmission"),
               reporter.at("BM_WatchCatalogStatement"), 1.5);
    benchmark::Shutdown();
    // The results of the comparisons are not used here, so a missed goal does not change this exit
    // code.
    return 0;
}
