// A customer payment spread over everything one customer owes, on a shop file of several
// years: recordCustomerPaymentAuto of the whole amount due over 200 open invoices and 50 open
// debts, against hand-written SQLite C API code doing the same reads and writes in one
// transaction (goal: within 2 times). Between runs the customer owes it all again.
//
// TAVRO_BENCH_FACTOR scales the file (default 1: 500k documents).
#include "bench/support/raw_statements.h"
#include "bench/support/shop_file_generator.h"
#include "bench/support/summary.h"
#include "core/auth/auth_service.h"
#include "core/auth/password_hasher.h"
#include "core/database/app_database.h"
#include "features/operations/operations_repository.h"
#include "features/operations/parties/customer_payment_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace tavro::bench {
namespace {

// Unset, non-numeric, zero and negative values all fall back to 1. "0.1" gives 0.1, while "abc"
// fails the conversion and gives 1.
double factor() {
    bool ok = false;
    const double f = qEnvironmentVariable("TAVRO_BENCH_FACTOR").toDouble(&ok);
    return ok && f > 0 ? f : 1.0;
}

// The Shop constructor stores a hash of this for the admin user and then logs in with it, so the
// two uses have to agree.
const QString kPassword = QStringLiteral("Bench-Passw0rd!");
// These two counts drive the inserted rows, the amount due and the result check in sameWork, so
// they can be changed together here; the label in main repeats them as text.
constexpr int64_t kInvoices = 200;
constexpr int64_t kDebts = 50;
const std::string kParty = "bench-payer";
const std::string kOrg = "11111111-1111-4111-8111-111111111111";

// Copies the message before sqlite3_free releases it, then throws it together with the failing
// SQL.
void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(text + " in " + sql);
    }
}

// Returns the first column of the first row, or 0 when there is no row. The COUNT queries of
// sameWork do yield a row, so a 0 from them is a real count.
int64_t scalar(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    const int64_t v = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    return v;
}

// The customer with 200 credit sales of his own (1,000.00 + n each, a day apart) and 50 debts
// (500.00 + n), none of them paid.
void addPayer(sqlite3* db) {
    exec(db, "BEGIN");
    exec(db,
         "INSERT INTO parties (id, organization_id, kind, code, name, credit_limit_minor, "
         "is_active, version, sync_status, created_at, updated_at) VALUES ('" +
             kParty + "', '" + kOrg +
             "', 'customer', 'BENCH-PAYER', 'عميل القياس', 0, 1, 0, 'pending', 1700000000, "
             "1700000000)");
    // The recursive query counts i from 0 to 199, one document per value. Totals run from 100000
    // to 100199 minor units and the dates move one day at a time, which fixes the order in which a
    // payment settles them.
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(kInvoices - 1) +
                 ") INSERT INTO documents (id, organization_id, document_type, document_number, "
                 "party_id, document_date, status, subtotal_minor, tax_minor, total_minor, "
                 "paid_minor, payment_method, version, sync_status, created_at, updated_at) SELECT "
                 "'payer-doc-' || i, '" +
                 kOrg + "', 'sale', 'POS01-S-PAYER-' || i, '" + kParty +
                 "', 1700000000 + i * 86400, 'posted', 100000 + i, 0, 100000 + i, 0, 'credit', 0, "
                 "'pending', 1700000000, 1700000000 FROM n");
    // The debt rows carry no paid amount. What is left of a debt is worked out from its payment
    // allocations, so inserting the rows is enough to make them fully owed.
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(kDebts - 1) +
                 ") INSERT INTO customer_debts (id, organization_id, party_id, debt_number, "
                 "amount_minor, description, debt_date, status, version, sync_status, created_at, "
                 "updated_at) SELECT 'payer-debt-' || i, '" +
                 kOrg + "', '" + kParty +
                 "', 'DEBT-PAYER-' || i, 50000 + i, 'دين', 1700000000 + i * 86400, 'open', 0, "
                 "'pending', 1700000000, 1700000000 FROM n");
    exec(db, "COMMIT");
}

