// The benchmarks' shop file must hold the books the program itself would keep. Every check
// here reads the generated file in plain SQL, apart from the generator's own code.
#include "bench/support/shop_file_generator.h"

#include "core/auth/auth_service.h"
#include "core/database/app_database.h"
#include "core/platform/installation_settings.h"
#include "features/operations/operations_repository.h"
#include "features/operations/write/journal_service.h"
#include "support/temp_profile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

namespace tavro::test {
namespace {

// Small enough to generate in a moment, large enough that every kind of row occurs.
constexpr double kFactor = 0.004;

// Plain SQLite access, so that the checks do not pass through the program's own database layer.
// Errors are recorded as test failures and not thrown. A failed query still returns a value, and
// it is the recorded failure that fails the test, even where the returned 0 is the very number a
// check expects.
class Sql {
  public:
    explicit Sql(const QString& path) {
        // Without the create flag a wrong path is an error here. With it SQLite would make an
        // empty file, and the mistake would show up later as missing tables.
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path.toStdString();
    }
    // SQLite can hand out a handle even when opening fails, and closing a null one does nothing,
    // so no check is needed.
    ~Sql() { sqlite3_close_v2(db_); }
    // The object owns its handle; a copy would close it a second time.
    Sql(const Sql&) = delete;
    Sql& operator=(const Sql&) = delete;

    // Runs one or more statements separated by semicolons and stops at the first that fails.
    // Result rows are dropped.
    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (error ? error : "");
            // SQLite allocated the message, so it has to be released with SQLite's own function.
            sqlite3_free(error);
        }
    }
    // The first column of the first row, or `none` when there is no row or it is NULL.
    int64_t integer(const std::string& sql, int64_t none = 0) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return none;
        }
        // An aggregate such as sum gives one row holding NULL when nothing matched, so that case
        // ends in `none` as well. A caller for whom 0 is a passing answer can pass -1 to tell the
        // two apart.
        int64_t v = none;
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL)
            v = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return v;
    }
    // Gives an empty string for no row, for NULL and for a failed query. The tests use it to name
    // one offending row in a failure message.
    std::string text(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return {};
        }
        std::string v;
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
            v = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return v;
    }

  private:
    sqlite3* db_ = nullptr;
};

// Allocations of posted payments, summed by what they settle.
const char* const kPostedAllocations =
    "(SELECT a.document_id, a.debt_id, a.payment_id, a.amount_minor FROM payment_allocations a "
    "JOIN customer_payments c ON c.id = a.payment_id AND c.status = 'posted')";

// Generates the shop file once for the whole suite, since the tests read the same books, while
// each test gets its own connection. A test that changes rows must work on a copy, as the
// reposting test does, or the tests after it would see the changes.
class ShopFileTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Held by pointer and filled here, so that testRoot() is not called during static
        // initialisation.
        path_ = new QString(testRoot() + QStringLiteral("/shop.sqlite"));
        bench::generateShopFile(*path_, kFactor);
    }
    static void TearDownTestSuite() {
        delete path_;
        path_ = nullptr;
    }
    static const QString& path() { return *path_; }

    // Built with each test object, which happens after SetUpTestSuite has written the file.
    Sql sql{path()};

  private:
    static QString* path_;
};

QString* ShopFileTest::path_ = nullptr;

TEST_F(ShopFileTest, EveryEntryBalancesAndEveryRowReferencesWhatExists) {
    // A floor on the row count, because the searches for offenders below would also find none in
    // an empty journal.
    EXPECT_GT(sql.integer("SELECT count(*) FROM journal_entries"), 1000);
    // The outer join keeps entries that have no lines. Their sums become 0 and the last condition
    // reports them, as it does entries whose lines are all zero.
    EXPECT_EQ(
        sql.integer("SELECT count(*) FROM (SELECT e.id FROM journal_entries e "
                    "LEFT JOIN journal_lines l ON l.journal_entry_id = e.id GROUP BY e.id "
                    "HAVING coalesce(sum(l.debit_minor), 0) <> coalesce(sum(l.credit_minor), 0) "
                    "OR coalesce(sum(l.debit_minor), 0) = 0)"),
        0);
    // Exactly one side of a line may be positive. A debit of 500 with a credit of 0 compares 1 = 0
    // and is accepted; two positive or two zero sides compare equal and are counted.
    EXPECT_EQ(sql.integer("SELECT count(*) FROM journal_lines WHERE debit_minor < 0 OR "
                          "credit_minor < 0 OR (debit_minor > 0) = (credit_minor > 0)"),
              0);
    // Gives one row for each dangling reference, whether or not foreign keys were enforced while
    // the rows were written.
    EXPECT_EQ(sql.integer("SELECT count(*) FROM pragma_foreign_key_check"), 0);
}

