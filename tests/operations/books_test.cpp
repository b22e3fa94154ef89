// The sub-ledgers stay equal to their accounts whatever is asked: parties of the wrong kind,
// amounts past the bounds, returns after sales and payments, stock checked where it moves,
// cheques reversed after collection. Every test ends with the check of the books.
#include "support/operations_fixture.h"

#include "core/domain/amount_bounds.h"
#include "core/domain/stock_movement_types.h"
#include "features/operations/figures/dashboard_reads.h"
#include "features/operations/figures/journal_reads.h"
#include "features/operations/parties/customer_history_reads.h"
#include "features/operations/parties/customer_payment_service.h"
#include "features/operations/parties/customer_reads.h"
#include "features/operations/parties/receivable_service.h"
#include "features/operations/parties/supplier_payment_service.h"
#include "features/operations/parties/supplier_reads.h"
#include "features/operations/stock/cash_shift_service.h"
#include "features/operations/stock/stock_service.h"
#include "features/operations/trade/document_service.h"
#include "features/operations/trade/purchase_order_service.h"
#include "features/operations/trade/return_service.h"
#include "features/operations/trade/suspended_sale_service.h"

#include <functional>

namespace tavro::test {
namespace {

// These two texts leave out the "Bad state: " prefix, which PartyKindTest puts in front when it
// compares. kBadLine and the texts in the BoundCase table carry their prefix themselves.
const QString kWrongKind = QStringLiteral("نوع الطرف غير صحيح.");
const QString kArchived = QStringLiteral("الطرف مؤرشف ولا يقبل عمليات جديدة.");

class BooksTest : public OperationsTest {
  protected:
    void SetUp() override {
        OperationsTest::SetUp();
        // Set for the whole fixture, so a test body only has to run its operations. The admin
        // signed in below lets them pass the permission checks; a test about rights signs in again
        // with a narrower set.
        checkBooksAtEnd = true;
        signInAdmin();
    }

