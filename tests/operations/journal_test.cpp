// Journal posting: one entry with its lines and outbox row, the document rule, and the
// start-up posting of past records.
#include "support/operations_fixture.h"

namespace tavro::test {
namespace {

JournalLineInput debit(const QString& account, int64_t amount) {
    return {account, amount, 0};
}
JournalLineInput credit(const QString& account, int64_t amount) {
    return {account, 0, amount};
}

// Puts a list into a failure message as "account debit/credit; ", so acc-111 with a debit of 5
// reads "acc-111 5/0; ". An empty list gives an empty string.
std::string describe(const Lines& lines) {
    std::string out;
    for (const auto& l : lines)
        out += l.accountId.toStdString() + " " + std::to_string(l.debitMinor) + "/" +
               std::to_string(l.creditMinor) + "; ";
    return out;
}

class JournalTest : public OperationsTest {
  protected:
    // Sorted by rowid, which here is the order of insertion. Entries posted while the fixture's
    // clock stands still share one created_at, so time could not put them in order.
    std::vector<LocalJournalEntry> entries() {
        return db->select(db->journalEntries()).orderBy({{QStringLiteral("rowid"), false}}).get();
    }
};

TEST_F(JournalTest, PostJournalWritesTheEntryItsNumberedLinesAndTheExactPayload) {
    const QString party = insertParty();
    // This is midnight UTC on 1 March 2024, nine days before the fixture's clock, so a posting
    // that used the current time instead of the given date would show.
    const QDateTime expenseDate = QDateTime::fromSecsSinceEpoch(1709251200);  // stored, so local
    const QString id = postJournal(
        {.description = QStringLiteral("مصروف كهرباء"),
         .lines = {debit(chart::kOperatingExpenses, 2500), credit(chart::kCashBox, 2500),
                   debit(chart::kChequesForCollection, 0)},
         .sourceId = QStringLiteral("exp-1"),
         .sourceType = entity_type::kExpense,
         .entryDate = expenseDate,
         .partyId = party});

    // Ids come from a counter in the fixture: the entry draws the first, its three lines the next
    // three. The payload below relies on that order.
    EXPECT_EQ(id, QStringLiteral("00000000-0000-4000-8000-000000000001"));
    const auto stored = entries();
    ASSERT_EQ(stored.size(), 1u);
    // The entry number is the clock in microseconds since 1970: 1710058530.250 seconds give
    // 1710058530250000. The stored created_at keeps whole seconds only, so the 250 milliseconds
    // survive in the number and in the payload.
    EXPECT_EQ(stored[0],
              (LocalJournalEntry{.id = id,
                                 .organizationId = kOrganizationId,
                                 .entryNumber = QStringLiteral("JE-1710058530250000"),
                                 .entryDate = expenseDate,
                                 .description = QStringLiteral("مصروف كهرباء"),
                                 .sourceType = entity_type::kExpense,
                                 .sourceId = QStringLiteral("exp-1"),
                                 .status = status::kPosted,
                                 .createdAt = QDateTime::fromSecsSinceEpoch(1710058530)}));
    const auto lines = journalLines(id);
    ASSERT_EQ(lines.size(), 3u);  // a line of two zeros is written too
    // Numbers start at 1 and follow the order given. The inputs set neither party nor description,
    // so both are copied to the lines from the entry.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].lineNumber, i + 1);
        EXPECT_EQ(lines[i].partyId, party);
        EXPECT_EQ(lines[i].description, QStringLiteral("مصروف كهرباء"));
    }
    EXPECT_EQ(inputsOf(lines),
              (Lines{debit(chart::kOperatingExpenses, 2500), credit(chart::kCashBox, 2500),
                     debit(chart::kChequesForCollection, 0)}));

