/*
 * Creates sales and purchases and checks what one call leaves in the document, payment, stock,
 * journal, cash, audit and outbox rows, or that a refused call leaves nothing. The tests mostly go
 * through the fixture's sale() and purchase() helpers and read the result back through the
 * repository's queries or straight from the tables. Quantities are in thousandths, so 1500 at a
 * price of 2000 makes 3000, and tax rates are in basis points. The order of the setup matters: a
 * cash sale writes a cash movement only with a shift open, and the sizes and counts to compare
 * with are taken after the setup.
 */
#include "support/documents_fixture.h"

#include "core/domain/cash_movement_types.h"
#include "core/domain/stock_movement_types.h"

#include <functional>

namespace tavro::test {
namespace {

using Lines = std::vector<JournalLineInput>;

class CreateDocumentTest : public DocumentsTest {};

// The call is stored and run later inside a try block, so building the table raises nothing. The
// lambdas hold the test's locals by reference and are valid only inside that test. The text is the
// exact message expected, which tells one failing check from another.
struct RefusalCase {
    const char* name;
    std::function<void()> call;
    QString text;
};
TAVRO_PRINT_CASE(RefusalCase)

TEST_F(CreateDocumentTest, RefusalsReportTheFirstFailingCheckAndLeaveNothingBehind) {
    signInAdmin();
    // This product tracks stock and has 2500 after the receipt below. The untracked one lets a
    // case reach the price and credit checks without stock getting in the way.
    const QString p = product({.purchasePriceMinor = 500});
    const QString free = product({.trackInventory = false});
    receive(p, 2500, 400);
    // The first account has a credit limit of 10000, the second is switched off.
    const QString limited = customer(10000);
    const QString stopped = customer(0, false);
    const QString supplier = insertParty(QStringLiteral("supplier"));
    // Books INV-7 for this supplier, so that the last case finds the number taken.
    purchase({item(free, 1000, 100)}, 100, supplier,
             {.supplierReference = QStringLiteral("INV-7")});
    // Each call also passes an attachment, which must not survive the refusal.
    const QString file = writeFile(QStringLiteral("a"), QStringLiteral("receipt.pdf"), "%PDF");
    const DocumentExtras withFile{.attachmentPaths = {file}};
    const auto cash = [](int64_t amount, int64_t tendered) {
        return DocumentPaymentInput{
            .method = QStringLiteral("cash"), .amountMinor = amount, .tenderedMinor = tendered};
    };
    // The message shows stock in whole units with three decimals: 2500 thousandths read 2.500.
    const QString shortage = QStringLiteral("الرصيد غير كافٍ للمنتج ") + productName(p) +
                             QStringLiteral(". المتاح 2.500.");

    // Several cases break more than one rule, so the message shows which check runs first: 2501 of
    // 2500 in stock, with nothing paid and no customer, must report the shortage. Others sit one
    // step past a limit, such as 101 paid on a total of 100 or 10001 on a credit limit of 10000.
    // In the 64-bit case, 2^40 times 2^40 is 2^80, too large even after the division by 1000.
    const std::vector<RefusalCase> cases = {
        {"a return type is no document type",
         [&] {
             // Called directly, because the type is the value under test and sale() takes none.
             repo->documents().createDocument({item(p, 1000, 100)}, {}, 100, {},
                                              QStringLiteral("cash"), QStringLiteral("sale_return"),
                                              withFile);
         },
         QStringLiteral("نوع المستند أو البنود غير صحيحة.")},
        {"no lines", [&] { sale({}, 0, std::nullopt, withFile); },
         QStringLiteral("نوع المستند أو البنود غير صحيحة.")},
        {"a line error of line 2 comes before the paid amount",
         [&] {
             // The first line is fine, the second has quantity 0, and 999999 is far above the
             // total. The line message wins, so the lines are checked before the paid amount.
             sale({item(free, 1000, 100), item(free, 0, 100)}, 999999, std::nullopt, withFile);
         },
         QStringLiteral("الكمية أو السعر غير صحيح.")},
        {"negative price", [&] { sale({item(free, 1000, -1)}, 0, std::nullopt, withFile); },
         QStringLiteral("الكمية أو السعر غير صحيح.")},
        {"quantity times price past 64 bits",
         [&] { sale({item(free, int64_t{1} << 40, int64_t{1} << 40)}, 0, std::nullopt, withFile); },
         QStringLiteral("الكمية أو السعر غير صحيح.")},
        {"line totals that add up past 64 bits",
         [&] {
             // A quantity of 1000000 is 1000 units, so each line comes to 1000 x big, just inside
             // the 64-bit range. Two of them make about twice the limit, so it is the sum that
             // does not fit.
             const int64_t big = std::numeric_limits<int64_t>::max() / 1000;
             sale({item(free, 1000000, big), item(free, 1000000, big)}, 0, std::nullopt, withFile);
         },
         QStringLiteral("الكمية أو السعر غير صحيح.")},
        {"a stock shortage comes before a missing customer",
         [&] { sale({item(p, 2501, 100)}, 0, std::nullopt, withFile); }, shortage},
        {"two lines of one product draw on the same stock",
         [&] {
             // Each line alone fits into the 2500 in stock, but together they need 3000. The check
             // has to add up the lines of one product.
             sale({item(p, 1500, 100), item(p, 1500, 100)}, 300, std::nullopt, withFile);
         },
         shortage},
        {"paid above the total", [&] { sale({item(p, 1000, 100)}, 101, std::nullopt, withFile); },
         QStringLiteral("المبلغ المدفوع غير صحيح.")},
        {"payment entries above the total",
         [&] {
             // The entries add up to 101 on a total of 100. The paid amount passed is 0, so the
             // refusal comes from the sum of the entries.
             sale({item(p, 1000, 100)}, 0, std::nullopt,
                  {.payments = {cash(60, 60), cash(41, 41)}, .attachmentPaths = {file}});
         },
         QStringLiteral("المبلغ المدفوع غير صحيح.")},
        {"part paid without a customer",
         [&] { sale({item(p, 1000, 100)}, 99, std::nullopt, withFile); },
         QStringLiteral("يجب اختيار عميل عند البيع الجزئي أو الآجل.")},
        {"a stopped customer", [&] { sale({item(p, 1000, 100)}, 0, stopped, withFile); },
         QStringLiteral("حساب العميل موقوف.")},
        {"one minor unit above the credit limit",
         [&] { sale({item(free, 1000, 10001)}, 0, limited, withFile); },
         QStringLiteral("العملية تتجاوز سقف ائتمان العميل وتتطلب موافقة المدير وسببًا واضحًا.")},
        {"tendered below the amount",
         [&] {
             // The amount equals the total, but the 99 handed over do not cover it.
             sale({item(p, 1000, 100)}, 0, std::nullopt,
                  {.payments = {cash(100, 99)}, .attachmentPaths = {file}});
         },
         QStringLiteral("تفاصيل وسيلة الدفع غير صحيحة.")},
        {"an unknown method",
         [&] {
             sale({item(p, 1000, 100)}, 0, std::nullopt,
                  {.payments = {{.method = QStringLiteral("gold"),
                                 .amountMinor = 100,
                                 .tenderedMinor = 100}},
                   .attachmentPaths = {file}});
         },
         QStringLiteral("تفاصيل وسيلة الدفع غير صحيحة.")},
        {"a cheque without a number",
         [&] {
             // The due date is given and the number consists of blanks, which counts as missing.
             sale({item(p, 1000, 100)}, 0, std::nullopt,
                  {.payments = {{.method = QStringLiteral("check"),
                                 .amountMinor = 100,
                                 .tenderedMinor = 100,
                                 .reference = QStringLiteral("  "),
                                 .dueDate = nowUtc()}},
                   .attachmentPaths = {file}});
         },
         QStringLiteral("رقم الشيك وتاريخ استحقاقه مطلوبان.")},
        {"a cheque due in a year other devices cannot read",
         [&] {
             // Number, amount and due date are all given, so it is the year 2200 that is refused,
             // with the general payment message and not the one about missing cheque data.
             sale({item(p, 1000, 100)}, 0, std::nullopt,
                  {.payments = {{.method = QStringLiteral("check"),
                                 .amountMinor = 100,
                                 .tenderedMinor = 100,
                                 .reference = QStringLiteral("100234"),
                                 .dueDate = QDateTime(QDate(2200, 1, 1), QTime(12, 0))}},
                   .attachmentPaths = {file}});
         },
         QStringLiteral("تفاصيل وسيلة الدفع غير صحيحة.")},
        {"a supplier invoice number used before",
         [&] {
             // Blanks around the number are ignored in the comparison, so this equals the INV-7
             // booked in the setup.
             purchase({item(free, 1000, 100)}, 0, supplier,
                      {.attachmentPaths = {file}, .supplierReference = QStringLiteral(" INV-7 ")});
         },
         QStringLiteral("رقم فاتورة المورد مسجل سابقًا لهذا المورد.")},
    };
    // Taken once after the setup and compared after each case, so a row left by one refusal shows
    // at that case and again at the later ones.
    const auto before = counts();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT_THROW would check the type alone, but here the message has to match too. An
        // accepted call is recorded as a failure and the loop goes on to the next case.
        try {
            c.call();
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.text);
        }
        EXPECT_EQ(counts(), before);
    }
}