    // A product that tracks stock and forbids negative stock, priced 10.00.
    QString stockedProduct() {
        // The settings are written straight to the row, past the services. Since negative stock is
        // forbidden, a test must buy the product before it can sell it, unless the refusal is what
        // it wants.
        const QString id = insertProduct();
        db->customStatement(QStringLiteral("UPDATE products SET track_inventory = 1, "
                                           "allow_negative_stock = 0, purchase_price_minor = 600, "
                                           "sale_price_minor = 1000 WHERE id = ?"),
                            {id});
        return id;
    }
    // Writes a one-line sale and returns its document id. Quantities are in thousandths and money
    // in hundredths: 4000 at 1000 is 4 units at 10.00, so 40.00. The payment method follows from
    // the paid amount: anything above 0 is "cash", even when it covers only part of the total and
    // the party owes the rest, and 0 is "credit". A sale paid in full may pass std::nullopt as the
    // party.
    QString sell(const QString& product, int64_t quantityMilli, int64_t price, int64_t paid,
                 std::optional<QString> party) {
        return repo->documents().createDocument(
            {{.productId = product,
              .description = QStringLiteral("سطر"),
              .quantityMilli = quantityMilli,
              .unitPriceMinor = price}},
            QString(), paid, party, paid > 0 ? QStringLiteral("cash") : QStringLiteral("credit"),
            QStringLiteral("sale"));
    }
    // The same call as sell with the document type "purchase", where the price is the unit cost.
    // It puts stock on hand: 10000 at 600 brings in 10 units for 6000. With std::nullopt as the
    // party the tests pay the full total, so no supplier is left with a balance.
    QString buy(const QString& product, int64_t quantityMilli, int64_t price, int64_t paid,
                std::optional<QString> party) {
        return repo->documents().createDocument(
            {{.productId = product,
              .description = QStringLiteral("سطر"),
              .quantityMilli = quantityMilli,
              .unitPriceMinor = price}},
            QString(), paid, party, paid > 0 ? QStringLiteral("cash") : QStringLiteral("credit"),
            QStringLiteral("purchase"));
    }
    // Sets the mark directly in the table, so no service gets a chance to object. The archived
    // cases expect kArchived from the next operation on this party.
    void archive(const QString& party) {
        db->customStatement(QStringLiteral("UPDATE parties SET deleted_at = 1 WHERE id = ?"),
                            {party});
    }
    // The balance is debits minus credits, so money received in a cash account counts as positive
    // and a credit lowers it. An account without journal lines gives 0, because SUM over no rows
    // is null and COALESCE replaces it.
    int64_t account(const char* id) {
        return db
            ->customSelect(QStringLiteral("SELECT COALESCE(SUM(debit_minor - credit_minor), 0) AS "
                                          "b FROM journal_lines WHERE account_id = ?"),
                           {QString::fromLatin1(id)})
            .front()
            .integer(QStringLiteral("b"));
    }
    // The error text of `run`, or empty when it succeeded.
    static QString refusal(const std::function<void()>& run) {
        // Catches whatever is thrown, so a test can compare one string for both outcomes, and an
        // unexpected failure prints its own text. The work of `run` stops at the first throw.
        // Results must leave through captured variables, as `run` returns nothing.
        try {
            run();
        } catch (...) {
            // std::current_exception is only set while the handler is active, so the text has to
            // be taken inside the catch block.
            return errorText(std::current_exception());
        }
        return {};
    }
};

// --- parties of the right kind --------------------------------------------------------------

struct KindCase {
    // Letters and digits only, and unique within the table: gtest accepts nothing but
    // alphanumerics and underscores in the name of a parameterised test.
    const char* name;
    const char* kind;  // of the party the operation is given
    bool archived;
    // Takes the base fixture because this struct is the parameter type of PartyKindTest and must
    // be complete before that class is declared. The operations cast back to PartyKindTest, whose
    // using-declarations make the protected helpers public and so callable from a free lambda.
    std::function<void(BooksTest&, const QString& party, const QString& product)> run;
    QString refused;  // the text, "" when accepted
};
TAVRO_PRINT_CASE(KindCase)

class PartyKindTest : public BooksTest, public ::testing::WithParamInterface<KindCase> {
  public:
    using BooksTest::buy;
    using BooksTest::repo;
    using BooksTest::sell;
};

// One body serves the whole table: it prepares a party of the given kind and a stocked product,
// runs the operation and compares the text. The party is archived before the operation and after
// it was inserted as an ordinary one.
TEST_P(PartyKindTest, CustomerOperationsTakeCustomersAndSupplierOperationsSuppliers) {
    const auto& c = GetParam();
    const QString party = insertParty(QString::fromLatin1(c.kind));
    const QString product = stockedProduct();
    // Ten units are bought without a party and paid in full, 10 x 600 = 6000. The sale of one unit
    // therefore cannot fail for lack of stock, which would hide the answer about the party.
    buy(product, 10000, 600, 6000, std::nullopt);
    if (c.archived) archive(party);
    const QString text = refusal([&] { c.run(*this, party, product); });
    // An accepted case is compared with an empty string rather than tested with a flag, so that an
    // unexpected refusal shows its text in the failure message.
    if (c.refused.isEmpty())
        EXPECT_EQ(text, QString());
    else
        EXPECT_EQ(text, QStringLiteral("Bad state: ") + c.refused);
}

// Wraps a statement in a lambda that fits KindCase::run. A body may contain commas only inside
// parentheses, since the preprocessor splits macro arguments at bare ones and does not treat
// braces as grouping. `product` may go unused, as in the payment and debt operations.
#define TAVRO_OPERATION(body) \
    [](BooksTest& t, const QString& party, [[maybe_unused]] const QString& product) { body; }

// One unit at 10.00 with nothing paid, so the whole 1000 becomes a debt of the party and the party
// cannot be left out of the check.
const auto kCreditSale =
    TAVRO_OPERATION(static_cast<PartyKindTest&>(t).sell(product, 1000, 1000, 0, party));
const auto kCreditPurchase =
    TAVRO_OPERATION(static_cast<PartyKindTest&>(t).buy(product, 1000, 600, 0, party));
// A payment with no document and `unallocated` set: money taken in advance, which no invoice
// absorbs. The amount is valid, so only the party can cause a refusal.
const auto kAdvance =
    TAVRO_OPERATION(static_cast<PartyKindTest&>(t).repo->customerPayments().recordCustomerPayment(
        {.amountMinor = 500,
         .documentId = std::nullopt,
         .notes = QString(),
         .partyId = party,
         .paymentMethod = "cash",
         .unallocated = true}));
const auto kDebt =
    TAVRO_OPERATION(static_cast<PartyKindTest&>(t).repo->receivables().createCustomerDebt(
        {.amountMinor = 500,
         .description = QStringLiteral("دين"),
         .dueDate = std::nullopt,
         .notes = std::nullopt,
         .partyId = party}));
// The second argument is the purchase being paid. With std::nullopt the payment goes to the
// supplier as a whole, so no document check can answer before the check of the party.
const auto kSupplierPayment =
    TAVRO_OPERATION(static_cast<PartyKindTest&>(t).repo->supplierPayments().recordSupplierPayment(
        500, std::nullopt, QStringLiteral("cash"), QString(), party, std::nullopt));
const auto kOrder =
    TAVRO_OPERATION(static_cast<PartyKindTest&>(t).repo->purchaseOrders().createPurchaseOrder(
        std::nullopt, {{product, QStringLiteral("سطر"), 1000, 600}}, QString(), party));

// "both" is accepted on the customer side and on the supplier side, while a party of one kind is
// refused on the other side. The archived cases all use a party of the right kind, so kArchived
// can only come from the archive mark and not from the kind.
INSTANTIATE_TEST_SUITE_P(
    Cases, PartyKindTest,
    ::testing::Values(
        KindCase{"CreditSaleToACustomer", "customer", false, kCreditSale, {}},
        KindCase{"CreditSaleToBoth", "both", false, kCreditSale, {}},
        KindCase{"CreditSaleToASupplier", "supplier", false, kCreditSale, kWrongKind},
        KindCase{"CreditSaleToAnArchivedCustomer", "customer", true, kCreditSale, kArchived},
        KindCase{"AdvanceFromASupplier", "supplier", false, kAdvance, kWrongKind},
        KindCase{"AdvanceFromAnArchivedCustomer", "customer", true, kAdvance, kArchived},
        KindCase{"DebtOfASupplier", "supplier", false, kDebt, kWrongKind},
        KindCase{"DebtOfAnArchivedCustomer", "customer", true, kDebt, kArchived},
        KindCase{"PurchaseFromASupplier", "supplier", false, kCreditPurchase, {}},
        KindCase{"PurchaseFromACustomer", "customer", false, kCreditPurchase, kWrongKind},
        KindCase{"SupplierPaymentToBoth", "both", false, kSupplierPayment, {}},
        KindCase{"SupplierPaymentToACustomer", "customer", false, kSupplierPayment, kWrongKind},
        KindCase{"SupplierPaymentToAnArchivedSupplier", "supplier", true, kSupplierPayment,
                 kArchived},
        KindCase{"OrderFromACustomer", "customer", false, kOrder, kWrongKind}),
    byName);

// --- amounts within the bounds -------------------------------------------------------------

struct BoundCase {
    const char* name;
    std::function<void(BooksTest&, const QString& customer, const QString& product)> run;
    // Unlike KindCase::refused, this is compared as it stands, prefix included. Empty means the
    // operation must be accepted.
    QString refused;  // the whole error text
};
TAVRO_PRINT_CASE(BoundCase)

class AmountBoundTest : public BooksTest, public ::testing::WithParamInterface<BoundCase> {
  public:
    using BooksTest::repo;
    using BooksTest::sell;
};

// A single value of 2^62 still fits in int64_t, but two of them add up to 2^63, one more than the
// largest value it holds. An amount like this does no harm alone and breaks the first sum that
// meets a second one.
constexpr int64_t kHuge = int64_t{1} << 62;

// Runs one operation at or past a limit, then reads the figures. The reads come after refused and
// accepted cases alike, so the largest accepted amount also has to pass through the sums.
TEST_P(AmountBoundTest, AmountsPastTheBoundsAreRefusedAndTheFiguresStayIntegers) {
    const QString customer = insertParty();
    const QString product = insertProduct();  // untracked: no stock needed
    EXPECT_EQ(refusal([&] { GetParam().run(*this, customer, product); }), GetParam().refused);
    // The figures still read: nothing summed past 64 bits.
    EXPECT_NO_THROW(repo->journalReads().accountBalances());
    // The range reaches from a day ago to now, so the document the case has just written falls
    // inside the summary.
    EXPECT_NO_THROW(repo->dashboard().dashboardSummary(nowUtc().addDays(-1), nowUtc()));
    // SQLite does not fail when an integer addition with + overflows: it quietly turns the result
    // into a floating-point value. The type is therefore checked as well, because a read that does
    // not throw may still have lost exact amounts.
    EXPECT_EQ(db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM figure_accounts WHERE "
                                              "typeof(debit_minor) <> 'integer'"))
                  .front()
                  .integer(QStringLiteral("n")),
              0);
}

