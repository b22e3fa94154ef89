// How fast pulled changes go into the shop file: 20 pages of 500 changes (new customers,
// products with a barcode, and credit sales of them with two lines and a payment entry, the
// sales listed before the records they name), applied through the appliers one page a
// transaction with the cursor; beside it the same rows written by hand-written statements in
// the same run. Goal: within 1.5 times.
//
// And one page whose changes include one that cannot be applied (a sale of a customer nobody
// holds): the page is tried whole, then change by change, the bad one left out. Goal: within
// 3 times the clean page.
//
// TAVRO_BENCH_FACTOR scales the shop file the pages go into (default 1).
#include "bench/support/raw_statements.h"
#include "bench/support/shop_file_generator.h"
#include "bench/support/summary.h"
#include "core/clock.h"
#include "core/database/app_database.h"
#include "core/sync/change_appliers.h"
#include "core/sync/pull.h"
#include "core/uuid.h"

#include <QCoreApplication>
#include <QDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavro::bench {
namespace {

// Both twenty-page benchmarks loop over this count, so one iteration of either handles 20 * 500 =
// 10,000 changes.
constexpr int kPages = 20;
constexpr int kPageSize = 500;
constexpr int kParties = 100;   // a page: customers, products, then sales of them
// 500 - 100 - 100 leaves 300 sales a page, which bring 600 lines and 300 payments with them.
constexpr int kProducts = 100;  // the rest of the page's changes are sales
// The hand-written statements store this number as it is; the application's clock gets it
// multiplied by a million.
constexpr int64_t kNow = 1'735'000'000;
// The hand-written rows carry this organization, and the cursor update selects its row by it:
// without a sync_states row for it, that update would change nothing.
const std::string kOrg = "11111111-1111-4111-8111-111111111111";

// The run number keeps the ids of different iterations apart, so each iteration inserts new rows
// instead of updating old ones. id("d", 3, 0, 7) gives "d-3-0-7". Kinds differ by case too: "p"
// starts a product's id and "P" its sku, "c" a customer's id and "C" its code.
std::string id(const std::string& kind, int64_t run, int page, int n) {
    return kind + "-" + std::to_string(run) + "-" + std::to_string(page) + "-" + std::to_string(n);
}

// The envelope around every record of a page. Version 1 is also what the hand-written statements
// store, so both sides leave the same version behind.
Json change(const char* type, const std::string& entity, Json payload) {
    return {{"entity_type", type},
            {"entity_id", entity},
            {"version", 1},
            {"action", "upsert"},
            {"payload", std::move(payload)}};
}

// Name and phone are derived from the code, as RawPull::apply derives them. A change here has to
// be made there too, or the two sides no longer write the same rows.
Json party(const std::string& code) {
    return {{"kind", "customer"},
            {"code", code},
            {"name", "زبون " + code},
            {"phone", "0599" + code},
            {"notes", nullptr}};
}

// Prices and the "B" prefix of the barcode are repeated as literals in RawPull::apply and have to
// stay equal to them.
Json product(const std::string& sku, const std::string& barcodeId) {
    return {{"sku", sku},
            {"name", "منتج " + sku},
            {"sale_price_minor", 1500},
            {"purchase_price_minor", 900},
            {"barcodes", {{{"id", barcodeId}, {"barcode", "B" + sku}, {"is_primary", true}}}}};
}

// The amounts agree with each other: 1000 thousandths are one unit, one unit at 1500 is a subtotal
// of 1500, and with no tax the total is 1500 as well.
Json line(const std::string& lineId, int number, const std::string& productId) {
    return {{"id", lineId},
            {"line_number", number},
            {"product_id", productId},
            {"description", "بند"},
            {"quantity_milli", 1000},
            {"unit_price_minor", 1500},
            {"tax_rate_bps", 0},
            {"line_subtotal_minor", 1500},
            {"line_tax_minor", 0},
            {"line_total_minor", 1500}};
}

// The totals follow from the two lines: 2 * 1500 = 3000, no tax. The single payment of 1000 equals
// paid_minor and leaves 2000 on credit. Ids of the children are built from the document's id
// ("-l1", "-l2", "-p"), so they are as unique as the document.
Json sale(const std::string& number, const std::string& partyId, const std::string& doc,
          const std::string& productA, const std::string& productB) {
    return {{"document_type", "sale"},
            {"document_number", number},
            {"party_id", partyId},
            {"document_date", "2024-12-23T10:00:00.000Z"},
            {"status", "posted"},
            {"subtotal_minor", 3000},
            {"tax_minor", 0},
            {"total_minor", 3000},
            {"paid_minor", 1000},
            {"payment_method", "credit"},
            {"lines", {line(doc + "-l1", 1, productA), line(doc + "-l2", 2, productB)}},
            {"payments",
             {{{"id", doc + "-p"},
               {"method", "cash"},
               {"amount_minor", 1000},
               {"tendered_minor", 1000},
               {"status", "settled"}}}}};
}

// One page of run `run`: sales first, naming the customers and products that follow them.
// With `poisoned`, the middle sale names a customer nobody holds.
Json page(int64_t run, int p, bool poisoned) {
    Json changes = Json::array();
    const int sales = kPageSize - kParties - kProducts;
    for (int n = 0; n < sales; ++n) {
        const std::string doc = id("d", run, p, n);
        // With 300 sales the bad one is number 150. The others go round the 100 customers, so on a
        // clean page each customer has three sales.
        const std::string customer =
            poisoned && n == sales / 2 ? std::string("nobody") : id("c", run, p, n % kParties);
        // The two lines name neighbouring products, wrapping at the end: sale 99 names products 99
        // and 0. They are therefore always two different products.
        changes.push_back(change("sale", doc,
                                 sale("S" + doc, customer, doc, id("p", run, p, n % kProducts),
                                      id("p", run, p, (n + 1) % kProducts))));
    }
    for (int n = 0; n < kParties; ++n)
        changes.push_back(change("party", id("c", run, p, n), party(id("C", run, p, n))));
    for (int n = 0; n < kProducts; ++n)
        changes.push_back(
            change("product", id("p", run, p, n), product(id("P", run, p, n), id("b", run, p, n))));
    // Pages 0 to 18 announce more and page 19 does not. A page made alone as number 0 also says
    // there is more, though nothing follows it.
    return {{"changes", std::move(changes)},
            {"next_cursor", "cursor-" + std::to_string(run) + "-" + std::to_string(p)},
            {"has_more", p + 1 < kPages}};
}

// The same rows by hand: each record saved on its id, its children replaced, the cursor stored.
class RawPull : public RawStatements {
  public:
    using RawStatements::RawStatements;

