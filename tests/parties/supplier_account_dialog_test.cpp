/*
 * Checks the supplier account dialog and the editors for payments and orders. Plain tests cover
 * the functions that build order lines and merge transactions; the rest drive real widgets over a
 * test database. The dialog logs each finished read in readsDone(), so tests wait on that log
 * before they look at figures and compare its tail to learn what a change made it read again. An
 * editor the dialog opens is handled by onNextModal(), which has to be armed before the call that
 * opens it.
 */
#include "support/shop_screen_fixture.h"

#include "features/operations/parties/party_service.h"
#include "features/operations/parties/supplier_payment_service.h"
#include "features/operations/parties/supplier_reads.h"
#include "features/parties/purchase_order_editor.h"
#include "features/parties/supplier_account_dialog.h"
#include "features/parties/supplier_payment_editor.h"
#include "ui/busy_button.h"
#include "ui/error_text.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <functional>

namespace tavro::parties {
namespace {

using test::u;

// Polls every 10 ms until some modal widget is active, then runs `act` on it once. The timer also
// fires inside a modal's own event loop, which is how the test reaches an editor while the call
// that opened it is still running.
void onNextModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before `act` runs, because `act` may spin the event loop and would otherwise
            // be entered again. The timer is in the middle of its own signal here, so it is
            // deleted later and not at once.
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

LocalProduct productNamed(const char* id, const char* name, int64_t price) {
    LocalProduct p;
    p.id = u(id);
    p.name = u(name);
    p.purchasePriceMinor = price;
    return p;
}

TEST(OrderLine, TakesAQuantityAboveZeroThousandthsOnly) {
    const std::vector<LocalProduct> products{productNamed("p1", "سكر", 450)};
    // Text on the left, thousandths on the right, nullopt for refused. A comma counts as the
    // decimal point. Rounding comes before the test for zero: "0.0005" is half a thousandth and
    // rounds up to 1, while "0.0004" rounds down to 0 and is refused.
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"1,5", 1500},
        {"2", 2000},
        {"0.0005", 1},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {"abc", std::nullopt},
        {"0.0004", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, milli] : cases) {
        const auto line = orderLine(products, u("p1"), u(text));
        // Stops here on a mismatch, so that neither side is dereferenced empty below.
        ASSERT_EQ(line.has_value(), milli.has_value()) << text;
        if (!line) continue;
        EXPECT_EQ(line->quantityMilli, *milli);
        EXPECT_EQ(line->description, u("سكر"));
        EXPECT_EQ(line->unitCostMinor, 450);
    }
    // A good quantity is not enough: an empty or unknown product id also gives no line.
    EXPECT_FALSE(orderLine(products, QString(), u("1")));
    EXPECT_FALSE(orderLine(products, u("other"), u("1")));
    EXPECT_EQ(orderLineQuantityText(1500), u("الكمية: 1.5"));
    // A whole quantity keeps one decimal, so 1000 reads "1.0".
    EXPECT_EQ(orderLineQuantityText(1000), u("الكمية: 1.0"));
}

TEST(SupplierTransactions, MergesLatestFirstWithTheAccountWords) {
    LocalDocument open;
    open.documentNumber = u("PUR-1");
    open.documentDate = QDateTime::fromSecsSinceEpoch(1000);
    open.totalMinor = 10000;
    open.paidMinor = 2500;
    LocalDocument paid = open;
    paid.documentNumber = u("PUR-2");
    paid.documentDate = QDateTime::fromSecsSinceEpoch(3000);
    paid.paidMinor = 10000;
    LocalSupplierPayment card;
    card.paymentNumber = u("SPAY-1");
    card.paymentMethod = u("card");
    card.amountMinor = 500;
    card.paymentDate = QDateTime::fromSecsSinceEpoch(2000);
    // Copied from the card payment, so both carry the number SPAY-1 and differ in method,
    // reference and date.
    LocalSupplierPayment check = card;
    check.paymentMethod = u("check");
    check.reference = u("CHK-9");
    check.paymentDate = QDateTime::fromSecsSinceEpoch(4000);
    // The times are 3000 and 1000 for the purchases, 4000 and 2000 for the payments, so a correct
    // merge takes rows from the two lists in turn.
    const auto rows = supplierTransactions({paid, open}, {check, card});
    ASSERT_EQ(rows.size(), 4u);
    // The check's own reference is shown in place of its payment number.
    EXPECT_EQ(rows[0], (SupplierTransaction{check.paymentDate, u("دفعة للمورد"), u("CHK-9"), 500,
                                            u("شيك")}));
    EXPECT_EQ(rows[1], (SupplierTransaction{paid.documentDate, u("فاتورة شراء"), u("PUR-2"), 10000,
                                            u("مدفوعة")}));
    // Without a reference the payment number is shown instead.
    EXPECT_EQ(rows[2].reference, u("SPAY-1"));
    // A "card" payment carries the cash word; "check" has a word of its own.
    EXPECT_EQ(rows[2].state, u("نقدي"));
    // 10000 - 2500 = 7500 is still owed. The invoice with nothing left says it is paid instead.
    EXPECT_EQ(rows[3].state, u("متبقي 75.00 ₪"));
}

