// Sales and the document reads on a shop file of several years, each beside hand-written
// SQLite code that does the same work:
// - createDocument of a five-line cash sale with an open shift, against the raw C API doing the
//   same reads, inserts and updates in one transaction (goal: within 2 times);
// - productStockMap, read from the kept stock per product and warehouse, beside the plain
//   aggregate over the main warehouse's movements (goal: under 30 ms, and not slower than it);
// - the first emission of watchDocuments("sale") against one statement (goal: within 1.5
//   times).
//
// TAVRO_BENCH_FACTOR scales the file (default 1: 500k documents).
#include "bench/support/raw_statements.h"
#include "bench/support/shop_file_generator.h"
#include "bench/support/summary.h"
#include "core/auth/auth_service.h"
#include "core/auth/password_hasher.h"
#include "core/database/app_database.h"
#include "features/operations/operations_repository.h"
#include "features/operations/stock/cash_shift_service.h"
#include "features/operations/trade/document_reads.h"
#include "features/operations/trade/document_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace tavro::bench {
namespace {

// Times three operations of the shop's services against direct SQLite code on one shared live
// file. A single Shop object owns that file, the services and a second, raw connection. Its
// constructor edits the file, opens the database, logs in and opens a cash shift, in that order,
// before anything is timed. The sale benchmarks both append to this file, so later iterations of
// either one meet the rows the other has written. The read benchmarks prepare their raw statements
// outside the timed loop, and main turns the collected times into ratios against the goals.
const QString kPassword = QStringLiteral("Bench-Passw0rd!");

// Runs one or more statements and turns a failure into an exception that carries SQLite's message
// and the SQL. The message is copied into a std::string before sqlite3_free releases it, and a
// missing message becomes "?".
void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(text + " in " + sql);
    }
}

// A private profile holding a copy of the shop file as the live database, an open shift, the
// services over it and a second connection for the hand-written code.
struct Shop {
    // The process id in the name gives two runs started side by side separate folders, so the
    // destructor of one does not remove the files of the other.
    QString root =
        QDir::tempPath() +
        QStringLiteral("/tavro_documents_bench_%1").arg(QCoreApplication::applicationPid());
    QString live;
    std::vector<QString> products;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<OperationsRepository> repo;
    sqlite3* raw = nullptr;

    // The order matters: the file is copied, edited through a short-lived connection, and only
    // then opened by AppDatabase. The login needs the password written by those edits, and opening
    // the shift needs the services built after the login.
    Shop() {
        const QString source = cachedShopFile(factorFromEnvironment());
        live = preparePrivateProfile(root, source);
        // The steps below write to the copy, so its owner must have write permission whatever mode
        // the file arrived with.
        QFile::setPermissions(live, QFile::ReadOwner | QFile::WriteOwner);
        // Picks the products numbered 101, 202, 303, 404 and 505. Both sale benchmarks sell these
        // same five.
        for (int n = 1; n <= 5; ++n) products.push_back(productId(n * 101));
        {
            sqlite3* w = nullptr;
            if (sqlite3_open(live.toUtf8().constData(), &w) != SQLITE_OK)
                throw std::runtime_error("cannot open the shop file");
            const QString salt = makePasswordSalt();
            // Stores a hash of the known password with a fresh salt, so that the login below
            // succeeds whatever password the source file held for this user.
            exec(w, "UPDATE app_users SET password_hash = '" +
                        hashPassword(kPassword, salt).toStdString() + "', password_salt = '" +
                        salt.toStdString() + "' WHERE id = 'user-admin'");
            // Shifts left open in the source are closed, which leaves the one opened below as the
            // shift that the raw sale finds with its query for status 'open'.
            exec(w, "UPDATE cash_shifts SET status = 'closed' WHERE status = 'open'");
            // Each sale takes 2 units of every one of these products and the loops run many times,
            // so negative stock is allowed. Otherwise the outcome would depend on how much stock
            // the file starts with. Tracking is switched on so that the products count as stock
            // items in every run.
            for (const QString& p : products)
                exec(w,
                     "UPDATE products SET track_inventory = 1, allow_negative_stock = 1, "
                     "is_active = 1 WHERE id = '" +
                         p.toStdString() + "'");
            // Closed before AppDatabase opens the same file, so the edits are committed and this
            // connection holds no lock on it.
            sqlite3_close(w);
        }
        db = std::make_unique<AppDatabase>(AppDatabase::openConnection());
        // A trivial first statement, so that work put off until the database is first used happens
        // here and not inside a timed loop.
        db->customSelect(QStringLiteral("SELECT 1"));
        auth =
            std::make_unique<AuthService>(*db, UuidGenerator::random(), Clock::system(), nullptr);
        auth->login(QStringLiteral("admin"), kPassword);
        repo = std::make_unique<OperationsRepository>(*db, UuidGenerator::random(), *auth);
        repo->cash().openCashShift(QStringLiteral("قياس"), 0);
        if (sqlite3_open(live.toUtf8().constData(), &raw) != SQLITE_OK)
            throw std::runtime_error("cannot open the shop file");
        // Two connections write to one file. When the other one holds the write lock, this one
        // retries for up to 5 seconds instead of failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(raw, 5000);
        // The integrity rules of the program's own connection: each insert checks its parents.
        exec(raw, "PRAGMA foreign_keys = ON");
    }
    // Tears down in reverse order of dependence: the repository refers to the auth service and the
    // database, and the auth service to the database. The folder goes last, once the connections
    // to the file in it have been released.
    ~Shop() {
        sqlite3_close_v2(raw);
        repo.reset();
        auth.reset();
        db.reset();
        QDir(root).removeRecursively();
    }
};