// Per document: its payment entries, what posted customer payments settled of it, what
// supplier payments paid of it, and what its entry put on 111 and on 113.
const char* const kPaidBy =
    "WITH entries AS (SELECT document_id, sum(amount_minor) AS v FROM document_payments GROUP "
    "BY document_id), settled AS (SELECT a.document_id, sum(a.amount_minor) AS v FROM "
    "payment_allocations a JOIN customer_payments c ON c.id = a.payment_id AND c.status = "
    "'posted' WHERE a.document_id IS NOT NULL GROUP BY a.document_id), suppliers AS (SELECT "
    "document_id, sum(amount_minor) AS v FROM supplier_payments WHERE document_id IS NOT NULL "
    "GROUP BY document_id), posted AS (SELECT e.source_id AS document_id, sum(CASE WHEN "
    "l.account_id = 'acc-111' THEN l.credit_minor ELSE 0 END) AS cash, sum(CASE WHEN "
    "l.account_id = 'acc-113' THEN l.debit_minor ELSE 0 END) AS owed FROM journal_entries e "
    "JOIN journal_lines l ON l.journal_entry_id = e.id GROUP BY e.source_id), paid AS (SELECT "
    "d.document_type AS type, d.total_minor AS total, d.paid_minor AS paid, coalesce(p.v, 0) AS "
    "entries, coalesce(s.v, 0) AS settled, coalesce(u.v, 0) AS suppliers, coalesce(j.cash, 0) "
    "AS cash, coalesce(j.owed, 0) AS owed FROM documents d LEFT JOIN entries p ON p.document_id "
    "= d.id LEFT JOIN settled s ON s.document_id = d.id LEFT JOIN suppliers u ON u.document_id "
    "= d.id LEFT JOIN posted j ON j.document_id = d.id) ";

// A sale of 1000 with 300 in payment entries and 200 allocated later must show 500 paid, and its
// own entry must have put 700 on account 113. The later 200 raises the paid amount but is no part
// of that entry.
TEST_F(ShopFileTest, PaidAmountsAreWhatTheirPaymentsSettle) {
    // The prefix ends after its last common table, so each check appends its own SELECT. It sums
    // payments, allocations and lines per document before joining them; joined raw, two payments
    // and three allocations would make six rows and inflate every sum.
    const std::string paid = kPaidBy;
    // These two floors make sure that later settlements occur at all, otherwise the equalities
    // below would prove little.
    EXPECT_GT(sql.integer(paid + "SELECT count(*) FROM paid WHERE settled > 0"), 10);
    EXPECT_GT(sql.integer(paid + "SELECT count(*) FROM paid WHERE suppliers > 0"), 10);
    // A sale is paid by its payment entries and then by the allocations of customer payments;
    // its entry posted the entries and left the rest on the customer.
    EXPECT_EQ(sql.integer(paid + "SELECT count(*) FROM paid WHERE type = 'sale' AND (paid <> "
                                 "entries + settled OR owed <> total - entries)"),
              0);
    // A purchase is paid at once in cash and then by supplier payments against it.
    EXPECT_EQ(sql.integer(paid + "SELECT count(*) FROM paid WHERE type = 'purchase' AND paid <> "
                                 "cash + suppliers"),
              0);
    // Holds for all document types: nothing is paid below zero or beyond the total.
    EXPECT_EQ(sql.integer("SELECT count(*) FROM documents WHERE paid_minor < 0 OR "
                          "paid_minor > total_minor"),
              0);
}

