// The four back-office pages offscreen over real services on a small shop.
#include "features/back_office/account_model.h"
#include "features/back_office/accounts_page.h"
#include "features/back_office/expense_model.h"
#include "features/back_office/expenses_page.h"
#include "features/back_office/inventory_count_page.h"
#include "features/back_office/inventory_model.h"
#include "features/back_office/reports_page.h"
#include "features/operations/stock/expense_service.h"
#include "support/shop_screen_fixture.h"
#include "ui/paged_table.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>

namespace tavro::test {
namespace {

using back_office::AccountModel;
using back_office::AccountsPage;
using back_office::ExpenseModel;
using back_office::ExpensesPage;
using back_office::InventoryCountPage;
using back_office::InventoryModel;
using back_office::ReportsPage;

// Adds ways to look at results from outside a page: through its model, through the stock service
// and through the exported file. Pages load and save asynchronously, so tests wait for a condition
// before they read any of these.
class BackOfficePagesTest : public ShopScreenTest {
  protected:
    // A cell's text without the marks that keep numbers left to right.
    static QString cell(QAbstractItemModel* model, int row, int column) {
        QString text = model->index(row, column).data().toString();
        text.remove(QChar(0x2066));
        text.remove(QChar(0x2069));
        return text;
    }
    // Asks the service rather than the page, so a saved count can be checked without relying on
    // the table's refresh. The result is in thousandths, and 0 also stands for a product that
    // isn't listed in that warehouse.
    int64_t stockIn(const QString& productId, const QString& warehouseId) {
        int64_t sum = 0;
        for (const auto& b : repo->stock().inventoryBalances(warehouseId))
            if (b.product.id == productId) sum = b.quantityMilli;
        return sum;
    }
    // Finds a row by the id kept under Qt::UserRole in the first column. Row numbers hold only
    // until the model reloads, so look the row up again after a change; -1 means it isn't there.
    int rowOf(QAbstractItemModel* model, const QString& id) {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data(Qt::UserRole).toString() == id) return r;
        return -1;
    }
    // The export's bytes, the byte-order mark included.
    static QByteArray exported(const QString& prefix) {
        const QDir dir(qEnvironmentVariable("APPDATA") + QStringLiteral("/TavroPOS/exports"));
        const QStringList files = dir.entryList({prefix + QStringLiteral("*.csv")}, QDir::Files);
        // An empty result means no export exists yet, which lets a test poll this function until
        // the file appears.
        if (files.isEmpty()) return {};
        QFile file(dir.filePath(files.first()));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
};

// The table shows the sum over both warehouses, 10 + 5 = 15, but the count dialog starts from the
// main warehouse's 10. Were the dialog to start from 15, saving it untouched would add five units
// that don't exist.
TEST_F(BackOfficePagesTest, ACountOverAllWarehousesIsOfTheMainWarehouseAlone) {
    const QString id = product({.purchasePriceMinor = 100});
    receive(id, 10000, 100);
    const QString second = warehouse2();
    receive(id, 5000, 100, second);
    auto* page = show(new InventoryCountPage(*repo));
    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() > 0; }));
    // Watches the model for broken row and signal rules for the rest of the test, so the reload
    // after the count is checked as well.
    QAbstractItemModelTester tester(page->model());
    const int row = rowOf(page->model(), id);
    ASSERT_GE(row, 0);
    EXPECT_EQ(cell(page->model(), row, InventoryModel::QuantityColumn), "15.000");

    // Saved unchanged: the main warehouse already holds 10, so nothing is written.
    const size_t movements = db->select(db->stockMovements()).get().size();
    page->adjust(row);
    QDialog* dialog = nullptr;
    // The dialog may not be there as soon as adjust returns. The condition stores the pointer
    // while it polls, and asks for visibility so that nothing is typed into a window that isn't
    // shown yet.
    ASSERT_TRUE(
        waitUntil([&] { return (dialog = page->findChild<QDialog*>()) && dialog->isVisible(); }));
    EXPECT_EQ(child<QLineEdit>(dialog, QStringLiteral("firstField"))->text(), "10.000");
    typeInto(dialog, QStringLiteral("secondField"), QStringLiteral("جرد"));
    click(dialog, QStringLiteral("saveButton"));
    ASSERT_TRUE(waitClosed(dialog));
    EXPECT_EQ(db->select(db->stockMovements()).get().size(), movements);

    page->adjust(row);
    ASSERT_TRUE(
        waitUntil([&] { return (dialog = page->findChild<QDialog*>()) && dialog->isVisible(); }));
    typeInto(dialog, QStringLiteral("firstField"), QStringLiteral("12"));
    typeInto(dialog, QStringLiteral("secondField"), QStringLiteral("جرد"));
    click(dialog, QStringLiteral("saveButton"));
    ASSERT_TRUE(waitClosed(dialog));
    // A count sets the quantity rather than adding to it: 12 typed over 10 leaves 12000
    // thousandths in the main warehouse.
    EXPECT_EQ(stockIn(id, warehouse::kMainId), 12000);
    // The page refreshes some time after the dialog closes, so the row is looked up anew on each
    // try. The total becomes 12 + 5 = 17, which shows the second warehouse was left alone.
    ASSERT_TRUE(waitUntil([&] {
        const int r = rowOf(page->model(), id);
        return r >= 0 && cell(page->model(), r, InventoryModel::QuantityColumn) == "17.000";
    }));
}

