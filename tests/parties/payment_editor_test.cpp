/*
 * Checks how a customer payment is entered and stored: which target the dialog offers first, what
 * a save writes for a given target and method, and which entries are refused. Tests build a
 * customer with credit sales and debts, open the dialog on what is outstanding at that moment,
 * pick a target and a method, and save. Payments, allocations and cheques are then read back and
 * compared. Targets are addressed by the combo box's data, such as "invoice:" plus an id, and
 * methods by their segment index.
 */
#include "features/parties/payment_editor.h"

#include "features/operations/parties/customer_reads.h"
#include "parties_fixture.h"
#include "ui/segmented_control.h"

#include <QAbstractButton>
#include <QComboBox>

namespace tavro::test {
namespace {

using parties::PaymentEditor;

class PaymentEditorTest : public PartiesTest {
  protected:
    // The outstanding invoices and debts are read here, before the dialog is built. A sale or debt
    // that should be offered as a target must therefore exist before this call.
    PaymentEditor* editor(const QString& partyId) {
        auto& reads = repo->customers();
        return open(new PaymentEditor(party(partyId), reads.outstandingCustomerInvoices(partyId),
                                      reads.outstandingCustomerDebts(partyId),
                                      repo->customerPayments()));
    }
    static void chooseMethod(PaymentEditor* dialog, int segment) {
        child<ui::SegmentedControl>(dialog, QStringLiteral("methodField"))
            ->segment(segment)
            ->click();
    }
    // For an unknown value findData gives -1, which would leave the combo box with nothing
    // selected, so the choice is read back. A failed ASSERT returns from this helper only; the
    // calling test runs on.
    static void chooseTarget(PaymentEditor* dialog, const QString& value) {
        auto* combo = child<QComboBox>(dialog, QStringLiteral("targetField"));
        combo->setCurrentIndex(combo->findData(value));
        ASSERT_EQ(combo->currentData().toString(), value);
    }
    // Reads the data behind the selected entry, not its label, so the comparison does not depend
    // on numbers, amounts or wording shown to the user.
    static QString target(PaymentEditor* dialog) {
        return child<QComboBox>(dialog, QStringLiteral("targetField"))->currentData().toString();
    }
};

TEST_F(PaymentEditorTest, TheFirstTargetIsTheOldestInvoiceElseTheOldestDebtElseTheAdvance) {
    const QString both = customer();
    // Only the id of the first sale is kept: it is the older of the two and so the one expected to
    // be selected.
    const QString invoice = creditSale(both, 10000);
    creditSale(both, 5000);
    debt(both, 3000);
    const QString debtsOnly = customer();
    const QString firstDebt = debt(debtsOnly, 2000, QStringLiteral("إيجار"));
    const QString nothing = customer();

    struct Case {
        QString partyId;
        QString first;
        size_t entries;
    };
    // The counts include the automatic and advance entries. Two invoices and one debt give 1 + 2 +
    // 1 + 1 = 5, one debt gives 3, and a customer who owes nothing gets the advance alone, since
    // there is nothing to spread over.
    for (const Case& c : {Case{both, QStringLiteral("invoice:") + invoice, 5},
                          Case{debtsOnly, QStringLiteral("debt:") + firstDebt, 3},
                          Case{nothing, QStringLiteral("unallocated"), 1}}) {
        SCOPED_TRACE(c.first.toStdString());
        auto* dialog = editor(c.partyId);
        EXPECT_EQ(target(dialog), c.first);
        EXPECT_EQ(child<QComboBox>(dialog, QStringLiteral("targetField"))->count(), int(c.entries));
    }
    // The list is built directly here, with no debts passed, to check order and labels: automatic
    // first, two invoices, then the advance at index 3. The dialog thus preselects the second
    // entry, not the first.
    const auto entries =
        parties::paymentTargets(repo->customers().outstandingCustomerInvoices(both), {});
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].label, QStringLiteral("توزيع تلقائي على الأقدم"));
    EXPECT_EQ(entries[1].label,
              document(invoice).documentNumber + QStringLiteral(" — متبقي 100.00 ₪"));
    EXPECT_EQ(entries[3].label, QStringLiteral("دفعة مقدمة / غير مخصصة"));
    const auto debtEntries =
        parties::paymentTargets({}, repo->customers().outstandingCustomerDebts(debtsOnly));
    // debts().back() is the debt of the second customer, because it was created after the first
    // customer's.
    EXPECT_EQ(debtEntries[1].label, debts().back().debtNumber + QStringLiteral(" — إيجار"));
}