TEST_F(CreateDocumentTest, AJournalRefusalUndoesTheRowsAndRemovesTheAttachmentCopies) {
    signInAdmin();
    const QString p = product({.trackInventory = false});
    const QString file = writeFile(QStringLiteral("a"), QStringLiteral("x.png"), "png");
    const auto before = counts();
    // One unit at price 0 gives a total of 0 with 0 paid. That gets past the line and payment
    // checks, so the refusal comes late, after rows and copies have been made.
    EXPECT_THROW(sale({item(p, 1000, 0)}, 0, std::nullopt, {.attachmentPaths = {file}}),
                 StateError);
    EXPECT_EQ(counts(), before);
    // Files lie outside the database transaction. Undoing the rows does not remove them, so their
    // removal needs a check of its own.
    EXPECT_TRUE(attachmentFiles().isEmpty());
}

TEST_F(CreateDocumentTest, ThePermissionComesFirstAndDependsOnTheType) {
    signInWith({Permission::SalesCreate});
    const QString p = product({.trackInventory = false});
    EXPECT_THROW(purchase({item(p, 1000, 100)}, 100, std::nullopt), AuthorizationException);
    // Any type other than a sale needs the purchases permission, even a wrong one.
    EXPECT_THROW(repo->documents().createDocument({}, {}, 0, {}, QStringLiteral("cash"),
                                                  QStringLiteral("sale_return")),
                 AuthorizationException);
    // The same user may sell, so the refusals above come from the missing permission and not from
    // the sign-in.
    EXPECT_NO_THROW(sale({item(p, 1000, 100)}, 100));
}