// One text covers quantity, price and line total, so the sale cases differ in which of the three
// they push past its limit.
const QString kBadLine = QStringLiteral("Invalid argument(s): الكمية أو السعر غير صحيح.");

INSTANTIATE_TEST_SUITE_P(
    Cases, AmountBoundTest,
    ::testing::Values(
        BoundCase{"TwoCreditSalesAtTwoToThe62",
                  [](BooksTest& t, const QString& customer, const QString& product) {
                      auto& test = static_cast<AmountBoundTest&>(t);
                      // Each line is one unit, so its total is 2^62. The refusal ends the run at
                      // the first throw; the second sale is reached only if the first was let
                      // through, and then the customer's debt would overflow.
                      test.sell(product, 1000, kHuge, 0, customer);
                      test.sell(product, 1000, kHuge, 0, customer);
                  },
                  kBadLine},
        BoundCase{"ALineOfTheLargestPriceTimesMany",
                  [](BooksTest& t, const QString& customer, const QString& product) {
                      // Two units at the largest price. Quantity and price are each within their
                      // own bound and only the product, twice the largest amount, is past it, so
                      // checking the factors alone would let this through.
                      static_cast<AmountBoundTest&>(t).sell(product, 2000, bounds::kMaxAmountMinor,
                                                            0, customer);
                  },
                  kBadLine},
        BoundCase{"TheLargestQuantityAndPriceThatFit",
                  [](BooksTest& t, const QString& customer, const QString& product) {
                      // One unit at the largest price makes a total equal to the bound, and it
                      // must be accepted: the limit itself is still a valid amount.
                      static_cast<AmountBoundTest&>(t).sell(product, 1000, bounds::kMaxAmountMinor,
                                                            0, customer);
                  },
                  {}},
        BoundCase{"AQuantityPastTheBound",
                  [](BooksTest& t, const QString& customer, const QString& product) {
                      // The price is 0, so the line total is 0 as well and cannot be what exceeds
                      // a limit. One thousandth above the largest quantity is the smallest step
                      // past it.
                      static_cast<AmountBoundTest&>(t).sell(product, bounds::kMaxQuantityMilli + 1,
                                                            0, 0, customer);
                  },
                  kBadLine},
        BoundCase{"ADebtOfTwoToThe62",
                  [](BooksTest& t, const QString& customer, const QString&) {
                      // Debts do not go through a document line, so they need their own bound. The
                      // description is filled in because the same text also covers a missing
                      // reason.
                      static_cast<AmountBoundTest&>(t).repo->receivables().createCustomerDebt(
                          {.amountMinor = kHuge,
                           .description = QStringLiteral("دين"),
                           .dueDate = std::nullopt,
                           .notes = std::nullopt,
                           .partyId = customer});
                  },
                  QStringLiteral("Invalid argument(s): أدخل مبلغ الدين وسببه بشكل صحيح.")},
        BoundCase{
            "AnAdvanceOfTwoToThe62",
            [](BooksTest& t, const QString& customer, const QString&) {
                static_cast<AmountBoundTest&>(t).repo->customerPayments().recordCustomerPayment(
                    {.amountMinor = kHuge,
                     .documentId = std::nullopt,
                     .notes = QString(),
                     .partyId = customer,
                     .paymentMethod = "cash",
                     .unallocated = true});
            },
            QStringLiteral("Invalid argument(s): قيمة الدفعة غير صحيحة.")},
        BoundCase{"AnAdjustmentPastTheBound",
                  [](BooksTest& t, const QString&, const QString& product) {
                      // The reason is given, as this text is shared between a wrong quantity and a
                      // missing reason. Stock counts have to respect the same quantity limit as
                      // the lines of a document.
                      static_cast<AmountBoundTest&>(t).repo->stock().adjustInventory(
                          bounds::kMaxQuantityMilli + 1, product, QStringLiteral("جرد"));
                  },
                  QStringLiteral("Invalid argument(s): الكمية الفعلية وسبب التسوية مطلوبان.")}),
    byName);