// What each target and method writes: the payment, its allocations and a cheque only by cheque.
TEST_F(PaymentEditorTest, EachTargetAndMethodWritesItsRows) {
    // These values index the array of target strings further down, so the order here and there
    // must stay the same.
    enum Target { Invoice, Debt, Auto, Advance };
    struct Case {
        const char* name;
        Target target;
        int method;  // segment: cash, check, card, transfer
        QString word;
        QString amount;
        std::vector<std::pair<Target, int64_t>> allocated;
    };
    // Amounts are typed in major units and expected in minor ones: "12,5" becomes 1250. In the
    // spread, 110 is 11000; the invoice takes its full 10000 and the remaining 1000 goes to the
    // debt. An advance is stored with no allocation.
    const Case cases[] = {
        {"invoice by cash",
         Invoice,
         0,
         QStringLiteral("cash"),
         QStringLiteral("40"),
         {{Invoice, 4000}}},
        {"invoice by cheque",
         Invoice,
         1,
         QStringLiteral("check"),
         QStringLiteral("100"),
         {{Invoice, 10000}}},
        {"debt by card", Debt, 2, QStringLiteral("card"), QStringLiteral("12,5"), {{Debt, 1250}}},
        {"debt by cheque", Debt, 1, QStringLiteral("check"), QStringLiteral("30"), {{Debt, 3000}}},
        {"spread by transfer",
         Auto,
         3,
         QStringLiteral("bank_transfer"),
         QStringLiteral("110"),
         {{Invoice, 10000}, {Debt, 1000}}},
        {"advance by cash", Advance, 0, QStringLiteral("cash"), QStringLiteral("7"), {}},
        {"advance by cheque", Advance, 1, QStringLiteral("check"), QStringLiteral("7"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = customer();
        const QString invoice = creditSale(id, 10000);
        const QString debtId = debt(id, 3000);
        // Rows from earlier rounds stay in the database, so the checks compare with counts taken
        // before the save. Each round also gets a new customer, whose invoice and debt no earlier
        // payment has reduced.
        const auto paymentsBefore = payments().size();
        const auto chequesBefore = cheques().size();
        auto* dialog = editor(id);
        const QString values[] = {QStringLiteral("invoice:") + invoice,
                                  QStringLiteral("debt:") + debtId, QStringLiteral("auto"),
                                  QStringLiteral("unallocated")};
        chooseTarget(dialog, values[c.target]);
        chooseMethod(dialog, c.method);
        typeInto(dialog, QStringLiteral("amountField"), c.amount);
        // The cheque fields are filled for every method, also while they are hidden. A cash, card
        // or transfer payment must still write no cheque, so the method decides and not the text
        // left in the fields.
        typeInto(dialog, QStringLiteral("checkNumberField"), QStringLiteral("5501"));
        typeInto(dialog, QStringLiteral("bankNameField"), QStringLiteral("بنك القدس"));
        dialog->setCheckDueDate(QDate(2024, 5, 1));
        typeInto(dialog, QStringLiteral("referenceField"), QStringLiteral("REF-9"));
        ASSERT_EQ(saveAndWait(dialog), QString());

        ASSERT_EQ(payments().size(), paymentsBefore + 1);
        const LocalCustomerPayment paid = payments().back();
        EXPECT_EQ(paid.partyId, id);
        EXPECT_EQ(paid.paymentMethod, c.word);
        EXPECT_EQ(paid.reference, QStringLiteral("REF-9"));
        // Keeps the allocations of this payment alone. A document id other than the invoice's is
        // taken as the debt, as these are the customer's only two documents.
        std::vector<std::pair<Target, int64_t>> allocated;
        for (const auto& a : allocations())
            if (a.paymentId == paid.id)
                allocated.push_back({a.documentId == invoice ? Invoice : Debt, a.amountMinor});
        // Comparing the vectors checks order as well as content: in the spread the invoice has to
        // come before the debt.
        EXPECT_EQ(allocated, c.allocated);
        const bool cheque = c.word == QStringLiteral("check");
        ASSERT_EQ(cheques().size(), chequesBefore + (cheque ? 1 : 0));
        if (cheque) {
            EXPECT_EQ(cheques().back().checkNumber, QStringLiteral("5501"));
            EXPECT_EQ(cheques().back().paymentId, paid.id);
            // The due date is turned into local time before its day is taken, because the same
            // moment can fall on a neighbouring day in UTC.
            EXPECT_EQ(cheques().back().dueDate.toLocalTime().date(), QDate(2024, 5, 1));
        }
    }
}

TEST_F(PaymentEditorTest, ChequeFieldsShowOnlyForAChequeAndKeepTheirText) {
    const QString id = customer();
    auto* dialog = editor(id);
    auto* fields = child<QWidget>(dialog, QStringLiteral("checkFields"));
    EXPECT_FALSE(fields->isVisible());
    chooseMethod(dialog, 1);
    EXPECT_TRUE(fields->isVisible());
    typeInto(dialog, QStringLiteral("checkNumberField"), QStringLiteral("777"));
    // Switching to card hides the fields but must not clear them, so a wrong click on another
    // method does not cost the user the cheque number.
    chooseMethod(dialog, 2);
    EXPECT_FALSE(fields->isVisible());
    chooseMethod(dialog, 1);
    EXPECT_TRUE(fields->isVisible());
    EXPECT_EQ(child<QLineEdit>(dialog, QStringLiteral("checkNumberField"))->text(),
              QStringLiteral("777"));
    // The form reports the method word that is stored, not the segment index.
    EXPECT_EQ(dialog->form().method, QStringLiteral("check"));
}

TEST_F(PaymentEditorTest, RefusalsShowTheServiceTextAndWriteNothing) {
    struct Case {
        const char* name;
        bool spread;
        QString bank;
        QString amount;
        QString error;
    };
    // Each row breaks one rule and keeps the others, so the expected text shows which rule refused
    // it. 100.01 is 10001 against an invoice of 10000, one minor unit too much, and "abc" is
    // treated as no amount, which fails the greater than zero rule.
    const Case cases[] = {
        {"a cheque spread", true, QStringLiteral("بنك"), QStringLiteral("10"),
         QStringLiteral("Bad state: وزّع الشيك على مستحق واحد، أو سجله كدفعة مقدمة ثم خصصه "
                        "لاحقًا.")},
        {"a cheque without bank", false, QString(), QStringLiteral("10"),
         QStringLiteral("Bad state: رقم الشيك والبنك وتاريخ الاستحقاق مطلوبة.")},
        {"more than the invoice", false, QStringLiteral("بنك"), QStringLiteral("100.01"),
         QStringLiteral("Bad state: الدفعة أكبر من رصيد الفاتورة.")},
        {"nothing", false, QStringLiteral("بنك"), QStringLiteral("abc"),
         QStringLiteral("Invalid argument(s): قيمة الدفعة يجب أن تكون أكبر من صفر.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = customer();
        creditSale(id, 10000);
        auto* dialog = editor(id);
        // Without the spread the preselected target stays, which is the customer's only invoice.
        if (c.spread) chooseTarget(dialog, QStringLiteral("auto"));
        chooseMethod(dialog, 1);
        typeInto(dialog, QStringLiteral("amountField"), c.amount);
        typeInto(dialog, QStringLiteral("checkNumberField"), QStringLiteral("1"));
        typeInto(dialog, QStringLiteral("bankNameField"), c.bank);
        dialog->setCheckDueDate(QDate(2024, 5, 1));
        EXPECT_EQ(saveAndWait(dialog), c.error);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->saveButton()->isEnabled());
        // This looks at all payments, not just this customer's, so no earlier round may have left
        // one behind either.
        EXPECT_TRUE(payments().empty());
    }
}

}  // namespace
}  // namespace tavro::test
