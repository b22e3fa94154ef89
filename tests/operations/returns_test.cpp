/*
 * Checks what returning a sale or a purchase, whole or in part, writes to documents, stock,
 * journal, cash, audit and outbox, and which returns are refused. SetUp leaves an admin signed in,
 * 100 units of one product in stock at a cost of 400 each, and a customer; the tests then trade
 * that product and send the resulting document through ReturnService. Quantities are in
 * thousandths of a unit and money in minor units, so a quantity of 2000 at a price of 1000 comes
 * to 2000. Tests that check the cash of a shift open one first, because without a shift a return
 * records no cash.
 */
#include "support/documents_fixture.h"

#include "core/domain/stock_movement_types.h"

namespace tavro::test {
namespace {

using Lines = std::vector<JournalLineInput>;

class ReturnTest : public DocumentsTest {
  protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        signInAdmin();
        // With a purchase price of zero on the product, the cost of 400 seen in the journals has
        // to come from the receipt on the next line.
        goods = product({.purchasePriceMinor = 0});
        // Later figures rest on these two numbers: stock checks count from 100000, and goods
        // coming back from a sale are valued at 400 a unit, so 2000 thousandths put 800 back into
        // inventory.
        receive(goods, 100000, 400);
        buyer = customer();
    }
    ReturnService& returns() { return repo->returns(); }
    // The default reason is padded with spaces, while the notes and the audit text are expected to
    // hold the bare word, so calls that rely on the default also cover the trimming.
    QString partial(const QString& id, std::vector<PartialReturnItem> items,
                    const QString& reason = QStringLiteral(" تالف ")) {
        return returns().returnDocumentPartially(id, items, reason);
    }
    // The return documents of `source`, oldest first.
    std::vector<LocalDocument> returnsOf(const QString& type) {
        // Filters by document type alone, so a test with several sales gets the returns of all of
        // them. Ascending rowid is insertion order, which is why the tests take back() for the
        // latest return.
        const auto& documents = db->documents();
        return db->select(documents)
            .where(documents.documentType.equals(type))
            .orderBy({{QStringLiteral("rowid"), false}})
            .get();
    }
    // Returns the message of the refusal so that the caller can compare it, after checking that
    // the row counts are what they were before the call. If the call is accepted, the test is
    // marked as failed and an empty string comes back. An exception that is not an Error passes
    // through uncaught.
    QString expectRefused(const std::function<void()>& call) {
        const auto before = counts();
        try {
            call();
        } catch (const Error& e) {
            EXPECT_EQ(counts(), before);
            return e.message();
        }
        ADD_FAILURE() << "accepted";
        return {};
    }