    const auto queued = outbox();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].entityType, entity_type::kJournalEntry);
    EXPECT_EQ(queued[0].entityId, id);
    EXPECT_EQ(queued[0].baseVersion, 0);
    // QString::arg replaces the lowest-numbered marker left, so the chained calls fill %1 to %5 in
    // turn: end of the id, line number, account, debit, credit. The first line starts with 2
    // because the entry itself took id 1.
    const QString line = QStringLiteral(
        "{\"id\":\"00000000-0000-4000-8000-00000000000%1\",\"line_number\":%2,\"account_id\":\"%"
        "3\","
        "\"party_id\":\"party-1\",\"description\":\"مصروف "
        "كهرباء\",\"debit_minor\":%4,\"credit_minor\":%5}");
    // The payload is compared as text, so key order and spacing count too. A date passed in is
    // written in local time without a zone, 02:00 for midnight UTC, while created_at is UTC with a
    // closing Z.
    EXPECT_EQ(
        queued[0].payloadJson,
        QStringLiteral(
            "{\"entry_number\":\"JE-1710058530250000\",\"entry_date\":\"2024-03-01T02:00:00.000\","
            "\"description\":\"مصروف كهرباء\",\"source_type\":\"expense\",\"source_id\":\"exp-1\","
            "\"status\":\"posted\",\"created_at\":\"2024-03-10T08:15:30.250Z\",\"lines\":[") +
            line.arg(2).arg(1).arg(QStringLiteral("acc-61")).arg(2500).arg(0) + QLatin1Char(',') +
            line.arg(3).arg(2).arg(QStringLiteral("acc-111")).arg(0).arg(2500) + QLatin1Char(',') +
            line.arg(4).arg(3).arg(QStringLiteral("acc-115")).arg(0).arg(0) + QStringLiteral("]}"));
    expectBalanced();
}

TEST_F(JournalTest, AnEntryDatedNowCarriesTheUtcTimeAndNumbersNeverRepeat) {
    postJournal({.description = QStringLiteral("أ"),
                 .lines = {debit(chart::kCashBox, 1), credit(chart::kSales, 1)},
                 .sourceId = QStringLiteral("s1"),
                 .sourceType = document_type::kSale});
    // The clock has not moved, so a number taken from it alone would equal the first. It is raised
    // by one microsecond instead, from an ending of 250000 to 250001.
    postJournal({.description = QStringLiteral("ب"),
                 .lines = {debit(chart::kCashBox, 1), credit(chart::kSales, 1)},
                 .sourceId = QStringLiteral("s2"),
                 .sourceType = document_type::kSale});
    const auto stored = entries();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].entryNumber, QStringLiteral("JE-1710058530250000"));
    EXPECT_EQ(stored[1].entryNumber, QStringLiteral("JE-1710058530250001"));
    EXPECT_EQ(stored[0].entryDate, QDateTime::fromSecsSinceEpoch(1710058530));
    // indexOf gives -1 when the text is not found. In the payload the current time keeps its
    // milliseconds and ends in Z, unlike a date passed in by the caller.
    EXPECT_NE(outbox()[0].payloadJson.indexOf(
                  QStringLiteral("\"entry_date\":\"2024-03-10T08:15:30.250Z\"")),
              -1);
    expectBalanced();
}

TEST_F(JournalTest, UnbalancedOrEmptyEntriesAreRefusedAndWriteNothing) {
    // An entry needs equal sides and a total above zero. No lines and 0/0 fail on the total,
    // 100/99 on the difference; -100/-100 is equal but fails because the total is negative.
    const std::vector<Lines> refused = {
        {},
        {debit(chart::kCashBox, 0), credit(chart::kSales, 0)},
        {debit(chart::kCashBox, 100), credit(chart::kSales, 99)},
        {debit(chart::kCashBox, -100), credit(chart::kSales, -100)},
    };
    for (const auto& lines : refused) {
        try {
            postJournal({.description = QStringLiteral("x"),
                         .lines = lines,
                         .sourceId = QStringLiteral("doc-7"),
                         .sourceType = document_type::kSale});
            // Unlike a fatal FAIL, this lets the loop go on to the remaining lists. Only
            // StateError is caught; another exception ends the test as a failure.
            ADD_FAILURE() << "posted " << describe(lines);
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("القيد المحاسبي غير متوازن للعملية sale/doc-7."));
        }
    }
    // A refusal must leave all three tables empty. An entry without lines, or an outbox row
    // without its entry, would be half a posting.
    EXPECT_TRUE(entries().empty());
    EXPECT_TRUE(db->select(db->journalLines()).get().empty());
    EXPECT_TRUE(outbox().empty());
}

// --- the document rule ---------------------------------------------------------------------