TEST_F(CreateDocumentTest, ACashSaleWritesEveryRowInOrderWithItsPayload) {
    signInAdmin();
    const QString p = product();
    // Three receipts at different costs, one of them in the other warehouse. All three weigh in
    // the average cost expected below.
    receive(p, 2000, 1000);
    receive(p, 1000, 1300);
    receive(p, 5000, 9999, warehouse2());
    receive(p, -500, 1);  // outgoing movements do not weigh in the cost
    openShift(5000);
    // Taken after the setup, so that the rows added by the sale can be counted on their own.
    const size_t from = outbox().size();
    // Gives the time a part below the millisecond. The document number and the payload must both
    // keep it: .250 plus 123 microseconds reads .250123.
    clock->advanceMicros(123);
    // 1.5 units at 2000 make 3000, 15 % tax adds 450, and the 3450 are paid in full. The buyer
    // hands over 5000. That sum belongs to the payment entry, while journal and cash count 3450.
    const QString id =
        sale({item(p, 1500, 2000, 1500)}, 3450, std::nullopt,
             {.payments = {
                  {.method = QStringLiteral("cash"), .amountMinor = 3450, .tenderedMinor = 5000}}});

    const auto doc = document(id);
    EXPECT_EQ(doc.documentNumber, QStringLiteral("POS01-S-%1").arg(kStartMicros + 123));
    EXPECT_EQ(doc.subtotalMinor, 3000);
    EXPECT_EQ(doc.taxMinor, 450);
    EXPECT_EQ(doc.totalMinor, 3450);
    EXPECT_EQ(doc.paidMinor, 3450);
    EXPECT_EQ(doc.paymentMethod, QStringLiteral("cash"));
    EXPECT_EQ(doc.notes, QStringLiteral("ملاحظة"));
    // Nothing is left to pay, so the document gets no due date.
    EXPECT_FALSE(doc.dueDate);
    EXPECT_EQ(doc.status, QStringLiteral("posted"));
    EXPECT_EQ(doc.syncStatus, QStringLiteral("pending"));

    // (2 x 10.00 + 1 x 13.00 + 5 x 99.99) / 8 over every incoming movement, 74.99 rounded.
    const auto lines = repo->documentReads().documentLines(id);
    ASSERT_EQ(lines.size(), 1u);
    // In minor units the receipts weigh 2 x 1000 + 1 x 1300 + 5 x 9999 = 53295. Divided by 8 units
    // this is 6661.875, stored as 6662.
    EXPECT_EQ(lines[0].unitCostSnapshotMinor, 6662);
    const auto movements = repo->documentReads().documentStockMovements(id);
    ASSERT_EQ(movements.size(), 1u);
    EXPECT_EQ(movements[0].movementType, stock_movement_type::kSaleIssue);
    // Issues are negative. The movement carries the same unit cost as the snapshot on the line, so
    // both tell the same cost later on.
    EXPECT_EQ(movements[0].quantityMilli, -1500);
    EXPECT_EQ(movements[0].unitCostMinor, 6662);
    EXPECT_EQ(movements[0].warehouseId, warehouse::kMainId);

    // The cost is 1.5 x 6662 = 9993. Debits of 3450 + 9993 and credits of 3000 + 450 + 9993 both
    // come to 13443. Whole vectors are compared, so the order of the lines counts too.
    EXPECT_EQ(entryLines(id), (Lines{{QString(chart::kCashBox), 3450, 0},
                                     {QString(chart::kSales), 0, 3000},
                                     {QString(chart::kTaxPayable), 0, 450},
                                     {QString(chart::kCostOfGoodsSold), 9993, 0},
                                     {QString(chart::kInventory), 0, 9993}}));
    const auto cash = cashMovements();
    ASSERT_EQ(cash.size(), 1u);
    EXPECT_EQ(cash[0].amountMinor, 3450);
    EXPECT_EQ(cash[0].description, doc.documentNumber);
    EXPECT_EQ(cash[0].sourceId, id);
    // The opening 5000 plus 3450. The change of 1550 given back does not count.
    EXPECT_EQ(repo->cash().currentCashShift()->expectedCashMinor, 8450);
    EXPECT_EQ(auditRows().back().description, QStringLiteral("إنشاء ") + doc.documentNumber);

    // The shift's earlier row was rewritten in its place, ahead of the movement.
    EXPECT_EQ(outbox().size(), from + 4);
    // The document's own row comes last, after journal, cash and audit. The tests rely on this
    // when they read the payload from outbox().back().
    EXPECT_EQ(
        lastOutboxTypes(4),
        (std::vector<QString>{QStringLiteral("journal_entry"), QStringLiteral("cash_movement"),
                              QStringLiteral("audit_log"), QStringLiteral("sale")}));
    EXPECT_EQ(outbox().front().entityType, QStringLiteral("cash_shift"));
    const auto payments = repo->documentReads().documentPayments(id);
    ASSERT_EQ(payments.size(), 1u);
    // Compared as text, so key order, nulls and number forms are all fixed. The arg call with
    // several values fills the marks in one pass. %4 occurs twice, as the product id and inside
    // the description.
    const QString expected =
        QStringLiteral(
            "{\"organization_id\":\"11111111-1111-4111-8111-111111111111\","
            "\"document_type\":\"sale\",\"document_number\":\"%1\",\"party_id\":null,"
            "\"supplier_reference\":null,\"document_date\":\"2024-03-10T08:15:30.250123Z\","
            "\"due_date\":null,\"status\":\"posted\",\"subtotal_minor\":3000,\"tax_minor\":450,"
            "\"total_minor\":3450,\"paid_minor\":3450,\"payment_method\":\"cash\","
            "\"payments\":[{\"id\":\"%2\",\"method\":\"cash\",\"amount_minor\":3450,"
            "\"tendered_minor\":5000,\"reference\":null,\"bank_name\":null,\"due_date\":null,"
            "\"status\":\"settled\"}],\"notes\":\"ملاحظة\",\"lines\":[{\"id\":\"%3\","
            "\"line_number\":1,\"product_id\":\"%4\",\"description\":\"بند %4\","
            "\"quantity_milli\":1500,\"unit_price_minor\":2000,\"unit_cost_snapshot_minor\":6662,"
            "\"tax_rate_bps\":1500,\"line_subtotal_minor\":3000,\"line_tax_minor\":450,"
            "\"line_total_minor\":3450}],\"attachments\":[],"
            "\"updated_at\":\"2024-03-10T08:15:30.250123Z\"}")
            .arg(doc.documentNumber, payments[0].id, lines[0].id, p);
    EXPECT_EQ(outbox().back().payloadJson, expected);
    expectBalancesMatchTheAccount();
}

