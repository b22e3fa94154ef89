/*
 * Checks a table widget that shows a list model one page at a time, with its pager, state
 * messages, selection and cell delegates. The tests change the list behind the widget and then
 * read the result through the view's own model, which holds just the rows of the current page;
 * sourceIndex() leads from there back to the list. Because the test list is replaced by a full
 * reset, anything that must survive, such as the selection, has to be tied to row ids and not to
 * positions.
 */
#include "ui/paged_table.h"

#include "support/screen_helpers.h"
#include "ui/table_delegates.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace tavro::test {
namespace {

// Rows "c<first>".."c<last>" with their id in Qt::UserRole and an amount in the second column;
// each new list replaces the old one in one reset, as a watched list emits.
class CustomersModel : public QAbstractTableModel {
  public:
    // Both bounds are inclusive, and a last below first gives an empty list. The reset invalidates
    // every index a view or proxy holds, so nothing can be carried over by row.
    void setRange(int first, int last) {
        beginResetModel();
        first_ = first;
        last_ = last;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat table has no children, so a valid parent must give 0. The starting range 1..0
        // counts as no rows.
        return parent.isValid() ? 0 : qMax(0, last_ - first_ + 1);
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 2;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const int n = first_ + index.row();
        if (role == Qt::UserRole) return QStringLiteral("c%1").arg(n);
        if (index.column() == 0 && role == Qt::DisplayRole) return QStringLiteral("عميل %1").arg(n);
        if (index.column() == 1 && role == Qt::EditRole) return qlonglong(n * 100);
        return {};
    }

  private:
    int first_ = 1;
    int last_ = 0;
};

void fill(CustomersModel& model, int first, int last) {
    model.setRange(first, last);
}

class PagedTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        styleApplication();
        table = std::make_unique<ui::PagedTable>();
        table->setModel(&model);
        table->resize(900, 600);
        table->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(table.get()));
    }
    // Reads the page, not the whole list: row 0 is the first row shown.
    QString shownIds() {
        QStringList ids;
        QAbstractItemModel* page = table->view()->model();
        for (int row = 0; row < page->rowCount(); ++row)
            ids.append(page->index(row, 0).data(Qt::UserRole).toString());
        return ids.join(QLatin1Char(' '));
    }
    // The row counts from the top of the current page and must lie inside the visible viewport,
    // since the click goes to a point on screen.
    void clickRow(int row) {
        QTableView* view = table->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 0)).center());
    }

    // Declared before the table so that it outlives the table that shows it.
    CustomersModel model;
    std::unique_ptr<ui::PagedTable> table;
};

TEST_F(PagedTableTest, ShowsOnePageAndTheCallersTexts) {
    // 60 rows in pages of 25 make three pages, the last with rows 51 to 60. pageIndex() counts
    // from 0, while the page label counts from 1.
    fill(model, 1, 60);
    table->setPageSizes({25, 50, 100}, 25);
    table->setRangeText([](int first, int last, int total) {
        return QStringLiteral("%1-%2/%3").arg(first).arg(last).arg(total);
    });
    EXPECT_EQ(table->rangeLabel(), QStringLiteral("1-25/60"));
    EXPECT_EQ(table->pageLabel(), QStringLiteral("1 / 3"));
    EXPECT_FALSE(
        child<QToolButton>(table.get(), QStringLiteral("previousPageButton"))->isEnabled());
    click(table.get(), QStringLiteral("nextPageButton"));
    click(table.get(), QStringLiteral("nextPageButton"));
    EXPECT_EQ(table->pageIndex(), 2);
    EXPECT_EQ(table->rangeLabel(), QStringLiteral("51-60/60"));
    EXPECT_EQ(shownIds().split(' ').size(), 10);
    EXPECT_TRUE(shownIds().startsWith(QStringLiteral("c51 ")));
    EXPECT_FALSE(child<QToolButton>(table.get(), QStringLiteral("nextPageButton"))->isEnabled());
    // The first row of the third page is customer 51, so its amount is 51 * 100 = 5100.
    EXPECT_EQ(table->sourceIndex(table->view()->model()->index(0, 1)).data(Qt::EditRole), 5100);

    // The list shrinks under the last page: the pager steps back to the page that remains.
    fill(model, 1, 30);
    EXPECT_EQ(table->pageIndex(), 1);
    EXPECT_EQ(table->rangeLabel(), QStringLiteral("26-30/30"));

    // A larger page size starts again from the first page.
    auto* sizes = child<QComboBox>(table.get(), QStringLiteral("pageSizeCombo"));
    EXPECT_EQ(sizes->itemText(1), QStringLiteral("50 صف"));
    sizes->setCurrentIndex(1);
    // Setting the index from code does not emit activated(), which Qt keeps for a choice made by
    // the user, so the test sends it itself.
    Q_EMIT sizes->activated(1);
    EXPECT_EQ(table->pageIndex(), 0);
    EXPECT_EQ(table->rangeLabel(), QStringLiteral("1-30/30"));
}