// The page opens without a particular warehouse chosen, and the shop has just one. A write-off
// must know where the goods leave from, and a transfer needs two places, so both are refused with
// a message.
TEST_F(BackOfficePagesTest, WriteOffAndTransferNeedTheirWarehousesFirst) {
    const QString id = product();
    receive(id, 1000, 0);
    auto* page = show(new InventoryCountPage(*repo));
    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() > 0; }));
    page->writeOff(0);
    EXPECT_TRUE(waitForSnackBar(page, QStringLiteral("اختر مخزنًا محددًا أولًا.")));
    // No dialog may have been created: the refusal comes before the form, not after the user has
    // filled it in.
    EXPECT_EQ(page->findChild<QDialog*>(), nullptr);
    page->transfer();
    EXPECT_TRUE(waitForSnackBar(page, QStringLiteral("أضف مخزنًا ثانيًا أولًا.")));
    EXPECT_EQ(page->findChild<QDialog*>(), nullptr);
}

// Just the quantity is typed, and secondField is left as it opened. The refusal must appear inside
// the form and keep the typed 5, so the user can correct the entry instead of starting again.
TEST_F(BackOfficePagesTest, ARefusedCountKeepsTheDialogOpenWithItsInput) {
    const QString id = product();
    auto* page = show(new InventoryCountPage(*repo));
    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() > 0; }));
    page->adjust(rowOf(page->model(), id));
    QDialog* dialog = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (dialog = page->findChild<QDialog*>()) && dialog->isVisible(); }));
    typeInto(dialog, QStringLiteral("firstField"), QStringLiteral("5"));
    click(dialog, QStringLiteral("saveButton"));
    // isHidden reads the widget's own flag, so the wait ends when the form reveals its error,
    // whatever the state of the windows around it.
    ASSERT_TRUE(waitUntil(
        [&] { return !child<QWidget>(dialog, QStringLiteral("formError"))->isHidden(); }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(child<QLineEdit>(dialog, QStringLiteral("firstField"))->text(), "5");
}

TEST_F(BackOfficePagesTest, InventoryExportQuotesEveryCell) {
    const QString id = product({.purchasePriceMinor = 250});
    // Gives the product a name with quotes and a sale price below its cost, to reach the escaping
    // and a negative margin. It runs before the page is built, so the first load already sees
    // these values.
    db->customStatement(
        QStringLiteral("UPDATE products SET name = ?, sku = ?, sale_price_minor = ?, "
                       "minimum_stock_milli = ? WHERE id = ?"),
        {QStringLiteral("شاي \"أخضر\""), QStringLiteral("T-1"), int64_t{100}, int64_t{1000}, id});
    receive(id, 1500, 250);
    auto* page = show(new InventoryCountPage(*repo));
    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() > 0; }));
    page->exportRows();
    ASSERT_TRUE(waitUntil([&] { return !exported(QStringLiteral("inventory_")).isEmpty(); }));
    const QByteArray text = exported(QStringLiteral("inventory_"));
    // The header is checked at the start and the product's line anywhere after it, so the row's
    // position doesn't matter. The value is 1.5 x 2.5 = 3.75 and the margin 1.0 - 2.5 = -1.5;
    // numbers are quoted here as well.
    EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF" +
                                QStringLiteral("الرمز,المنتج,الكمية,الحد الأدنى,تكلفة الوحدة,"
                                               "قيمة المخزون,سعر البيع,هامش الوحدة\r\n")
                                    .toUtf8()));
    EXPECT_TRUE(text.contains(QStringLiteral("\"T-1\",\"شاي \"\"أخضر\"\"\",\"1.5\",\"1.0\",\"2.5\","
                                             "\"3.75\",\"1.0\",\"-1.5\"\n")
                                  .toUtf8()))
        << text.toStdString();
}