// --- stock checked where it moves ----------------------------------------------------------

TEST_F(BooksTest, ASaleIsCheckedAgainstTheMainWarehouseItIssuesFrom) {
    // Moves everything away from the main warehouse and then tries to sell. The three units still
    // exist in the branch, so a check against the total over all warehouses would accept a sale
    // that the main warehouse cannot issue.
    const QString product = stockedProduct();
    buy(product, 3000, 600, 1800, std::nullopt);
    repo->stock().createWarehouse(QStringLiteral("B1"), QStringLiteral("فرع"));
    const auto& warehouses = db->warehouses();
    const QString branchId =
        db->select(warehouses).where(warehouses.code.equals(QStringLiteral("B1"))).getSingle().id;
    repo->stock().transferStock(QString(warehouse::kMainId), QString(), product, 3000, branchId);

    // The message names the product as the fixture named it, a word followed by the id, and
    // reports 0.000 as available: 3000 bought less 3000 transferred. The sale is paid in full, so
    // no party is involved in the refusal.
    EXPECT_EQ(refusal([&] { sell(product, 1000, 1000, 1000, std::nullopt); }),
              QStringLiteral("Bad state: الرصيد غير كافٍ للمنتج صنف ") + product +
                  QStringLiteral(". المتاح 0.000."));
}