// No list is filled in, so the model still has no rows. The page label reads "1 / 1" and not "1 /
// 0": an empty list still counts as one page.
TEST_F(PagedTableTest, DefaultTextsCountFromZeroForAnEmptyList) {
    table->setEmptyText(QStringLiteral("لا يوجد عملاء"));
    EXPECT_EQ(table->rangeLabel(), QStringLiteral("عرض 0–0 من 0"));
    EXPECT_EQ(table->pageLabel(), QStringLiteral("1 / 1"));
    EXPECT_EQ(table->state(), ui::PagedTable::State::empty);
    EXPECT_EQ(child<QLabel>(table.get(), QStringLiteral("pagedTableMessage"))->text(),
              QStringLiteral("لا يوجد عملاء"));
}

TEST_F(PagedTableTest, BusyAndFailureTakeThePlaceOfTheRowsUntilTheNextAnswer) {
    fill(model, 1, 3);
    EXPECT_EQ(table->state(), ui::PagedTable::State::rows);
    table->setBusy(true);
    EXPECT_EQ(table->state(), ui::PagedTable::State::busy);
    table->setBusy(false);
    table->showFailure(QStringLiteral("Bad state: تعذر التحميل"));
    EXPECT_EQ(table->state(), ui::PagedTable::State::failure);
    EXPECT_EQ(table->stateText(), QStringLiteral("Bad state: تعذر التحميل"));
    EXPECT_FALSE(table->view()->isVisible());
    // A new emission of the list replaces the failure.
    fill(model, 1, 4);
    EXPECT_EQ(table->state(), ui::PagedTable::State::rows);
    EXPECT_TRUE(table->view()->isVisible());
}

TEST_F(PagedTableTest, SelectionIsKeptByIdAcrossPagesFiltersAndNewEmissions) {
    fill(model, 1, 30);
    table->setSelectionEnabled(true);
    int changes = 0;
    QObject::connect(table.get(), &ui::PagedTable::selectionChanged, [&] { ++changes; });
    clickRow(1);
    clickRow(3);
    // Row 1 is c2 and row 3 is c4, because the list starts at c1.
    EXPECT_EQ(table->selectedIds(), (QSet<QString>{QStringLiteral("c2"), QStringLiteral("c4")}));
    click(table.get(), QStringLiteral("nextPageButton"));
    clickRow(0);
    EXPECT_EQ(table->selectedIds().size(), 3);
    // A click on a selected row takes it out again.
    clickRow(0);
    clickRow(0);
    // Two clicks on the first page and three on row 0 of the second, which is c26: in, out and in
    // again. Each one changes the selection, so five signals.
    EXPECT_EQ(changes, 5);

    // A filter that leaves c2 out, then a new emission that brings it back in another place.
    fill(model, 3, 30);
    // c2 is no longer listed, so it is missing here, but it stays in selectedIds() and is shown as
    // selected once the list holds it again.
    EXPECT_EQ(table->selectedListedIds(),
              (QStringList{QStringLiteral("c4"), QStringLiteral("c26")}));
    EXPECT_TRUE(table->selectedIds().contains(QStringLiteral("c2")));
    fill(model, 2, 30);
    // Now c2, c3 and c4 are rows 0, 1 and 2 of the first page; before the resets c2 was row 1, so
    // a selection kept by position would mark the wrong rows.
    table->setPageIndex(0);
    const QItemSelectionModel* shown = table->view()->selectionModel();
    EXPECT_TRUE(shown->isRowSelected(0, {}));   // c2
    EXPECT_TRUE(shown->isRowSelected(2, {}));   // c4
    EXPECT_FALSE(shown->isRowSelected(1, {}));  // c3
    table->clearSelection();
    EXPECT_TRUE(table->selectedIds().isEmpty());
    EXPECT_FALSE(shown->isRowSelected(0, {}));
}