// Repeats the amount formulas of addPayer and must stay in step with them. The invoices come to
// 20,019,900 and the debts to 2,501,225, together 22,521,125 minor units.
int64_t amountDue() {
    int64_t due = 0;
    for (int64_t i = 0; i < kInvoices; ++i) due += 100000 + i;
    for (int64_t i = 0; i < kDebts; ++i) due += 50000 + i;
    return due;
}

// The customer owes everything again: his payments and their allocations go, his invoices are
// unpaid. The journal, audit and outbox rows stay, as they would in a shop.
void resetPayer(sqlite3* db) {
    exec(db, "BEGIN IMMEDIATE");
    // Allocations go first because they are found through the payments; once the payments were
    // deleted, the subquery would match nothing and the allocations would remain.
    exec(db,
         "DELETE FROM payment_allocations WHERE payment_id IN (SELECT id FROM customer_payments "
         "WHERE party_id = '" +
             kParty + "')");
    exec(db, "DELETE FROM customer_payments WHERE party_id = '" + kParty + "'");
    // Invoices keep their paid amount in the row, so it has to be set back. Debts need no such
    // update in the hand-written reading, where removing the allocations restores the full rest.
    exec(db, "UPDATE documents SET paid_minor = 0 WHERE party_id = '" + kParty + "'");
    exec(db, "COMMIT");
}

// A private profile holding a copy of the shop file as the live database, the paying customer,
// the services over it and a second connection for the hand-written code.
struct Shop {
    // The process id in the name keeps two benchmark processes from sharing one directory.
    QString root =
        QDir::tempPath() +
        QStringLiteral("/tavro_payments_bench_%1").arg(QCoreApplication::applicationPid());
    QString live;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<OperationsRepository> repo;
    sqlite3* raw = nullptr;

    Shop() {
        live = preparePrivateProfile(root, cachedShopFile(factor()));
        // Gives the owner write permission on the copy, which the setup below and both benchmarks
        // modify.
        QFile::setPermissions(live, QFile::ReadOwner | QFile::WriteOwner);
        {
            sqlite3* w = nullptr;
            if (sqlite3_open(live.toUtf8().constData(), &w) != SQLITE_OK)
                throw std::runtime_error("cannot open the shop file");
            const QString salt = makePasswordSalt();
            // The new hash and salt are written before the login further down, which checks the
            // same password. This short-lived connection is closed before the application database
            // is opened.
            exec(w, "UPDATE app_users SET password_hash = '" +
                        hashPassword(kPassword, salt).toStdString() + "', password_salt = '" +
                        salt.toStdString() + "' WHERE id = 'user-admin'");
            addPayer(w);
            sqlite3_close(w);
        }
        // No path is passed here, so the private profile prepared above must already be in place.
        db = std::make_unique<AppDatabase>(AppDatabase::openConnection());
        db->customSelect(QStringLiteral("SELECT 1"));
        auth =
            std::make_unique<AuthService>(*db, UuidGenerator::random(), Clock::system(), nullptr);
        // Logs in before the repository is built on the same auth object, so payments are recorded
        // under a signed-in user.
        auth->login(QStringLiteral("admin"), kPassword);
        repo = std::make_unique<OperationsRepository>(*db, UuidGenerator::random(), *auth);
        if (sqlite3_open(live.toUtf8().constData(), &raw) != SQLITE_OK)
            throw std::runtime_error("cannot open the shop file");
        // Two connections write to the same file in turn. If the other one holds the lock, this
        // one retries for up to five seconds instead of failing at once.
        sqlite3_busy_timeout(raw, 5000);
    }
    // The repository was given references to auth and db, and auth one to db, so they are released
    // in that order. The directory goes last, after the connections to the file in it are closed.
    ~Shop() {
        // Unlike sqlite3_close, the v2 call accepts statements that are not yet finalized and
        // defers the real closing until they are.
        sqlite3_close_v2(raw);
        repo.reset();
        auth.reset();
        db.reset();
        QDir(root).removeRecursively();
    }
};

Shop& shop() {
    static Shop s;
    return s;
}