// Built on the first call, which main makes before the benchmarks run, and shared by all of them.
// Statics constructed after it, such as the RawSale below, are destroyed before it, while the raw
// connection is still open.
Shop& shop() {
    static Shop s;
    return s;
}

// Each line is 2 units (2000 thousandths) at 1250, so 2500 before tax, 400 of tax at 1600 basis
// points (16%) and 2900 in total. Five lines give 12500, 2000 and 14500. RawSale has these results
// written into its SQL and JSON, so a change to quantity, price, rate or number of lines must be
// made there too.
std::vector<DocumentItemInput> fiveLines() {
    std::vector<DocumentItemInput> items;
    for (const QString& p : shop().products)
        items.push_back({.productId = p,
                         .description = QStringLiteral("صنف ") + p,
                         .quantityMilli = 2000,
                         .unitPriceMinor = 1250,
                         .taxRateBps = 1600});
    return items;
}

void BM_CreateDocument(benchmark::State& state) {
    auto& s = shop();
    const auto items = fiveLines();
    // One cash payment covers the whole total of 14500. The customer hands over 20000, so the
    // tendered amount differs from the amount paid, as it does in the row the raw sale inserts.
    const DocumentExtras extras{
        .payments = {
            {.method = QStringLiteral("cash"), .amountMinor = 14500, .tenderedMinor = 20000}}};
    for (auto _ : state)
        benchmark::DoNotOptimize(s.repo->documents().createDocument(
            items, QString(), 14500, std::nullopt, QStringLiteral("cash"), QStringLiteral("sale"),
            extras));
}

// The same sale by hand: prepared statements kept across calls, as any careful writer would.
// It reads what ours reads (each product, its movements, the open shift, the shift after the
// update, the payment entries) and writes the same rows with payloads of the same keys and
// sizes, ids of UUID length, in one transaction.
class RawSale : RawStatements {
  public:
    explicit RawSale(sqlite3* db) : RawStatements(db) {}

