/*
 * Fills in the form for a manual debt, saves it and compares the stored row with what was typed,
 * then checks that a refusal leaves the form open with its input and stores nothing. saveAndWait()
 * joins both paths: it gives an empty string when the dialog closed and the text of its error
 * label when it stayed open. A separate test pins the range of due dates on offer.
 */
#include "features/parties/debt_editor.h"

#include "features/parties/party_form_parts.h"
#include "parties_fixture.h"

#include <QPushButton>

namespace tavro::test {
namespace {

using parties::DebtEditor;

class DebtEditorTest : public PartiesTest {};

TEST_F(DebtEditorTest, RecordsTheDebtWithItsChosenDueDate) {
    const QString id = customer();
    auto* dialog = open(new DebtEditor(party(id), repo->receivables()));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("دين جديد — ") + party(id).name);
    auto* due = child<QPushButton>(dialog, QStringLiteral("dueDateLine"));
    EXPECT_EQ(due->text(), QStringLiteral("تاريخ الاستحقاق (اختياري)"));
    // This field takes a comma as decimal separator, unlike the promise and plan amounts of the
    // account dialog: "250,75" becomes 25075.
    typeInto(dialog, QStringLiteral("amountField"), QStringLiteral("250,75"));
    // The outer spaces are cut before the reason is stored. For the same reason a text of nothing
    // but spaces counts as no reason in the refusals below.
    typeInto(dialog, QStringLiteral("reasonField"), QStringLiteral("  بضاعة سابقة "));
    dialog->setDueDate(QDate(2024, 4, 9));
    EXPECT_EQ(due->text(), QStringLiteral("2024-04-09"));
    typeNotes(dialog, QStringLiteral("notesField"), QStringLiteral("بالتقسيط"));
    ASSERT_EQ(saveAndWait(dialog), QString());

    const LocalCustomerDebt saved = debts().back();
    EXPECT_EQ(saved.partyId, id);
    EXPECT_EQ(saved.amountMinor, 25075);
    EXPECT_EQ(saved.description, QStringLiteral("بضاعة سابقة"));
    EXPECT_EQ(saved.notes, QStringLiteral("بالتقسيط"));
    ASSERT_TRUE(saved.dueDate);
    // Compared as a local date, since the stored moment can fall on a neighbouring day in UTC.
    EXPECT_EQ(saved.dueDate->toLocalTime().date(), QDate(2024, 4, 9));
}

TEST_F(DebtEditorTest, RefusalsShowTheServiceTextAndKeepTheInput) {
    struct Case {
        const char* name;
        int64_t creditLimit;
        bool active;
        QString amount;
        QString reason;
        QString error;
    };
    const Case cases[] = {
        {"empty amount", 0, true, QString(), QStringLiteral("سبب"),
         QStringLiteral("Invalid argument(s): أدخل مبلغ الدين وسببه بشكل صحيح.")},
        {"no reason", 0, true, QStringLiteral("10"), QStringLiteral("  "),
         QStringLiteral("Invalid argument(s): أدخل مبلغ الدين وسببه بشكل صحيح.")},
        {"inactive", 0, false, QStringLiteral("10"), QStringLiteral("سبب"),
         QStringLiteral("Bad state: حساب العميل موقوف.")},
        {"over the limit", 500, true, QStringLiteral("5.01"), QStringLiteral("سبب"),
         QStringLiteral("Bad state: الدين الجديد يتجاوز سقف ائتمان العميل.")},
    };
    // A new customer is made for each case, so limit and status do not carry over. The last case
    // goes past its limit by the smallest step: 501 against 500.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = customer(c.creditLimit, c.active);
        auto* dialog = open(new DebtEditor(party(id), repo->receivables()));
        typeInto(dialog, QStringLiteral("amountField"), c.amount);
        typeInto(dialog, QStringLiteral("reasonField"), c.reason);
        EXPECT_EQ(saveAndWait(dialog), c.error);
        EXPECT_TRUE(dialog->isVisible());
        // The button has to be usable again after the refusal, or the user could not correct the
        // input and retry.
        EXPECT_TRUE(dialog->saveButton()->isEnabled());
        EXPECT_EQ(child<QLineEdit>(dialog, QStringLiteral("amountField"))->text(), c.amount);
        EXPECT_TRUE(debts().empty());
    }
}

TEST(DueDateBounds, AYearBackToTenYearsAhead) {
    // The bounds count days, not calendar years. 365 days back from 10 March 2024 is 11 March
    // 2023, as 29 February 2024 lies between; 3650 days ahead is 8 March 2034, because of the leap
    // days in 2028 and 2032.
    const auto bounds = parties::dueDateBounds(QDate(2024, 3, 10));
    EXPECT_EQ(bounds.first, QDate(2023, 3, 11));
    EXPECT_EQ(bounds.last, QDate(2034, 3, 8));
}

}  // namespace
}  // namespace tavro::test
