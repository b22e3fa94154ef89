/*
 * Gives party tests short ways to write credit sales and debts, to read stored rows back and to
 * work one dialog at a time. The writing helpers go through the services, so business rules apply
 * to them, while the reading helpers query the tables directly and do not depend on the dialog
 * under test. A dialog passes through open(), which takes ownership, and then saveAndWait(), which
 * reports how saving ended.
 */
#pragma once

#include "support/shop_screen_fixture.h"

#include "features/operations/parties/customer_payment_service.h"
#include "features/operations/parties/party_service.h"
#include "features/operations/parties/receivable_service.h"
#include "ui/busy_button.h"
#include "ui/error_text.h"
#include "ui/form_dialog.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace tavro::test {

// The shop of the screen tests with the customers' own rows: parties, debts, payments and what
// they were allocated to, read back as a page would never need to.
class PartiesTest : public ShopScreenTest {
  protected:
    LocalParty party(const QString& id) {
        const auto& table = db->parties();
        return db->select(table).where(table.id.equals(id)).getSingle();
    }
    std::vector<LocalParty> parties() {
        // Ordered by rowid, as are the readers below, so a test can take the last element as the
        // row written most recently.
        return db->select(db->parties()).orderBy({{QStringLiteral("rowid"), false}}).get();
    }
    QString creditSale(const QString& partyId, int64_t amountMinor) {
        // The product tracks no inventory, so no stock has to be brought in before the sale. With
        // this quantity the invoice total equals amountMinor: 15000 gives an invoice of 150.00 ₪.
        const QString p = product({.trackInventory = false});
        return sale({item(p, 1000, amountMinor)}, 0, partyId, {}, QStringLiteral("credit"));
    }
    QString debt(const QString& partyId, int64_t amountMinor,
                 const QString& reason = QStringLiteral("دين يدوي")) {
        return repo->receivables().createCustomerDebt({.amountMinor = amountMinor,
                                                       .description = reason,
                                                       .dueDate = std::nullopt,
                                                       .notes = std::nullopt,
                                                       .partyId = partyId});
    }
    std::vector<LocalCustomerPayment> payments() {
        return db->select(db->customerPayments()).orderBy({{QStringLiteral("rowid"), false}}).get();
    }
    std::vector<LocalPaymentAllocation> allocations() {
        return db->select(db->paymentAllocations())
            .orderBy({{QStringLiteral("rowid"), false}})
            .get();
    }
    std::vector<LocalReceivedCheck> cheques() {
        return db->select(db->receivedChecks()).orderBy({{QStringLiteral("rowid"), false}}).get();
    }
    std::vector<LocalCustomerDebt> debts() {
        return db->select(db->customerDebts()).orderBy({{QStringLiteral("rowid"), false}}).get();
    }

    // Shows `dialog` and waits for it.
    template <class Dialog>
    Dialog* open(Dialog* dialog) {
        // Destroys the dialog opened before, so pointers to that one or its children end here.
        owned.reset(dialog);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        return dialog;
    }
    void typeNotes(QWidget* root, const QString& name, const QString& text) {
        if (auto* edit = child<QPlainTextEdit>(root, name)) edit->setPlainText(text);
    }
    // Presses save and waits until the dialog closed or showed its error.
    QString saveAndWait(ui::FormDialog* dialog) {
        dialog->saveButton()->click();
        // After a refusal the dialog stays visible, so the end of saving has to count too; waiting
        // just for it to close would run into the time limit.
        waitUntil([&] { return !dialog->isVisible() || !dialog->isSaving(); }, 15000);
        return dialog->isVisible() ? dialog->errorLabel()->text() : QString();
    }

    std::unique_ptr<QDialog> owned;

    void TearDown() override {
        // The dialog works on the repository of the base fixture, so it has to be gone before that
        // is torn down.
        owned.reset();
        ShopScreenTest::TearDown();
    }
};

}  // namespace tavro::test
