/*
 * Runs the products page against the fixture's repository and checks its table labels, paging,
 * selection, archive dialog, duplication and sync button. Tests save numbered products, open the
 * page, wait for the catalogue view and then act on the page or its child widgets. Changes to the
 * data or the filter can reach the model later than the call that causes them, so row counts are
 * polled before the results are checked.
 */
#include "features/products/products_page.h"
#include "features/products/products_table_model.h"
#include "support/shop_screen_fixture.h"
#include "ui/paged_table.h"
#include "ui/stat_card.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>

namespace tavro::test {
namespace {

class ProductsPageTest : public ShopScreenTest {
  protected:
    // Products named P00, P01, ... saved through the repository.
    void saveProducts(int n) {
        // Two-digit names make name order equal save order: P02 sorts before P10. The SKU is not
        // padded, so the first product is SKU-0.
        for (int i = 0; i < n; ++i) {
            ProductSaveArgs args;
            args.name = QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'));
            args.sku = QStringLiteral("SKU-%1").arg(i);
            args.salePriceMinor = 1000 + i;
            products->save(args);
        }
    }
    ProductsPage* openPage() {
        auto* page = show(new ProductsPage(*products, nullptr, *repo));
        // Waits for the view instead of rows, so the page can also be opened with nothing but
        // archived products.
        EXPECT_TRUE(waitUntil([page] {
            return page->findChild<QWidget*>(QStringLiteral("catalogView"))->isVisible();
        }));
        return page;
    }
    static LocalProduct shownProduct(ProductsPage* page, const QString& name) {
        for (int row = 0; row < page->model()->rowCount(); ++row) {
            if (page->model()->product(row).name == name) return page->model()->product(row);
        }
        // A miss fails the test but does not stop it; the caller goes on with an empty product.
        ADD_FAILURE() << "not shown: " << name.toStdString();
        return {};
    }
};

TEST_F(ProductsPageTest, OnlyArchivedProductsShowAnEmptyTable) {
    saveProducts(1);
    products->deleteProduct(products->findBySku(QStringLiteral("SKU-0")).value());
    ProductsPage* page = openPage();
    EXPECT_EQ(child<ui::StatCard>(page, QStringLiteral("countCard"))->value(), QStringLiteral("0"));
    EXPECT_EQ(page->table()->rangeLabel(), QStringLiteral("عرض 0–0 من 0"));
    EXPECT_EQ(page->table()->pageLabel(), QStringLiteral("الصفحة 1 من 1"));
}

TEST_F(ProductsPageTest, PagingFollowsArchiveSearchAndSort) {
    saveProducts(26);
    ProductsPage* page = openPage();
    ui::PagedTable* table = page->table();
    // With 25 rows to a page, 26 products leave one row on the second page.
    EXPECT_EQ(table->rangeLabel(), QStringLiteral("عرض 1–25 من 26"));
    table->setPageIndex(1);
    EXPECT_EQ(table->rangeLabel(), QStringLiteral("عرض 26–26 من 26"));

    // A new sort order keeps the page.
    auto* sort = child<QComboBox>(page, QStringLiteral("sortOrder"));
    sort->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends for a choice by the user, so the
    // test emits it.
    Q_EMIT sort->activated(1);
    EXPECT_EQ(table->pageIndex(), 1);
    sort->setCurrentIndex(0);
    Q_EMIT sort->activated(0);

    // Archiving the last page's only row moves to the new last page.
    page->archive(shownProduct(page, QStringLiteral("P25")));
    // archive returns with the dialog still open; the product is archived after the confirm button
    // is clicked.
    auto* box = page->findChild<QMessageBox*>(QStringLiteral("archiveDialog"));
    ASSERT_NE(box, nullptr);
    child<QPushButton>(box, QStringLiteral("confirmButton"))->click();
    // With 25 rows left, page index 1 would be empty, so the table has to step back to 0.
    ASSERT_TRUE(waitUntil([table] { return table->model()->rowCount() == 25; }));
    EXPECT_EQ(table->pageIndex(), 0);
    EXPECT_EQ(table->rangeLabel(), QStringLiteral("عرض 1–25 من 25"));
    EXPECT_TRUE(products->findBySku(QStringLiteral("SKU-25")) == std::nullopt ||
                products->findBySku(QStringLiteral("SKU-25"))->deletedAt.has_value());

    // Typing returns to the first page; the selection outlives the filter.
    table->setPageSizes({25, 50, 100}, 25);
    table->setSelectedIds({shownProduct(page, QStringLiteral("P03")).id});
    // p1 matches P10 to P19, ten rows. P03 is not among them, yet stays selected.
    typeInto(page, QStringLiteral("productSearch"), QStringLiteral("p1"));
    ASSERT_TRUE(waitUntil([table] { return table->model()->rowCount() == 10; }));
    EXPECT_EQ(table->pageIndex(), 0);
    EXPECT_EQ(table->selectedIds().size(), 1);
}

TEST_F(ProductsPageTest, DuplicateAddsAnInactiveCopy) {
    saveProducts(1);
    ProductsPage* page = openPage();
    page->duplicateProduct(shownProduct(page, QStringLiteral("P00")));
    auto* status = child<QComboBox>(page, QStringLiteral("statusFilter"));
    status->setCurrentIndex(2);
    Q_EMIT status->activated(2);
    // The original is active, so under the inactive filter the copy is the single row.
    ASSERT_TRUE(waitUntil([page] { return page->model()->rowCount() == 1; }));
    EXPECT_FALSE(page->model()->product(0).isActive);
    EXPECT_FALSE(page->model()->product(0).barcode.has_value());
}

TEST_F(ProductsPageTest, SyncButtonFollowsTheStatus) {
    saveProducts(1);
    ProductsPage* page = openPage();
    auto* button = child<QPushButton>(page, QStringLiteral("syncButton"));
    EXPECT_TRUE(button->isEnabled());
    // The cases run in order on one page, so idle after syncing also shows that the button is
    // enabled again.
    const std::vector<std::pair<SyncEngineStatus, bool>> cases{
        {SyncEngineStatus::syncing, false}, {SyncEngineStatus::idle, true},
        {SyncEngineStatus::online, true},   {SyncEngineStatus::offline, true},
        {SyncEngineStatus::conflict, true},
    };
    for (const auto& [status, enabled] : cases) {
        page->showSyncStatus(status);
        EXPECT_EQ(button->isEnabled(), enabled) << toString(status).toStdString();
        EXPECT_EQ(button->text(), QStringLiteral("مزامنة الآن"));
    }
}

}  // namespace
}  // namespace tavro::test
