/*
 * Drives the customer account dialog over the test shop's repository and checks its cards, tabs,
 * actions and printing, along with the small text and parsing helpers beside it. A test first
 * writes sales, debts and payments, then opens the dialog with account(), which waits for the
 * first load because rows read earlier would be missing. Actions go through act(), which turns an
 * asynchronous outcome into a string: empty when the dialog read its data again, otherwise the
 * text of the refusal. What an action did is then read from the dialog's models or straight from
 * the repository.
 */
#include "features/parties/customer_account_dialog.h"

#include "features/parties/customer_catalog_list.h"
#include "parties_fixture.h"
#include "ui/paged_table.h"
#include "ui/stat_card.h"

#include <QAbstractItemModelTester>
#include <QLabel>

namespace tavro::test {
namespace {

using parties::CustomerAccountDialog;

// Adds no state of its own. The dialog opened by account() belongs to PartiesTest::owned, so its
// pointer is valid until the next open() or TearDown().
class AccountDialogTest : public PartiesTest {
  protected:
    CustomerAccountDialog* account(const QString& partyId) {
        // party() reads the row at this moment, so a change that the dialog should start from,
        // such as a new credit limit, has to be written before account() is called.
        auto* d = open(new CustomerAccountDialog(party(partyId), *repo, nullptr, nullptr, clock,
                                                 {.shell = shell.get()}));
        EXPECT_TRUE(waitUntil([&] { return d->isLoaded(); }));
        return d;
    }
    // Runs `action` and waits until the dialog read again, or showed a refusal.
    QString act(CustomerAccountDialog* d, const std::function<void()>& action) {
        // Taken before the action runs, so that even a refresh that is over by the first poll
        // still counts as a new one.
        const int before = d->refreshCount();
        // The message of an earlier action must not pass for this one's.
        if (ui::SnackBar* old = ui::SnackBar::current(d)) delete old;
        action();
        // Either sign ends the wait: a higher refresh count means the action was accepted, a snack
        // bar means it was refused. Waiting for the count alone would run into the time limit on
        // each refusal.
        waitUntil([&] { return d->refreshCount() > before || ui::SnackBar::current(d); }, 15000);
        if (d->refreshCount() > before) {
            // The tests read rows right after act() returns, so a raised count is not enough; the
            // dialog has to report itself loaded again too.
            EXPECT_TRUE(waitUntil([&] { return d->isLoaded(); }));
            return {};
        }
        return ui::SnackBar::current(d)->text();
    }
    // Reads the display text, so expectations cover the formatting a user sees and not the stored
    // minor units.
    QString cell(CustomerAccountDialog* d, CustomerAccountDialog::Tab tab, int row, int column) {
        return d->rows(tab)->index(row, column).data().toString();
    }
    // Cards are found by object name, counted from summaryCard0, so i follows that naming and not
    // a position in the layout.
    QString cardValue(CustomerAccountDialog* d, int i) {
        return child<ui::StatCard>(d, QStringLiteral("summaryCard%1").arg(i))->value();
    }
    // The returned string is the id of the payment, the one reversePayment() takes. The cheque
    // made along with it has an id of its own, which tests fetch from d->cheques().
    QString chequePayment(const QString& partyId, const QString& invoice, int64_t amount) {
        return repo->customerPayments().recordCustomerPayment(
            {.amountMinor = amount,
             .documentId = invoice,
             .notes = QString(),
             .partyId = partyId,
             .paymentMethod = QStringLiteral("check"),
             .checkNumber = QStringLiteral("C-9"),
             .bankName = QStringLiteral("بنك"),
             .checkDueDate = nowUtc().addDays(20)});
    }
};

TEST(AccountTexts, AvailableCreditAndTypedInputs) {
    // The limit comes first, the balance second. A limit of 0 means that none is set and gives a
    // text instead of an amount. Otherwise the result is limit minus balance and may fall below
    // zero: 10000 - 15000 = -5000, shown as -50.00 ₪.
    EXPECT_EQ(parties::availableCreditText(0, 15000), QStringLiteral("غير محدد"));
    EXPECT_EQ(parties::availableCreditText(10000, 15000), QStringLiteral("-50.00 ₪"));
    // A negative limit is neither "not set" nor subtracted: the plain difference would be -151.00
    // ₪, yet the text is 0.00 ₪.
    EXPECT_EQ(parties::availableCreditText(-100, 15000), QStringLiteral("0.00 ₪"));
    EXPECT_EQ(parties::availableCreditText(20000, 15000), QStringLiteral("50.00 ₪"));
    struct Case {
        QString text;
        int64_t minor;
    };
    // Only a dot separates decimals, so "12,5" gives 0 and not 1250. Empty text, words and 1e400,
    // which is too large for a double, give 0 as well. For 1.005 the product with 100 lies just
    // under 100.5 in binary, so even rounding to the nearest gives 100.
    for (const Case& c :
         {Case{QStringLiteral("12,5"), 0}, Case{QStringLiteral("12.5"), 1250},
          Case{QStringLiteral(" 100 "), 10000}, Case{QStringLiteral("abc"), 0}, Case{QString(), 0},
          Case{QStringLiteral("1e400"), 0}, Case{QStringLiteral("1.005"), 100}})
        EXPECT_EQ(parties::dotOnlyAmountMinor(c.text), c.minor) << c.text.toStdString();
    // A fraction is not cut down to its whole part: 2.5 gives 0, the same as text that is no
    // number.
    EXPECT_EQ(parties::wholeCount(QStringLiteral("3")), 3);
    EXPECT_EQ(parties::wholeCount(QStringLiteral("x")), 0);
    EXPECT_EQ(parties::wholeCount(QStringLiteral("2.5")), 0);
}

// The summary reads one customer's row alone; it must be the row the whole catalogue gives.
TEST_F(AccountDialogTest, TheSummaryRowIsTheCataloguesRow) {
    // The parties differ in where their figures come from: one has no entries, one has two
    // invoices, a debt and a part payment, one has an advance tied to no invoice, and one is
    // customer and supplier at once. A single-row read that forgot one of these sources would
    // differ from the catalogue.
    const QString plain = customer();
    const QString owing = customer(50000);
    const QString invoice = creditSale(owing, 12000);
    creditSale(owing, 3000);
    debt(owing, 2500);
    repo->customerPayments().recordCustomerPayment({.amountMinor = 2000,
                                                    .documentId = invoice,
                                                    .notes = QString(),
                                                    .partyId = owing,
                                                    .paymentMethod = QStringLiteral("cash")});
    const QString advance = customer();
    repo->customerPayments().recordCustomerPayment({.amountMinor = 700,
                                                    .documentId = std::nullopt,
                                                    .notes = QString(),
                                                    .partyId = advance,
                                                    .paymentMethod = QStringLiteral("cash"),
                                                    .unallocated = true});
    const QString both = insertParty(QStringLiteral("both"));
    creditSale(both, 900);
    const QString supplier = insertParty(QStringLiteral("supplier"));
    // Lets 45 days pass between the entries and the reads, so that the ageing figures have time to
    // shift. Both reads come after it and therefore see the same moment.
    clock->advanceSeconds(86400 * 45);
    const auto catalog = repo->customers().customerCatalog();
    for (const QString& id : {plain, owing, advance, both}) {
        SCOPED_TRACE(id.toStdString());
        const auto row = repo->customers().customerCatalogRow(id);
        // Has to stop the test on failure, since both results are dereferenced on the next line.
        ASSERT_TRUE(row && catalog.find(id));
        EXPECT_EQ(*row, *catalog.find(id));
    }
    // Keeps the comparison above from passing on two equally empty rows: the customer with open
    // invoices must show an amount as overdue or as current.
    EXPECT_EQ(catalog.find(owing)->overdueMinor > 0 || catalog.find(owing)->currentMinor > 0, true);
    // A party that is just a supplier has no customer row, while the one of kind "both" got one in
    // the loop.
    EXPECT_FALSE(repo->customers().customerCatalogRow(supplier));
}

TEST_F(AccountDialogTest, ShowsTheSummaryAndEveryTab) {
    const QString id = customer();
    const QString invoice = creditSale(id, 15000);
    // Recorded before the limit of 10000 is written, because the receivables service refuses a
    // debt that goes past the limit.
    debt(id, 2000, QStringLiteral("أجرة توصيل"));
    // A limit the balance has passed since.
    db->customStatement(
        QStringLiteral("UPDATE parties SET credit_limit_minor = 10000 WHERE id = ?"), {id});
    auto* d = account(id);
    EXPECT_EQ(child<QLabel>(d, QStringLiteral("customerLine"))->text(),
              party(id).code + QStringLiteral(" • دون هاتف • دون عنوان"));
    // The balance is the invoice and the debt together, 15000 + 2000 = 17000. With the limit of
    // 10000 the available credit is 10000 - 17000 = -7000, shown as -70.00 ₪. The last card
    // checked counts the invoice without the debt, hence 150.00 ₪.
    EXPECT_EQ(cardValue(d, 0), QStringLiteral("170.00 ₪"));
    EXPECT_EQ(cardValue(d, 2), QStringLiteral("100.00 ₪"));
    EXPECT_EQ(cardValue(d, 3), QStringLiteral("-70.00 ₪"));
    EXPECT_EQ(cardValue(d, 4), QStringLiteral("150.00 ₪"));
    EXPECT_EQ(child<QLabel>(d, QStringLiteral("ageingAmount0"))->text(),
              QStringLiteral("170.00 ₪"));
    // Checks the model's consistency for as long as it lives and aborts on a breach, so it has to
    // exist before the cells are read.
    QAbstractItemModelTester tester(d->rows(CustomerAccountDialog::Invoices),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(cell(d, CustomerAccountDialog::Invoices, 0, 0), document(invoice).documentNumber);
    // The two dates lie 30 days apart: 10 March plus 30 days is 9 April.
    EXPECT_EQ(cell(d, CustomerAccountDialog::Invoices, 0, 1), QStringLiteral("10/03/2024"));
    EXPECT_EQ(cell(d, CustomerAccountDialog::Invoices, 0, 2), QStringLiteral("09/04/2024"));
    EXPECT_EQ(cell(d, CustomerAccountDialog::Debts, 0, 3), QStringLiteral("—"));
    EXPECT_EQ(cell(d, CustomerAccountDialog::Invoices, 0, 5), QStringLiteral("150.00 ₪"));
    EXPECT_EQ(cell(d, CustomerAccountDialog::Debts, 0, 1), QStringLiteral("أجرة توصيل"));
    EXPECT_EQ(cell(d, CustomerAccountDialog::Debts, 0, 5), QStringLiteral("open"));
    EXPECT_EQ(d->table(CustomerAccountDialog::Promises)->stateText(),
              QStringLiteral("لا توجد بيانات."));
    EXPECT_GT(d->rows(CustomerAccountDialog::Activity)->rowCount(), 0);
}

TEST_F(AccountDialogTest, PromiseAndPlanParseDotsOnlyAndAreDueFromNow) {
    const QString id = customer();
    auto* d = account(id);
    // The comma makes the amount unreadable, so the promise is refused rather than saved as 12.50
    // or 125.
    EXPECT_EQ(act(d, [&] { d->addPromise(QStringLiteral("12,5")); }),
              QStringLiteral("Invalid argument(s): قيمة الوعد غير صحيحة."));
    // A refusal must not cause a new read, while the accepted promise below raises the count to 1.
    // act() relies on exactly this difference.
    EXPECT_EQ(d->refreshCount(), 0);
    EXPECT_EQ(act(d, [&] { d->addPromise(QStringLiteral("12.5")); }), QString());
    EXPECT_EQ(d->refreshCount(), 1);
    const auto promises = repo->customerHistory().collectionPromises(id);
    ASSERT_EQ(promises.size(), 1u);
    EXPECT_EQ(promises[0].promisedAmountMinor, 1250);
    // 604800 seconds are 7 days, so a promise falls due one week after it is made.
    EXPECT_EQ(promises[0].promisedDate.toSecsSinceEpoch(), nowUtc().toSecsSinceEpoch() + 604800);
    EXPECT_EQ(cell(d, CustomerAccountDialog::Promises, 0, 1), QStringLiteral("12.50 ₪"));

    // A zero and a word are refused with the same text, since a word yields no usable count
    // either.
    for (const QString& count : {QStringLiteral("0"), QStringLiteral("ثلاثة")})
        EXPECT_EQ(act(d, [&] { d->addPlan(QStringLiteral("100"), count); }),
                  QStringLiteral("Invalid argument(s): بيانات خطة الأقساط غير صحيحة."));
    EXPECT_EQ(act(d, [&] { d->addPlan(QStringLiteral("100"), QStringLiteral("3")); }), QString());
    const auto plan = repo->customerHistory().customerInstallments(id);
    ASSERT_EQ(plan.size(), 3u);
    // 10000 / 3 is 3333 with 1 left over. The last instalment takes the remainder, so the plan
    // adds up to the 10000 that was typed.
    const int64_t amounts[] = {3333, 3333, 3334};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(plan[i].amountMinor, amounts[i]);
        // 2592000 seconds are 30 days: the instalments fall due 30, 60 and 90 days from now, not
        // on the same day of each month.
        EXPECT_EQ(plan[i].dueDate.toSecsSinceEpoch(),
                  nowUtc().toSecsSinceEpoch() + 2592000 * int64_t(i + 1));
    }
    EXPECT_EQ(d->rows(CustomerAccountDialog::Installments)->rowCount(), 3);
    EXPECT_EQ(cell(d, CustomerAccountDialog::Installments, 2, 2), QStringLiteral("33.34 ₪"));
}

TEST_F(AccountDialogTest, ActionCellsFollowTheStatusAndRefusalsShowTheServiceText) {
    const QString id = customer();
    const QString invoice = creditSale(id, 20000);
    const QString cheque = chequePayment(id, invoice, 5000);
    const QString cash =
        repo->customerPayments().recordCustomerPayment({.amountMinor = 3000,
                                                        .documentId = invoice,
                                                        .notes = QString(),
                                                        .partyId = id,
                                                        .paymentMethod = QStringLiteral("cash")});
    auto* d = account(id);
    auto* payments = d->rows(CustomerAccountDialog::Payments);
    auto* cheques = d->rows(CustomerAccountDialog::Cheques);
    ASSERT_EQ(payments->rowCount(), 2);
    ASSERT_EQ(cheques->rowCount(), 1);
    // Column 5 is the action cell, and ActionRole tells whether it offers a menu. It does so here
    // because the cheque is still pending.
    EXPECT_TRUE(cheques->index(0, 5).data(parties::AccountRowsModel::ActionRole).toBool());
    for (const auto& p : d->payments()) EXPECT_TRUE(parties::canReverse(p));

    // A blank reason is refused and the payment stays posted.
    EXPECT_EQ(act(d, [&] { d->reversePayment(cash, QStringLiteral("   ")); }),
              QStringLiteral("Invalid argument(s): سبب العكس مطلوب."));
    EXPECT_EQ(act(d, [&] { d->reversePayment(cheque, QStringLiteral("خطأ في التسجيل")); }),
              QString());
    // The cheque of a reversed payment can no longer be decided.
    const QString checkId = d->cheques().at(0).check.id;
    const QString refused = act(d, [&] { d->decideCheque(checkId, QStringLiteral("collected")); });
    EXPECT_EQ(refused, QStringLiteral("Bad state: الدفعة معكوسة أو ملغاة سابقًا."));
    // The cheque row itself is still pending, so the refusal rests on the status of its payment,
    // and the refused decision must leave the row untouched.
    EXPECT_EQ(repo->customerHistory().customerChecks(id).at(0).check.status,
              QStringLiteral("pending"));
    // The cash payment is still posted, because its reversal was refused for the blank reason. It
    // is therefore the one payment that can be reversed now.
    for (const auto& p : d->payments())
        EXPECT_EQ(parties::canReverse(p), p.id == cash) << p.status.toStdString();
    EXPECT_EQ(act(d, [&] { d->reversePayment(cheque, QStringLiteral("مرة ثانية")); }),
              QStringLiteral("Bad state: الدفعة معكوسة أو ملغاة سابقًا."));
}

TEST_F(AccountDialogTest, ADecidedChequeOffersNoMenuAndAReceiptPrintsForAnyStatus) {
    const QString id = customer();
    const QString invoice = creditSale(id, 20000);
    chequePayment(id, invoice, 5000);
    auto* d = account(id);
    const QString checkId = d->cheques().at(0).check.id;
    // A bounced cheque takes its payment with it: the payment is found reversed further down,
    // although reversePayment() was not called.
    ASSERT_EQ(act(d, [&] { d->decideCheque(checkId, QStringLiteral("bounced")); }), QString());
    auto* cheques = d->rows(CustomerAccountDialog::Cheques);
    ASSERT_EQ(cheques->rowCount(), 1);
    EXPECT_EQ(cheques->index(0, 4).data().toString(), QStringLiteral("bounced"));
    EXPECT_FALSE(cheques->index(0, 5).data(parties::AccountRowsModel::ActionRole).toBool());
    EXPECT_EQ(cheques->index(0, 5).data().toString(), QStringLiteral("—"));
    // The payment is reversed by now as well, but the text speaks of the cheque being handled
    // already, so the cheque's own status decides which refusal is shown.
    EXPECT_EQ(act(d, [&] { d->decideCheque(checkId, QStringLiteral("collected")); }),
              QStringLiteral("Bad state: تمت معالجة هذا الشيك سابقًا."));

    const LocalCustomerPayment reversed = d->payments().at(0);
    EXPECT_EQ(reversed.status, QStringLiteral("reversed"));
    d->printReceipt(reversed);
    // The shell is called some time after printReceipt() returns, so the recorded call is polled
    // for before it is looked at.
    ASSERT_TRUE(waitUntil([&] { return !shell->calls().empty(); }));
    EXPECT_EQ(shell->calls()[0].action, platform::ShellAction::OpenFile);
    EXPECT_TRUE(shell->calls()[0].arguments.at(0).endsWith(reversed.paymentNumber +
                                                           QStringLiteral(".pdf")));
    // The one refresh comes from the bounced cheque. Neither the refused second decision nor the
    // printing made the dialog read again.
    EXPECT_EQ(d->refreshCount(), 1);
}

}  // namespace
}  // namespace tavro::test