struct PaymentGiven {
    // In a sale, card, cash and cheque each go to an account of their own. In a purchase a cheque
    // is taken from the cash box, while a card still goes through card clearing.
    const char* method;
    // The amounts of a case add up to its `paid`: 500 + 650 = 1150. If they fell short, the two
    // sides would differ and the posting would be refused.
    int64_t amount;
};
struct LineGiven {
    // In thousandths of a piece: 1000 is one piece, so at a unit cost of 700 the line costs 700.
    int64_t quantityMilli;
    // When the costs of all lines come to 0, the pair of cost of goods and inventory is left out
    // of the entry.
    int64_t unitCostMinor;
};
struct DocumentCase {
    const char* name;
    const char* type;
    // The amount before tax. A sale credits it to sales and the tax to tax payable; a purchase
    // debits both to inventory, 1800 + 200 = 2000.
    int64_t subtotal;
    int64_t tax;
    // What is left of subtotal plus tax goes to receivables for a sale and to payables for a
    // purchase: 2000 - 500 = 1500 in the last case.
    int64_t paid;
    std::vector<PaymentGiven> payments;
    std::vector<LineGiven> lines;
    // Compared as a list, so order counts. A sale gives the money received, the open rest, sales,
    // tax, then cost of goods and inventory; a purchase gives inventory, the money paid, then the
    // open rest.
    Lines expected;
};
TAVRO_PRINT_CASE(DocumentCase)

class DocumentJournalRuleTest : public OperationsTest,
                                public ::testing::WithParamInterface<DocumentCase> {};

TEST_P(DocumentJournalRuleTest, PostsTheLinesOfTheDocumentKind) {
    const auto& c = GetParam();
    const QString party = insertParty(QStringLiteral("both"));
    const auto document =
        insertDocument(QString::fromUtf8(c.type), c.subtotal, c.tax, c.paid, party);
    // Payments go in before posting: postDocument is not handed them, so what it knows of them
    // comes from the database.
    for (const auto& p : c.payments)
        insertPayment(document, QString::fromUtf8(p.method), p.amount, status::kPending);
    std::vector<LocalDocumentLine> lines;
    for (const auto& l : c.lines)
        lines.push_back(insertLine(document, l.quantityMilli, l.unitCostMinor));

    poster->postDocument(clock->now(), document, lines);

    const auto journal = repo->journalReads().documentJournal(document.id);
    ASSERT_TRUE(journal.entry);
    EXPECT_EQ(inputsOf(journal.lines), c.expected) << describe(inputsOf(journal.lines));
    // Only two kinds occur in these cases, so whatever is not a sale is expected to read as a
    // purchase. A return added here would need a description of its own.
    const bool sale = document.documentType == QLatin1String("sale");
    EXPECT_EQ(journal.entry->description,
              (sale ? QStringLiteral("فاتورة مبيعات ") : QStringLiteral("فاتورة مشتريات ")) +
                  document.documentNumber);
    EXPECT_EQ(journal.entry->sourceType, document.documentType);
    for (const auto& line : journal.lines) EXPECT_EQ(line.partyId, party);
    expectBalanced();
}