TEST_F(BackOfficePagesTest, ExpensesPageAndDialog) {
    // The clock counts in microseconds, hence the factor on Qt's milliseconds. Mid-morning in the
    // middle of a month keeps the expenses below, which reach back 59 minutes, within one day and
    // one month.
    clock->set(QDateTime(QDate(2025, 3, 15), QTime(10, 0), Qt::LocalTime).toMSecsSinceEpoch() *
               1000);
    for (int i = 0; i < 60; ++i)
        repo->expenses().createExpense(100 + i, QStringLiteral("كهرباء"), QStringLiteral("فاتورة"),
                                       nowUtc().addSecs(-i * 60), QStringLiteral("cash"));
    auto* page = show(new ExpensesPage(*repo, nullptr, clock));
    // The model holds the 60 rows while the table shows them a page at a time, so rowCount doesn't
    // depend on the page in view.
    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() == 60; }));
    QAbstractItemModelTester tester(page->model());
    ui::PagedTable* table = page->table();
    // Page indices start at 0 while the label starts at 1. With 25 rows to a page, index 2 begins
    // at row 51 and holds the last ten.
    table->setPageIndex(2);
    EXPECT_EQ(table->rangeLabel(), "عرض 51–60 من 60");
    EXPECT_EQ(table->pageLabel(), "3 / 3");
    typeInto(page, QStringLiteral("searchField"), QStringLiteral("EXP"));
    // Typing in the search must return to the first page, or a shorter result could leave the
    // table on a page that no longer exists.
    EXPECT_EQ(table->pageIndex(), 0);

    page->addExpense();
    QDialog* dialog = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (dialog = page->findChild<QDialog*>()) && dialog->isVisible(); }));
    typeInto(dialog, QStringLiteral("categoryField"), QStringLiteral("ماء"));
    child<QPlainTextEdit>(dialog, QStringLiteral("descriptionField"))
        ->setPlainText(QStringLiteral("شهر"));
    // Zero and text that isn't a number get the same answer. The dialog stays open in between, and
    // the row count shows that nothing was stored on the way.
    for (const QString& refused : {QStringLiteral("0"), QStringLiteral("abc")}) {
        typeInto(dialog, QStringLiteral("amountField"), refused);
        click(dialog, QStringLiteral("saveButton"));
        EXPECT_TRUE(waitForSnackBar(dialog, QStringLiteral("أكمل بيانات المصروف بصورة صحيحة.")));
        EXPECT_EQ(db->select(db->expenses()).get().size(), 60u);
    }
    // A comma is accepted as the decimal sign: "12,5" is stored as 1250 minor units.
    typeInto(dialog, QStringLiteral("amountField"), QStringLiteral("12,5"));
    click(dialog, QStringLiteral("saveButton"));
    ASSERT_TRUE(waitClosed(dialog));
    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() == 61; }));
    bool found = false;
    for (const auto& e : db->select(db->expenses()).get())
        found |= e.category == QStringLiteral("ماء") && e.amountMinor == 1250;
    EXPECT_TRUE(found);
}

// Compares the whole file, so a stray column, a missing line end or a second row would fail it.
// The payment method is written in words but the sync status as stored, and the amount is bare.
TEST_F(BackOfficePagesTest, ExpensesExportLeavesTheAmountUnquoted) {
    repo->expenses().createExpense(1250, QStringLiteral("إيجار"), QStringLiteral("شهر \"آذار\""),
                                   nowUtc(), QStringLiteral("bank"));
    auto* page = show(new ExpensesPage(*repo, nullptr, clock));
    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() == 1; }));
    page->exportRows();
    ASSERT_TRUE(waitUntil([&] { return !exported(QStringLiteral("expenses_")).isEmpty(); }));
    const QByteArray text = exported(QStringLiteral("expenses_"));
    // Number and date are made when the expense is created, so they are read back to build the
    // expected line. The date is exported in local time with milliseconds.
    const LocalExpense e = db->select(db->expenses()).getSingle();
    EXPECT_EQ(
        text,
        "\xEF\xBB\xBF" +
            (QStringLiteral("الرقم,التاريخ,التصنيف,البيان,طريقة الدفع,المبلغ,"
                            "المزامنة\r\n\"") +
             e.expenseNumber + QStringLiteral("\",\"") +
             e.expenseDate.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
             QStringLiteral("\",\"إيجار\",\"شهر \"\"آذار\"\"\",\"تحويل بنكي\",12.5,\"pending\"\n"))
                .toUtf8());
}