// Returning a purchase takes goods out of stock, so it needs the same check as a sale. Two units
// came in and two were sold, which leaves none to send back.
TEST_F(BooksTest, APurchaseReturnAfterTheGoodsWereSoldIsRefused) {
    const QString supplier = insertParty(QStringLiteral("supplier"));
    const QString product = stockedProduct();
    const QString purchase = buy(product, 2000, 600, 0, supplier);
    sell(product, 2000, 1000, 2000, std::nullopt);

    EXPECT_EQ(refusal([&] { repo->returns().returnDocument(purchase); }),
              QStringLiteral("Bad state: الرصيد غير كافٍ للمنتج صنف ") + product +
                  QStringLiteral(". المتاح 0.000."));
    // One unit from another purchase is enough for a partial return of the first. What counts is
    // the stock on hand, not which purchase the goods came from.
    buy(product, 1000, 600, 600, std::nullopt);
    EXPECT_EQ(refusal([&] {
                  repo->returns().returnDocumentPartially(purchase, {{product, 1000}},
                                                          QStringLiteral("تالف"));
              }),
              QString());
}

TEST_F(BooksTest, AnInactiveProductCanBeCountedAndMovedButNotWrittenOff) {
    const QString product = stockedProduct();
    buy(product, 2000, 600, 1200, std::nullopt);
    db->customStatement(QStringLiteral("UPDATE products SET is_active = 0 WHERE id = ?"),
                        {product});

    // The first argument is the counted quantity, not a difference: with 2000 on hand, a count of
    // 5000 adds 3000. It must work for an inactive product, whose remaining stock still has to be
    // corrected.
    EXPECT_EQ(refusal([&] { repo->stock().adjustInventory(5000, product, QStringLiteral("جرد")); }),
              QString());
    // Five units are on hand after the count, so this refusal comes from the inactive mark and not
    // from a shortage.
    EXPECT_EQ(refusal([&] {
                  repo->stock().recordWaste(product, 1000, QStringLiteral("تالف"),
                                            warehouse::kMainId);
              }),
              QStringLiteral("Bad state: المنتج غير موجود أو غير نشط."));
    // The product stays inactive and is now archived too, which is where counting stops. The text
    // differs from the one for the write-off, so the two states are told apart.
    db->customStatement(QStringLiteral("UPDATE products SET deleted_at = 1 WHERE id = ?"),
                        {product});
    EXPECT_EQ(refusal([&] { repo->stock().adjustInventory(1000, product, QStringLiteral("جرد")); }),
              QStringLiteral("Bad state: المنتج غير موجود أو مؤرشف."));
}

// --- what remains on an invoice ------------------------------------------------------------

TEST_F(BooksTest, APaymentCannotTakeWhatAReturnLeftUnpaid) {
    // The sale is 1 unit at 100.00, and returning 300 thousandths takes off 30.00, so 70.00 is
    // left. Both ways of paying must use that remainder and not the original total of the invoice.
    const QString customer = insertParty();
    const QString product = stockedProduct();
    buy(product, 5000, 600, 3000, std::nullopt);
    const QString sale = sell(product, 1000, 10000, 0, customer);  // 100.00 on credit
    repo->returns().returnDocumentPartially(sale, {{product, 300}}, QStringLiteral("عيب"));
    // Fatal on purpose, because the amounts below are chosen around 7000 and would mean nothing
    // with another balance.
    ASSERT_EQ(repo->customers().customerBalance(customer), 7000);

    const QString tooMuch = QStringLiteral("Bad state: الدفعة أكبر من رصيد الفاتورة.");
    // The full original total. A limit taken from the document alone, without its return, would
    // accept it and leave the customer 3000 overpaid.
    EXPECT_EQ(refusal([&] {
                  repo->customerPayments().recordCustomerPayment({.amountMinor = 10000,
                                                                  .documentId = sale,
                                                                  .notes = QString(),
                                                                  .partyId = customer,
                                                                  .paymentMethod = "cash"});
              }),
              tooMuch);
    // The automatic payment names no invoice and is held against everything the customer owes. One
    // hundredth too much is refused, and the text asks for the excess to be recorded as a separate
    // advance.
    EXPECT_EQ(refusal([&] {
                  repo->customerPayments().recordCustomerPaymentAuto({.amountMinor = 7001,
                                                                      .notes = QString(),
                                                                      .partyId = customer,
                                                                      .paymentMethod = "cash",
                                                                      .reference = QString()});
              }),
              QStringLiteral("Bad state: الدفعة أكبر من إجمالي المستحق؛ سجل الفرق كدفعة مقدمة "
                             "منفصلة."));
    // Exactly the remainder is accepted. The balance reaches 0 and the invoice leaves the
    // outstanding list, so both reads have to count the return in the same way.
    repo->customerPayments().recordCustomerPaymentAuto({.amountMinor = 7000,
                                                        .notes = QString(),
                                                        .partyId = customer,
                                                        .paymentMethod = "cash",
                                                        .reference = QString()});
    EXPECT_EQ(repo->customers().customerBalance(customer), 0);
    EXPECT_TRUE(repo->customers().outstandingCustomerInvoices(customer).empty());
}