class SupplierAccountTest : public test::ShopScreenTest {
  protected:
    void SetUp() override {
        ShopScreenTest::SetUp();
        repo->parties().saveParty(PartyInput{.code = u("S-1"),
                                             .id = std::nullopt,
                                             .kind = u("supplier"),
                                             .name = u("مورد الخضار"),
                                             .phone = u("0599")});
        // Saved without an id, so the party is read back to get the one it was given.
        supplier = repo->customers().getParties(u("supplier")).front();
    }
    SupplierAccountDialog& open() {
        dialog = std::make_unique<SupplierAccountDialog>(supplier, *repo, nullptr, clock);
        dialog->show();
        // The figures and the table are filled by three reads that finish after the dialog is
        // made, so nothing may be checked before all three are logged.
        EXPECT_TRUE(test::waitUntil([&] { return dialog->readsDone().size() == 3; }));
        return *dialog;
    }
    // Waits for `count` more reads after `from`, and a little for any other.
    QStringList readsAfter(qsizetype from, qsizetype count) {
        // Waits for at least `count`, not exactly that many: a surplus read then lands in the
        // returned list and fails the caller's comparison.
        EXPECT_TRUE(test::waitUntil([&] { return dialog->readsDone().size() >= from + count; }));
        QTest::qWait(100);
        QStringList reads = dialog->readsDone().mid(from);
        // The order in which reads finish is not being tested, so callers list the names
        // alphabetically.
        reads.sort();
        return reads;
    }
    void saveAndWait(ui::FormDialog& editor) {
        editor.saveButton()->click();
        // The save finishes after the click returns. Success is not judged here: callers look at
        // the error label or the result.
        test::waitUntil([&] { return !editor.isSaving(); });
    }

    LocalParty supplier;
    // Null until open() is called, so readsAfter() needs open() first.
    std::unique_ptr<SupplierAccountDialog> dialog;
};

