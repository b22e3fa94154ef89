/*
 * Exercises the account statement dialog from loading to export. The dialog fetches its statement
 * after it opens, so tests wait for shown() to hold a value before they read cards and rows, and
 * wait again after a date bound changes. Saving writes a PDF and reports its path in a snack bar;
 * printing also hands the file to the shell, whose calls the fixture records. While an export runs
 * the dialog is busy, and it has to become free again after success and failure alike.
 */
#include "features/parties/statement_dialog.h"

#include "parties_fixture.h"
#include "ui/busy_button.h"
#include "ui/paged_table.h"
#include "ui/stat_card.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFileInfo>
#include <QTableView>

namespace tavro::test {
namespace {

using parties::CustomerStatementDialog;

class StatementDialogTest : public PartiesTest {
  protected:
    // Opens the dialog and waits for its first statement. The recording shell is filled in when
    // the caller gave none, so a test can set just a font path. The wait uses EXPECT because
    // ASSERT returns without a value and cannot be used in a function that returns one.
    CustomerStatementDialog* dialog(const QString& partyId, bool supplier = false,
                                    parties::StatementSetup setup = {}) {
        if (!setup.shell) setup.shell = shell.get();
        auto* d = open(
            new CustomerStatementDialog(party(partyId), *repo, supplier, nullptr, clock, setup));
        EXPECT_TRUE(waitUntil([&] { return d->shown().has_value(); }));
        return d;
    }
    static QString card(QWidget* d, const char* name) {
        return child<ui::StatCard>(d, QString::fromLatin1(name))->value();
    }
    static QAbstractItemModel* rows(QWidget* d) {
        return child<ui::PagedTable>(d, QStringLiteral("statementTable"))->model();
    }
};

TEST_F(StatementDialogTest, ShowsTheWholeStatementWithItsCardsAndRows) {
    const QString id = customer();
    creditSale(id, 10000);
    debt(id, 2500);
    auto* d = dialog(id);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("كشف حساب العميل — ") + party(id).name);
    EXPECT_EQ(child<QPushButton>(d, QStringLiteral("fromButton"))->text(),
              QStringLiteral("من البداية"));
    EXPECT_EQ(child<QPushButton>(d, QStringLiteral("toButton"))->text(),
              QStringLiteral("حتى اليوم"));
    EXPECT_EQ(card(d, "openingCard"), QStringLiteral("0.00 ₪"));
    // The sale of 10000 and the debt of 2500 add up to 12500 minor units. With no payment and a
    // zero opening, the closing card shows the same 125.00.
    EXPECT_EQ(card(d, "debitCard"), QStringLiteral("125.00 ₪"));
    EXPECT_EQ(card(d, "creditCard"), QStringLiteral("0.00 ₪"));
    EXPECT_EQ(card(d, "closingCard"), QStringLiteral("125.00 ₪"));
    QAbstractItemModel* model = rows(d);
    // Qt's tester checks that the model keeps the item model rules, and in Fatal mode a breach
    // ends the run at once.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("التاريخ"));
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("2024-03-10"));
    // Same date: by reference, the debt's number before the invoice's.
    EXPECT_EQ(model->index(0, 2).data().toString(), QStringLiteral("دين: دين يدوي"));
    EXPECT_EQ(model->index(1, 2).data().toString(), QStringLiteral("فاتورة مبيعات"));
    // The invoice itself is 100.00; this cell shows 125.00 because it is the running balance, with
    // the debt's 25.00 from the row above already in it.
    EXPECT_EQ(model->index(1, 5).data().toString(), QStringLiteral("125.00 ₪"));
    EXPECT_TRUE(child<QPushButton>(d, QStringLiteral("savePdfButton"))->isEnabled());
    EXPECT_TRUE(child<QPushButton>(d, QStringLiteral("printButton"))->isEnabled());
}