// A customer with a sale of 1000 paid up to 400, a debt of 500 settled by 200 and a payment of 700
// with 650 allocated owes 600 + 300 - 50 = 850.
TEST_F(ShopFileTest, CustomerBalancesAgreeWithTheReceivablesAccount) {
    // The balance: unpaid parts of posted sales, plus debts less what settled them, less the
    // unallocated parts of posted payments. Compared customer by customer with account 113.
    const std::string balances =
        std::string(
            "SELECT party_id, sum(v) AS v FROM (SELECT party_id, total_minor - "
            "paid_minor AS v FROM documents WHERE document_type = 'sale' AND status = "
            "'posted' AND deleted_at IS NULL AND party_id IS NOT NULL "
            "UNION ALL SELECT d.party_id, d.amount_minor - (SELECT coalesce(sum("
            "a.amount_minor), 0) FROM ") +
        kPostedAllocations +
        " a WHERE a.debt_id = d.id) FROM customer_debts d "
        "UNION ALL SELECT c.party_id, (SELECT coalesce(sum(a.amount_minor), 0) FROM "
        "payment_allocations a WHERE a.payment_id = c.id) - c.amount_minor FROM "
        "customer_payments c WHERE c.status = 'posted') GROUP BY party_id";
    // Debits raise what a customer owes and credits lower it. Lines without a party form a group
    // of their own, so they are not silently dropped.
    const std::string receivables =
        "SELECT l.party_id, sum(l.debit_minor - l.credit_minor) AS v FROM journal_lines l JOIN "
        "journal_entries e ON e.id = l.journal_entry_id AND e.status = 'posted' WHERE "
        "l.account_id = 'acc-113' GROUP BY l.party_id";
    EXPECT_GT(sql.integer("SELECT count(*) FROM (" + balances + ") WHERE v <> 0"), 5);
    // EXCEPT looks in one direction only, so the comparison is made both ways. Zero balances are
    // left out because a customer who owes nothing may be present on one side and absent from the
    // other.
    EXPECT_EQ(
        sql.integer("SELECT count(*) FROM (SELECT * FROM (" + balances +
                    ") WHERE v <> 0 EXCEPT SELECT * FROM (" + receivables + ") WHERE v <> 0)"),
        0);
    EXPECT_EQ(sql.integer("SELECT count(*) FROM (SELECT * FROM (" + receivables +
                          ") WHERE v <> 0 EXCEPT SELECT * FROM (" + balances + ") WHERE v <> 0)"),
              0);
}

TEST_F(ShopFileTest, StockNeverGoesBelowWhatTheProgramAllows) {
    // Running balances per product and warehouse, taking a second's incoming movements first.
    // Products that forbid negative stock never go below zero; counts, write-offs and transfers
    // never take out what is not there, whatever the product allows.
    EXPECT_GT(sql.integer("SELECT count(*) FROM stock_movements WHERE movement_type = "
                          "'transfer_out'"),
              100);
    // The running sum sits in a subquery because WHERE cannot hold a window function. ROWS adds
    // one movement at a time. The default frame would take equal quantities of the same second
    // together: two movements of -1000 from a balance of 1500 would both show -500, where the
    // steps are 500 and then -500.
    EXPECT_EQ(sql.integer("SELECT count(*) FROM (SELECT m.movement_type, p.track_inventory AS "
                          "tracked, p.allow_negative_stock AS negative, sum(m.quantity_milli) "
                          "OVER (PARTITION BY m.product_id, m.warehouse_id ORDER BY m.occurred_at, "
                          "m.quantity_milli DESC ROWS UNBOUNDED PRECEDING) AS balance FROM "
                          "stock_movements m JOIN products p ON p.id = m.product_id) WHERE "
                          "balance < 0 AND ((tracked = 1 AND negative = 0) OR movement_type IN "
                          "('transfer_out', 'waste', 'inventory_adjustment'))"),
              0);
    // Products that are not tracked must have no movements at all, not merely a balance that
    // nobody looks at.
    EXPECT_EQ(sql.integer("SELECT count(*) FROM stock_movements m JOIN products p ON p.id = "
                          "m.product_id WHERE p.track_inventory = 0"),
              0);
}

// The account is judged by its final balance, the shifts one by one. A shift opened with 10000
// that has a sale of 2500 and a movement of 1000 outside the adding set must expect 11500.
TEST_F(ShopFileTest, TheCashBoxNeverEndsNegative) {
    // The sum over no lines is NULL, which becomes -1 and fails. With the default of 0 an empty
    // journal would pass.
    EXPECT_GE(sql.integer("SELECT sum(debit_minor - credit_minor) FROM journal_lines WHERE "
                          "account_id = 'acc-111'",
                          -1),
              0);
    EXPECT_EQ(sql.integer("SELECT count(*) FROM cash_shifts WHERE expected_cash_minor < 0"), 0);
    // Each shift's expected cash follows its movements: the adding set adds, the rest subtracts.
    EXPECT_EQ(sql.integer("SELECT count(*) FROM cash_shifts s WHERE s.expected_cash_minor <> "
                          "s.opening_cash_minor + (SELECT coalesce(sum(CASE WHEN m.movement_type "
                          "IN ('sale', 'deposit', 'customer_payment', 'purchase_return') THEN "
                          "m.amount_minor ELSE -m.amount_minor END), 0) FROM cash_movements m "
                          "WHERE m.shift_id = s.id)"),
              0);
}