    // Does a whole sale in one transaction: cost the products, insert the document with its
    // payment, lines and stock movements, then the journal entry, the cash movement and shift
    // total, and the audit record. Parents are inserted before their children because foreign keys
    // are enforced on this connection. Each JSON payload is queued before the commit, the sale's
    // own last, because it is assembled from pieces gathered along the way.
    void run() {
        const auto clock = std::chrono::system_clock::now().time_since_epoch();
        const int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(clock).count();
        const int64_t now = micros / 1000000;
        const std::string at = isoUtc(micros);
        const std::string org = kOrganizationId.toStdString();
        const std::string doc = id();
        // Adding a growing counter keeps numbers distinct even if two sales start in the same
        // microsecond. The journal entry number further down uses the same sum without another
        // increment: with micros 1000 and a first sale, both end in 1001.
        const std::string number = "POS01-R-" + std::to_string(micros + ++count_);
        const std::string described = "فاتورة مبيعات " + number;
        // Takes the write lock at the start. A plain BEGIN would begin as a reader and could fail
        // when the first insert tries to upgrade the lock.
        exec(db_, "BEGIN IMMEDIATE");
        std::vector<int64_t> costs;
        for (const QString& p : shop().products) {
            const std::string product = p.toStdString();
            step("SELECT * FROM products WHERE id = ?", {product});
            int64_t quantity = 0;
            // Quantity times unit cost is summed over a product's whole movement history, so 128
            // bits keep the sum from overflowing before the division brings it back to the size of
            // a unit cost.
            __int128 cost = 0;
            query(
                "SELECT quantity_milli, unit_cost_minor FROM stock_movements WHERE product_id = ?",
                {product}, [&](sqlite3_stmt* st) {
                    const int64_t q = sqlite3_column_int64(st, 0);
                    // Only incoming movements count towards the average cost; issues are negative
                    // and are skipped.
                    if (q > 0) {
                        quantity += q;
                        cost += static_cast<__int128>(q) * sqlite3_column_int64(st, 1);
                    }
                });
            // The average weighted by quantity, cut to a whole minor unit. For example, 3000 at
            // 700 and 1000 at 900 give 3000000 / 4000 = 750. A product with no incoming movement
            // gets 0, which also avoids dividing by zero.
            costs.push_back(quantity > 0 ? static_cast<int64_t>(cost / quantity) : 0);
        }
        write(
            "INSERT INTO documents (id, organization_id, document_type, document_number, "
            "document_date, status, subtotal_minor, tax_minor, total_minor, paid_minor, "
            "payment_method, version, sync_status, created_at, updated_at) VALUES (?, ?, "
            "'sale', ?, ?, 'posted', 12500, 2000, 14500, 14500, 'cash', 0, 'pending', ?, ?)",
            T{doc, org, number}, I{now, now, now});
        write(
            "INSERT INTO document_payments (id, document_id, method, amount_minor, "
            "tendered_minor, status, created_at) VALUES (?, ?, 'cash', 14500, 20000, "
            "'settled', ?)",
            T{id(), doc}, I{now});
        // Serves as two things in the loop: at the top it is the zero-based index into costs, and
        // after the insert has incremented it, the one-based line number used in the JSON. The
        // costs lookup therefore has to stay ahead of the insert.
        int64_t line = 0;
        int64_t totalCost = 0;
        std::string lineJson;
        for (const QString& p : shop().products) {
            const int64_t cost = costs[line];
            // Two units are sold per line, so an average cost of 750 adds 1500, and five such
            // products make 7500.
            totalCost += cost * 2;
            const std::string lineId = id();
            const std::string description = "صنف " + p.toStdString();
            write(
                "INSERT INTO document_lines (id, document_id, line_number, product_id, "
                "description, quantity_milli, unit_price_minor, unit_cost_snapshot_minor, "
                "tax_rate_bps, line_subtotal_minor, line_tax_minor, line_total_minor) VALUES "
                "(?, ?, ?, ?, ?, 2000, 1250, ?, 1600, 2500, 400, 2900)",
                T{lineId, doc}, I{++line}, T{p.toStdString(), description}, I{cost});
            // Builds the lines array for the sale's payload while the rows are written, so both
            // carry the same ids and costs. The comma comes before each element except the first.
            lineJson += std::string(line > 1 ? "," : "") + R"({"id":")" + lineId +
                        R"(","line_number":)" + std::to_string(line) + R"(,"product_id":")" +
                        p.toStdString() + R"(","description":")" + description +
                        R"(","quantity_milli":2000,"unit_price_minor":1250,)"
                        R"("unit_cost_snapshot_minor":)" +
                        std::to_string(cost) +
                        R"(,"tax_rate_bps":1600,"line_subtotal_minor":2500,"line_tax_minor":400,)"
                        R"("line_total_minor":2900})";
        }
        // Back to zero, because the counter now walks through costs again, one entry per product
        // in the same order as before.
        line = 0;
        for (const QString& p : shop().products)
            write(
                "INSERT INTO stock_movements (id, organization_id, warehouse_id, product_id, "
                "movement_type, quantity_milli, unit_cost_minor, source_type, source_id, "
                "occurred_at, created_at) VALUES (?, ?, "
                "'cccccccc-cccc-4ccc-8ccc-cccccccccccc', ?, 'sale_issue', -2000, ?, 'sale', ?, "
                "?, ?)",
                T{id(), org, p.toStdString()}, I{costs[line++]}, T{doc}, I{now, now});

        // The rows are read and dropped. The read is here for its cost, to match one that
        // createDocument makes at this point of its work.
        step("SELECT * FROM document_payments WHERE document_id = ?", {doc});
        const std::string entry = id();
        const std::string entryNumber = "JE-R" + std::to_string(micros + count_);
        write(
            "INSERT INTO journal_entries (id, organization_id, entry_number, entry_date, "
            "description, source_type, source_id, status, created_at) VALUES (?, ?, ?, ?, ?, "
            "'sale', ?, 'posted', ?)",
            T{entry, org, entryNumber}, I{now}, T{described, doc}, I{now});
        // Each account is paired with its debit and its credit. The two sides balance for any
        // cost: with a total cost of 7500, debits are 14500 + 7500 = 22000 and credits are 12500 +
        // 2000 + 7500 = 22000.
        const std::pair<const char*, std::pair<int64_t, int64_t>> lines[] = {
            {"acc-111", {14500, 0}},
            {"acc-41", {0, 12500}},
            {"acc-22", {0, 2000}},
            {"acc-51", {totalCost, 0}},
            {"acc-114", {0, totalCost}}};
        int64_t n = 0;
        // Left open after "lines":[ so that the loop can append one object per journal line. The
        // closing "]}" is added when the payload is queued.
        std::string entryJson = R"({"entry_number":")" + entryNumber + R"(","entry_date":")" + at +
                                R"(","description":")" + described +
                                R"(","source_type":"sale","source_id":")" + doc +
                                R"(","status":"posted","created_at":")" + at + R"(","lines":[)";
        for (const auto& [account, amounts] : lines) {
            const std::string lineId = id();
            write(
                "INSERT INTO journal_lines (id, journal_entry_id, line_number, account_id, "
                "description, debit_minor, credit_minor) VALUES (?, ?, ?, ?, ?, ?, ?)",
                T{lineId, entry}, I{++n}, T{account, described}, I{amounts.first, amounts.second});
            entryJson += std::string(n > 1 ? "," : "") + R"({"id":")" + lineId +
                         R"(","line_number":)" + std::to_string(n) + R"(,"account_id":")" +
                         account + R"(","party_id":null,"description":")" + described +
                         R"(","debit_minor":)" + std::to_string(amounts.first) +
                         R"(,"credit_minor":)" + std::to_string(amounts.second) + "}";
        }
        queue("journal_entry", entry, entryJson + "]}", now);

        std::string shift;
        // The shift opened by Shop is the one expected here. Its id is taken as column 0 of SELECT
        // *, so this relies on id being the table's first column.
        query(
            "SELECT * FROM cash_shifts WHERE status = 'open' ORDER BY opened_at DESC, rowid "
            "DESC LIMIT 1",
            {}, [&](sqlite3_stmt* st) {
                shift = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            });
        const std::string movement = id();
        write(
            "INSERT INTO cash_movements (id, shift_id, movement_type, amount_minor, "
            "description, source_type, source_id, occurred_at) VALUES (?, ?, 'sale', 14500, ?, "
            "'sale', ?, ?)",
            T{movement, shift, number, doc}, I{now});
        // Adds to the stored value inside the statement, so the total needs no read first. The row
        // is read back afterwards because the queued payload carries the new total.
        write(
            "UPDATE cash_shifts SET expected_cash_minor = expected_cash_minor + 14500 WHERE id "
            "= ?",
            T{shift});
        queue("cash_movement", movement,
              R"({"shift_id":")" + shift +
                  R"(","movement_type":"sale","amount_minor":14500,"description":")" + number +
                  R"(","source_type":"sale","source_id":")" + doc + R"(","occurred_at":")" + at +
                  R"("})",
              now);
        int64_t expected = 0;
        query("SELECT * FROM cash_shifts WHERE id = ?", T{shift}, [&](sqlite3_stmt* st) {
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                benchmark::DoNotOptimize(sqlite3_column_text(st, i));
            // Expected cash is found by position in SELECT *. A change to the column order of
            // cash_shifts must be followed here.
            expected = sqlite3_column_int64(st, 7);
        });
        // Only the expected cash is taken from the row. The other fields are fixed text that gives
        // the payload its usual keys and length.
        queue(
            "cash_shift", shift,
            R"({"register_code":"POS01","cashier_name":"مدير النظام",)"
            R"("opened_at":"2026-01-01T08:00:00.000","closed_at":null,"opening_cash_minor":0,)"
            R"("expected_cash_minor":)" +
                std::to_string(expected) +
                R"(,"counted_cash_minor":null,"difference_minor":0,"status":"open","notes":null})",
            now);

        const std::string audit = id();
        write(
            "INSERT INTO audit_logs (id, action, entity_type, entity_id, description, "
            "user_name, created_at) VALUES (?, 'create', 'sale', ?, ?, 'مدير النظام', ?)",
            T{audit, doc, "إنشاء " + number}, I{now});
        queue("audit_log", audit,
              R"({"action":"create","entity_type":"sale","entity_id":")" + doc +
                  R"(","description":"إنشاء )" + number +
                  R"(","user_name":"مدير النظام","created_at":")" + at + R"("})",
              now);

        std::string payment;
        // This sale has one payment, so the callback runs once and assigns. With several payments
        // it would keep only the last, and would have to append with commas as the line loops do.
        query("SELECT * FROM document_payments WHERE document_id = ? ORDER BY rowid", {doc},
              [&](sqlite3_stmt* st) {
                  payment = R"({"id":")" +
                            std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) +
                            R"(","method":"cash","amount_minor":14500,"tendered_minor":20000,)"
                            R"("reference":null,"bank_name":null,"due_date":null,)"
                            R"("status":"settled"})";
              });
        queue("sale", doc,
              R"({"organization_id":")" + org + R"(","document_type":"sale","document_number":")" +
                  number + R"(","party_id":null,"supplier_reference":null,"document_date":")" + at +
                  R"(","due_date":null,"status":"posted","subtotal_minor":12500,"tax_minor":2000,)"
                  R"("total_minor":14500,"paid_minor":14500,"payment_method":"cash","payments":[)" +
                  payment + R"(],"notes":null,"lines":[)" + lineJson +
                  R"(],"attachments":[],"updated_at":")" + at + R"("})",
              now);
        // Rows and queued payloads become visible to the other connection together, and the write
        // lock is released for it.
        exec(db_, "COMMIT");
    }

  private:
    using Bind = std::vector<std::string>;
    using T = std::vector<std::string>;
    using I = std::vector<int64_t>;
    // UUID length, like the ids ours writes.
    std::string id() {
        // The final group comes from ids_, which grows with every call and makes the id unique;
        // the first group only shows the sale count. The document's id is made before count_ is
        // incremented, so the first sale starts with raw00000-0000-4000-8000-000000000001 and
        // continues with raw00001-0000-4000-8000-000000000002.
        char text[64];
        std::snprintf(text, sizeof text, "raw%05lld-0000-4000-8000-%012lld",
                      static_cast<long long>(count_ % 100000), static_cast<long long>(++ids_));
        return text;
    }
    // Splits microseconds into whole seconds for the calendar fields and a six-digit remainder.
    // For example, 90000042 becomes 1970-01-01T00:01:30.000042Z. The zero padding keeps the length
    // constant, and with it the payload size.
    static std::string isoUtc(int64_t micros) {
        const std::time_t seconds = micros / 1000000;
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ",
                      utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                      utc.tm_sec, static_cast<long long>(micros % 1000000));
        return text;
    }

    // Runs a query for its cost alone. Asking for every column as text makes each value get
    // converted, and DoNotOptimize stops the compiler from dropping the unused results.
    void step(const std::string& sql, const Bind& texts) {
        query(sql, texts, [](sqlite3_stmt* st) {
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                benchmark::DoNotOptimize(sqlite3_column_text(st, i));
        });
    }
    void queue(const std::string& type, const std::string& entity, const std::string& payload,
               int64_t now) {
        queueOutbox(id(), kOrganizationId.toStdString(), type, entity, payload, now);
    }

    int64_t ids_ = 0;
    int64_t count_ = 0;
};

