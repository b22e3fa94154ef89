// Customer history and statements, supplier summary and statement: the period cut across a
// daylight-saving day, and the books' invariants on generated data.
#include "support/operations_fixture.h"

#include "core/accounting/posting_rules.h"
#include "core/domain/party_kinds.h"
#include "features/operations/parties/customer_history_reads.h"
#include "features/operations/parties/customer_reads.h"
#include "features/operations/parties/supplier_reads.h"

#include <random>

namespace tavro::test {
namespace {

// Seeds rows straight into the database and checks the customer and supplier reads against figures
// given here or recomputed in C++. The fixture's builders insert documents, payments and debts; a
// payment that names a document also raises that document's paid_minor, so the document must be
// inserted first. Two tests fix exact statement lines and running balances, one of them across a
// day with a clock change. The third posts generated activity to the journal as well, then checks
// that statements, balances, dues, ledger accounts and the supplier catalogue agree. Amounts are
// whole minor units and times are given in UTC.
QDateTime utc(const char* text) {
    return QDateTime::fromString(QLatin1String(text), Qt::ISODate).toUTC();
}

// A statement line without its date, as the tables below give it.
struct Line {
    QString reference;
    QString description;
    int64_t debit;
    int64_t credit;
    int64_t balance;
    bool operator==(const Line&) const = default;
};

class StatementsTest : public OperationsTest {
  protected:
    CustomerHistoryReads& history() { return repo->customerHistory(); }
    SupplierReads& suppliers() { return repo->suppliers(); }

    LocalParty party(const QString& id) {
        const auto& table = db->parties();
        return db->select(table).where(table.id.equals(id)).getSingle();
    }
    // Inserts a posted cash document without tax or due date. The paid argument is the sum settled
    // at entry; payments added later raise paid_minor in the table, so paidMinor in the returned
    // copy is out of date once a payment names the document. A return points to its original
    // through notes, as RETURN: followed by the original's id.
    LocalDocument document(const QString& type, const QString& partyId, int64_t total, int64_t paid,
                           const QDateTime& at, std::optional<QString> notes = std::nullopt) {
        // Designated initialisers run in order, so the id raises the counter before the number
        // reads it: a document that is the first row of a test becomes doc-1 with number
        // POS01-001.
        const LocalDocument row{
            .id = QStringLiteral("doc-%1").arg(++rows_),
            .organizationId = kOrganizationId,
            .documentType = type,
            .documentNumber = QStringLiteral("POS01-%1").arg(rows_, 3, 10, QLatin1Char('0')),
            .partyId = partyId,
            .supplierReference = std::nullopt,
            .documentDate = at,
            .dueDate = std::nullopt,
            .status = status::kPosted,
            .subtotalMinor = total,
            .taxMinor = 0,
            .totalMinor = total,
            .paidMinor = paid,
            .paymentMethod = payment_method::kCash,
            .notes = notes,
            .syncStatus = status::kPending,
            .createdAt = at,
            .updatedAt = at,
            .deletedAt = std::nullopt};
        db->insert(db->documents(), row);
        return row;
    }
    // Without a document this is a payment on account and changes no invoice. With one, three
    // writes belong together: the payment, its allocation and the higher paid_minor.
    LocalCustomerPayment payment(const QString& partyId, int64_t amount, const QDateTime& at,
                                 std::optional<QString> documentId = std::nullopt,
                                 const QString& method = payment_method::kCash) {
        const LocalCustomerPayment row{.id = QStringLiteral("cpay-%1").arg(++rows_),
                                       .organizationId = kOrganizationId,
                                       .partyId = partyId,
                                       .documentId = documentId,
                                       .paymentNumber = QStringLiteral("RCP-%1").arg(rows_),
                                       .amountMinor = amount,
                                       .paymentMethod = method,
                                       .notes = std::nullopt,
                                       .reference = std::nullopt,
                                       .status = status::kPosted,
                                       .reversedPaymentId = std::nullopt,
                                       .paymentDate = at,
                                       .version = 0,
                                       .syncStatus = status::kPending,
                                       .createdAt = at,
                                       .updatedAt = at};
        db->insert(db->customerPayments(), row);
        if (documentId) {
            db->insert(db->paymentAllocations(),
                       LocalPaymentAllocation{.id = QStringLiteral("alloc-%1").arg(++rows_),
                                              .paymentId = row.id,
                                              .documentId = documentId,
                                              .debtId = std::nullopt,
                                              .amountMinor = amount,
                                              .createdAt = at});
            // Adds to what the document already has: a sale of 1000 with 300 paid at entry stands
            // at 500 after a payment of 200. Without this the invoice would stay outstanding for
            // too much.
            db->customStatement(
                QStringLiteral("UPDATE documents SET paid_minor = paid_minor + ? WHERE id = ?"),
                {amount, *documentId});
        }
        return row;
    }
    LocalCustomerDebt debt(const QString& partyId, int64_t amount, const QDateTime& at) {
        const LocalCustomerDebt row{.id = QStringLiteral("debt-%1").arg(++rows_),
                                    .organizationId = kOrganizationId,
                                    .partyId = partyId,
                                    .debtNumber = QStringLiteral("DEBT-%1").arg(rows_),
                                    .amountMinor = amount,
                                    .description = QStringLiteral("سلفة"),
                                    .debtDate = at,
                                    .dueDate = std::nullopt,
                                    .notes = std::nullopt,
                                    .status = status::kOpen,
                                    .version = 0,
                                    .syncStatus = status::kPending,
                                    .createdAt = at,
                                    .updatedAt = at};
        db->insert(db->customerDebts(), row);
        return row;
    }
    // Unlike a customer payment this writes no allocation row: documentId on the payment itself is
    // the one link to the purchase. The catalogue check below relies on it to tell named payments
    // from sums paid at entry.
    LocalSupplierPayment supplierPayment(const QString& supplierId, int64_t amount,
                                         const QDateTime& at,
                                         std::optional<QString> documentId = std::nullopt,
                                         const QString& method = payment_method::kCash,
                                         std::optional<QString> reference = std::nullopt) {
        const LocalSupplierPayment row{.id = QStringLiteral("spay-%1").arg(++rows_),
                                       .organizationId = kOrganizationId,
                                       .supplierId = supplierId,
                                       .documentId = documentId,
                                       .paymentNumber = QStringLiteral("SP-%1").arg(rows_),
                                       .amountMinor = amount,
                                       .paymentMethod = method,
                                       .reference = reference,
                                       .notes = std::nullopt,
                                       .paymentDate = at,
                                       .version = 0,
                                       .syncStatus = status::kPending,
                                       .createdAt = at,
                                       .updatedAt = at};
        db->insert(db->supplierPayments(), row);
        if (documentId)
            db->customStatement(
                QStringLiteral("UPDATE documents SET paid_minor = paid_minor + ? WHERE id = ?"),
                {amount, *documentId});
        return row;
    }