TEST_F(ShopFileTest, RecordsCarryTheProgramsNamesAndNumbers) {
    struct Case {
        const char* what;
        const char* sql;
    };
    // Each query counts the rows that break its rule. A pattern such as 'RCP-[0-9]*' asks for the
    // prefix and one digit, then accepts anything. The transfers query compares two truth values,
    // so transfer movements and the stock_transfer source must go together in both directions. A
    // transfer is exactly two rows that cancel out, such as -3000 and 3000.
    const Case cases[] = {
        {"stock source types",
         "SELECT count(*) FROM stock_movements WHERE source_type NOT IN ('product_opening', "
         "'purchase', 'sale', 'sale_return', 'purchase_return', 'inventory_adjustment', "
         "'stock_transfer', 'waste')"},
        {"transfers",
         "SELECT count(*) FROM stock_movements WHERE movement_type IN "
         "('transfer_out', 'transfer_in') <> (source_type = 'stock_transfer')"},
        {"transfer pairs",
         "SELECT count(*) FROM (SELECT source_id FROM stock_movements WHERE source_type = "
         "'stock_transfer' GROUP BY source_id HAVING count(*) <> 2 OR sum(quantity_milli) <> 0)"},
        {"receipts",
         "SELECT count(*) FROM customer_payments WHERE payment_number NOT GLOB "
         "'RCP-[0-9]*'"},
        {"supplier payments",
         "SELECT count(*) FROM supplier_payments WHERE payment_number NOT GLOB 'SPAY-[0-9]*'"},
        {"debts", "SELECT count(*) FROM customer_debts WHERE debt_number NOT GLOB 'DEBT-[0-9]*'"},
        {"expenses", "SELECT count(*) FROM expenses WHERE expense_number NOT GLOB 'EXP-[0-9]*'"},
        {"purchase orders",
         "SELECT count(*) FROM purchase_orders WHERE order_number NOT GLOB 'PO-[0-9]*'"},
        {"entries", "SELECT count(*) FROM journal_entries WHERE entry_number NOT GLOB 'JE-[0-9]*'"},
        {"documents",
         "SELECT count(*) FROM documents WHERE document_number NOT GLOB CASE document_type "
         "WHEN 'sale' THEN 'POS01-S-[0-9]*' WHEN 'purchase' THEN 'POS01-P-[0-9]*' WHEN "
         "'sale_return' THEN 'POS01-SR-[0-9]*' ELSE 'POS01-PR-[0-9]*' END"},
    };
    // With -1 for a missing answer, only a real count of 0 passes.
    for (const Case& c : cases) EXPECT_EQ(sql.integer(c.sql, -1), 0) << c.what;
}

// The queued payload is a JSON copy of an entry, and two checks cover it together. The first
// compares the header fields and the number of lines, the second finds each queued line by its id
// and compares it with the stored one.
TEST_F(ShopFileTest, QueuedEntriesCarryTheirLines) {
    EXPECT_GT(sql.integer("SELECT count(*) FROM sync_outbox WHERE entity_type = 'journal_entry'"),
              10);
    // The outer join keeps queued entries whose journal entry does not exist, and the NULL test
    // counts them.
    EXPECT_EQ(sql.integer("SELECT count(*) FROM sync_outbox o LEFT JOIN journal_entries e ON "
                          "e.id = o.entity_id WHERE o.entity_type = 'journal_entry' AND (e.id IS "
                          "NULL OR json_extract(o.payload_json, '$.source_id') <> e.source_id OR "
                          "json_extract(o.payload_json, '$.source_type') <> e.source_type OR "
                          "json_extract(o.payload_json, '$.entry_number') <> e.entry_number OR "
                          "json_array_length(o.payload_json, '$.lines') <> (SELECT count(*) FROM "
                          "journal_lines l WHERE l.journal_entry_id = e.id))"),
              0);
    // json_each turns the lines array into one row per line. The party is compared with IS NOT
    // because it can be NULL: with <> a party on one side and none on the other would give NULL
    // and go uncounted.
    EXPECT_EQ(sql.integer("SELECT count(*) FROM sync_outbox o, json_each(o.payload_json, "
                          "'$.lines') j LEFT JOIN journal_lines l ON l.id = json_extract(j.value, "
                          "'$.id') WHERE o.entity_type = 'journal_entry' AND (l.id IS NULL OR "
                          "l.journal_entry_id <> o.entity_id OR l.line_number <> "
                          "json_extract(j.value, '$.line_number') OR l.account_id <> "
                          "json_extract(j.value, '$.account_id') OR l.debit_minor <> "
                          "json_extract(j.value, '$.debit_minor') OR l.credit_minor <> "
                          "json_extract(j.value, '$.credit_minor') OR l.party_id IS NOT "
                          "json_extract(j.value, '$.party_id'))"),
              0);
}