void BM_CreateDocumentRaw(benchmark::State& state) {
    auto& s = shop();
    // Static because the library calls this function several times. A new object each time would
    // prepare its statements again and restart ids_ at zero, repeating ids that are already in the
    // file.
    static RawSale sale(s.raw);
    for (auto _ : state) sale.run();
}

void BM_ProductStockMap(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) benchmark::DoNotOptimize(s.repo->documentReads().productStockMap());
}

void BM_ProductStockMapStatement(benchmark::State& state) {
    auto& s = shop();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(s.raw,
                       "SELECT product_id, SUM(quantity_milli) FROM stock_movements WHERE "
                       "warehouse_id = 'cccccccc-cccc-4ccc-8ccc-cccccccccccc' GROUP BY product_id",
                       -1, &stmt, nullptr);
    for (auto _ : state) {
        // The map is built afresh in each iteration, so the reference also pays for handing over a
        // lookup by product. GROUP BY yields each product once, so emplace has no duplicate keys
        // to drop.
        std::map<std::string, int64_t> out;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out.emplace(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                        sqlite3_column_int64(stmt, 1));
        // Rewinds the statement for the next iteration and ends its read, so it does not hold on
        // to an old snapshot of the file between runs.
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(out);
    }
    sqlite3_finalize(stmt);
}