TEST_F(StatementDialogTest, ABoundAsksAgainAndOnlyTheNewestAnswerIsShown) {
    const QString id = customer();
    creditSale(id, 10000);
    auto* d = dialog(id);
    const QDate today = nowUtc().toLocalTime().date();
    // A start after the end: nothing listed, and everything before the start is the opening.
    d->setTo(today.addDays(-1));
    d->setFrom(today.addDays(3));
    EXPECT_EQ(child<QPushButton>(d, QStringLiteral("fromButton"))->text(),
              parties::statementDateText(today.addDays(3)));
    ASSERT_TRUE(waitUntil([&] {
        return d->shown() && d->shown()->from && d->shown()->from->date() == today.addDays(3);
    }));
    // Gives a late answer to the first request time to arrive. The start date is then checked
    // again, since an older answer must not replace the newer one.
    QTest::qWait(100);
    EXPECT_EQ(d->shown()->from->date(), today.addDays(3));
    EXPECT_EQ(rows(d)->rowCount(), 0);
    // The sale lies before the start, so its 100.00 moves into the opening balance. With no rows
    // in the range, the closing balance is the same.
    EXPECT_EQ(card(d, "openingCard"), QStringLiteral("100.00 ₪"));
    EXPECT_EQ(card(d, "closingCard"), QStringLiteral("100.00 ₪"));
    // The selectable days run from a fixed first day, 1 January 2000, to the same day one year
    // after the given date.
    const auto bounds = parties::statementDayBounds(QDate(2024, 3, 10));
    EXPECT_EQ(bounds.first, QDate(2000, 1, 1));
    EXPECT_EQ(bounds.last, QDate(2025, 3, 10));
}

TEST_F(StatementDialogTest, SavingAndPrintingTellWhereTheFileWent) {
    const QString id = customer();
    creditSale(id, 10000);
    auto* d = dialog(id);
    click(d, QStringLiteral("savePdfButton"));
    // The expected path is built from the party's name and the local day, so the current UTC time
    // has to be converted first.
    const QString path =
        QDir(parties::statementsFolder())
            .filePath(parties::statementFileName(party(id).name, nowUtc().toLocalTime().date()));
    ASSERT_TRUE(waitForSnackBar(d, QStringLiteral("تم حفظ التقرير في: ") + path));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(shell->calls().empty());
    // The message alone does not prove that the export has ended, so the second click waits until
    // the dialog is free.
    ASSERT_TRUE(waitUntil([&] { return !d->isBusy(); }));
    click(d, QStringLiteral("printButton"));
    ASSERT_TRUE(waitForSnackBar(d, QStringLiteral("تم فتح التقرير؛ اختر الطباعة من عارض PDF.")));
    // Saving opened nothing, so the single call comes from printing. It carries the same path, as
    // both buttons write under one file name.
    ASSERT_EQ(shell->calls().size(), 1u);
    EXPECT_EQ(shell->calls()[0].arguments, QStringList{path});
    EXPECT_EQ(child<ui::BusyButton>(d, QStringLiteral("printButton"))->text(),
              QStringLiteral("طباعة التقرير"));
}

TEST_F(StatementDialogTest, AFailedExportSaysWhyAndFreesTheButtons) {
    const QString id = customer();
    // Only the font path is set, to a file that does not exist, so building the PDF must fail. The
    // supplier flag changes the title even though the party was made as a customer.
    auto* d =
        dialog(id, true, {.fontPath = QDir::temp().filePath(QStringLiteral("no-such-font.ttf"))});
    EXPECT_EQ(d->windowTitle(), QStringLiteral("كشف حساب المورد — ") + party(id).name);
    click(d, QStringLiteral("printButton"));
    ASSERT_TRUE(waitUntil([&] {
        const ui::SnackBar* bar = ui::SnackBar::current(d);
        return bar && bar->text().startsWith(QStringLiteral("تعذر إنشاء التقرير: "));
    }));
    // The fixed opening words are followed by the cause, which must name the font file so the user
    // can tell what is missing.
    EXPECT_TRUE(ui::SnackBar::current(d)->text().contains(QStringLiteral("no-such-font.ttf")));
    EXPECT_TRUE(shell->calls().empty());
    EXPECT_FALSE(d->isBusy());
    EXPECT_TRUE(child<QPushButton>(d, QStringLiteral("printButton"))->isEnabled());
}

}  // namespace
}  // namespace tavro::test