TEST_F(BooksTest, ASupplierPaymentCannotTakeWhatAReturnLeftUnpaidAndTheFiguresAddUp) {
    const QString supplier = insertParty(QStringLiteral("supplier"));
    const QString product = stockedProduct();
    const QString purchase = buy(product, 1000, 10000, 0, supplier);  // 100.00 on credit
    repo->returns().returnDocumentPartially(purchase, {{product, 300}}, QStringLiteral("عيب"));

    // The supplier side of the same rule: 10000 less the returned 3000 leaves 7000, so 7001 is one
    // too many. The payment of 2000 below then leaves 5000 due.
    EXPECT_EQ(refusal([&] {
                  repo->supplierPayments().recordSupplierPayment(
                      7001, purchase, QStringLiteral("cash"), QString(), supplier, std::nullopt);
              }),
              QStringLiteral("Bad state: الدفعة أكبر من رصيد الفاتورة."));
    repo->supplierPayments().recordSupplierPayment(2000, purchase, QStringLiteral("cash"),
                                                   QString(), supplier, std::nullopt);
    const auto summary = repo->suppliers().supplierSummary(supplier);
    EXPECT_EQ(summary.purchasesMinor, 7000);  // net of what the return left unpaid
    EXPECT_EQ(summary.paidMinor, 2000);
    EXPECT_EQ(summary.dueMinor, summary.purchasesMinor - summary.paidMinor);
    EXPECT_EQ(summary.dueMinor, 5000);
    // The catalogue computes its figures for many suppliers and the summary for one, and both must
    // give 5000. `find` can return null, so the assertion below has to stop the test before the
    // row is read.
    const auto* row = repo->suppliers().supplierCatalog().find(supplier);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->dueMinor, row->purchasesMinor - row->paidMinor);
    EXPECT_EQ(row->dueMinor, 5000);
}

// --- cheques ------------------------------------------------------------------------------

TEST_F(BooksTest, ReversingAPaymentWhoseChequeWasCollectedCreditsTheCashBox) {
    const QString customer = insertParty();
    const QString paymentId =
        repo->customerPayments().recordCustomerPayment({.amountMinor = 5000,
                                                        .documentId = std::nullopt,
                                                        .notes = QString(),
                                                        .partyId = customer,
                                                        .paymentMethod = "check",
                                                        .unallocated = true,
                                                        .checkNumber = QStringLiteral("77"),
                                                        .bankName = QStringLiteral("بنك"),
                                                        .checkDueDate = nowUtc().addDays(10)});
    const auto& cheques = db->receivedChecks();
    // The payment call returns the id of the payment, while the status is changed by the id of the
    // cheque. paymentId links the two.
    const QString cheque =
        db->select(cheques).where(cheques.paymentId.equals(paymentId)).getSingle().id;
    repo->receivables().updateReceivedCheckStatus(cheque, QStringLiteral("collected"));
    // Read after the collection, so the difference below belongs to the reversal alone.
    const int64_t cashBefore = account("acc-111");

    repo->customerPayments().reverseCustomerPayment(paymentId, QStringLiteral("خطأ"));

    // Once collected, the money has to leave acc-111. A reversal posted to acc-115 instead would
    // leave that account 5000 away from zero and acc-111 unchanged, which is why both are checked.
    EXPECT_EQ(account("acc-115"), 0);
    EXPECT_EQ(account("acc-111"), cashBefore - 5000);
}

// --- rights --------------------------------------------------------------------------------

TEST_F(BooksTest, SuspendingACartNeedsThePointOfSale) {
    // Replaces the admin from SetUp with a user who may create sales and nothing else. Product "p"
    // is never inserted, so the right must be checked before the cart is looked at for the
    // expected exception to appear.
    signInWith({Permission::SalesCreate});
    EXPECT_THROW(repo->suspendedSales().suspendSale(
                     std::nullopt, {{.productId = QStringLiteral("p"), .quantityMilli = 1000}},
                     QStringLiteral("سلة"), QStringLiteral("cash")),
                 AuthorizationException);
    // A refused cart must leave no row behind.
    EXPECT_TRUE(db->select(db->suspendedSales()).get().empty());
}