TEST_F(PagedTableTest, ThePageIsASoundModelWhateverTheListDoes) {
    QStandardItemModel list;
    // The numbers run downwards so that the later sort really moves rows.
    for (int n = 0; n < 40; ++n)
        list.appendRow({new QStandardItem(QString::number(1000 - n)), new QStandardItem});
    table->setModel(&list);
    // The tester watches the page's model through each change of the list below and aborts the run
    // at the first broken rule, such as a row count that does not match the signals sent.
    QAbstractItemModelTester tester(table->view()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    table->setPageSizes({25, 50}, 25);
    table->setPageIndex(1);
    // Row counts after each step: 40, one inserted makes 41, five removed leave 36, and the last
    // removal of 33 leaves 3. The second page is open until then, so its rows vanish and the pager
    // has to return to index 0. Row 30 is on that second page when its text changes.
    list.insertRow(0, {new QStandardItem(QStringLiteral("جديد")), new QStandardItem});
    list.removeRows(0, 5);
    list.item(30, 0)->setText(QStringLiteral("معدل"));
    list.sort(0);
    list.insertColumn(1);
    list.removeRows(3, 33);
    EXPECT_EQ(table->view()->model()->rowCount(), 3);
    EXPECT_EQ(table->pageIndex(), 0);
}

TEST_F(PagedTableTest, TheRowMenuIsBuiltForTheRowItOpensOn) {
    fill(model, 1, 3);
    auto* menus = new ui::RowMenuDelegate(table->view());
    table->view()->setItemDelegateForColumn(1, menus);
    QString builtFor;
    menus->setMenuBuilder([&](QMenu& menu, const QModelIndex& index) {
        // The delegate passes an index of the page, which sourceIndex() turns into one of the list
        // before the id is read from the first column.
        builtFor = table->sourceIndex(index).siblingAtColumn(0).data(Qt::UserRole).toString();
        menu.addAction(QStringLiteral("تعديل"));
    });
    QMenu* shown = nullptr;
    QObject::connect(menus, &ui::RowMenuDelegate::menuShown, [&](QMenu* m) { shown = m; });
    QTableView* view = table->view();
    const QRect cell = view->visualRect(view->model()->index(2, 1));
    // Aims at the button itself, whose place in the cell depends on the reading direction, so the
    // rectangle is asked for with the view's own direction.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      ui::IconButtonDelegate::buttonRect(cell, view->layoutDirection()).center());
    EXPECT_EQ(builtFor, QStringLiteral("c3"));
    ASSERT_NE(shown, nullptr);
    // The click returns with the menu still open, so the menu's pointer from the signal can be
    // waited on and closed here.
    EXPECT_TRUE(waitUntil([&] { return shown->isVisible(); }));
    shown->close();
}

TEST(BadgeDelegateTest, TheBadgeSitsAtTheReadingStartAndStaysInsideItsCell) {
    // The cell spans x from 100 to 299. With a margin of 12 the badge ends at 287 when reading
    // from the right and starts at 112 when reading from the left; a text too long for the cell
    // may not pass 112 either.
    const QRect cell(100, 0, 200, 52);
    QFont font;
    font.setPointSize(11);
    const QRect rtl =
        ui::BadgeDelegate::badgeRect(cell, QStringLiteral("نشط"), font, Qt::RightToLeft);
    const QRect ltr =
        ui::BadgeDelegate::badgeRect(cell, QStringLiteral("نشط"), font, Qt::LeftToRight);
    EXPECT_EQ(rtl.right(), cell.right() - 12);
    EXPECT_EQ(ltr.left(), cell.left() + 12);
    const QRect longText = ui::BadgeDelegate::badgeRect(
        cell, QStringLiteral("متأخر عن السداد منذ أكثر من تسعين يومًا"), font, Qt::RightToLeft);
    EXPECT_GE(longText.left(), cell.left() + 12);
}

}  // namespace
}  // namespace tavro::test