TEST_F(SupplierAccountTest, ASupplierWithoutPurchasesShowsZerosDashesAndAnEmptyTable) {
    open();
    // Fatal mode aborts the run as soon as the model breaks a rule of Qt's model interface, here
    // with no rows at all.
    QAbstractItemModelTester tester(dialog->transactions(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (const char* caption : {"إجمالي المشتريات", "إجمالي المدفوعات", "المبلغ المستحق",
                                "متوسط الفاتورة", "المبلغ المتأخر"})
        EXPECT_EQ(dialog->figureText(u(caption)), u("0.00 ₪")) << caption;
    // Amounts and counts fall back to zero, but a date that does not exist is a dash.
    EXPECT_EQ(dialog->figureText(u("الاستحقاق القادم")), u("—"));
    EXPECT_EQ(dialog->figureText(u("آخر دفعة")), u("—"));
    EXPECT_EQ(dialog->figureText(u("طلبات الشراء المفتوحة")), u("0"));
    EXPECT_EQ(dialog->transactions()->rowCount(), 0);
    EXPECT_EQ(dialog->transactions()->columnCount(), 5);
}

TEST_F(SupplierAccountTest, APaymentOfZeroOrAboveTheInvoiceIsRefusedAndTheSameAsAnAdvanceIsTaken) {
    const QString bought =
        purchase({item(product({.trackInventory = false}), 1000, 5000)}, 0, supplier.id);
    const auto invoices = repo->suppliers().outstandingSupplierInvoices(supplier.id);
    ASSERT_EQ(invoices.size(), 1u);
    // Built directly and not run modally, so the test keeps control between one save and the next.
    SupplierPaymentEditor editor(supplier, invoices, repo->supplierPayments());
    auto* amount = editor.findChild<QLineEdit*>(u("amountField"));
    auto* invoice = editor.findChild<QComboBox*>(u("invoiceField"));
    // Item 0 stands for no invoice, so the first invoice is item 1, labelled with its number and
    // what is left on it.
    EXPECT_EQ(invoice->itemText(1), document(bought).documentNumber + u(" — 50.00 ₪"));
    amount->setText(u("0"));
    saveAndWait(editor);
    EXPECT_EQ(editor.errorLabel()->text(), u("Invalid argument(s): قيمة الدفعة غير صحيحة."));
    invoice->setCurrentIndex(1);
    // The comma is read as a decimal point: 5001, one minor unit above the invoice's 5000.
    amount->setText(u("50,01"));
    saveAndWait(editor);
    EXPECT_EQ(editor.errorLabel()->text(), u("Bad state: الدفعة أكبر من رصيد الفاتورة."));
    // Neither refused attempt may have stored anything.
    EXPECT_TRUE(repo->suppliers().supplierPayments(supplier.id).empty());
    // The amount stays as typed. Without an invoice there is no balance to exceed, so the same
    // 50.01 is now taken as an advance with no document id.
    invoice->setCurrentIndex(0);
    saveAndWait(editor);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    const auto payments = repo->suppliers().supplierPayments(supplier.id);
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(payments.front().amountMinor, 5001);
    EXPECT_FALSE(payments.front().documentId);
}

TEST_F(SupplierAccountTest, AfterAPaymentEverythingIsReadAgainAfterAnOrderOnlyTheCatalogueRow) {
    // `this->` is needed because the new variable already hides the method of the same name in its
    // own initializer.
    const QString product = this->product();
    db->customStatement(
        QStringLiteral("INSERT INTO product_suppliers (id, product_id, supplier_id, "
                       "last_purchase_price_minor, is_primary, created_at, updated_at) VALUES "
                       "('link-1', ?, ?, 300, 1, 0, 0)"),
        {product, supplier.id});
    purchase({item(product, 1000, 5000)}, 0, supplier.id);
    open();
    EXPECT_EQ(dialog->figureText(u("المبلغ المستحق")), u("50.00 ₪"));

    // Taken before the change, so that the reads from opening the dialog are not counted.
    qsizetype from = dialog->readsDone().size();
    onNextModal([](QWidget* editor) {
        editor->findChild<QLineEdit*>(u("amountField"))->setText(u("12,5"));
        // The cast is unchecked and relies on the modal being one of the form dialogs.
        static_cast<ui::FormDialog*>(editor)->saveButton()->click();
    });
    dialog->recordPayment();
    EXPECT_EQ(readsAfter(from, 3), (QStringList{u("catalogRow"), u("summary"), u("transactions")}));
    // 50.00 - 12.50 = 37.50. The table now holds the purchase and the payment.
    EXPECT_EQ(dialog->figureText(u("المبلغ المستحق")), u("37.50 ₪"));
    EXPECT_EQ(dialog->transactions()->rowCount(), 2);

    from = dialog->readsDone().size();
    onNextModal([](QWidget* widget) {
        auto* editor = static_cast<PurchaseOrderEditor*>(widget);
        editor->findChild<QComboBox*>(u("productField"))->setCurrentIndex(0);
        // Adding the same product twice gives two lines; they are not merged.
        editor->addLine();
        editor->addLine();
        EXPECT_EQ(editor->lines().size(), 2u);
        editor->saveButton()->click();
    });
    dialog->newOrder();
    // No summary is read, because an order changes nothing that is owed: the due amount stays at
    // 37.50 while the open orders go to 1.
    EXPECT_EQ(readsAfter(from, 2), (QStringList{u("catalogRow"), u("transactions")}));
    EXPECT_EQ(dialog->figureText(u("طلبات الشراء المفتوحة")), u("1"));
    EXPECT_EQ(dialog->figureText(u("المبلغ المستحق")), u("37.50 ₪"));
}

TEST_F(SupplierAccountTest, AnOrderWithoutLinesIsRefusedAndKeepsTheEditorOpen) {
    // With no products to choose from, addLine() has nothing to add and leaves the list empty
    // without an error. The refusal comes only on saving.
    PurchaseOrderEditor editor(supplier, {}, repo->purchaseOrders(), clock);
    editor.addLine();
    EXPECT_TRUE(editor.lines().empty());
    saveAndWait(editor);
    EXPECT_EQ(editor.errorLabel()->text(), u("Invalid argument(s): أضف منتجًا واحدًا على الأقل."));
    EXPECT_NE(editor.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace tavro::parties