// MixedSaleInEntryOrder traces the sale rule: 500 by card and 650 in cash are debited in the order
// the payments were entered, against 1000 of sales and 150 of tax; 700 of cost moves from
// inventory to cost of goods. The two parts balance separately, on 1150 and on 700.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentJournalRuleTest,
    ::testing::Values(
        DocumentCase{"CashSale",
                     "sale",
                     1000,
                     150,
                     1150,
                     {},
                     {{1000, 700}},
                     {debit(chart::kCashBox, 1150), credit(chart::kSales, 1000),
                      credit(chart::kTaxPayable, 150), debit(chart::kCostOfGoodsSold, 700),
                      credit(chart::kInventory, 700)}},
        DocumentCase{"CreditSale",
                     "sale",
                     1000,
                     150,
                     0,
                     {},
                     {{1000, 700}},
                     {debit(chart::kReceivables, 1150), credit(chart::kSales, 1000),
                      credit(chart::kTaxPayable, 150), debit(chart::kCostOfGoodsSold, 700),
                      credit(chart::kInventory, 700)}},
        DocumentCase{"MixedSaleInEntryOrder",
                     "sale",
                     1000,
                     150,
                     1150,
                     {{"card", 500}, {"cash", 650}},
                     {{1000, 700}},
                     {debit(chart::kCardClearing, 500), debit(chart::kCashBox, 650),
                      credit(chart::kSales, 1000), credit(chart::kTaxPayable, 150),
                      debit(chart::kCostOfGoodsSold, 700), credit(chart::kInventory, 700)}},
        DocumentCase{"PartlyPaidByCheque",
                     "sale",
                     1000,
                     0,
                     400,
                     {{"check", 400}},
                     {{2000, 0}},
                     {debit(chart::kChequesForCollection, 400), debit(chart::kReceivables, 600),
                      credit(chart::kSales, 1000)}},
        DocumentCase{"ServicesWithoutCost",
                     "sale",
                     500,
                     0,
                     500,
                     {},
                     {{1000, 0}},
                     {debit(chart::kCashBox, 500), credit(chart::kSales, 500)}},
        // Each line's cost is rounded on its own: 0.5 + 0.5 gives 2, not 1.
        DocumentCase{"CostRoundedPerLine",
                     "sale",
                     500,
                     0,
                     500,
                     {},
                     {{500, 1}, {500, 1}},
                     {debit(chart::kCashBox, 500), credit(chart::kSales, 500),
                      debit(chart::kCostOfGoodsSold, 2), credit(chart::kInventory, 2)}},
        DocumentCase{"CashPurchase",
                     "purchase",
                     2000,
                     0,
                     2000,
                     {},
                     {{1000, 2000}},
                     {debit(chart::kInventory, 2000), credit(chart::kCashBox, 2000)}},
        DocumentCase{"PurchaseByChequeUsesTheCashBox",
                     "purchase",
                     2000,
                     0,
                     2000,
                     {{"check", 2000}},
                     {},
                     {debit(chart::kInventory, 2000), credit(chart::kCashBox, 2000)}},
        DocumentCase{"PurchaseByCard",
                     "purchase",
                     2000,
                     0,
                     2000,
                     {{"card", 2000}},
                     {},
                     {debit(chart::kInventory, 2000), credit(chart::kCardClearing, 2000)}},
        DocumentCase{"PurchaseWithUnpaidRest",
                     "purchase",
                     1800,
                     200,
                     500,
                     {},
                     {},
                     {debit(chart::kInventory, 2000), credit(chart::kCashBox, 500),
                      credit(chart::kPayables, 1500)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JournalTest, ASaleOfNothingIsRefusedNamingItsSource) {
    // A total of 0 leaves no amount to post on either side, so the document is refused like an
    // empty entry.
    const auto document = insertDocument(document_type::kSale, 0, 0, 0);
    try {
        poster->postDocument(clock->now(), document, {});
        FAIL() << "posted a sale of nothing";
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Bad state: القيد المحاسبي غير متوازن للعملية sale/") +
                                document.id + QLatin1Char('.'));
    }
    EXPECT_TRUE(entries().empty());
}

// --- start-up posting ----------------------------------------------------------------------

class StartupPostingTest : public JournalTest {
  protected:
    // The id is made from the amount, so two debts in one test need different amounts. The other
    // insert helpers below do the same.
    QString insertDebt(const QString& party, int64_t amount) {
        const QString id = QStringLiteral("debt-%1").arg(amount);
        // Written straight to the table without a posting, so the record has no journal entry,
        // which is the state that start-up posting has to deal with.
        db->insert(db->customerDebts(), LocalCustomerDebt{.id = id,
                                                          .organizationId = kOrganizationId,
                                                          .partyId = party,
                                                          .debtNumber = QStringLiteral("DEBT-1"),
                                                          .amountMinor = amount,
                                                          .description = QStringLiteral("دين قديم"),
                                                          .debtDate = nowUtc(),
                                                          .dueDate = std::nullopt,
                                                          .notes = std::nullopt,
                                                          .status = QStringLiteral("open"),
                                                          .syncStatus = status::kPending,
                                                          .createdAt = nowUtc(),
                                                          .updatedAt = nowUtc()});
        return id;
    }
    // The parameter `status` does not get in the way of status::kPending below: before a :: C++
    // looks only for namespaces and types.
    QString insertCustomerPayment(const QString& party, int64_t amount, const QString& status) {
        const QString id = QStringLiteral("cp-%1").arg(amount);
        // The method is card, yet start-up posting books the payment to the cash box. The supplier
        // payment by bank below goes the same way.
        db->insert(db->customerPayments(),
                   LocalCustomerPayment{.id = id,
                                        .organizationId = kOrganizationId,
                                        .partyId = party,
                                        .documentId = std::nullopt,
                                        .paymentNumber = QStringLiteral("RCP-%1").arg(amount),
                                        .amountMinor = amount,
                                        .paymentMethod = payment_method::kCard,
                                        .notes = std::nullopt,
                                        .reference = std::nullopt,
                                        .status = status,
                                        .reversedPaymentId = std::nullopt,
                                        .paymentDate = nowUtc(),
                                        .syncStatus = status::kPending,
                                        .createdAt = nowUtc(),
                                        .updatedAt = nowUtc()});
        return id;
    }
    QString insertSupplierPayment(const QString& party, int64_t amount) {
        const QString id = QStringLiteral("sp-%1").arg(amount);
        db->insert(db->supplierPayments(),
                   LocalSupplierPayment{.id = id,
                                        .organizationId = kOrganizationId,
                                        .supplierId = party,
                                        .documentId = std::nullopt,
                                        .paymentNumber = QStringLiteral("SPAY-%1").arg(amount),
                                        .amountMinor = amount,
                                        .paymentMethod = QStringLiteral("bank"),
                                        .reference = std::nullopt,
                                        .notes = std::nullopt,
                                        .paymentDate = nowUtc(),
                                        .syncStatus = status::kPending,
                                        .createdAt = nowUtc(),
                                        .updatedAt = nowUtc()});
        return id;
    }
    QString insertExpense(int64_t amount, bool archived) {
        const QString id = QStringLiteral("exp-%1").arg(amount);
        db->insert(db->expenses(),
                   LocalExpense{
                       .id = id,
                       .organizationId = kOrganizationId,
                       .expenseNumber = QStringLiteral("EXP-%1").arg(amount),
                       .category = QStringLiteral("كهرباء"),
                       .description = QStringLiteral("فاتورة الكهرباء"),
                       .amountMinor = amount,
                       .expenseDate = nowUtc(),
                       .paymentMethod = payment_method::kCash,
                       .syncStatus = status::kPending,
                       .createdAt = nowUtc(),
                       .updatedAt = nowUtc(),
                       .deletedAt = archived ? std::optional<QDateTime>(nowUtc()) : std::nullopt});
        return id;
    }

    // The lookup goes by source id alone, so it serves debts, payments and expenses as well as
    // documents. Posting refuses an entry without lines, so an empty result means that none was
    // posted.
    Lines linesOfSource(const QString& sourceId) {
        const auto journal = repo->journalReads().documentJournal(sourceId);
        return journal.entry ? inputsOf(journal.lines) : Lines{};
    }
};

TEST_F(StartupPostingTest, PostsEveryPastRecordInOrderOnceAndWritesNoAudit) {
    const QString customer = insertParty();
    const QString supplier = insertParty(QStringLiteral("supplier"));
    const auto sale = insertDocument(document_type::kSale, 1000, 150, 1150, customer);
    insertLine(sale, 1000, 700);
    const auto purchase = insertDocument(document_type::kPurchase, 2000, 0, 500, supplier);
    const QString debt = insertDebt(customer, 300);
    // A reversed payment is posted like the others; its status does not keep it out.
    const QString reversed = insertCustomerPayment(customer, 200, QStringLiteral("reversed"));
    const QString paid = insertSupplierPayment(supplier, 400);
    const QString expense = insertExpense(90, false);
    const QString archived = insertExpense(80, true);

    repo->journal().ensureAccountingLedger();

    std::vector<QString> sources;
    for (const auto& e : entries()) sources.push_back(e.sourceType + QLatin1Char(':') + e.sourceId);
    EXPECT_EQ(
        sources,
        (std::vector<QString>{
            QStringLiteral("sale:") + sale.id, QStringLiteral("purchase:") + purchase.id,
            QStringLiteral("customer_debt:") + debt, QStringLiteral("customer_payment:") + reversed,
            QStringLiteral("supplier_payment:") + paid, QStringLiteral("expense:") + expense}));
    EXPECT_EQ(linesOfSource(debt),
              (Lines{debit(chart::kReceivables, 300), credit(chart::kSales, 300)}));
    EXPECT_EQ(linesOfSource(reversed),
              (Lines{debit(chart::kCashBox, 200), credit(chart::kReceivables, 200)}));
    EXPECT_EQ(linesOfSource(paid),
              (Lines{debit(chart::kPayables, 400), credit(chart::kCashBox, 400)}));
    EXPECT_EQ(linesOfSource(expense),
              (Lines{debit(chart::kOperatingExpenses, 90), credit(chart::kCashBox, 90)}));
    EXPECT_EQ(linesOfSource(archived), Lines{});

    // Dereferences the entry without a check, so call it only for a source that has been posted.
    const auto byDescription = [&](const QString& sourceId) {
        return repo->journalReads().documentJournal(sourceId).entry->description;
    };
    EXPECT_EQ(byDescription(debt), QStringLiteral("دين قديم"));
    EXPECT_EQ(byDescription(reversed), QStringLiteral("دفعة عميل RCP-200"));
    EXPECT_EQ(byDescription(paid), QStringLiteral("دفعة مورد SPAY-400"));
    EXPECT_EQ(journalLines(repo->journalReads().documentJournal(paid).entry->id)[0].partyId,
              supplier);
    EXPECT_EQ(journalLines(repo->journalReads().documentJournal(expense).entry->id)[0].partyId,
              std::nullopt);

    EXPECT_TRUE(auditRows().empty());
    // Past entries are queued in the outbox like new ones, one row each, although no audit row is
    // written.
    EXPECT_EQ(outbox().size(), 6u);
    expectBalanced();

    // The second run finds the entries of the first and adds nothing, so the call can be repeated
    // at each start.
    repo->journal().ensureAccountingLedger();
    EXPECT_EQ(entries().size(), 6u);
    EXPECT_EQ(outbox().size(), 6u);
}

TEST_F(StartupPostingTest, PostsNothingWhenTheJournalHoldsAnEntry) {
    postJournal({.description = QStringLiteral("قائم"),
                 .lines = {debit(chart::kCashBox, 5), credit(chart::kSales, 5)},
                 .sourceId = QStringLiteral("x"),
                 .sourceType = document_type::kSale});
    // The guard looks at the journal as a whole, not record by record: with one entry there, even
    // for an unrelated source, this debt stays unposted.
    insertDebt(insertParty(), 300);
    repo->journal().ensureAccountingLedger();
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(StartupPostingTest, PostsReturnsByTheReturnRule) {
    const QString customer = insertParty();
    const auto saleReturn = insertDocument(document_type::kSaleReturn, 1000, 150, 1150, customer);
    insertLine(saleReturn, 1000, 700);
    const auto purchaseReturn = insertDocument(document_type::kPurchaseReturn, 2000, 0, 500);

    repo->journal().ensureAccountingLedger();

    // The sale's entry with its sides swapped: 1000 + 150 come off sales and tax, 1150 leaves the
    // cash box, and goods worth 700 return to inventory.
    EXPECT_EQ(linesOfSource(saleReturn.id),
              (Lines{debit(chart::kSales, 1000), debit(chart::kTaxPayable, 150),
                     credit(chart::kCashBox, 1150), debit(chart::kInventory, 700),
                     credit(chart::kCostOfGoodsSold, 700)}));
    // 500 of the 2000 came back as cash; the other 1500 lowers what is owed to the supplier.
    EXPECT_EQ(linesOfSource(purchaseReturn.id),
              (Lines{debit(chart::kCashBox, 500), debit(chart::kPayables, 1500),
                     credit(chart::kInventory, 2000)}));
    EXPECT_EQ(repo->journalReads().documentJournal(saleReturn.id).entry->description,
              QStringLiteral("مرتجع ") + saleReturn.documentNumber);
    expectBalanced();
}

TEST_F(StartupPostingTest, SkipsLegacyRecordsThatCannotBalanceInsteadOfFailingStartUp) {
    const QString customer = insertParty();
    const auto empty = insertDocument(document_type::kSale, 0, 0, 0);
    const auto mismatched = insertDocument(document_type::kSale, 1000, 0, 1000);
    // The payments give 600 of debits, while `paid` equals the total and so leaves nothing for
    // receivables: 600 against 1000 cannot balance.
    insertPayment(mismatched, payment_method::kCard, 600,
                  status::kPending);  // 600 of 1000
    const QString zeroDebt = insertDebt(customer, 0);
    const QString zeroExpense = insertExpense(0, false);
    // Inserted after the two bad documents, so it would stay unposted if the first failure ended
    // the run.
    const auto good = insertDocument(document_type::kSale, 700, 0, 700, customer);

    // Posting a single document of this kind throws StateError; here the exception must not reach
    // the caller, or one old record would stop the start.
    ASSERT_NO_THROW(repo->journal().ensureAccountingLedger());

    EXPECT_EQ(linesOfSource(empty.id), Lines{});
    EXPECT_EQ(linesOfSource(mismatched.id), Lines{});
    EXPECT_EQ(linesOfSource(zeroDebt), Lines{});
    EXPECT_EQ(linesOfSource(zeroExpense), Lines{});
    EXPECT_EQ(linesOfSource(good.id),
              (Lines{debit(chart::kCashBox, 700), credit(chart::kSales, 700)}));
    // With this one entry in the journal the next start posts nothing, so the skipped records
    // remain without entries.
    EXPECT_EQ(entries().size(), 1u);
    expectBalanced();
}

}  // namespace
}  // namespace tavro::test