// One sale with a total of 1000 per case. The fields up to method go into the call, those after it
// are what must come out.
struct PaymentModeCase {
    const char* name;
    bool withCustomer;
    // Used when there are no entries. With entries their sum is the paid amount: the mixed case
    // passes 0 and stores 1000.
    int64_t paid;
    std::vector<DocumentPaymentInput> payments;
    QString method;  // as the point of sale passes it
    QString storedMethod;
    // In stored order. A cash entry is settled at once, while card and cheque entries stay
    // pending.
    std::vector<QString> entryStatuses;
    Lines journal;
    // 0 means that no cash movement may be written, as for card, cheque and credit.
    int64_t cashMinor;
    // Whether the document itself gets a due date, which happens when a part stays unpaid. A
    // cheque keeps its own due date in its payment entry.
    bool dueDate;
    // The payload from "paid_minor" to the payment entries, %1... the entries' ids in order.
    QString payload;
};
TAVRO_PRINT_CASE(PaymentModeCase)

TEST_F(CreateDocumentTest, EachPaymentModeStoresItsEntriesJournalAndCash) {
    signInAdmin();
    // Nothing is ever received for this product, so the cost comes from the purchase price: 400 in
    // each journal below.
    const QString p = product({.purchasePriceMinor = 400, .trackInventory = false});
    // The two cases with a customer add 900 and 1000 to this one account, so its credit settings
    // have to leave room for 1900.
    const QString buyer = customer();
    // Needed for the cash movements. Without an open shift the sales would still pass but record
    // no cash.
    openShift();
    const QDateTime due = nowUtc().addDays(10);
    // The reference has blanks around it, and the cheque's bank name below is nothing but blanks.
    // The end of the test expects the first trimmed and the second stored as no value.
    const DocumentPaymentInput card{.method = QStringLiteral("card"),
                                    .amountMinor = 600,
                                    .tenderedMinor = 600,
                                    .reference = QStringLiteral(" 4242 ")};
    const DocumentPaymentInput cheque{.method = QStringLiteral("check"),
                                      .amountMinor = 300,
                                      .tenderedMinor = 300,
                                      .reference = QStringLiteral("CH-1"),
                                      .bankName = QStringLiteral("  "),
                                      .dueDate = due};
    // Together with card and cheque this makes 100 + 600 + 300 = 1000 for the mixed case. Alone it
    // leaves 900 open in the partial case, which go to receivables.
    const DocumentPaymentInput cash{
        .method = QStringLiteral("cash"), .amountMinor = 100, .tenderedMinor = 200};
    const QString c111 = chart::kCashBox, c112 = chart::kCardClearing, c113 = chart::kReceivables,
                  c115 = chart::kChequesForCollection, c41 = chart::kSales,
                  c51 = chart::kCostOfGoodsSold, c114 = chart::kInventory;
    // A single entry leaves the method as it was passed, even a card entry under "cash", while the
    // three entries of different methods turn it into "mixed". In the journal each method debits
    // its own account, an unpaid rest goes to receivables, and the sales and cost lines stay the
    // same.
    const std::vector<PaymentModeCase> cases = {
        {"cash without entries",
         false,
         1000,
         {},
         "cash",
         "cash",
         {},
         {{c111, 1000, 0}, {c41, 0, 1000}, {c51, 400, 0}, {c114, 0, 400}},
         1000,
         false,
         QStringLiteral("\"paid_minor\":1000,\"payment_method\":\"cash\",\"payments\":[]")},
        {"card alone keeps the method passed",
         false,
         1000,
         {{.method = QStringLiteral("card"), .amountMinor = 1000, .tenderedMinor = 1000}},
         "cash",
         "cash",
         {"pending"},
         {{c112, 1000, 0}, {c41, 0, 1000}, {c51, 400, 0}, {c114, 0, 400}},
         0,
         false,
         QStringLiteral(
             "\"paid_minor\":1000,\"payment_method\":\"cash\",\"payments\":[{\"id\":\"%1\","
             "\"method\":\"card\",\"amount_minor\":1000,\"tendered_minor\":1000,\"reference\":null,"
             "\"bank_name\":null,\"due_date\":null,\"status\":\"pending\"}]")},
        {"cheque",
         false,
         1000,
         {{.method = QStringLiteral("check"),
           .amountMinor = 1000,
           .tenderedMinor = 1000,
           .reference = QStringLiteral("CH-9"),
           .dueDate = due}},
         "cash",
         "cash",
         {"pending"},
         {{c115, 1000, 0}, {c41, 0, 1000}, {c51, 400, 0}, {c114, 0, 400}},
         0,
         false,
         QStringLiteral("\"paid_minor\":1000,\"payment_method\":\"cash\",\"payments\":[{\"id\":\"%"
                        "1\",\"method\":\"check\",\"amount_minor\":1000,\"tendered_minor\":1000,"
                        "\"reference\":\"CH-9\",\"bank_name\":null,\"due_date\":\"2024-03-20T10:15:"
                        "30.000\",\"status\":\"pending\"}]")},
        {"mixed",
         false,
         0,
         {cash, card, cheque},
         "cash",
         "mixed",
         {"settled", "pending", "pending"},
         {{c111, 100, 0},
          {c112, 600, 0},
          {c115, 300, 0},
          {c41, 0, 1000},
          {c51, 400, 0},
          {c114, 0, 400}},
         100,
         false,
         QStringLiteral(
             "\"paid_minor\":1000,\"payment_method\":\"mixed\",\"payments\":[{\"id\":\"%1\","
             "\"method\":\"cash\",\"amount_minor\":100,\"tendered_minor\":200,\"reference\":null,"
             "\"bank_name\":null,\"due_date\":null,\"status\":\"settled\"},{\"id\":\"%2\","
             "\"method\":\"card\",\"amount_minor\":600,\"tendered_minor\":600,\"reference\":"
             "\"4242\",\"bank_name\":null,\"due_date\":null,\"status\":\"pending\"},{\"id\":\"%3\","
             "\"method\":\"check\",\"amount_minor\":300,\"tendered_minor\":300,\"reference\":\"CH-"
             "1\",\"bank_name\":null,\"due_date\":\"2024-03-20T10:15:30.000\",\"status\":"
             "\"pending\"}]")},
        {"partial with a customer",
         true,
         0,
         {cash},
         "cash",
         "cash",
         {"settled"},
         {{c111, 100, 0}, {c113, 900, 0}, {c41, 0, 1000}, {c51, 400, 0}, {c114, 0, 400}},
         100,
         true,
         QStringLiteral(
             "\"paid_minor\":100,\"payment_method\":\"cash\",\"payments\":[{\"id\":\"%1\","
             "\"method\":\"cash\",\"amount_minor\":100,\"tendered_minor\":200,\"reference\":null,"
             "\"bank_name\":null,\"due_date\":null,\"status\":\"settled\"}]")},
        {"credit",
         true,
         0,
         {},
         "credit",
         "credit",
         {},
         {{c113, 1000, 0}, {c41, 0, 1000}, {c51, 400, 0}, {c114, 0, 400}},
         0,
         true,
         QStringLiteral("\"paid_minor\":0,\"payment_method\":\"credit\",\"payments\":[]")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cash movements pile up over the cases, so each case is judged by the growth in rows and
        // by the last one.
        const size_t cashBefore = cashMovements().size();
        const QString id = sale({item(p, 1000, 1000)}, c.paid,
                                c.withCustomer ? std::optional<QString>(buyer) : std::nullopt,
                                {.payments = c.payments}, c.method);
        const auto doc = document(id);
        EXPECT_EQ(doc.paymentMethod, c.storedMethod);
        EXPECT_EQ(doc.dueDate.has_value(), c.dueDate);
        if (c.dueDate) {
            // 2592000 seconds are 30 days, from 10 March to the 9 April written in the payload
            // below.
            EXPECT_EQ(*doc.dueDate, nowUtc().addSecs(2592000));
        }
        std::vector<QString> statuses;
        QString payload = c.payload;
        // Stored order: the entries all share one creation time.
        for (const auto& entry : db->select(db->documentPayments())
                                     .where(db->documentPayments().documentId.equals(id))
                                     .orderBy({{QStringLiteral("rowid"), false}})
                                     .get()) {
            statuses.push_back(entry.status);
            // Each call fills the lowest mark left, so the first entry's id goes to %1 and the
            // next to %2. This has to happen before the text is put into the outer payload, which
            // uses the same numbers for its own marks.
            payload = payload.arg(entry.id);
        }
        EXPECT_EQ(statuses, c.entryStatuses);
        const auto lines = repo->documentReads().documentLines(id);
        ASSERT_EQ(lines.size(), 1u);
        // Party and due date bring their own quotes with the value, because null has to stand
        // without any. The document's due date is UTC with a Z, while the one of a cheque entry
        // has no zone mark.
        EXPECT_EQ(
            outbox().back().payloadJson,
            QStringLiteral(
                "{\"organization_id\":\"11111111-1111-4111-8111-111111111111\","
                "\"document_type\":\"sale\",\"document_number\":\"%1\",\"party_id\":%2,"
                "\"supplier_reference\":null,\"document_date\":\"2024-03-10T08:15:30.250Z\","
                "\"due_date\":%3,\"status\":\"posted\",\"subtotal_minor\":1000,"
                "\"tax_minor\":0,\"total_minor\":1000,%4,\"notes\":\"ملاحظة\","
                "\"lines\":[{\"id\":\"%5\",\"line_number\":1,\"product_id\":\"%6\","
                "\"description\":\"بند %6\",\"quantity_milli\":1000,"
                "\"unit_price_minor\":1000,\"unit_cost_snapshot_minor\":400,"
                "\"tax_rate_bps\":0,\"line_subtotal_minor\":1000,\"line_tax_minor\":0,"
                "\"line_total_minor\":1000}],\"attachments\":[],"
                "\"updated_at\":\"2024-03-10T08:15:30.250Z\"}")
                .arg(doc.documentNumber,
                     c.withCustomer ? QStringLiteral("\"%1\"").arg(buyer) : QStringLiteral("null"),
                     c.dueDate ? QStringLiteral("\"2024-04-09T08:15:30.250Z\"")
                               : QStringLiteral("null"),
                     payload, lines[0].id, p));
        EXPECT_EQ(entryLines(id), c.journal);
        const auto cashRows = cashMovements();
        // A cash part gives exactly one movement, also when other methods are used beside it.
        // Otherwise there must be none, not one with amount 0.
        EXPECT_EQ(cashRows.size() - cashBefore, c.cashMinor > 0 ? 1u : 0u);
        if (c.cashMinor > 0) {
            EXPECT_EQ(cashRows.back().amountMinor, c.cashMinor);
        }
        // No stock movement for a product that does not track stock.
        EXPECT_TRUE(repo->documentReads().documentStockMovements(id).empty());
        expectBalancesMatchTheAccount();
    }
    // The case with a card alone stored a card entry too, of 1000. The amount of 600 narrows the
    // query to the single row that getSingle needs.
    const auto stored = db->select(db->documentPayments())
                            .where(db->documentPayments().method.equals(QStringLiteral("card")) &&
                                   db->documentPayments().amountMinor.equals(int64_t{600}))
                            .getSingle();
    EXPECT_EQ(stored.reference, QStringLiteral("4242"));
    const auto storedCheque =
        db->select(db->documentPayments())
            .where(db->documentPayments().reference.equals(QStringLiteral("CH-1")))
            .getSingle();
    EXPECT_FALSE(storedCheque.bankName);
    // QDateTime compares points in time, so the two are equal whatever zone each is held in.
    EXPECT_EQ(storedCheque.dueDate, due);
}

TEST_F(CreateDocumentTest, TheCreditLimitMayBeReachedButNotPassed) {
    signInAdmin();
    const QString p = product({.trackInventory = false});
    const QString buyer = customer(10000);
    sale({item(p, 1000, 6000)}, 0, buyer, {}, QStringLiteral("credit"));
    // 60.00 owed: 40.00 more reaches the limit, one minor unit above does not pass.
    EXPECT_THROW(sale({item(p, 1000, 4001)}, 0, buyer, {}, QStringLiteral("credit")), StateError);
    // A partial payment counts only the unpaid rest.
    EXPECT_NO_THROW(sale({item(p, 1000, 4001)}, 1, buyer));
    // 6000 from the first sale plus the unpaid 4000. The refused sale added nothing, and the
    // account now stands exactly at its limit.
    EXPECT_EQ(repo->customers().customerBalance(buyer), 10000);
    // A fully paid sale checks no limit.
    EXPECT_NO_THROW(sale({item(p, 1000, 50000)}, 50000, buyer));
}

TEST_F(CreateDocumentTest, StockChecksOnlyBindProductsThatForbidNegativeStock) {
    signInAdmin();
    const QString exact = product();
    const QString negative = product({.allowNegativeStock = true});
    const QString untracked = product({.trackInventory = false});
    receive(exact, 2000, 100);
    // The two lines take the 2000 in stock down to exactly 0, which is still allowed.
    EXPECT_NO_THROW(sale({item(exact, 1000, 100), item(exact, 1000, 100)}, 200));
    // Nothing was received for this product, so the whole quantity goes below zero.
    EXPECT_NO_THROW(sale({item(negative, 5000, 100)}, 500));
    EXPECT_NO_THROW(sale({item(untracked, 5000, 100)}, 500));
    EXPECT_EQ(mainStock(exact), 0);
    EXPECT_EQ(mainStock(negative), -5000);
    // No movement is written for an untracked product, so the map has no key for it rather than a
    // 0.
    EXPECT_FALSE(repo->documentReads().productStockMap().contains(untracked));
}

TEST_F(CreateDocumentTest, WithoutAnOpenShiftACashSaleRecordsNoCash) {
    signInAdmin();
    const QString p = product({.trackInventory = false});
    const size_t from = outbox().size();
    // Paid in full with no shift open. The sale is accepted and posted to the journal, and only
    // the cash movement is left out.
    sale({item(p, 1000, 100)}, 100);
    EXPECT_TRUE(cashMovements().empty());
    // Three rows, against four with an open shift: the cash_movement between journal and audit is
    // missing.
    EXPECT_EQ(outboxTypesSince(from),
              (std::vector<QString>{QStringLiteral("journal_entry"), QStringLiteral("audit_log"),
                                    QStringLiteral("sale")}));
}

TEST_F(CreateDocumentTest, APurchaseReceivesStockAndKeepsTheSupplierLinks) {
    signInAdmin();
    const QString p = product();
    const QString q = product();
    const QString supplier = insertParty(QStringLiteral("supplier"));
    const QString other = insertParty(QStringLiteral("supplier"));
    // Two lines of one product at different prices with nothing paid: 2 x 700 + 1 x 750 = 2150
    // stay owed to the supplier, hence the due date. The reference of blanks is stored as no
    // value.
    const QString first = purchase({item(p, 2000, 700), item(p, 1000, 750)}, 0, supplier,
                                   {.supplierReference = QStringLiteral("  ")});
    EXPECT_FALSE(document(first).supplierReference);
    EXPECT_TRUE(document(first).dueDate);
    EXPECT_EQ(mainStock(p), 3000);
    const auto movements = repo->documentReads().documentStockMovements(first);
    // One movement per line; lines of the same product are not merged.
    ASSERT_EQ(movements.size(), 2u);
    for (const auto& m : movements)
        EXPECT_EQ(m.movementType, stock_movement_type::kPurchaseReceipt);
    EXPECT_EQ(entryLines(first),
              (Lines{{QString(chart::kInventory), 2150, 0}, {QString(chart::kPayables), 0, 2150}}));

    const auto& links = db->productSuppliers();
    // Both lines name the same product and supplier and must end in one link, since getSingle
    // accepts exactly one row.
    auto link = db->select(links).where(links.productId.equals(p)).getSingle();
    EXPECT_TRUE(link.isPrimary);
    EXPECT_EQ(link.lastPurchasePriceMinor, 750);  // the second line's price stays
    // A second supplier of a product with a primary one is not primary.
    purchase({item(p, 1000, 800), item(q, 1000, 10)}, 810, other);
    EXPECT_FALSE(db->select(links)
                     .where(links.productId.equals(p) && links.supplierId.equals(other))
                     .getSingle()
                     .isPrimary);
    EXPECT_TRUE(db->select(links).where(links.productId.equals(q)).getSingle().isPrimary);
    // A number reused after the purchase that held it was archived.
    const QString numbered =
        purchase({item(q, 1000, 10)}, 10, supplier, {.supplierReference = QStringLiteral("INV-1")});
    // Archiving sets deleted_at and keeps the row, so the number is still in the table but no
    // longer counts as taken.
    db->customStatement(QStringLiteral("UPDATE documents SET deleted_at = created_at WHERE id = ?"),
                        {numbered});
    EXPECT_NO_THROW(purchase({item(q, 1000, 10)}, 10, supplier,
                             {.supplierReference = QStringLiteral("INV-1")}));
    // Sync can bring two live purchases with one number; the check still only asks whether
    // one exists.
    db->customStatement(QStringLiteral("UPDATE documents SET deleted_at = NULL WHERE id = ?"),
                        {numbered});
    // The archived purchase is live again, so INV-1 now stands on two rows, and a third purchase
    // with it has to be refused.
    EXPECT_THROW(
        purchase({item(q, 1000, 10)}, 10, supplier, {.supplierReference = QStringLiteral("INV-1")}),
        StateError);
    expectBalancesMatchTheAccount();
}

TEST_F(CreateDocumentTest, AttachmentsAreOwnerOnlyCopiesThatNeverOverwriteEachOther) {
    signInAdmin();
    const QString p = product({.trackInventory = false});
    // The two scans share a name but lie in different folders, so copies made under the bare name
    // would collide. The contents have 5, 7 and 1 bytes, which tells the copies apart later.
    const QString a = writeFile(QStringLiteral("one"), QStringLiteral("scan.PDF"), "first");
    const QString b = writeFile(QStringLiteral("two"), QStringLiteral("scan.PDF"), "second!");
    const QString c = writeFile(QStringLiteral("two"), QStringLiteral("photo.webp"), "w");
    // Four paths, three attachments: the path that does not exist is skipped and does not refuse
    // the purchase.
    const QString id =
        purchase({item(p, 1000, 100)}, 100, std::nullopt,
                 {.attachmentPaths = {a, QStringLiteral("/no/such/file.png"), b, c}});
    auto attachments = repo->documentReads().documentAttachments(id);
    ASSERT_EQ(attachments.size(), 3u);
    // Sorting by size gives 1, 5 and 7 bytes, so photo, first scan, second scan. The indexes below
    // depend on this order.
    std::sort(attachments.begin(), attachments.end(),
              [](const auto& x, const auto& y) { return x.fileSize < y.fileSize; });
    // The webp photo is recorded as image/jpeg. The upper-case PDF extension of the scans is still
    // recognised further down.
    EXPECT_EQ(attachments[0].mimeType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(attachments[1].fileName, QStringLiteral("scan.PDF"));
    EXPECT_EQ(attachments[2].fileName, QStringLiteral("scan.PDF"));
    EXPECT_EQ(attachments[1].mimeType, QStringLiteral("application/pdf"));
    // The stored name stays the same for both scans, so the difference has to be in the path of
    // the copy.
    EXPECT_NE(attachments[1].localPath, attachments[2].localPath);
    for (const auto& attachment : attachments) {
        QFile copy(attachment.localPath);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.size(), attachment.fileSize);
        // The path contains the document's id, which ties a copy to its document.
        EXPECT_TRUE(attachment.localPath.contains(id));
#ifndef Q_OS_WIN
        // Group and others may neither read nor write the copy. The mask leaves the owner's bits
        // out of the comparison.
        EXPECT_EQ(copy.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                        QFileDevice::WriteGroup | QFileDevice::WriteOther),
                  QFileDevice::Permissions());
#endif
    }
    // The second scan has the same name and comes later in the list, so its text would show up
    // here if it had been written over this copy.
    QFile first(attachments[1].localPath);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("first"));
    const Json payload = parseJson(outbox().back().payloadJson);
    ASSERT_EQ(payload["attachments"].size(), 3u);
    // The payload keeps the order in which the paths were passed, not the sorted one above, so
    // index 0 is the first scan with its 5 bytes. The content travels inside the payload as
    // Base64.
    EXPECT_EQ(payload["attachments"][0]["content_base64"],
              QByteArray("first").toBase64().toStdString());
    EXPECT_EQ(payload["attachments"][0]["file_size"], 5);
}

}  // namespace
}  // namespace tavro::test
