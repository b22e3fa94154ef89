/*
 * These tests pull changes into a test database and read back the rows they leave: paid amounts,
 * cheques, journal entries, debts and expenses. Parties come from SetUp, documents are seeded per
 * test, and small builders make the JSON payloads handed to change() and pull(). The order of
 * pulls within a test matters, because later steps start from the amounts and entries that earlier
 * ones left. Most steps are followed by a repeat or a reversal, to show that an effect happens
 * once and can be undone.
 */
#include "applier_fixture.h"

namespace tavro::test {
namespace {

// Adds two parties to the base fixture. Seeded documents and payments belong to "c1"; "c2" serves
// as the target of the customer merge.
class ReceivablesAppliersTest : public AppliersTest {
  protected:
    void SetUp() override {
        AppliersTest::SetUp();
        insertRow(QStringLiteral("parties"), QStringLiteral("c1"));
        insertRow(QStringLiteral("parties"), QStringLiteral("c2"));
    }
    // Inserts the row by id first and then overwrites the columns these tests depend on. The party
    // is fixed to "c1", so SetUp must have inserted that party before. Amounts are in minor units,
    // and paid may start above zero to leave only part of the total open.
    void seedDocument(const QString& id, const char* type, int64_t total, int64_t paid) {
        insertRow(QStringLiteral("documents"), id);
        db->customStatement(QStringLiteral("UPDATE documents SET document_type = ?, "
                                           "total_minor = ?, paid_minor = ?, party_id = 'c1' "
                                           "WHERE id = ?"),
                            {QString::fromLatin1(type), total, paid, id});
    }
    int64_t paidOf(const QString& id) { return rowById(db->documents(), id).paidMinor; }
    // Works for a table whose id column is named id. getSingle expects one matching row, so a test
    // may call this only for a row that should exist.
    template <class Table>
    typename Table::Row rowById(const Table& t, const QString& id) {
        return db->select(t).where(t.id.equals(id)).getSingle();
    }
    // Builds the payload of a customer payment. The "allocations" key is written even for a null
    // argument, so a test that wants the key absent has to erase it afterwards. The number is
    // fixed, so two payments in one test share "CP-1" and differ by their change id.
    static Json payment(int64_t amount, Json allocations, const char* document = nullptr,
                        const char* status = "posted") {
        Json p{{"party_id", "c1"},
               {"payment_number", "CP-1"},
               {"amount_minor", amount},
               {"payment_method", "cash"},
               {"status", status},
               {"payment_date", "2024-03-01T10:00:00"},
               {"allocations", std::move(allocations)}};
        // Without a document the key is left out altogether instead of being sent as null.
        if (document) p["document_id"] = document;
        return p;
    }
    // One allocation object, used both as an element of the "allocations" array and alone under
    // the singular "allocation" key.
    static Json allocation(const char* id, const char* document, int64_t amount) {
        return {{"id", id}, {"document_id", document}, {"amount_minor", amount}};
    }
};

// A payment spread over three invoices pays each by its allocation once, capped at the total;
// a pulled reversal gives the amounts back.
TEST_F(ReceivablesAppliersTest, PaidAmountsFollowAllocationsAndReversal) {
    // The open amounts are 3000, 2000 - 500 = 1500 and 1000 - 800 = 200, which together make the
    // 4700 of the payment below. Starting i2 and i3 partly paid lets the reversal show that only
    // the payment's share is taken back.
    seedDocument(QStringLiteral("i1"), "sale", 3000, 0);
    seedDocument(QStringLiteral("i2"), "sale", 2000, 500);
    seedDocument(QStringLiteral("i3"), "sale", 1000, 800);
    const Json spread = payment(
        4700,
        {allocation("a1", "i1", 3000), allocation("a2", "i2", 1500), allocation("a3", "i3", 200)},
        "i1");
    pull({change("customer_payment", QStringLiteral("pay"), 1, spread)});
    EXPECT_EQ(paidOf(QStringLiteral("i1")), 3000);  // not also raised by "document_id"
    EXPECT_EQ(paidOf(QStringLiteral("i2")), 2000);
    EXPECT_EQ(paidOf(QStringLiteral("i3")), 1000);
    EXPECT_EQ(count(QStringLiteral("payment_allocations")), 3);

    // A later version of the same posted payment does not pay again.
    pull({change("customer_payment", QStringLiteral("pay"), 2, spread)});
    EXPECT_EQ(paidOf(QStringLiteral("i1")), 3000);

    // The status change carries no amounts, so what to give back has to come from what the earlier
    // pull stored: 3000 - 3000 = 0, 2000 - 1500 = 500 and 1000 - 200 = 800.
    pull({change("customer_payment_status", QStringLiteral("pay"), 0, {{"status", "reversed"}})});
    EXPECT_EQ(paidOf(QStringLiteral("i1")), 0);
    EXPECT_EQ(paidOf(QStringLiteral("i2")), 500);
    EXPECT_EQ(paidOf(QStringLiteral("i3")), 800);
    const auto held = rowById(db->customerPayments(), QStringLiteral("pay"));
    EXPECT_EQ(held.status, QStringLiteral("reversed"));
    // The status change came with version 0, yet the payment keeps the version 2 of its last full
    // change.
    EXPECT_EQ(held.version, 2);

    // Reversed once, a repeated status change gives nothing back again.
    pull({change("customer_payment_status", QStringLiteral("pay"), 0, {{"status", "reversed"}})});
    // A second reversal would show here, as it would take another 1500 off the 500 that was paid
    // before this payment existed.
    EXPECT_EQ(paidOf(QStringLiteral("i2")), 500);
}

TEST_F(ReceivablesAppliersTest, VersionedReversalAndSingleAllocation) {
    // Only 8000 - 6000 = 2000 is open, less than the 5000 paid next, so the cap takes effect.
    seedDocument(QStringLiteral("d"), "sale", 8000, 6000);
    Json single = payment(5000, nullptr, "d");
    // Passing nullptr left a JSON null under this key. Erasing it gives a payment that names its
    // document through "document_id" alone.
    single.erase("allocations");
    pull({change("customer_payment", QStringLiteral("p1"), 1, single)});
    EXPECT_EQ(paidOf(QStringLiteral("d")), 8000);  // capped at the total

    // Here the reversal arrives as a newer version of the whole payment, not as a separate status
    // change as in the test above.
    single["status"] = "reversed";
    pull({change("customer_payment", QStringLiteral("p1"), 2, single)});
    // The reversal takes off the payment's full 5000, not the 2000 that the cap let through: 8000
    // - 5000 = 3000.
    EXPECT_EQ(paidOf(QStringLiteral("d")), 3000);

    Json one = payment(100, nullptr);
    one.erase("allocations");
    // The payment has neither "document_id" nor "allocations", so this single object is its one
    // link to the document.
    one["allocation"] = allocation("only", "d", 100);
    // The cheque travels inside the payment but has an id of its own, and the later status change
    // addresses it by that id.
    one["check"] = {{"id", "chk"},
                    {"check_number", "9"},
                    {"bank_name", "B"},
                    {"status", "pending"},
                    {"due_date", "2024-04-01"}};
    pull({change("customer_payment", QStringLiteral("p2"), 1, one)});
    // One row after two payments: p2 stored its allocation, while p1, linked by "document_id"
    // only, left none.
    EXPECT_EQ(count(QStringLiteral("payment_allocations")), 1);
    EXPECT_EQ(paidOf(QStringLiteral("d")), 3100);

    // The cheque's partial update: none clears, the fee defaults.
    db->customStatement(
        QStringLiteral("UPDATE received_checks SET notes = 'n', return_fee_minor = 5"));
    pull({change("received_check_status", QStringLiteral("chk"), 0, {{"status", "collected"}})});
    const auto check = rowById(db->receivedChecks(), QStringLiteral("chk"));
    EXPECT_EQ(check.status, QStringLiteral("collected"));
    EXPECT_EQ(check.notes, std::nullopt);
    EXPECT_EQ(check.returnFeeMinor, 0);
}

// Pulled settlements post in the document's direction, once per payment entry, and the books
// stay balanced after every settlement and journal entry.
TEST_F(ReceivablesAppliersTest, CardSettlementsPostOnceInTheDocumentsDirection) {
    seedDocument(QStringLiteral("sale"), "sale", 1000, 1000);
    seedDocument(QStringLiteral("buy"), "purchase", 700, 700);
    // Each document gets one pending card entry. A settlement names this entry and not the
    // document, so the direction has to be found through document_id.
    for (const auto& [entry, document] : {std::pair{"e-sale", "sale"}, std::pair{"e-buy", "buy"}}) {
        insertRow(QStringLiteral("document_payments"), QString::fromLatin1(entry));
        db->customStatement(
            QStringLiteral("UPDATE document_payments SET document_id = ?, status = 'pending', "
                           "method = 'card' WHERE id = ?"),
            {QString::fromLatin1(document), QString::fromLatin1(entry)});
    }
    // The entry id is sent twice, as the id of the change and as "payment_id".
    const auto settle = [](const char* entry, int64_t amount) {
        return change("card_settlement", QString::fromLatin1(entry), 0,
                      {{"payment_id", entry}, {"amount_minor", amount}, {"reference", "R"}});
    };
    // The third change repeats the first within the same pull. It must add no journal entry, so
    // two are expected, not three.
    pull({settle("e-sale", 1000), settle("e-buy", 700), settle("e-sale", 1000)});
    EXPECT_EQ(count(QStringLiteral("journal_entries")), 2);
    // Both posted in the same microsecond, yet numbered apart, as the writers number theirs.
    const auto numbers = db->customSelect(
        QStringLiteral("SELECT entry_number AS n, description AS d FROM journal_entries ORDER BY "
                       "rowid"));
    EXPECT_EQ(numbers[0].text(QStringLiteral("n")),
              QStringLiteral("JE-%1").arg(clock->nowMicros()));
    EXPECT_EQ(numbers[1].text(QStringLiteral("n")),
              QStringLiteral("JE-%1").arg(clock->nowMicros() + 1));
    EXPECT_EQ(numbers[1].text(QStringLiteral("d")), QStringLiteral("تسوية دفعة بطاقة"));
    // Finds lines through the source id of their entry, not the entry's own id, so the same query
    // still works after another entry has replaced the local one.
    const auto linesOf = [&](const char* source) {
        return db->customSelect(
            QStringLiteral("SELECT l.account_id AS a, l.debit_minor AS d FROM journal_lines l "
                           "JOIN journal_entries e ON e.id = l.journal_entry_id "
                           "WHERE e.source_id = ? ORDER BY l.line_number"),
            {QString::fromLatin1(source)});
    };
    const auto sale = linesOf("e-sale");
    ASSERT_EQ(sale.size(), 2u);
    EXPECT_EQ(sale[0].text(QStringLiteral("a")), QStringLiteral("acc-116"));
    EXPECT_EQ(sale[0].integer(QStringLiteral("d")), 1000);
    const auto buy = linesOf("e-buy");
    ASSERT_EQ(buy.size(), 2u);
    // For a purchase the accounts swap places: acc-112 is on the first line and acc-116 on the
    // second, where the sale has acc-116 first.
    EXPECT_EQ(buy[0].text(QStringLiteral("a")), QStringLiteral("acc-112"));
    EXPECT_EQ(buy[1].text(QStringLiteral("a")), QStringLiteral("acc-116"));
    EXPECT_EQ(rowById(db->documentPayments(), QStringLiteral("e-buy")).status,
              QStringLiteral("settled"));
    // Both sides add up to 1000 + 700 = 1700. Posting the repeated sale settlement would have made
    // it 2700.
    EXPECT_EQ(journalTotals(), std::make_pair(int64_t{1700}, int64_t{1700}));

    // The settling device's own entry replaces every local entry of the source, however many.
    const auto settledElsewhere = [](const char* id) {
        return change("journal_entry", QString::fromLatin1(id), 0,
                      {{"entry_number", "JE-9"},
                       {"description", "d"},
                       {"source_type", "card_settlement"},
                       {"source_id", "e-sale"},
                       {"status", "posted"},
                       {"entry_date", "2024-03-01T10:00:00"},
                       {"created_at", "2024-03-01T10:00:00"},
                       {"lines",
                        {{{"id", std::string(id) + "-1"},
                          {"account_id", "acc-116"},
                          {"line_number", 1},
                          {"debit_minor", 1000},
                          {"credit_minor", 0}},
                         {{"id", std::string(id) + "-2"},
                          {"account_id", "acc-112"},
                          {"line_number", 2},
                          {"debit_minor", 0},
                          {"credit_minor", 1000}}}}});
    };
    // A second local entry for the same source, so that the pull below has more than one to
    // replace.
    insertRow(QStringLiteral("journal_entries"), QStringLiteral("stray"));
    db->customStatement(
        QStringLiteral("UPDATE journal_entries SET source_type = "
                       "'card_settlement', source_id = 'e-sale' WHERE id = 'stray'"));
    pull({settledElsewhere("je-remote")});
    // There were three entries before the pull. The two for "e-sale" give way to "je-remote", and
    // the purchase's entry stays.
    EXPECT_EQ(count(QStringLiteral("journal_entries")), 2);
    EXPECT_EQ(linesOf("e-sale").size(), 2u);
    EXPECT_EQ(journalTotals(), std::make_pair(int64_t{1700}, int64_t{1700}));
    // Arriving first, it holds a later settlement back from posting again.
    pull({settle("e-sale", 1000)});
    EXPECT_EQ(count(QStringLiteral("journal_entries")), 2);
}

// All changes go in one pull, and their order matters: the debt, the installment and the promise
// are created for "c1" before the merge moves that party's rows to "c2".
TEST_F(ReceivablesAppliersTest, MergeDebtsCashAndExpenses) {
    seedDocument(QStringLiteral("d"), "sale", 100, 0);
    insertRow(QStringLiteral("cash_shifts"), QStringLiteral("sh"));
    pull({change("customer_debt", QStringLiteral("debt"), 1,
                 {{"party_id", "c1"},
                  {"debt_number", "D-1"},
                  {"description", "x"},
                  {"status", "open"},
                  {"amount_minor", 50},
                  {"debt_date", "2024-03-01"}}),
          change("customer_installment", QStringLiteral("in"), 0,
                 {{"party_id", "c1"},
                  {"status", "open"},
                  {"installment_number", 1},
                  {"amount_minor", 50},
                  {"due_date", "2024-04-01"}}),
          change("collection_promise", QStringLiteral("pr"), 0,
                 {{"party_id", "c1"},
                  {"status", "open"},
                  {"promised_amount_minor", 50},
                  {"promised_date", "2024-04-01"}}),
          change("customer_merge", QStringLiteral("m"), 0,
                 {{"source_id", "c1"}, {"target_id", "c2"}}),
          change("cash_movement", QStringLiteral("cm"), 0,
                 {{"shift_id", "sh"},
                  {"movement_type", "in"},
                  {"description", "x"},
                  {"amount_minor", 10},
                  {"occurred_at", "2024-03-01T10:00:00"}},
                 "delete"),
          change("expense", QStringLiteral("ex"), 3,
                 {{"expense_number", "E-1"},
                  {"category", "rent"},
                  {"description", "x"},
                  {"payment_method", "cash"},
                  {"amount_minor", 10},
                  {"expense_date", "2024-03-01"}},
                 "delete")});
    // A table name cannot be a bound parameter, so it is put into the text. Each of these tables
    // holds one row in this test, which makes index 0 enough.
    for (const char* table :
         {"documents", "customer_debts", "customer_installments", "collection_promises"}) {
        EXPECT_EQ(
            db->customSelect(QStringLiteral("SELECT party_id FROM %1").arg(QLatin1String(table)))[0]
                .text(QStringLiteral("party_id")),
            QStringLiteral("c2"))
            << table;
    }
    // The installment's payload had no paid amount, so zero is the default being checked.
    EXPECT_EQ(rowById(db->customerInstallments(), QStringLiteral("in")).paidMinor, 0);
    // The movement was sent with the operation "delete" and is stored all the same.
    EXPECT_EQ(count(QStringLiteral("cash_movements")), 1);
    // For an expense the same operation keeps the row and stamps it with the clock's current time.
    EXPECT_EQ(rowById(db->expenses(), QStringLiteral("ex")).deletedAt, clock->nowUtc());
}

}  // namespace
}  // namespace tavro::test