void BM_WatchSales(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) {
        // A new watch per iteration makes every round measure a first emission. The unique_ptr
        // deletes it at the end of the round, so watches do not pile up, and that deletion is part
        // of the measured time.
        std::unique_ptr<db::Watch<std::vector<LocalDocument>>> watch(
            s.repo->documentReads().watchDocuments(QStringLiteral("sale")));
        while (!watch->ready()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        benchmark::DoNotOptimize(watch->value().size());
    }
}

void BM_WatchSalesStatement(benchmark::State& state) {
    auto& s = shop();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(s.raw,
                       "SELECT * FROM documents WHERE document_type = 'sale' AND deleted_at IS "
                       "NULL ORDER BY document_date DESC",
                       -1, &stmt, nullptr);
    for (auto _ : state) {
        int64_t rows = 0;
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // Every column of every row is fetched, since the watch delivers complete documents;
            // stepping alone would leave out the cost of reading the values.
            for (int i = 0; i < columns; ++i)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, i));
            ++rows;
        }
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(stmt);
}

BENCHMARK(BM_CreateDocument)->Apply(fiveRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateDocumentRaw)->Apply(fiveRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProductStockMap)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductStockMapStatement)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WatchSales)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WatchSalesStatement)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavro::bench

int main(int argc, char** argv) {
    // With TZ unset, glibc checks /etc/localtime again on each local time conversion, which would
    // add to the cost of every row with dates. It has to be set before the first conversion.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    // Builds the profile, logs in and opens the shift now, so that this work is not charged to
    // whichever benchmark happens to run first.
    tavro::bench::shop();
    tavro::bench::TimesReporter reporter;
    tavro::bench::runInterleaved(argc, argv, reporter);
    std::printf("\n");
    tavro::bench::printRatio("createDocument of a five-line cash sale",
                             reporter.at("BM_CreateDocument"), reporter.at("BM_CreateDocumentRaw"),
                             2.0);
    tavro::bench::printRatio("productStockMap vs the plain aggregate",
                             reporter.at("BM_ProductStockMap"),
                             reporter.at("BM_ProductStockMapStatement"), 1);
    // Times are in seconds here, so 0.030 is the 30 ms goal. The ratio above and this absolute
    // limit are separate goals for the same measurement.
    tavro::bench::printAbsolute("productStockMap", reporter.at("BM_ProductStockMap"), 0.030);
    tavro::bench::printRatio("watchDocuments(\"sale\") first emission",
                             reporter.at("BM_WatchSales"), reporter.at("BM_WatchSalesStatement"),
                             1.5);
    benchmark::Shutdown();
    return 0;
}
