/*
 * Checks the texts that describe a product's stock, then the page actions that show and change it.
 * The text tests call the formatting functions with plain values and need no database. The page
 * tests save one product first, open the page, start an action on its row and work in the dialog
 * that appears. Stock is then read back from the recorded movements, so a dialog passes only if
 * its change was really stored.
 */
#include "features/operations/stock/stock_service.h"
#include "features/products/product_stock_dialogs.h"
#include "features/products/products_page.h"
#include "features/products/products_table_model.h"
#include "support/shop_screen_fixture.h"
#include "ui/busy_button.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <ctime>

namespace tavro::test {
namespace {

TEST(ProductStockTexts, MovementLabelsAndQuantities) {
    const std::pair<const char*, const char*> labels[] = {
        {"opening_balance", "رصيد افتتاحي"},
        {"purchase", "فاتورة شراء"},
        {"sale", "فاتورة بيع"},
        {"sale_return", "مرتجع بيع"},
        {"purchase_return", "مرتجع شراء"},
        {"adjustment_in", "تسوية زيادة"},
        {"adjustment_out", "تسوية نقص"},
        // Written by the system, shown as stored.
        {"sale_issue", "sale_issue"},
        {"inventory_adjustment", "inventory_adjustment"},
        {"transfer_out", "transfer_out"},
        {"waste", "waste"},
    };
    // The type is printed on failure, because the label alone would not tell which entry of the
    // table was wrong.
    for (const auto& [type, label] : labels) {
        EXPECT_EQ(product_stock::movementName(QString::fromUtf8(type)), QString::fromUtf8(label))
            << type;
    }

    // Quantities are thousandths with three decimals and an explicit sign, where zero takes the
    // plus. For -1 the whole part is 0, which has no sign of its own, so the minus must be handled
    // apart from the division to give -0.001.
    const std::pair<int64_t, const char*> quantities[] = {
        {0, "+0.000"}, {12500, "+12.500"}, {-1500, "-1.500"}, {-1, "-0.001"}};
    for (const auto& [milli, text] : quantities) {
        EXPECT_EQ(product_stock::movementQuantity(milli), QString::fromUtf8(text)) << milli;
    }

    // A count accepts a comma as well as a point, unlike the amounts of the product editor, and
    // text that is no number counts as 0 instead of being refused. 0.0005 is half a thousandth and
    // rounds up to 1.
    const std::pair<const char*, int64_t> counts[] = {
        {"12,5", 12500}, {"12.5", 12500}, {" 3 ", 3000}, {"abc", 0}, {"", 0}, {"0.0005", 1}};
    for (const auto& [typed, milli] : counts) {
        EXPECT_EQ(product_stock::countedQuantity(QString::fromUtf8(typed)), milli) << typed;
    }
}

TEST(ProductStockTexts, MovementLineInLocalTime) {
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Asia/Jerusalem");
    // The C library keeps the zone it read earlier, so changing TZ takes effect reliably only
    // after this call.
    tzset();
    LocalStockMovement m;
    // In February this zone is two hours ahead of UTC, so 09:05:40 is stored as 07:05:40. The line
    // must turn it back to local time and drop the seconds; 07:05 would mean that UTC was printed.
    m.occurredAt = QDateTime(QDate(2025, 2, 3), QTime(9, 5, 40), Qt::LocalTime).toUTC();
    m.sourceType = QStringLiteral("document");
    EXPECT_EQ(product_stock::movementLine(m), QStringLiteral("2025-02-03 09:05 • document"));
    // The zone belongs to the whole process, so it is put back for the tests that run later.
    qputenv("TZ", zone);
    tzset();
}

TEST(ProductStockTexts, DetailItems) {
    // Holds the names that the ids in a product are resolved through. An id without an entry here
    // leads to the fallback texts tested further down.
    ProductCatalogOverview overview;
    overview.categoryNames.insert(QStringLiteral("cat"), QStringLiteral("مشروبات"));
    overview.unitNames.insert(QStringLiteral("kg"), QStringLiteral("كغم"));
    overview.supplierNames.insert(QStringLiteral("s1"), QStringLiteral("المورد الأول"));
    LocalProduct p;
    p.sku = QStringLiteral("TEA-1");
    p.categoryId = QStringLiteral("cat");
    p.unitId = QStringLiteral("kg");
    p.purchasePriceMinor = 900;
    p.salePriceMinor = 1250;
    p.taxRateBps = 1650;
    p.trackInventory = true;
    p.minimumStockMilli = 2500;
    p.isActive = true;
    // Archived yet marked active: the details say active.
    p.deletedAt = QDateTime::fromSecsSinceEpoch(0);

    // Joins label and value so that a single comparison covers the texts, their number and their
    // order.
    const auto values = [](const std::vector<product_stock::DetailItem>& items) {
        QStringList out;
        for (const auto& item : items) out << item.label + QLatin1Char('=') + item.value;
        return out;
    };
    // The margin is the sale price less the purchase price, 12.50 - 9.00 = 3.50. The stock of 1500
    // milli shows as 1, with the fraction cut and not rounded, while the reorder limit of 2500
    // keeps its three decimals. 1650 basis points read as 16.50%.
    EXPECT_EQ(
        values(product_stock::detailItems(p, 1500, {QStringLiteral("111"), QStringLiteral("222")},
                                          QStringLiteral("s1"), overview)),
        (QStringList{QStringLiteral("الرمز=TEA-1"), QStringLiteral("التصنيف=مشروبات"),
                     QStringLiteral("الوحدة=كغم"), QStringLiteral("المورد=المورد الأول"),
                     QStringLiteral("سعر الشراء=9.00 ₪"), QStringLiteral("سعر البيع=12.50 ₪"),
                     QStringLiteral("هامش الربح=3.50 ₪"), QStringLiteral("الرصيد=1"),
                     QStringLiteral("حد إعادة الطلب=2.500"), QStringLiteral("الضريبة=16.50%"),
                     QStringLiteral("الباركودات=111، 222"), QStringLiteral("الحالة=نشط")}));

    // Nothing known: the fallbacks; a service product; a loss.
    LocalProduct bare;
    bare.sku = QStringLiteral("X");
    bare.categoryId = QStringLiteral("archived-category");
    bare.purchasePriceMinor = 500;
    bare.salePriceMinor = 400;
    // 5 basis points are 0.05%, which needs a zero put in before the 5; without it the text would
    // read 0.5%.
    bare.taxRateBps = 5;
    // Without stock tracking the stock item shows words instead of a number, but the reorder limit
    // is still printed.
    bare.trackInventory = false;
    bare.isActive = false;
    EXPECT_EQ(values(product_stock::detailItems(bare, 0, {}, QStringLiteral("gone"), overview)),
              (QStringList{QStringLiteral("الرمز=X"), QStringLiteral("التصنيف=عام"),
                           QStringLiteral("الوحدة=—"), QStringLiteral("المورد=غير محدد"),
                           QStringLiteral("سعر الشراء=5.00 ₪"), QStringLiteral("سعر البيع=4.00 ₪"),
                           QStringLiteral("هامش الربح=-1.00 ₪"), QStringLiteral("الرصيد=غير مخزني"),
                           QStringLiteral("حد إعادة الطلب=0.000"), QStringLiteral("الضريبة=0.05%"),
                           QStringLiteral("الباركودات=لا يوجد"), QStringLiteral("الحالة=متوقف")}));
}

class ProductStockPageTest : public ShopScreenTest {
  protected:
    // Waits until the table has a row, so a product must be saved before the page is opened; with
    // an empty catalogue the wait would fail.
    ProductsPage* openPage() {
        auto* page = show(new ProductsPage(*products, nullptr, *repo));
        EXPECT_TRUE(waitUntil([page] { return page->model()->rowCount() > 0; }));
        return page;
    }
    QString saveTea(int64_t openingMilli) {
        ProductSaveArgs args;
        args.name = QStringLiteral("شاي");
        args.sku = QStringLiteral("TEA");
        args.purchasePriceMinor = 100;
        args.salePriceMinor = 200;
        args.initialStockMilli = openingMilli;
        products->save(args);
        // The id is looked up by the code just saved, so the returned value also proves that the
        // row exists.
        return products->findBySku(QStringLiteral("TEA"))->id;
    }
    // Adds up from the movement history, so it sees an adjustment only if a movement was written
    // for it.
    int64_t mainStock(const QString& id) {
        return product_stock::mainWarehouseStock(products->stockHistory(id));
    }
};

TEST_F(ProductStockPageTest, MenuOffersTheStockActionsByArchiveState) {
    const QString id = saveTea(0);
    ProductsPage* page = openPage();
    // Fills a new menu on each call, so the entries reflect the row's present state. The stored
    // property is compared instead of the visible text, which keeps the test independent of
    // wording.
    const auto menuValues = [page] {
        QMenu menu;
        page->fillRowMenu(menu, 0);
        QStringList values;
        for (QAction* a : menu.actions()) values << a->property("menuValue").toString();
        return values;
    };
    EXPECT_EQ(menuValues(),
              (QStringList{"details", "history", "edit", "stock", "duplicate", "archive"}));
    products->deleteProduct(products->findBySku(QStringLiteral("TEA")).value());
    auto* status = child<QComboBox>(page, QStringLiteral("statusFilter"));
    status->setCurrentIndex(0);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
    // user, so the signal is sent by hand.
    Q_EMIT status->activated(0);
    // The row count is checked first, because row 0 may not exist while the table reloads.
    ASSERT_TRUE(waitUntil([page] {
        return page->model()->rowCount() == 1 && page->model()->product(0).deletedAt.has_value();
    }));
    EXPECT_EQ(menuValues(), (QStringList{"details", "history", "restore"}));
    (void)id;
}

TEST_F(ProductStockPageTest, AdjustmentCountsTheMainWarehouseFromItsOwnStock) {
    const QString id = saveTea(5000);
    repo->stock().createWarehouse(QStringLiteral("B2"), QStringLiteral("الفرع"));
    QString branch;
    // The new warehouse's id is not known in advance, so it is found again by its code.
    for (const auto& w : repo->stock().getWarehouses())
        if (w.code == QStringLiteral("B2")) branch = w.id;
    // Moves 2000 of the 5000 from the main warehouse to the branch, leaving 3000 in the main one.
    // This makes the main stock and the total differ.
    repo->stock().transferStock(QStringLiteral("cccccccc-cccc-4ccc-8ccc-cccccccccccc"),
                                QStringLiteral("نقل"), id, 2000, branch);
    ProductsPage* page = openPage();

    // The field offers the main warehouse's 3, not the total of 5.
    page->adjustStock(page->model()->product(0));
    auto* dialog =
        qobject_cast<StockAdjustDialog*>(waitForDialog(page, QStringLiteral("stockAdjust")));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->quantityField()->text(), QStringLiteral("3.000"));
    // The count replaces the stock and is not added to it: 12,5 on top of 3000 must end at 12500,
    // not 15500.
    dialog->quantityField()->setText(QStringLiteral("12,5"));
    dialog->reasonField()->setText(QStringLiteral("جرد"));
    dialog->saveButton()->click();
    // The message is awaited first, so the stock is read after the save has finished.
    EXPECT_TRUE(waitForSnackBar(page, QStringLiteral("تم تحديث المخزون وترحيل فرق التسوية.")));
    EXPECT_EQ(mainStock(id), 12500);