    static std::vector<Line> linesOf(const CustomerStatement& s) {
        std::vector<Line> out;
        for (const auto& l : s.lines)
            out.push_back(
                {l.reference, l.description, l.debitMinor, l.creditMinor, l.balanceMinor});
        return out;
    }
    // Checks the totals apart from the running balances: for the 29th below, 700 + 400 debit − 350
    // credit = 750.
    static void expectAddsUp(const CustomerStatement& s) {
        EXPECT_EQ(s.openingBalanceMinor + s.totalDebitMinor() - s.totalCreditMinor(),
                  s.closingBalanceMinor);
    }

    // One counter for all the tables, so ids and printed numbers do not repeat within a test;
    // GoogleTest builds a new fixture object for each test, which starts it at 0 again.
    int rows_ = 0;
};

// GoogleTest finds this by argument-dependent lookup, which is why it sits in the same namespace
// as Line. A failed comparison then shows text such as 1000/0 = 1000 and not raw bytes.
void PrintTo(const Line& l, std::ostream* os) {
    *os << l.reference.toStdString() << ' ' << l.description.toStdString() << ' ' << l.debit << '/'
        << l.credit << " = " << l.balance;
}

// The day is 23 hours long, from 22:00Z on the 28th up to 21:00Z on the 29th. Rows are placed
// right at both edges, so a cut made with one fixed offset would move at least one of them to the
// wrong day.
TEST_F(StatementsTest, ACustomerStatementCutsTheLocalDaysAcrossTheClockChange) {
    // 2024-03-29 in Asia/Jerusalem begins at 00:00 +02:00 and ends at 23:59:59.999 +03:00.
    const QString c = insertParty();
    // Leaves 1000 − 300 = 700 owed, which is the opening balance of the 29th. At +03:00 this sale
    // would fall at 00:00 of the 29th itself.
    const auto sale = document(document_type::kSale, c, 1000, 300,
                               utc("2024-03-28T21:00:00Z"));                // 23:00 on the 28th
    // Raises the sale's paid_minor to 500, yet the statement must keep the 300 paid at entry and
    // this 200 as separate lines on separate days.
    const auto p1 = payment(c, 200, utc("2024-03-28T22:00:00Z"), sale.id);  // 00:00 on the 29th
    const QString d1 = debt(c, 400, utc("2024-03-29T12:00:00Z")).debtNumber;
    const QString r1 = document(document_type::kSaleReturn, c, 50, 0, utc("2024-03-29T13:00:00Z"),
                                QStringLiteral("RETURN:") + sale.id)
                           .documentNumber;
    // Paid by a cheque at 23:59:59 of the 29th, bounced at 00:00 of the 30th.
    const auto p2 =
        payment(c, 100, utc("2024-03-29T20:59:59Z"), std::nullopt, payment_method::kCheck);
    db->insert(db->receivedChecks(), LocalReceivedCheck{.id = QStringLiteral("chk-1"),
                                                        .paymentId = p2.id,
                                                        .checkNumber = QStringLiteral("77"),
                                                        .bankName = QStringLiteral("بنك القدس"),
                                                        .dueDate = utc("2024-04-15T09:00:00Z"),
                                                        .status = status::kBounced,
                                                        .collectedAt = std::nullopt,
                                                        .returnFeeMinor = 0,
                                                        .notes = std::nullopt,
                                                        .createdAt = nowUtc(),
                                                        .updatedAt = nowUtc()});
    // A reversed payment keeps its own line and gets a second one, numbered with -REV, dated by
    // updated_at and worded from notes. The time is bound as whole seconds since 1970, and 21:00Z
    // is the first instant of the 30th, so the 29th shows the payment without its reversal.
    db->customStatement(QStringLiteral("UPDATE customer_payments SET status = 'reversed', "
                                       "notes = 'شيك مرتجع', updated_at = ? WHERE id = ?"),
                        {utc("2024-03-29T21:00:00Z").toSecsSinceEpoch(), p2.id});
    document(document_type::kPurchase, c, 999, 0, utc("2024-03-29T10:00:00Z"));  // not his account

    const QString cheque = QStringLiteral("شيك 77 — بنك القدس (مرتجع)");
    struct Case {
        const char* name;
        std::optional<QDateTime> from, to;
        int64_t opening;
        std::vector<Line> lines;
        int64_t closing;
    };
    const QString s = sale.documentNumber;
    // The cases fit together: the statement up to the 28th closes on 700, where the 29th opens;
    // the 29th closes on 750, where the 30th opens; and the 30th closes on 850 like the statement
    // with no period. In the first case from is later than to, which still means the whole day,
    // since both lie on the 29th.
    const std::vector<Case> cases{
        {"the 29th",
         utc("2024-03-29T18:00:00Z"),
         utc("2024-03-29T01:00:00Z"),
         700,
         {{p1.paymentNumber, QStringLiteral("دفعة نقدية"), 0, 200, 500},
          {d1, QStringLiteral("دين: سلفة"), 400, 0, 900},
          {r1, QStringLiteral("مرتجع مبيعات"), 0, 50, 850},
          {p2.paymentNumber, cheque, 0, 100, 750}},
         750},
        {"no period",
         std::nullopt,
         std::nullopt,
         0,
         {{s, QStringLiteral("فاتورة مبيعات"), 1000, 0, 1000},
          {s, QStringLiteral("دفعة مع الفاتورة"), 0, 300, 700},
          {p1.paymentNumber, QStringLiteral("دفعة نقدية"), 0, 200, 500},
          {d1, QStringLiteral("دين: سلفة"), 400, 0, 900},
          {r1, QStringLiteral("مرتجع مبيعات"), 0, 50, 850},
          {p2.paymentNumber, cheque, 0, 100, 750},
          {p2.paymentNumber + QStringLiteral("-REV"), QStringLiteral("عكس دفعة: شيك مرتجع"), 100, 0,
           850}},
         850},
        {"from the 30th",
         utc("2024-03-30T06:00:00Z"),
         std::nullopt,
         750,
         {{p2.paymentNumber + QStringLiteral("-REV"), QStringLiteral("عكس دفعة: شيك مرتجع"), 100, 0,
           850}},
         850},
        {"up to the 28th",
         std::nullopt,
         utc("2024-03-28T12:00:00Z"),
         0,
         {{s, QStringLiteral("فاتورة مبيعات"), 1000, 0, 1000},
          {s, QStringLiteral("دفعة مع الفاتورة"), 0, 300, 700}},
         700},
    };
    for (const auto& c2 : cases) {
        SCOPED_TRACE(c2.name);
        const auto st = history().customerStatement(c2.from, party(c), c2.to);
        EXPECT_EQ(st.from, c2.from);
        EXPECT_EQ(st.to, c2.to);
        EXPECT_EQ(st.openingBalanceMinor, c2.opening);
        EXPECT_EQ(linesOf(st), c2.lines);
        EXPECT_EQ(st.closingBalanceMinor, c2.closing);
        expectAddsUp(st);
    }
    // 1000 − 300 − 200 + 400 − 50 = 850: the bounced 100 counts for nothing, just as its credit
    // and its reversal cancel out in the open-ended statement.
    EXPECT_EQ(repo->customers().customerBalance(c), 850);

    const auto checks = history().customerChecks(c);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].payment.id, p2.id);
    EXPECT_EQ(checks[0].check.checkNumber, QStringLiteral("77"));
    EXPECT_EQ(history().customerDocuments(c).size(), 1u);
    const auto payments = history().customerPaymentHistory(c);
    ASSERT_EQ(payments.size(), 2u);
    EXPECT_EQ(payments[0].id, p2.id);  // latest first
    EXPECT_EQ(history().customerDebtHistory(c).size(), 1u);
    // Rows inserted directly leave no activity, so this read does not build its list from the
    // sales, payments and debts above.
    EXPECT_TRUE(history().customerActivity(c).empty());
}