    // Writes the rows of page(run, p, false) in the same order, sales first, in one transaction.
    // The ids come from the same id() calls, so the two must change together.
    void apply(int64_t run, int p) {
        exec("BEGIN");
        // The sales are inserted before the customers and products they name, so foreign keys may
        // only be checked at COMMIT. SQLite switches this setting off at the end of each
        // transaction, so it is set again after every BEGIN.
        exec("PRAGMA defer_foreign_keys = ON");
        const int sales = kPageSize - kParties - kProducts;
        for (int n = 0; n < sales; ++n) {
            const std::string doc = id("d", run, p, n);
            // Values are bound in the order of the vectors: four texts, then three numbers,
            // matching the order of the question marks. On a conflict created_at and
            // organization_id are left out of the update and keep their first values.
            write(
                "INSERT INTO documents (id, organization_id, document_type, document_number, "
                "party_id, document_date, status, subtotal_minor, tax_minor, total_minor, "
                "paid_minor, payment_method, version, sync_status, created_at, updated_at) VALUES "
                "(?, ?, 'sale', ?, ?, ?, 'posted', 3000, 0, 3000, 1000, 'credit', 1, 'synced', ?, "
                "?) ON CONFLICT (id) DO UPDATE SET document_type = excluded.document_type, "
                "document_number = excluded.document_number, party_id = excluded.party_id, "
                "document_date = excluded.document_date, status = excluded.status, "
                "subtotal_minor = excluded.subtotal_minor, tax_minor = excluded.tax_minor, "
                "total_minor = excluded.total_minor, paid_minor = excluded.paid_minor, "
                "payment_method = excluded.payment_method, version = excluded.version, "
                "sync_status = excluded.sync_status, updated_at = excluded.updated_at",
                std::vector<std::string>{doc, kOrg, "S" + doc, id("c", run, p, n % kParties)},
                std::vector<int64_t>{kNow, kNow, kNow});
            // A new document has no lines yet, so this deletes nothing here; it is the first half
            // of replacing the children, and its cost belongs to the comparison.
            write("DELETE FROM document_lines WHERE document_id = ?",
                  std::vector<std::string>{doc});
            // Line l names product (n + l - 1) % 100, the same pair page() chooses: sale 299 gets
            // products 99 and 0. The line number stands between texts in the statement, hence the
            // three separate vectors.
            for (int l = 1; l <= 2; ++l)
                write(
                    "INSERT INTO document_lines (id, document_id, line_number, product_id, "
                    "description, quantity_milli, unit_price_minor, unit_cost_snapshot_minor, "
                    "tax_rate_bps, line_subtotal_minor, line_tax_minor, line_total_minor) VALUES "
                    "(?, ?, ?, ?, 'بند', 1000, 1500, 0, 0, 1500, 0, 1500)",
                    std::vector<std::string>{doc + "-l" + std::to_string(l), doc},
                    std::vector<int64_t>{l},
                    std::vector<std::string>{id("p", run, p, (n + l - 1) % kProducts)});
            write("DELETE FROM document_payments WHERE document_id = ?",
                  std::vector<std::string>{doc});
            write(
                "INSERT INTO document_payments (id, document_id, method, amount_minor, "
                "tendered_minor, status, created_at) VALUES (?, ?, 'cash', 1000, 1000, "
                "'settled', ?)",
                std::vector<std::string>{doc + "-p", doc}, std::vector<int64_t>{kNow});
            // The changes carry no attachments, so nothing is inserted after this; the delete
            // alone is the replacing of an empty list.
            write("DELETE FROM document_attachments WHERE document_id = ?",
                  std::vector<std::string>{doc});
        }
        // From here on come the records the sales above already refer to; without the deferred
        // check the first sale would have failed.
        for (int n = 0; n < kParties; ++n) {
            const std::string code = id("C", run, p, n);
            write(
                "INSERT INTO parties (id, organization_id, kind, code, name, phone, "
                "credit_limit_minor, is_active, version, sync_status, created_at, updated_at) "
                "VALUES (?, ?, 'customer', ?, ?, ?, 0, 1, 1, 'synced', ?, ?) ON CONFLICT (id) DO "
                "UPDATE SET kind = excluded.kind, code = excluded.code, name = excluded.name, "
                "phone = excluded.phone, credit_limit_minor = excluded.credit_limit_minor, "
                "is_active = excluded.is_active, version = excluded.version, sync_status = "
                "excluded.sync_status, updated_at = excluded.updated_at",
                std::vector<std::string>{id("c", run, p, n), kOrg, code, "زبون " + code,
                                         "0599" + code},
                std::vector<int64_t>{kNow, kNow});
        }
        for (int n = 0; n < kProducts; ++n) {
            const std::string product = id("p", run, p, n);
            const std::string sku = id("P", run, p, n);
            // Columns the pulled payload does not mention, such as product_type and
            // minimum_stock_milli, are written as fixed values and are overwritten on a conflict
            // as well.
            write(
                "INSERT INTO products (id, organization_id, sku, name, product_type, "
                "sale_price_minor, purchase_price_minor, tax_rate_bps, track_inventory, "
                "allow_negative_stock, is_scale_barcode, minimum_stock_milli, is_active, version, "
                "sync_status, created_at, updated_at) VALUES (?, ?, ?, ?, 'stock', 1500, 900, 0, "
                "1, 0, 0, 0, 1, 1, 'synced', ?, ?) ON CONFLICT (id) DO UPDATE SET sku = "
                "excluded.sku, name = excluded.name, product_type = excluded.product_type, "
                "sale_price_minor = excluded.sale_price_minor, purchase_price_minor = "
                "excluded.purchase_price_minor, tax_rate_bps = excluded.tax_rate_bps, "
                "track_inventory = excluded.track_inventory, allow_negative_stock = "
                "excluded.allow_negative_stock, is_scale_barcode = excluded.is_scale_barcode, "
                "minimum_stock_milli = excluded.minimum_stock_milli, is_active = "
                "excluded.is_active, version = excluded.version, sync_status = "
                "excluded.sync_status, updated_at = excluded.updated_at",
                std::vector<std::string>{product, kOrg, sku, "منتج " + sku},
                std::vector<int64_t>{kNow, kNow});
            write("DELETE FROM product_barcodes WHERE product_id = ?",
                  std::vector<std::string>{product});
            write(
                "INSERT INTO product_barcodes (id, product_id, barcode, is_primary, created_at) "
                "VALUES (?, ?, ?, 1, ?)",
                std::vector<std::string>{id("b", run, p, n), product, "B" + sku},
                std::vector<int64_t>{kNow});
            // As with attachments, the pulled products name no suppliers, so the list is only
            // emptied.
            write("DELETE FROM product_suppliers WHERE product_id = ?",
                  std::vector<std::string>{product});
        }
        // Stored in the same transaction as the rows, so the cursor cannot move past a page whose
        // rows were not kept.
        write(
            "UPDATE sync_states SET pull_cursor = ?, last_pull_at = ?, updated_at = ? WHERE "
            "organization_id = ?",
            std::vector<std::string>{"cursor-" + std::to_string(run) + "-" + std::to_string(p)},
            std::vector<int64_t>{kNow, kNow}, std::vector<std::string>{kOrg});
        // The deferred foreign keys are checked here. A sale whose customer or product did not
        // arrive makes this statement fail, not its own insert.
        exec("COMMIT");
    }