// Selling one unit at 700 puts 7.00 in the cash box. The goods received beforehand don't touch
// that account, which is why its ledger has a single line, named after the sale.
TEST_F(BackOfficePagesTest, AccountsPageReadsItsPeriodAndOpensTheLedger) {
    const QString id = product();
    receive(id, 5000, 100);
    openShift();
    sale({item(id, 1000, 700)}, 700);
    auto* page = show(new AccountsPage(*repo, clock));
    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() > 0; }));
    QAbstractItemModelTester tester(page->model());
    const int cash = rowOf(page->model(), QString(chart::kCashBox));
    ASSERT_GE(cash, 0);
    EXPECT_EQ(page->model()->index(cash, AccountModel::DebitColumn).data().toString(), "7.00 ₪");

    QDialog* ledger = nullptr;
    // Connected before showLedger is called, so the signal can't be missed however soon it comes.
    // It is also how the test gets hold of the dialog.
    QObject::connect(page, &AccountsPage::ledgerOpened, page, [&](QDialog* d) { ledger = d; });
    page->showLedger(cash);
    ASSERT_TRUE(waitUntil([&] { return ledger != nullptr; }));
    auto* view = child<QTableView>(ledger, QStringLiteral("ledgerTable"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->model()->rowCount(), 1);
    EXPECT_EQ(view->model()->index(0, back_office::LedgerModel::SourceColumn).data().toString(),
              "مبيعات");
    ledger->close();

    // A start after the end: nothing counts, and the books stand balanced.
    const QDate today = nowUtc().toLocalTime().date();
    // The old rows are still in the model when the period changes, so a row count would pass at
    // once. The flag waits for the new load instead. The cash account keeps its row, now at zero,
    // as accounts without entries stay listed.
    bool done = false;
    QObject::connect(page, &AccountsPage::loaded, page, [&] { done = true; });
    page->setPeriod(today.addDays(1), today);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(page->model()->index(cash, AccountModel::DebitColumn).data().toString(), "0.00 ₪");
}

// The same sale is shown to two pages that differ in the answer of their profit callback. Profit
// and cost must be missing from both the screen and the export, while net sales stays in both.
TEST_F(BackOfficePagesTest, ReportsLeaveProfitOutWithoutTheRight) {
    const QString id = product({.purchasePriceMinor = 300});
    receive(id, 5000, 300);
    openShift();
    sale({item(id, 1000, 700)}, 700);
    for (const bool profit : {true, false}) {
        SCOPED_TRACE(profit);
        auto* page = show(new ReportsPage(
            *repo, [profit] { return profit; }, clock));
        ASSERT_TRUE(waitUntil([&] { return page->summary().has_value(); }));
        QStringList metrics;
        // The cards share one object name, and their accessible name carries the label, so the
        // test reads what a screen reader would announce.
        for (QWidget* w : page->findChildren<QWidget*>(QStringLiteral("metric")))
            metrics << w->accessibleName();
        EXPECT_EQ(metrics.contains(QStringLiteral("صافي الربح")), profit);
        EXPECT_EQ(metrics.contains(QStringLiteral("تكلفة البضاعة")), profit);
        EXPECT_TRUE(metrics.contains(QStringLiteral("صافي المبيعات")));
        const auto rows = back_office::reportExportRows(*page->summary(), page->period(), profit);
        QStringList names;
        for (const auto& [name, value] : rows) names << name;
        EXPECT_EQ(names.contains(QStringLiteral("مجمل الربح")), profit);
        // Four of the fifteen export rows depend on the right. The first two give the period, so
        // net sales is at index 2 in both forms and reads 7.0 for the 700 sold.
        EXPECT_EQ(names.size(), profit ? 15 : 11);
        EXPECT_EQ(rows[2].second, "7.0");
    }
}

}  // namespace
}  // namespace tavro::test