// Follows one supplier's running balance down to the due: 10000 − 4000 − 3000 − 500 − 200 − 700 =
// 1600. Purchases stand in the debit column, payments and returns in the credit column, as sales
// and payments do for a customer.
TEST_F(StatementsTest, ASupplierStatementShowsWhatWasPaidAtEntryAndClosesOnTheDue) {
    const QString s = insertParty(party_kind::kSupplier);
    const auto purchase =
        document(document_type::kPurchase, s, 10000, 4000, utc("2024-03-20T08:00:00Z"));
    // Brings the purchase's paid_minor to 7000, while the expected lines keep 4000 at entry and
    // this 3000 apart. If the statement printed paid_minor as it stands, the 3000 would be taken
    // off twice.
    const auto named = supplierPayment(s, 3000, utc("2024-03-21T08:00:00Z"), purchase.id);
    const auto bank = supplierPayment(s, 500, utc("2024-03-22T08:00:00Z"), std::nullopt,
                                      payment_method::kBank, QStringLiteral("TR-55"));
    EXPECT_EQ(bank.reference, QStringLiteral("TR-55"));
    const auto card =
        supplierPayment(s, 200, utc("2024-03-23T08:00:00Z"), std::nullopt, payment_method::kCard);
    const QString r1 =
        document(document_type::kPurchaseReturn, s, 700, 0, utc("2024-03-24T08:00:00Z"),
                 QStringLiteral("RETURN:") + purchase.id)
            .documentNumber;

    const auto st = suppliers().supplierStatement(std::nullopt, party(s), std::nullopt);
    const std::vector<Line> expected{
        {purchase.documentNumber, QStringLiteral("فاتورة شراء"), 10000, 0, 10000},
        {purchase.documentNumber, QStringLiteral("دفعة مع الفاتورة"), 0, 4000, 6000},
        {named.paymentNumber, QStringLiteral("دفعة للمورد — نقدي"), 0, 3000, 3000},
        {QStringLiteral("TR-55"), QStringLiteral("دفعة للمورد — تحويل بنكي"), 0, 500, 2500},
        {card.paymentNumber, QStringLiteral("دفعة للمورد — نقدي"), 0, 200, 2300},
        {r1, QStringLiteral("مرتجع مشتريات"), 0, 700, 1600},
    };
    EXPECT_EQ(linesOf(st), expected);
    expectAddsUp(st);
    // Worked out: purchases 10000 − 700 = 9300, paid 4000 + 3000 + 500 + 200 = 7700, due 1600. The
    // average is taken before the return, 10000 over one purchase.
    const auto summary = suppliers().supplierSummary(s);
    // Purchases are net of what the return left unpaid, so due = purchases − paid.
    EXPECT_EQ(summary, (SupplierAccountSummary{.purchasesMinor = 9300,
                                               .paidMinor = 7700,
                                               .dueMinor = 1600,
                                               .averageInvoiceMinor = 10000}));
    EXPECT_EQ(st.closingBalanceMinor, summary.dueMinor);

    EXPECT_EQ(suppliers().supplierPayments(s).front().id, card.id);
    EXPECT_EQ(suppliers().supplierPurchases(s).size(), 1u);
    // The purchase still has 3000 open; the 700 paid without naming it does not close any of that.
    EXPECT_EQ(suppliers().outstandingSupplierInvoices(s).size(), 1u);
    // A supplier with no rows gets all zeros; in particular the average must cope with zero
    // purchases.
    EXPECT_EQ(suppliers().supplierSummary(insertParty(party_kind::kSupplier)),
              SupplierAccountSummary{});
}