  private:
    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            // SQLite allocates the message, so it is copied before it is freed and before the
            // throw. It can be null, which gives "?".
            const std::string text = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(text);
        }
    }
};

// The one shop file all benchmarks here write to, through two connections: the application's and a
// raw one for the hand-written statements. Rows accumulate from iteration to iteration, as nothing
// is undone between them.
struct PullFile {
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(kNow * 1000000);
    std::unique_ptr<AppDatabase> db;
    sync::ChangeAppliers appliers;
    sqlite3* raw = nullptr;
    std::unique_ptr<RawPull> reference;
    // Shared by all benchmarks and raised before each use, so no two iterations in a process build
    // the same ids, whichever order they run in.
    int64_t runs = 0;

    PullFile() {
        const QString shop = cachedShopFile(factorFromEnvironment());
        const QString live = preparePrivateProfile(
            QDir::tempPath() + QStringLiteral("/tavro_sync_pull_bench"), shop);
        db = std::make_unique<AppDatabase>(AppDatabase::openConnection(), clock);
        // Makes the application open the file, with whatever it does on opening, before the raw
        // connection is opened and any timing starts.
        db->customSelect(QStringLiteral("SELECT 1"));
        sync::registerChangeAppliers(appliers, {*db, clock, UuidGenerator::random()});
        if (sqlite3_open_v2(live.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK)
            throw std::runtime_error("cannot open the shop file");
        // Both connections write to one file. A statement that meets the other's lock waits up to
        // ten seconds instead of failing at once.
        sqlite3_busy_timeout(raw, 10000);
        // SQLite keeps this setting per connection, and it is normally off. Without it the
        // hand-written side would skip the key checks and look faster than it should.
        sqlite3_exec(raw, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
        reference = std::make_unique<RawPull>(raw);
    }
    ~PullFile() {
        // RawPull works on the raw handle, so it goes before the handle is closed.
        reference.reset();
        sqlite3_close_v2(raw);
        db.reset();
    }
};

PullFile& file() {
    // Built on the first call. Each benchmark calls file() before its timing loop, so opening and
    // preparing the shop file is not counted.
    static PullFile f;
    return f;
}

void BM_PullTwentyPages(benchmark::State& state) {
    PullFile& f = file();
    for (auto _ : state) {
        // Building the pages is kept out of the time; only applying them is measured. The run
        // number is taken anew in each iteration, otherwise later iterations would update existing
        // rows.
        state.PauseTiming();
        const int64_t run = ++f.runs;
        std::vector<Json> pages;
        for (int p = 0; p < kPages; ++p) pages.push_back(page(run, p, false));
        state.ResumeTiming();
        // One call a page, in order, so the cursor moves page by page as it does in the
        // hand-written loop.
        for (const Json& one : pages) sync::applyPullPage(*f.db, *f.clock, f.appliers, one);
    }
}
BENCHMARK(BM_PullTwentyPages)->Unit(benchmark::kMillisecond)->Apply(fiveRepetitions);

void BM_PullTwentyPagesStatements(benchmark::State& state) {
    PullFile& f = file();
    for (auto _ : state) {
        const int64_t run = ++f.runs;
        for (int p = 0; p < kPages; ++p) f.reference->apply(run, p);
    }
}
BENCHMARK(BM_PullTwentyPagesStatements)->Unit(benchmark::kMillisecond)->Apply(fiveRepetitions);

// The two single-page benchmarks differ only in this flag, so their ratio shows the cost of one
// change that cannot be applied.
void pullOnePage(benchmark::State& state, bool poisoned) {
    PullFile& f = file();
    for (auto _ : state) {
        state.PauseTiming();
        const Json one = page(++f.runs, 0, poisoned);
        state.ResumeTiming();
        sync::applyPullPage(*f.db, *f.clock, f.appliers, one);
    }
}

void BM_PullCleanPage(benchmark::State& state) {
    pullOnePage(state, false);
}
BENCHMARK(BM_PullCleanPage)->Unit(benchmark::kMillisecond)->Apply(fiveRepetitions);

void BM_PullPoisonedPage(benchmark::State& state) {
    pullOnePage(state, true);
}
BENCHMARK(BM_PullPoisonedPage)->Unit(benchmark::kMillisecond)->Apply(fiveRepetitions);

}  // namespace
}  // namespace tavro::bench

int main(int argc, char** argv) {
    using namespace tavro::bench;
    // Made before the benchmarks run, since the first of them builds the PullFile with its profile
    // and database.
    QCoreApplication app(argc, argv);
    TimesReporter reporter;
    runInterleaved(argc, argv, reporter);
    std::printf("\n");
    printRatio("pull of 20 pages of 500 changes", reporter.at("BM_PullTwentyPages"),
               reporter.at("BM_PullTwentyPagesStatements"), 1.5);
    // The reference here is the clean page through the same appliers, not the hand-written
    // statements. The goals are only printed: the program returns 0 whether they are met or not.
    printRatio("page of 500 changes with one that cannot be applied, beside the clean page",
               reporter.at("BM_PullPoisonedPage"), reporter.at("BM_PullCleanPage"), 3);
    benchmark::Shutdown();
    return 0;
}