// --- local midnight ---------------------------------------------------------------------------

// In a zone whose clocks skip midnight (São Paulo on 2018-11-04 went from 00:00 to 01:00), the
// day still starts: at 01:00. A day "from 00:00" there is no valid time at all.
TEST(LocalMidnightTest, AStatementFromADayWhoseMidnightIsSkippedStartsAtItsFirstHour) {
    // The zone belongs to the whole process, so the old value is kept and put back below. tzset
    // makes the C library read the changed variable.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/Sao_Paulo");
    tzset();
    // 1541300400 is the instant of the jump, 03:00 UTC. `from` lies an hour later on purpose: the
    // statement must begin at the start of that day and not at the given time.
    const QDateTime from = QDateTime::fromSecsSinceEpoch(1541300400 + 3600);  // 02:00 local
    const CustomerStatementLine dayBefore{.date = QDateTime::fromSecsSinceEpoch(1541300400 - 43200),
                                          .reference = QStringLiteral("S-1"),
                                          .description = QStringLiteral("فاتورة"),
                                          .debitMinor = 500};
    // One minute after the jump, 01:01 local time. It is earlier than `from` but on the same day,
    // so it belongs among the lines. The other entry is at noon the day before and goes into the
    // opening balance.
    const CustomerStatementLine sameDay{.date = QDateTime::fromSecsSinceEpoch(1541300400 + 60),
                                        .reference = QStringLiteral("S-2"),
                                        .description = QStringLiteral("فاتورة"),
                                        .debitMinor = 300};
    const auto st = statement::apply(LocalParty{}, from, std::nullopt, {dayBefore, sameDay});
    // Restored before the checks, because ASSERT_EQ leaves the test on failure and would otherwise
    // hand the changed zone to the tests that follow.
    qputenv("TZ", zone);
    tzset();
    EXPECT_EQ(st.openingBalanceMinor, 500);
    ASSERT_EQ(st.lines.size(), 1u);
    EXPECT_EQ(st.lines.front().reference, QStringLiteral("S-2"));
}

// --- a mixed run ----------------------------------------------------------------------------