// Documents, payments, debts and returns posted by the posting rules: the customers' balances
// add up to account 113, the suppliers' dues to account 21, and each statement without a
// period closes on the party's balance or due.
TEST_F(StatementsTest, BalancesAndDuesMatchTheBooksOnGeneratedData) {
    // A fixed seed repeats the run with the same library. uniform_int_distribution may draw other
    // numbers in another standard library, so the checks below rest on rules that hold for any
    // data and name no figures.
    std::mt19937 random(13);
    auto pick = [&](int64_t n) { return std::uniform_int_distribution<int64_t>(0, n - 1)(random); };
    std::vector<QString> customers, suppliersList;
    for (int i = 0; i < 6; ++i) customers.push_back(insertParty(party_kind::kCustomer));
    for (int i = 0; i < 4; ++i) suppliersList.push_back(insertParty(party_kind::kSupplier));
    // A party of both kinds stands in both lists: its sales must count in the customer balance
    // alone and its purchases in the supplier due alone, or the sums drift from the two ledger
    // accounts.
    const QString both = insertParty(party_kind::kBoth);
    customers.push_back(both);
    suppliersList.push_back(both);

    // The builders write no journal entry, so each document, payment and debt generated below is
    // followed by this call with the row's own id as source. One without its entry would break the
    // match with the ledger.
    auto post = [&](std::vector<JournalLineInput> lines, const QString& source, const QString& type,
                    const QString& partyId) {
        postJournal({.description = type,
                     .lines = std::move(lines),
                     .sourceId = source,
                     .sourceType = type,
                     .entryDate = std::nullopt,
                     .partyId = partyId});
    };
    for (int step = 0; step < 120; ++step) {
        // Moves on by 1 to 30 hours, so no two steps share a time; 120 steps cover about 77 days
        // on average, enough for due dates to fall on both sides of the later step back.
        clock->advanceSeconds(3600 * (1 + pick(30)));
        const QDateTime at = nowUtc();
        const int64_t total = 100 + pick(5000);
        switch (pick(6)) {
            case 0:
            case 1: {
                const bool isSale = pick(2) == 0;
                const QString p = isSale ? customers[pick(customers.size())]
                                         : suppliersList[pick(suppliersList.size())];
                // Paid at entry lies anywhere from 0 to the full total, both included, so unpaid,
                // partly paid and settled documents can all occur.
                const auto d = document(
                    isSale ? QString(document_type::kSale) : QString(document_type::kPurchase), p,
                    total, pick(total + 1), at);
                post(posting::documentLines(d, {}, {}), d.id, d.documentType, p);
                if (pick(3) == 0) {  // a return of part of it
                    const QString type = isSale ? QString(document_type::kSaleReturn)
                                                : QString(document_type::kPurchaseReturn);
                    // Returns 1 up to the whole document, of which 0 up to all of it is refunded.
                    // The rest lowers the party's balance even when the document was already paid,
                    // so a balance can drop below zero.
                    const int64_t back = 1 + pick(d.totalMinor);
                    const auto r = document(type, p, back, pick(back + 1), at,
                                            QStringLiteral("RETURN:") + d.id);
                    post(posting::returnLines(type, back, 0, back, r.paidMinor, 0), r.id, type, p);
                }
                break;
            }
            case 2: {  // a customer payment on one of his open sales, or an advance
                const QString p = customers[pick(customers.size())];
                const auto open = repo->customers().outstandingCustomerInvoices(p);
                // No invoice is named when none is open, and in one draw of four even when there
                // is one; an empty list skips that draw.
                const auto target = open.empty() || pick(4) == 0
                                        ? std::nullopt
                                        : std::optional<QString>(open.front().id);
                // Stays between 1 and the open remainder, so an invoice is never overpaid. front()
                // is used here only when target is set, which means the list is not empty.
                const int64_t amount =
                    target ? 1 + pick(open.front().totalMinor - open.front().paidMinor) : total;
                const auto pay = payment(p, amount, at, target);
                post(posting::customerPaymentLines(amount), pay.id, entity_type::kCustomerPayment,
                     p);
                break;
            }
            case 3: {
                const QString p = customers[pick(customers.size())];
                const auto d = debt(p, total, at);
                post(posting::customerDebtLines(total), d.id, entity_type::kCustomerDebt, p);
                break;
            }
            default: {  // a supplier payment, naming an unpaid purchase or none
                const QString p = suppliersList[pick(suppliersList.size())];
                const auto open = suppliers().outstandingSupplierInvoices(p);
                // Two in three name the first open purchase. The two kinds matter later, as the
                // catalogue must not count a named payment twice.
                const bool naming = !open.empty() && pick(3) != 0;
                const int64_t amount =
                    naming ? 1 + pick(open.front().totalMinor - open.front().paidMinor) : total;
                const auto pay = supplierPayment(
                    p, amount, at, naming ? std::optional<QString>(open.front().id) : std::nullopt);
                post(posting::supplierPaymentLines(amount), pay.id, entity_type::kSupplierPayment,
                     p);
                break;
            }
        }
    }

    int64_t receivables = 0, payables = 0;
    for (const auto& b : repo->journalReads().accountBalances()) {
        if (b.account.id == chart::kReceivables) receivables = b.balanceMinor();
        if (b.account.id == chart::kPayables) payables = b.balanceMinor();
    }
    int64_t balances = 0, dues = 0;
    for (const auto& c : customers) {
        const int64_t balance = repo->customers().customerBalance(c);
        // Added with its sign: a customer in credit after an advance lowers the sum, as his
        // entries lower the one account in the ledger.
        balances += balance;
        EXPECT_EQ(
            history().customerStatement(std::nullopt, party(c), std::nullopt).closingBalanceMinor,
            balance)
            << c.toStdString();
    }
    for (const auto& s : suppliersList) {
        const int64_t due = suppliers().supplierSummary(s).dueMinor;
        dues += due;
        EXPECT_EQ(
            suppliers().supplierStatement(std::nullopt, party(s), std::nullopt).closingBalanceMinor,
            due)
            << s.toStdString();
    }
    // Keeps the comparison below from passing on two zeros, as when no entry had reached the
    // account.
    EXPECT_NE(receivables, 0);
    EXPECT_EQ(balances, receivables);
    EXPECT_EQ(dues, payables);

    // The catalogue in SQL against its rule applied supplier by supplier.
    for (int i = 0; i < 8; ++i) {
        const QString supplier = suppliersList[pick(suppliersList.size())];
        // i = 0, 3, 6 are received, 1, 4, 7 cancelled and 2, 5 drafts, so just two orders are
        // open. The variable does not hide the status namespace, because a name before :: is
        // looked up among namespaces and types alone.
        const QString status = i % 3 == 0   ? QString(status::kReceived)
                               : i % 3 == 1 ? QString(status::kCancelled)
                                            : QString(status::kDraft);
        db->insert(db->purchaseOrders(),
                   LocalPurchaseOrder{.id = QStringLiteral("po-%1").arg(i),
                                      .organizationId = kOrganizationId,
                                      .supplierId = supplier,
                                      .orderNumber = QStringLiteral("PO-%1").arg(i),
                                      .orderDate = nowUtc(),
                                      .expectedDeliveryDate = std::nullopt,
                                      .status = status,
                                      .notes = std::nullopt,
                                      .version = 0,
                                      .syncStatus = status::kPending,
                                      .createdAt = nowUtc(),
                                      .updatedAt = nowUtc()});
        db->insert(db->productSuppliers(),
                   LocalProductSupplier{.id = QStringLiteral("link-%1").arg(i),
                                        .productId = insertProduct(),
                                        .supplierId = supplier,
                                        .supplierSku = std::nullopt,
                                        .lastPurchasePriceMinor = 0,
                                        .isPrimary = false,
                                        .createdAt = nowUtc(),
                                        .updatedAt = nowUtc()});
    }
    // With no due date set, a purchase falls due 30 days after its own date, so going back 40 days
    // makes those dated more than 70 days before the end of the run overdue and leaves the rest
    // for later.
    clock->advanceSeconds(-3600 * 24 * 40);  // some purchases fall due later, some are overdue
    const int64_t nowMicros = clock->now().micros;
    const auto catalog = suppliers().supplierCatalog();
    ASSERT_EQ(catalog.rows.size(), suppliersList.size());
    const auto& documents = db->documents();
    const auto allDocuments = db->select(documents).get();
    const auto allPayments = db->select(db->supplierPayments()).get();
    const auto orders = db->select(db->purchaseOrders()).get();
    const auto links = db->select(db->productSuppliers()).get();
    for (const auto& s : suppliersList) {
        SCOPED_TRACE(s.toStdString());
        SupplierCatalogRow expected;
        expected.party = party(s);
        int64_t returned = 0;
        for (const auto& p : allPayments) {
            if (p.supplierId != s) continue;
            expected.paidMinor += p.amountMinor;
            if (!expected.lastPaymentDate || p.paymentDate > *expected.lastPaymentDate)
                expected.lastPaymentDate = p.paymentDate;
        }
        for (const auto& d : allDocuments) {
            if (d.partyId != s || d.deletedAt) continue;
            // Only the unrefunded part of a return lowers the purchases: 700 returned with 0
            // refunded takes off 700, and a return refunded in full takes off nothing.
            if (d.documentType == document_type::kPurchaseReturn && d.status == status::kPosted)
                returned += std::max<int64_t>(d.totalMinor - d.paidMinor, 0);
            if (d.documentType != document_type::kPurchase) continue;
            int64_t named = 0;
            for (const auto& p : allPayments)
                if (p.supplierId == s && p.documentId == d.id) named += p.amountMinor;
            expected.purchasesMinor += d.totalMinor;
            // What was paid at entry: with 7000 paid of 10000 and 3000 named, 4000. Without the
            // subtraction the 3000 would count twice; the clamp keeps the figure between 0 and the
            // total.
            expected.paidMinor += std::clamp<int64_t>(d.paidMinor - named, 0, d.totalMinor);
            ++expected.invoiceCount;
            // 2592000 seconds are 30 days, the term used when a purchase has none; no document
            // here sets one.
            const QDateTime due = d.dueDate.value_or(d.documentDate.addSecs(2592000));
            // Milliseconds are raised to microseconds to match the clock, and a purchase due at
            // this very moment is not yet past.
            const bool past = due.toMSecsSinceEpoch() * 1000 < nowMicros;
            if (d.paidMinor < d.totalMinor && past)
                expected.overdueMinor += d.totalMinor - d.paidMinor;
            // The earliest due date still ahead among purchases not fully paid; settled ones have
            // none to show.
            if (d.paidMinor < d.totalMinor && !past &&
                (!expected.nextDueDate || due < *expected.nextDueDate))
                expected.nextDueDate = due;
            if (!expected.lastPurchaseDate || d.documentDate > *expected.lastPurchaseDate)
                expected.lastPurchaseDate = d.documentDate;
        }
        expected.purchasesMinor -= returned;
        expected.dueMinor = expected.purchasesMinor - expected.paidMinor;
        QSet<QString> products;
        for (const auto& l : links)
            if (l.supplierId == s) products.insert(l.productId);
        expected.linkedProductCount = products.size();
        // Open means neither received nor cancelled, which leaves the drafts here.
        for (const auto& o : orders)
            if (o.supplierId == s && o.status != status::kReceived &&
                o.status != status::kCancelled)
                ++expected.openOrderCount;
        const auto* row = catalog.find(s);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(*row, expected);
        EXPECT_EQ(row->dueMinor, suppliers().supplierSummary(s).dueMinor);
    }
}

}  // namespace
}  // namespace tavro::test