// Pays exactly the whole amount due, so all invoices and debts are settled and nothing is left
// over. Shared by the benchmark and by sameWork, so the work checked is the work timed.
void ours() {
    shop().repo->customerPayments().recordCustomerPaymentAuto(
        {.amountMinor = amountDue(),
         .notes = QStringLiteral("دفعة شاملة"),
         .partyId = QString::fromStdString(kParty),
         .paymentMethod = QStringLiteral("card"),
         .reference = QString()});
}

void BM_RecordCustomerPaymentAuto(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) {
        state.PauseTiming();
        // Without the reset the second iteration would find nothing owed. It runs with the clock
        // paused, so its deletes and updates do not count.
        resetPayer(s.raw);
        state.ResumeTiming();
        ours();
    }
}

// The same payment by hand: prepared statements kept across calls, the open items read in two
// statements, the rows written one by one with random ids, the JSON concatenated.
class RawSpread : RawStatements {
  public:
    explicit RawSpread(sqlite3* db) : RawStatements(db) {}

    void run(int64_t amount) {
        const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        const std::string payment = id();
        const std::string number = "RCP-RAW-" + std::to_string(++count_);
        // Takes the write lock before the open items are read, so no other connection can change
        // them between the reads and the updates based on them.
        exec(db_, "BEGIN IMMEDIATE");

        // An open invoice or debt. rest is what can still be applied; paid is what the row already
        // holds, needed because the update writes a new total rather than an increment.
        struct Open {
            std::string id;
            int64_t rest;
            int64_t paid;
        };
        // The query takes the source invoice of a return from its notes: the text after the seven
        // characters "RETURN:", cut before ":PARTIAL:" if present. "RETURN:abc:PARTIAL:1" gives
        // "abc". The payer has no returns here, so COALESCE supplies 0 for his invoices. The unary
        // plus keeps document_type from being used for an index lookup.
        std::vector<Open> invoices;
        // What his returns left unpaid counts off each invoice, as the open-invoice read has it.
        query(
            "WITH ret AS (SELECT CASE WHEN instr(substr(notes, 8), ':PARTIAL:') > 0 THEN "
            "substr(notes, 8, instr(substr(notes, 8), ':PARTIAL:') - 1) ELSE substr(notes, 8) "
            "END AS src, SUM(MAX(total_minor - paid_minor, 0)) AS rest FROM documents WHERE "
            "party_id = ?1 AND +document_type = 'sale_return' AND status = 'posted' AND "
            "deleted_at IS NULL AND substr(notes, 1, 7) = 'RETURN:' GROUP BY src) "
            "SELECT d.*, d.total_minor - d.paid_minor FROM documents d LEFT JOIN ret ON ret.src "
            "= d.id WHERE d.party_id = ?1 AND +d.document_type = 'sale' AND d.status = 'posted' "
            "AND d.deleted_at IS NULL AND d.paid_minor < d.total_minor AND d.total_minor - "
            "d.paid_minor - COALESCE(ret.rest, 0) > 0 ORDER BY d.document_date, d.rowid",
            T{kParty}, [&](sqlite3_stmt* st) {
                readRow(st);
                const int n = sqlite3_column_count(st);
                // The computed rest is the last column, after d.*. Column 12 is read as the paid
                // amount by position, so this depends on the column order of the documents table.
                invoices.push_back(
                    {text(st, 0), sqlite3_column_int64(st, n - 1), sqlite3_column_int64(st, 12)});
            });
        // The rest of a debt is its amount less the allocations of posted payments, with COALESCE
        // turning "none yet" into 0. Debts that are fully covered drop out, and the oldest come
        // first.
        std::vector<Open> debts;
        query(
            "SELECT b.*, b.amount_minor - COALESCE((SELECT SUM(a.amount_minor) FROM "
            "payment_allocations a JOIN customer_payments p ON p.id = a.payment_id WHERE "
            "a.debt_id = b.id AND p.status = 'posted'), 0) AS rest FROM customer_debts b WHERE "
            "b.party_id = ? AND b.status = 'open' AND rest > 0 ORDER BY b.debt_date, b.rowid",
            T{kParty}, [&](sqlite3_stmt* st) {
                readRow(st);
                // paid stays 0 for debts: the loop that settles them writes no row in
                // customer_debts and never reads it.
                debts.push_back(
                    {text(st, 0), sqlite3_column_int64(st, sqlite3_column_count(st) - 1), 0});
            });

        write(
            "INSERT INTO customer_payments (id, organization_id, party_id, document_id, "
            "payment_number, amount_minor, payment_method, notes, reference, status, "
            "reversed_payment_id, payment_date, version, sync_status, created_at, updated_at) "
            "VALUES (?, ?, ?, NULL, ?, ?, 'card', ?, NULL, 'posted', NULL, ?, 0, 'pending', ?, ?)",
            T{payment, kOrg, kParty, number}, I{amount}, T{"دفعة شاملة"}, I{now, now, now});

        // Exactly one of document and debt is filled; the other stays empty and becomes NULL in
        // the row and null in the JSON.
        struct Allocation {
            std::string id;
            std::string document;
            std::string debt;
            int64_t amount;
        };
        std::vector<Allocation> allocations;
        // Settles oldest first, invoices before debts, until the money runs out. A payment of
        // 150,000 would cover the first invoice with 100,000, put 50,000 on the second and stop.
        // With the full amount, 2,501,225 remains after the invoices and the debts bring it to 0.
        int64_t remaining = amount;
        for (const auto& invoice : invoices) {
            if (remaining <= 0) break;
            const int64_t applied = std::min(remaining, invoice.rest);
            write(
                "UPDATE documents SET paid_minor = ?, updated_at = ?, sync_status = 'pending' "
                "WHERE id = ?",
                I{invoice.paid + applied, now}, T{invoice.id});
            allocations.push_back({id(), invoice.id, std::string(), applied});
            remaining -= applied;
        }
        for (const auto& debt : debts) {
            if (remaining <= 0) break;
            const int64_t applied = std::min(remaining, debt.rest);
            // Debts are settled by the allocation alone, which the next reading subtracts from the
            // amount.
            allocations.push_back({id(), std::string(), debt.id, applied});
            remaining -= applied;
        }
        std::string list;
        for (const auto& a : allocations) {
            if (a.document.empty())
                write(
                    "INSERT INTO payment_allocations (id, payment_id, document_id, debt_id, "
                    "amount_minor, created_at) VALUES (?, ?, NULL, ?, ?, ?)",
                    T{a.id, payment, a.debt}, I{a.amount, now});
            else
                write(
                    "INSERT INTO payment_allocations (id, payment_id, document_id, debt_id, "
                    "amount_minor, created_at) VALUES (?, ?, ?, NULL, ?, ?)",
                    T{a.id, payment, a.document}, I{a.amount, now});
            // The comma goes before each object except the first, so the list has no trailing
            // comma and can be placed between brackets as it is.
            if (!list.empty()) list += ',';
            list += R"({"id":")" + a.id + R"(","document_id":)" +
                    (a.document.empty() ? "null" : "\"" + a.document + "\"") + R"(,"debt_id":)" +
                    (a.debt.empty() ? "null" : "\"" + a.debt + "\"") + R"(,"amount_minor":)" +
                    std::to_string(a.amount) + "}";
        }

        // The entry number is built on the payment number, for example JE-RCP-RAW-1, and source_id
        // ties the entry to the payment.
        const std::string entry = id();
        const std::string description = "دفعة موزعة تلقائيًا";
        write(
            "INSERT INTO journal_entries (id, organization_id, entry_number, entry_date, "
            "description, source_type, source_id, status, created_at) VALUES (?, ?, ?, ?, ?, "
            "'customer_payment', ?, 'posted', ?)",
            T{entry, kOrg, "JE-" + number}, I{now}, T{description, payment}, I{now});
        std::string lines;
        int64_t n = 0;
        // One debit and one credit of the same amount, so the entry balances. For the full payment
        // both are 22,521,125.
        for (const auto& [account, debit, credit] :
             {std::tuple<const char*, int64_t, int64_t>{"acc-112", amount, 0},
              std::tuple<const char*, int64_t, int64_t>{"acc-113", 0, amount}}) {
            const std::string line = id();
            // n is raised while the row is bound, so the JSON below repeats the same line number,
            // 1 and then 2.
            write(
                "INSERT INTO journal_lines (id, journal_entry_id, line_number, account_id, "
                "party_id, description, debit_minor, credit_minor) VALUES (?, ?, ?, ?, ?, ?, ?, "
                "?)",
                T{line, entry}, I{++n}, T{account, kParty, description}, I{debit, credit});
            if (!lines.empty()) lines += ',';
            lines += R"({"id":")" + line + R"(","line_number":)" + std::to_string(n) +
                     R"(,"account_id":")" + account + R"(","party_id":")" + kParty +
                     R"(","description":")" + description + R"(","debit_minor":)" +
                     std::to_string(debit) + R"(,"credit_minor":)" + std::to_string(credit) + "}";
        }
        queue("journal_entry", entry,
              R"({"entry_number":"JE-)" + number + R"(","entry_date":"x","description":")" +
                  description + R"(","source_type":"customer_payment","source_id":")" + payment +
                  R"(","status":"posted","created_at":"x","lines":[)" + lines + "]}",
              now);
        // Cuts the first allocation object out of the list, up to and including its closing brace.
        // This works because the objects are flat: the first brace that closes is the end of the
        // first object.
        const std::string first = list.substr(0, list.find('}') + 1);
        queue("customer_payment", payment,
              R"({"organization_id":")" + kOrg + R"(","party_id":")" + kParty +
                  R"(","document_id":null,"payment_number":")" + number + R"(","amount_minor":)" +
                  std::to_string(amount) +
                  R"(,"payment_method":"card","notes":"دفعة شاملة","reference":null,)"
                  R"("status":"posted","reversed_payment_id":null,"payment_date":"x",)"
                  R"("allocation":)" +
                  first + R"(,"allocations":[)" + list + R"(],"check":null,"updated_at":"x"})",
              now);
        const std::string audit = id();
        // The count covers invoices and debts together, 250 for the full payment.
        const std::string auditText =
            "دفعة موزعة على " + std::to_string(allocations.size()) + " مستحق";
        write(
            "INSERT INTO audit_logs (id, action, entity_type, entity_id, description, "
            "user_name, created_at) VALUES (?, 'create', 'customer_payment', ?, ?, 'مدير "
            "النظام', ?)",
            T{audit, payment, auditText}, I{now});
        queue("audit_log", audit,
              R"({"action":"create","entity_type":"customer_payment","entity_id":")" + payment +
                  R"(","description":")" + auditText +
                  R"(","user_name":"مدير النظام","created_at":"x"})",
              now);
        // The payment, its allocations, the journal, the audit row and the queued payloads become
        // visible together here.
        exec(db_, "COMMIT");
    }

  private:
    using T = std::vector<std::string>;
    using I = std::vector<int64_t>;
    // Version-4 ids as ours are: keys spread over the big tables' indexes, not appended.
    static std::string id() {
        return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    }
    // A NULL column gives a null pointer, from which a std::string must not be built, so it
    // becomes an empty string. The cast is needed because SQLite returns unsigned characters.
    static std::string text(sqlite3_stmt* st, int i) {
        const auto* p = sqlite3_column_text(st, i);
        return p ? reinterpret_cast<const char*>(p) : std::string();
    }
    // Every column read, as a row reader would.
    static void readRow(sqlite3_stmt* st) {
        // Asking for text also converts integer columns, so each value is really fetched. The
        // callers can still read the numbers as integers afterwards.
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            benchmark::DoNotOptimize(sqlite3_column_text(st, i));
    }

    void queue(const std::string& type, const std::string& entity, const std::string& payload,
               int64_t now) {
        // Each queued row gets a fresh id of its own, apart from the id of the entity it
        // describes.
        queueOutbox(id(), kOrg, type, entity, payload, now);
    }

    // Goes on counting across resets. resetPayer deletes the payments but leaves the journal
    // entries, so starting again at 1 would repeat entry numbers that are still in the file.
    int64_t count_ = 0;
};