TEST_F(BooksTest, AMixedRunOfEveryOperationKeepsTheBooks) {
    const QString customer = insertParty();
    const QString both = insertParty(QStringLiteral("both"));
    const QString supplier = insertParty(QStringLiteral("supplier"));
    const QString product = stockedProduct();
    const QString loose = insertProduct();
    // Opened first with 100.00 in the drawer, so the cash taken and paid in the steps below falls
    // within an open shift.
    repo->cash().openCashShift(QStringLiteral("كاشير"), 10000);

    // Each step is accepted or refused as written; either way the books must hold after it.
    const auto step = [&](const char* name, bool accepted, const std::function<void()>& run) {
        // The expectation is not fatal: a step with the wrong outcome is reported by name and the
        // run goes on. Later steps use ids from earlier ones, so the first failure reported is the
        // one to look at.
        const QString error = refusal(run);
        EXPECT_EQ(error.isEmpty(), accepted) << name << ": " << error.toStdString();
    };
    // Declared outside the steps because each lambda ends with its step, while the ids are needed
    // by the returns and payments further down.
    QString purchase, sale, toBoth, byCheque;
    step("purchase on credit", true, [&] { purchase = buy(product, 20000, 600, 0, supplier); });
    step("purchase from both", true, [&] { buy(product, 5000, 650, 0, both); });
    step("partly paid sale", true, [&] { sale = sell(product, 4000, 1000, 1000, customer); });
    step("credit sale to both", true, [&] { toBoth = sell(product, 3000, 1000, 0, both); });
    step("cash sale", true, [&] { sell(loose, 1000, 2500, 2500, std::nullopt); });
    step("credit sale to a supplier", false, [&] { sell(product, 1000, 1000, 0, supplier); });
    step("purchase from a customer", false, [&] { buy(product, 1000, 600, 0, customer); });
    step("huge price", false, [&] { sell(loose, 1000, kHuge, 0, customer); });
    // 900 units against the 18 on hand: 20 and 5 bought, 4 and 3 sold. The total of 900000 is
    // modest, so the stock is what refuses it and not the bound on amounts.
    step("short of stock", false, [&] { sell(product, 900000, 1000, 0, customer); });
    step("sale return", true, [&] {
        repo->returns().returnDocumentPartially(sale, {{product, 1000}}, QStringLiteral("عيب"));
    });
    step("purchase return", true, [&] {
        repo->returns().returnDocumentPartially(purchase, {{product, 2000}}, QStringLiteral("عيب"));
    });
    step("payment past what the sale still owes", false, [&] {
        // The limit is read from invoiceRemaining instead of being written out, so the step stays
        // right however the return above was settled on a partly paid sale. One hundredth more is
        // the smallest excess.
        repo->customerPayments().recordCustomerPayment(
            {.amountMinor =
                 repo->customers().invoiceRemaining(db->select(db->documents())
                                                        .where(db->documents().id.equals(sale))
                                                        .getSingle()) +
                 1,
             .documentId = sale,
             .notes = QString(),
             .partyId = customer,
             .paymentMethod = "cash"});
    });
    step("payment to the sale", true, [&] {
        repo->customerPayments().recordCustomerPayment({.amountMinor = 1000,
                                                        .documentId = sale,
                                                        .notes = QString(),
                                                        .partyId = customer,
                                                        .paymentMethod = "cash"});
    });
    step("cheque from both", true, [&] {
        // Half of the 3000 owed on this sale. The cheque is then collected and its payment
        // reversed, so the next two steps depend on this id and on this order.
        byCheque =
            repo->customerPayments().recordCustomerPayment({.amountMinor = 1500,
                                                            .documentId = toBoth,
                                                            .notes = QString(),
                                                            .partyId = both,
                                                            .paymentMethod = "check",
                                                            .checkNumber = QStringLiteral("9"),
                                                            .bankName = QStringLiteral("بنك"),
                                                            .checkDueDate = nowUtc().addDays(5)});
    });
    step("cheque collected", true, [&] {
        const auto& cheques = db->receivedChecks();
        repo->receivables().updateReceivedCheckStatus(
            db->select(cheques).where(cheques.paymentId.equals(byCheque)).getSingle().id,
            QStringLiteral("collected"));
    });
    step("collected cheque reversed", true,
         [&] { repo->customerPayments().reverseCustomerPayment(byCheque, QStringLiteral("خطأ")); });
    step("debt", true, [&] {
        repo->receivables().createCustomerDebt({.amountMinor = 4000,
                                                .description = QStringLiteral("دين"),
                                                .dueDate = std::nullopt,
                                                .notes = std::nullopt,
                                                .partyId = customer});
    });
    step("huge debt", false, [&] {
        repo->receivables().createCustomerDebt({.amountMinor = kHuge,
                                                .description = QStringLiteral("دين"),
                                                .dueDate = std::nullopt,
                                                .notes = std::nullopt,
                                                .partyId = customer});
    });
    // The sale owes 2000 at most by now: 4000 less 1000 paid at once and 1000 paid later. A
    // payment of 3000 therefore has to reach the debt of 4000 as well.
    step("spread payment", true, [&] {
        repo->customerPayments().recordCustomerPaymentAuto({.amountMinor = 3000,
                                                            .notes = QString(),
                                                            .partyId = customer,
                                                            .paymentMethod = "cash",
                                                            .reference = QString()});
    });
    step("supplier payment to the purchase", true, [&] {
        // Fits the remainder: 20 units at 600 are 12000, and the two returned take off 1200, which
        // leaves 10800.
        repo->supplierPayments().recordSupplierPayment(5000, purchase, QStringLiteral("cash"),
                                                       QString(), supplier, std::nullopt);
    });
    step("supplier payment to both", true, [&] {
        // This party is also a customer, so a payment to it as a supplier must not touch what it
        // owes for its sale. The method "bank" takes the posting past the cash box.
        repo->supplierPayments().recordSupplierPayment(1000, std::nullopt, QStringLiteral("bank"),
                                                       QString(), both, std::nullopt);
    });
    step("supplier payment to a customer", false, [&] {
        repo->supplierPayments().recordSupplierPayment(1000, std::nullopt, QStringLiteral("cash"),
                                                       QString(), customer, std::nullopt);
    });
    // Sets the stock to 10 units. The steps above leave 17: the 18 after the sales, one returned
    // by the customer and two sent back to the supplier. The count therefore has to post a loss of
    // 7.
    step("count", true,
         [&] { repo->stock().adjustInventory(10000, product, QStringLiteral("جرد")); });
    step("write-off", true, [&] {
        repo->stock().recordWaste(product, 500, QStringLiteral("تالف"), warehouse::kMainId);
    });
    // The invoice has had a cheque recorded, collected and reversed against it by now, and the
    // return must settle it from that history. Its three units go back into stock.
    step("full return of a sale already paid in part", true,
         [&] { repo->returns().returnDocument(toBoth); });
    // Reached even if a step went wrong, since the expectations in `step` do not end the test.
    // Anything a refused operation left half written shows up here.
    expectBalanced();
}

}  // namespace
}  // namespace tavro::test