    QString goods;
    QString buyer;
};

TEST_F(ReturnTest, AFullReturnOfACashSaleReversesItAllAndTakesTheCashOutOfTheShift) {
    openShift(10000);
    // Two units at 1000 make 2000 and the last item argument adds 200 of tax, so the 2200 paid
    // covers the whole sale and nothing is left on credit.
    const QString id = sale({item(goods, 2000, 1000, 1000)}, 2200);
    const size_t from = outbox().size();
    // Sets the return's time apart from the sale's; otherwise the documentDate check below would
    // also pass with a date copied from the sale.
    clock->advanceSeconds(60);
    returns().returnDocument(id);

    const auto back = returnsOf(QStringLiteral("sale_return"));
    ASSERT_EQ(back.size(), 1u);
    const auto& r = back[0];
    EXPECT_EQ(r.notes, QStringLiteral("RETURN:") + id);
    EXPECT_TRUE(r.documentNumber.startsWith(QStringLiteral("POS01-SR-")));
    EXPECT_EQ(r.totalMinor, 2200);
    EXPECT_EQ(r.paidMinor, 2200);
    EXPECT_EQ(r.documentDate, nowUtc());
    EXPECT_EQ(mainStock(goods), 100000);
    const auto movements = repo->documentReads().documentStockMovements(r.id);
    ASSERT_EQ(movements.size(), 1u);
    EXPECT_EQ(movements[0].movementType, stock_movement_type::kSaleReturn);
    EXPECT_EQ(movements[0].quantityMilli, 2000);
    // Each row is account, debit, credit. The sale's rows come back with their sides swapped: 2200
    // leaves the cash box against sales and tax, and 800 of cost (2 units at 400) returns to
    // inventory. Both sides add up to 3000.
    EXPECT_EQ(entryLines(r.id), (Lines{{QString(chart::kSales), 2000, 0},
                                       {QString(chart::kTaxPayable), 200, 0},
                                       {QString(chart::kCashBox), 0, 2200},
                                       {QString(chart::kInventory), 800, 0},
                                       {QString(chart::kCostOfGoodsSold), 0, 800}}));
    // The shift opened with 10000, the sale added 2200 and the return took 2200 out again.
    EXPECT_EQ(repo->cash().currentCashShift()->expectedCashMinor, 10000);
    EXPECT_EQ(cashMovements().back().movementType, QStringLiteral("sale_return"));
    EXPECT_EQ(auditRows().back().description,
              QStringLiteral("مرتجع ") + document(id).documentNumber);
    // The sale's and the shift's waiting rows were rewritten in their queue places.
    const auto types = lastOutboxTypes(4);
    EXPECT_EQ(types, (std::vector<QString>{
                         QStringLiteral("journal_entry"), QStringLiteral("cash_movement"),
                         QStringLiteral("audit_log"), QStringLiteral("sale_return")}));
    EXPECT_EQ(outbox().size(), from + 4);
    const Json payload = parseJson(outbox().back().payloadJson);
    EXPECT_EQ(payload["payments"], Json::array());
    EXPECT_EQ(payload["attachments"], Json::array());
    EXPECT_EQ(payload["lines"].size(), 1u);
    EXPECT_EQ(payload["document_type"], "sale_return");
    // The source document stays as it was.
    EXPECT_EQ(document(id).paidMinor, 2200);

    EXPECT_EQ(expectRefused([&] { returns().returnDocument(id); }),
              QStringLiteral("تم إرجاع هذه الفاتورة سابقًا."));
    // The partial path measures quantities instead of looking for an earlier return: the full
    // return used up both units, so even one more unit is over what remains.
    EXPECT_EQ(
        expectRefused([&] {
            partial(id, {{goods, 1000}});
        }),
        QStringLiteral("كمية مرتجع بند ") + goods + QStringLiteral(" أكبر من الكمية المتبقية."));
    expectBalancesMatchTheAccount();
}

TEST_F(ReturnTest, CreditAndMixedSourcesRecordNoCash) {
    openShift();
    // Nothing is paid, so the return credits receivables instead of the cash box and the
    // customer's balance goes back to zero.
    const QString credit = sale({item(goods, 1000, 1000)}, 0, buyer, {}, QStringLiteral("credit"));
    returns().returnDocument(credit);
    const auto r = returnsOf(QStringLiteral("sale_return")).back();
    EXPECT_EQ(entryLines(r.id), (Lines{{QString(chart::kSales), 1000, 0},
                                       {QString(chart::kReceivables), 0, 1000},
                                       {QString(chart::kInventory), 400, 0},
                                       {QString(chart::kCostOfGoodsSold), 0, 400}}));
    EXPECT_EQ(repo->customers().customerBalance(buyer), 0);
    const QString mixed =
        sale({item(goods, 1000, 1000)}, 0, std::nullopt,
             {.payments = {
                  {.method = QStringLiteral("cash"), .amountMinor = 500, .tenderedMinor = 500},
                  {.method = QStringLiteral("card"), .amountMinor = 500, .tenderedMinor = 500}}});
    // Counted after the sale, so that a movement the sale itself recorded is not mistaken for one
    // of the return.
    const size_t cash = cashMovements().size();
    returns().returnDocument(mixed);
    EXPECT_EQ(cashMovements().size(), cash);
    expectBalancesMatchTheAccount();
}

TEST_F(ReturnTest, WithoutAnOpenShiftAReturnRecordsNoCash) {
    const QString id = sale({item(goods, 1000, 1000)}, 1000);
    returns().returnDocument(id);
    EXPECT_TRUE(cashMovements().empty());
}

TEST_F(ReturnTest, APurchaseReturnTakesTheStockOutAndTheMoneyBack) {
    const QString supplier = insertParty(QStringLiteral("supplier"));
    // Three units at 500 cost 1500, of which 1000 is paid and 500 stays owed. The return reverses
    // exactly that split, and takes the goods out of inventory at the 1500 they were bought for,
    // not at the 400 a unit of the earlier receipt.
    const QString id = purchase({item(goods, 3000, 500)}, 1000, supplier);
    returns().returnDocument(id);
    const auto r = returnsOf(QStringLiteral("purchase_return")).back();
    EXPECT_TRUE(r.documentNumber.startsWith(QStringLiteral("POS01-PR-")));
    EXPECT_EQ(mainStock(goods), 100000);
    EXPECT_EQ(entryLines(r.id), (Lines{{QString(chart::kCashBox), 1000, 0},
                                       {QString(chart::kPayables), 500, 0},
                                       {QString(chart::kInventory), 0, 1500}}));
}

TEST_F(ReturnTest, AFullReturnIsRefusedOnceAnyReturnExistsAndForArchivedOrOtherDocuments) {
    const QString id = sale({item(goods, 5000, 1000)}, 5000);
    partial(id, {{goods, 1000}});
    // Otherwise the goods and money of the partial return would go back twice.
    EXPECT_EQ(expectRefused([&] { returns().returnDocument(id); }),
              QStringLiteral("تم إرجاع هذه الفاتورة سابقًا."));

    const QString archived = sale({item(goods, 1000, 1000)}, 1000);
    // Sets the archive time directly in the table; both return paths must then refuse the sale
    // with the same message.
    db->customStatement(QStringLiteral("UPDATE documents SET deleted_at = created_at WHERE id = ?"),
                        {archived});
    EXPECT_EQ(expectRefused([&] { returns().returnDocument(archived); }),
              QStringLiteral("الفاتورة غير متاحة للإرجاع."));
    EXPECT_EQ(expectRefused([&] {
                  partial(archived, {{goods, 1000}});
              }),
              QStringLiteral("الفاتورة غير متاحة للإرجاع."));

    // The first return is the partial one made above. A return cannot itself be returned, and the
    // two paths word that refusal differently.
    const QString aReturn = returnsOf(QStringLiteral("sale_return")).front().id;
    EXPECT_EQ(expectRefused([&] { returns().returnDocument(aReturn); }),
              QStringLiteral("لا يمكن إرجاع هذا المستند."));
    EXPECT_EQ(expectRefused([&] {
                  partial(aReturn, {{goods, 1000}});
              }),
              QStringLiteral("نوع الفاتورة لا يدعم المرتجع الجزئي."));
    EXPECT_EQ(expectRefused([&] { partial(id, {}); }),
              QStringLiteral("اختر أصناف المرتجع واكتب السبب."));
    EXPECT_EQ(expectRefused([&] {
                  partial(id, {{goods, 1000}}, QStringLiteral("  "));
              }),
              QStringLiteral("اختر أصناف المرتجع واكتب السبب."));
    // Neither entry is usable: one has a zero quantity, the other names a product that is not on
    // the sale. Such entries do not raise an error of their own; the request is refused because
    // nothing is left of it.
    EXPECT_EQ(expectRefused([&] {
                  partial(id, {{goods, 0}, {QStringLiteral("elsewhere"), 5}});
              }),
              QStringLiteral("لا توجد كمية صالحة للإرجاع."));
}

TEST_F(ReturnTest, ReturnsNeverCopyTheArchiveTimeAndNeedTheirPermission) {
    const QString id = sale({item(goods, 1000, 1000)}, 1000);
    returns().returnDocument(id);
    EXPECT_FALSE(returnsOf(QStringLiteral("sale_return")).back().deletedAt);
    auth->logout();
    signInWith({Permission::SalesCreate});
    // The sale is already returned and the next call passes no items, so both would be refused
    // anyway. Getting AuthorizationException shows that the permission is checked before those
    // rules.
    EXPECT_THROW(returns().returnDocument(id), AuthorizationException);
    EXPECT_THROW(partial(id, {}), AuthorizationException);
}

TEST_F(ReturnTest, EarlierReturnsAreMatchedExactlyNotAsAPattern) {
    // Ids of another writer: "_" and "%" must not act as wildcards.
    const QString a = sale({item(goods, 1000, 1000)}, 1000);
    const QString b = sale({item(goods, 1000, 1000)}, 1000);
    db->transaction([&] {
        db->customStatement(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
        for (const auto& [from, to] :
             {std::pair{a, QStringLiteral("sale_1")}, std::pair{b, QStringLiteral("saleX1")}}) {
            db->customStatement(QStringLiteral("UPDATE documents SET id = ? WHERE id = ?"),
                                {to, from});
            db->customStatement(
                QStringLiteral("UPDATE document_lines SET document_id = ? WHERE document_id = ?"),
                {to, from});
            db->customStatement(
                QStringLiteral("UPDATE stock_movements SET source_id = ? WHERE source_id = ?"),
                {to, from});
        }
    });
    // The order matters. This return leaves the note RETURN:saleX1. If the search for earlier
    // returns used a LIKE pattern, RETURN:sale_1 would match that note and the second return would
    // be refused. Returned the other way round, the mistake would not show, as saleX1 contains no
    // wildcard.
    returns().returnDocument(QStringLiteral("saleX1"));
    EXPECT_NO_THROW(returns().returnDocument(QStringLiteral("sale_1")));
}

// One request of a sequence. When refusal is set, refund and journal are not looked at; otherwise
// refund is the amount paid back on the return document.
struct PartialStep {
    std::vector<PartialReturnItem> items;
    QString refusal;  // empty: accepted
    int64_t refund = 0;
    Lines journal = {};
};
struct PartialCase {
    const char* name;
    std::vector<DocumentItemInput> lines;  // of the goods product
    int64_t paid;
    std::vector<PartialStep> steps;
    // Expected stock as if the case had begun with 100000, whatever the cases before it left
    // behind.
    int64_t stockAfter;
};
TAVRO_PRINT_CASE(PartialCase)

TEST_F(ReturnTest, SequencesOfPartialReturns) {
    openShift();
    const QString p = goods;
    const QString over =
        QStringLiteral("كمية مرتجع بند ") + p + QStringLiteral(" أكبر من الكمية المتبقية.");
    const QString c41 = chart::kSales, c111 = chart::kCashBox, c113 = chart::kReceivables,
                  c114 = chart::kInventory, c51 = chart::kCostOfGoodsSold;
    // In the second case 10 units cost 10000 and 6000 was paid. The first return, worth 3000, fits
    // within the paid amount and is refunded whole. The second is worth 5000, but only 6000 - 3000
    // = 3000 is left to refund, so the other 2000 reduces the receivable. In the last case a
    // request runs through lines of 2 and 3 units: after 1 unit, a request for 3 takes 1 from the
    // first line and 2 from the second, which leaves 1.
    const std::vector<PartialCase> cases = {
        {"2 then 3 of 5 units, then 1 more is refused",
         {item(p, 5000, 1000)},
         5000,
         {{{{p, 2000}}, {}, 2000, {{c41, 2000, 0}, {c111, 0, 2000}, {c114, 800, 0}, {c51, 0, 800}}},
          {{{p, 3000}},
           {},
           3000,
           {{c41, 3000, 0}, {c111, 0, 3000}, {c114, 1200, 0}, {c51, 0, 1200}}},
          {{{p, 1000}}, over}},
         100000},
        {"100.00 paid 60.00: 30.00 then 50.00 of goods refund 30.00 and 30.00",
         {item(p, 10000, 1000)},
         6000,
         {{{{p, 3000}},
           {},
           3000,
           {{c41, 3000, 0}, {c111, 0, 3000}, {c114, 1200, 0}, {c51, 0, 1200}}},
          {{{p, 5000}},
           {},
           3000,
           {{c41, 5000, 0}, {c111, 0, 3000}, {c113, 0, 2000}, {c114, 2000, 0}, {c51, 0, 2000}}}},
         98000},
        {"a later item of one product replaces the earlier",
         {item(p, 5000, 1000)},
         5000,
         {{{{p, 4000}, {p, 1000}},
           {},
           1000,
           {{c41, 1000, 0}, {c111, 0, 1000}, {c114, 400, 0}, {c51, 0, 400}}}},
         96000},
        {"two lines of one product share the request in line order",
         {item(p, 2000, 1000), item(p, 3000, 1000)},
         5000,
         {{{{p, 1000}}, {}, 1000, {{c41, 1000, 0}, {c111, 0, 1000}, {c114, 400, 0}, {c51, 0, 400}}},
          {{{p, 3000}},
           {},
           3000,
           {{c41, 3000, 0}, {c111, 0, 3000}, {c114, 1200, 0}, {c51, 0, 1200}}},
          {{{p, 2000}}, over},
          {{{p, 1000}}, {}, 1000, {{c41, 1000, 0}, {c111, 0, 1000}, {c114, 400, 0}, {c51, 0, 400}}},
          {{{p, 1}}, over}},
         100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t stockBefore = mainStock(p);
        const QString id = sale(c.lines, c.paid, buyer);
        // Read after the sale, which may itself change the expected cash, so the comparison after
        // the steps covers the returns alone.
        const int64_t expectedCash = repo->cash().currentCashShift()->expectedCashMinor;
        for (const auto& step : c.steps) {
            if (!step.refusal.isEmpty()) {
                // A refused request must not use up any quantity, as the steps after it count on
                // the same remainder: in the last case a refused 2 units is followed by an
                // accepted 1.
                EXPECT_EQ(expectRefused([&] { partial(id, step.items); }), step.refusal);
                continue;
            }
            const QString r = partial(id, step.items);
            const auto doc = document(r);
            EXPECT_EQ(doc.paidMinor, step.refund);
            EXPECT_EQ(doc.notes, QStringLiteral("RETURN:") + id + QStringLiteral(":PARTIAL:تالف"));
            EXPECT_EQ(entryLines(r), step.journal);
            EXPECT_EQ(lastOutboxTypes(3), (std::vector<QString>{QStringLiteral("journal_entry"),
                                                                QStringLiteral("audit_log"),
                                                                QStringLiteral("sale_return")}));
            EXPECT_EQ(auditRows().back().description, QStringLiteral("مرتجع جزئي: تالف"));
        }
        // A partial return records no cash, whatever its refund.
        EXPECT_EQ(repo->cash().currentCashShift()->expectedCashMinor, expectedCash);
        // The cases share one product and two of them leave stock sold, so the change is rebased
        // on 100000. In the second case 10000 go out and 8000 come back, which gives 98000.
        EXPECT_EQ(mainStock(p) - stockBefore + 100000, c.stockAfter);
        expectBalancesMatchTheAccount();
    }
}

TEST_F(ReturnTest, APartialReturnTakesOnlyTheRequestedProducts) {
    const QString other = product({.trackInventory = false});
    const QString id = sale({item(goods, 1000, 1000), item(other, 2000, 500)}, 2000);
    // The zero quantity is skipped here instead of failing the request, because the other item is
    // valid. The returned line is numbered from 1 again, although it was the second line of the
    // sale.
    const QString r = partial(id, {{goods, 0}, {other, 1000}});
    const auto lines = repo->documentReads().documentLines(r);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].productId, other);
    EXPECT_EQ(lines[0].lineNumber, 1);
    EXPECT_EQ(lines[0].lineSubtotalMinor, 500);
    // A product that tracks no stock still gets its return movement.
    EXPECT_EQ(repo->documentReads().documentStockMovements(r).size(), 1u);
}

TEST_F(ReturnTest, AReturnOfNothingIsRefusedByTheJournal) {
    const QString zero = product({.trackInventory = false});
    // A sale of zero value cannot be stored either; write it as sync would bring it.
    const auto doc = insertDocument(QStringLiteral("sale"), 0, 0, 0);
    db->insert(db->documentLines(), LocalDocumentLine{.id = QStringLiteral("zero-line"),
                                                      .documentId = doc.id,
                                                      .lineNumber = 1,
                                                      .productId = zero,
                                                      .description = QStringLiteral("صفر"),
                                                      .quantityMilli = 1000});
    // Only the presence of a message is checked, since expectRefused returns an empty string when
    // the call is accepted. It also compares the row counts, so no half-written return may stay
    // behind.
    EXPECT_FALSE(expectRefused([&] { returns().returnDocument(doc.id); }).isEmpty());
}

}  // namespace
}  // namespace tavro::test