    // Letters count 0; a blank reason is refused and writes nothing.
    page->adjustStock(page->model()->product(0));
    dialog = qobject_cast<StockAdjustDialog*>(waitForDialog(page, QStringLiteral("stockAdjust")));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->quantityField()->text(), QStringLiteral("12.500"));
    dialog->quantityField()->setText(QStringLiteral("كثير"));
    dialog->saveButton()->click();
    EXPECT_TRUE(waitForSnackBar(
        page, QStringLiteral("Invalid argument(s): الكمية الفعلية وسبب التسوية مطلوبان.")));
    EXPECT_EQ(mainStock(id), 12500);

    page->adjustStock(page->model()->product(0));
    dialog = qobject_cast<StockAdjustDialog*>(waitForDialog(page, QStringLiteral("stockAdjust")));
    ASSERT_NE(dialog, nullptr);
    // The same unreadable count now comes with a reason, so it is accepted as 0 and empties the
    // main warehouse.
    dialog->quantityField()->setText(QStringLiteral("كثير"));
    dialog->reasonField()->setText(QStringLiteral("تالف"));
    dialog->saveButton()->click();
    EXPECT_TRUE(waitForSnackBar(page, QStringLiteral("تم تحديث المخزون وترحيل فرق التسوية.")));
    EXPECT_EQ(mainStock(id), 0);
    EXPECT_EQ(repo->documentReads().productStockMap().value(id), 0);
}

TEST_F(ProductStockPageTest, DetailsAndHistoryOpenWithTheirContent) {
    // An opening stock of 0 leaves no movement behind, which is what makes the history dialog show
    // its empty notice.
    const QString id = saveTea(0);
    ProductsPage* page = openPage();
    page->showProductDetails(page->model()->product(0), 0);
    QDialog* details = waitForDialog(page, QStringLiteral("productDetails"));
    ASSERT_NE(details, nullptr);
    QStringList shown;
    for (auto* value : details->findChildren<QLabel*>(QStringLiteral("infoValue")))
        shown << value->text();
    // One label for each of the twelve items that the detail texts above produce.
    EXPECT_EQ(shown.size(), 12);
    // The text for a product without barcodes, since none was given when it was saved.
    EXPECT_TRUE(shown.contains(QStringLiteral("لا يوجد")));
    details->reject();

    page->showStockHistory(page->model()->product(0));
    QDialog* history = waitForDialog(page, QStringLiteral("stockHistory"));
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->windowTitle(), QStringLiteral("سجل حركة شاي"));
    ASSERT_NE(history->findChild<QLabel*>(QStringLiteral("noMovements")), nullptr);
    (void)id;
}

}  // namespace
}  // namespace tavro::test