// One instance for the whole process, so statements prepared in one call serve the next. It is
// constructed after the Shop it depends on and therefore destroyed before it, while the connection
// is still open.
RawSpread& raw() {
    static RawSpread spread(shop().raw);
    return spread;
}

void BM_RecordCustomerPaymentAutoRaw(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) {
        state.PauseTiming();
        resetPayer(s.raw);
        state.ResumeTiming();
        // sameWork has already run this once before the benchmarks start, so the first preparation
        // of the statements falls outside the timing.
        raw().run(amountDue());
    }
}

void repeated(benchmark::internal::Benchmark* b) {
    // Measures wall-clock time, which includes waiting for the disk, not just processor time. Five
    // repetitions are reported as aggregates, with the minimum added as the figure least disturbed
    // by other load.
    b->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

// The function names become the keys that main looks up in the reporter, so they have to match
// there.
BENCHMARK(BM_RecordCustomerPaymentAuto)->Apply(repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordCustomerPaymentAutoRaw)->Apply(repeated)->Unit(benchmark::kMillisecond);

// Both must leave the customer the same: every invoice paid and 250 allocations.
bool sameWork() {
    auto& s = shop();
    const std::string paid = "SELECT COUNT(*) FROM documents WHERE party_id = '" + kParty +
                             "' AND paid_minor = total_minor";
    const std::string allocated =
        "SELECT COUNT(*) FROM payment_allocations a JOIN customer_payments p ON p.id = "
        "a.payment_id WHERE p.party_id = '" +
        kParty + "'";
    int64_t figures[2][2];
    for (int run = 0; run < 2; ++run) {
        // Both runs start from the same unpaid state; otherwise the second would find the invoices
        // already settled by the first.
        resetPayer(s.raw);
        if (run == 0)
            ours();
        else
            raw().run(amountDue());
        // Read right after each run, since the next reset deletes the allocations being counted.
        figures[run][0] = scalar(s.raw, paid);
        figures[run][1] = scalar(s.raw, allocated);
    }
    // The casts match %lld on platforms where int64_t is long rather than long long.
    std::fprintf(stderr, "paid invoices: ours %lld, raw %lld; allocations: ours %lld, raw %lld\n",
                 static_cast<long long>(figures[0][0]), static_cast<long long>(figures[1][0]),
                 static_cast<long long>(figures[0][1]), static_cast<long long>(figures[1][1]));
    // Each side is compared with the expected 200 and 250, not just with the other, so two runs
    // that fell short in the same way would still fail.
    return figures[0][0] == kInvoices && figures[1][0] == kInvoices &&
           figures[0][1] == kInvoices + kDebts && figures[1][1] == kInvoices + kDebts;
}

}  // namespace
}  // namespace tavro::bench

int main(int argc, char** argv) {
    // With TZ unset, glibc checks /etc/localtime again on local time conversions. Naming that file
    // explicitly keeps the same zone and avoids the repeated check; it has to be set before any
    // time is converted.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    // Stops with exit code 1 before anything is timed if either side leaves a different result, as
    // a ratio between unequal work would mean nothing. The call also builds the shop, so that cost
    // stays out of the benchmarks.
    if (!tavro::bench::sameWork()) return 1;
    tavro::bench::TimesReporter reporter;
    tavro::bench::runInterleaved(argc, argv, reporter);
    std::printf("\n");
    // Prints the ratio of ours to the hand-written code against the goal of 2. The exit code stays
    // 0 whatever the ratio is.
    tavro::bench::printRatio("recordCustomerPaymentAuto over 200 invoices and 50 debts",
                             reporter.at("BM_RecordCustomerPaymentAuto"),
                             reporter.at("BM_RecordCustomerPaymentAutoRaw"), 2.0);
    benchmark::Shutdown();
    return 0;
}