// The file is loaded without its derived tables and triggers and then opened once by the
// program, which makes them: it must hold every object a file made by the program holds, and
// the kept totals must be the sums of its rows, so that the benchmarks' copies open at once.
TEST_F(ShopFileTest, HoldsTheProgramsDerivedObjectsSummedFromItsRows) {
    const QString fresh = testRoot() + QStringLiteral("/fresh.sqlite");
    // A file left by an earlier run would be opened as it stands and not created anew.
    QFile::remove(fresh);
    {
        // The block ends this connection before the file is attached below. The int64_t braces
        // make the multiplication 64-bit, as the product does not fit in an int.
        AppDatabase db(AppDatabase::directConnection(fresh),
                       std::make_shared<FixedClock>(int64_t{1'640'908'800} * 1'000'000));
        // Running a query makes sure the database has really been opened before the block ends.
        db.customSelect(QStringLiteral("SELECT 1"));
    }
    // Attaching puts both schemas within reach of one connection, so that EXCEPT can compare them.
    sql.exec("ATTACH DATABASE '" + fresh.toStdString() + "' AS fresh");
    // Lists type, name and defining SQL, so an object that exists in both files but is defined
    // differently counts as a difference. Names starting with sqlite_ belong to SQLite itself. The
    // underscore is escaped because LIKE would otherwise take it for any character.
    auto of = [](const std::string& schema) {
        return "SELECT type, name, coalesce(sql, '') FROM " + schema +
               ".sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
    };
    EXPECT_GT(sql.integer("SELECT count(*) FROM (" + of("main") + ") WHERE type = 'trigger'"), 0);
    // Objects the program makes that the generated file lacks or defines otherwise. The message
    // names one of them, and its query runs only when the check fails.
    EXPECT_EQ(sql.integer("SELECT count(*) FROM (" + of("fresh") + " EXCEPT " + of("main") + ")"),
              0)
        << sql.text("SELECT type || ' ' || name FROM (" + of("fresh") + " EXCEPT " + of("main") +
                    ") LIMIT 1");
    // The other direction: anything left over from loading that the program would not make is a
    // difference as well.
    EXPECT_EQ(sql.integer("SELECT count(*) FROM (" + of("main") + " EXCEPT " + of("fresh") + ")"),
              0);

    // Both queries of a pair must give the same columns in the same order, since EXCEPT compares
    // by position. Keys whose rows cancel out still count: 5000 and -5000 sum to a row of 0, and
    // the kept table must hold that row too.
    const struct {
        const char* kept;
        const char* summed;
    } totals[] = {
        {"SELECT product_id, warehouse_id, quantity_milli FROM figure_stock",
         "SELECT product_id, warehouse_id, sum(quantity_milli) FROM stock_movements GROUP BY 1, 2"},
        {"SELECT product_id, quantity_milli FROM figure_product_stock",
         "SELECT product_id, sum(quantity_milli) FROM stock_movements GROUP BY 1"},
        {"SELECT account_id, debit_minor, credit_minor FROM figure_accounts",
         "SELECT account_id, sum(debit_minor), sum(credit_minor) FROM journal_lines GROUP BY 1"},
    };
    for (const auto& t : totals) {
        // Puts the pair's query into the failure messages, as all pairs run through the same three
        // checks.
        SCOPED_TRACE(t.kept);
        const std::string kept = t.kept, summed = t.summed;
        EXPECT_GT(sql.integer("SELECT count(*) FROM (" + kept + ")"), 0);
        EXPECT_EQ(sql.integer("SELECT count(*) FROM (" + kept + " EXCEPT " + summed + ")"), 0);
        EXPECT_EQ(sql.integer("SELECT count(*) FROM (" + summed + " EXCEPT " + kept + ")"), 0);
    }
    // The search index agrees with the rows it indexes (an error otherwise).
    EXPECT_GT(sql.integer("SELECT count(*) FROM audit_logs"), 0);
    // This FTS5 command stores no row. The rank of 1 extends the check from the index's own
    // structure to the content it was built from, and a mismatch comes back as an SQL error, which
    // exec records.
    sql.exec(
        "INSERT INTO audit_logs_search(audit_logs_search, rank) VALUES ('integrity-check', 1)");
}

// The program posts the same records itself: a copy of the file with the journal emptied and
// every paid amount taken back to what it was when posted is handed to the ledger's start-up
// posting, whose entries must be the generator's, line by line. That posting books every
// payment and expense through the cash box, so only cash ones are compared.
TEST_F(ShopFileTest, PostingsAreTheProgramsOwn) {
    const QString copy = testRoot() + QStringLiteral("/shop-reposted.sqlite");
    // QFile::copy does not overwrite, so a copy left by an earlier run would make the next line
    // fail.
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(path(), copy));
    {
        Sql c(copy);
        // A sale paid 500, of which 200 was allocated later, goes back to 300. A purchase paid
        // 800, of which 300 came from supplier payments, goes back to 500. This connection closes
        // with the block, before the program opens the copy.
        c.exec(std::string("UPDATE documents SET paid_minor = paid_minor - (SELECT coalesce(sum("
                           "amount_minor), 0) FROM ") +
               kPostedAllocations +
               " a WHERE a.document_id = documents.id) - (SELECT coalesce(sum(amount_minor), 0) "
               "FROM supplier_payments s WHERE s.document_id = documents.id)");
        // Lines go before the entries they reference. The queue is emptied along with them because
        // it holds payloads of the deleted entries.
        c.exec("DELETE FROM journal_lines; DELETE FROM journal_entries; DELETE FROM sync_outbox");
    }
    {
        // The new entries get their times and ids from this clock and generator, so neither can be
        // expected to match the generated file, and the comparison below leaves them out.
        auto clock = std::make_shared<FixedClock>(int64_t{1'735'689'600} * 1'000'000);
        auto uuid = std::make_shared<SequenceUuidGenerator>();
        AppDatabase db(AppDatabase::directConnection(copy), clock);
        AuthService auth(db, uuid, clock, platform::InstallationSettings::load());
        // Declared last and so destroyed first, while the database and the sign-in service it was
        // given still exist. The whole block is over before the copy is opened again.
        OperationsRepository operations(db, uuid, auth, clock);
        operations.journal().ensureAccountingLedger();
    }

    // From here on `main` is the reposted copy and `generated` is the file under test.
    Sql c(copy);
    c.exec("ATTACH DATABASE '" + path().toStdString() + "' AS generated");
    // Picks what identifies a line by meaning: its source, position, account, party and amounts.
    // Sales, purchases, returns and debts are taken whole; payments and expenses are found through
    // their own tables, where the method can be tested.
    auto lines = [](const std::string& schema) {
        return "SELECT e.source_type, e.source_id, l.line_number, l.account_id, l.party_id, "
               "l.debit_minor, l.credit_minor FROM " +
               schema + ".journal_entries e JOIN " + schema +
               ".journal_lines l ON l.journal_entry_id = e.id WHERE e.source_type IN ('sale', "
               "'purchase', 'sale_return', 'purchase_return', 'customer_debt') OR e.source_id "
               "IN (SELECT id FROM " +
               schema +
               ".customer_payments WHERE payment_method = 'cash' UNION ALL SELECT id FROM " +
               schema +
               ".supplier_payments WHERE payment_method = 'cash' UNION ALL SELECT id FROM " +
               schema + ".expenses WHERE payment_method = 'cash')";
    };
    // Five source types are named in the filter and three more come through the payment and
    // expense tables. All eight must occur, or the comparison would pass over a kind that is
    // absent.
    EXPECT_EQ(c.integer("SELECT count(DISTINCT source_type) FROM (" + lines("generated") + ")"), 8);
    // The EXCEPT below drops duplicates and looks only for generated lines that the program did
    // not post. An extra line posted by the program shows up in this count instead.
    EXPECT_EQ(c.integer("SELECT count(*) FROM (" + lines("generated") + ")"),
              c.integer("SELECT count(*) FROM (" + lines("main") + ")"));
    EXPECT_EQ(
        c.integer("SELECT count(*) FROM (" + lines("generated") + " EXCEPT " + lines("main") + ")"),
        0)
        << c.text("SELECT source_type || ' ' || source_id || ' ' || account_id FROM (" +
                  lines("generated") + " EXCEPT " + lines("main") + ") LIMIT 1");
}

}  // namespace
}  // namespace tavro::test
