/*
 * Clicks the products page's import and export buttons and checks what reaches the disk, the snack
 * bar and the shell double. A test saves products through the repository, opens the page, waits
 * for its rows and then acts. The shell is the process-wide instance for the length of a test: it
 * hands the page queued picks and records reveal requests. Exports and picked files live under the
 * folder named by APPDATA.
 */
#include "features/products/products_csv.h"
#include "features/products/products_page.h"
#include "features/products/products_table_model.h"
#include "support/shop_screen_fixture.h"
#include "ui/paged_table.h"
#include "ui/search_field.h"
#include "ui/snack_bar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

namespace tavro::test {
namespace {

class ProductsPageCsvTest : public ShopScreenTest {
  protected:
    void SetUp() override {
        ShopScreenTest::SetUp();
        platform::Shell::setInstance(shell);
    }
    void TearDown() override {
        // The host goes first, while the shell instance is still set, so nothing it destroys finds
        // the instance null.
        host.reset();
        platform::Shell::setInstance(nullptr);
        ShopScreenTest::TearDown();
    }
    ProductsPage* openPage() {
        auto* page = show(new ProductsPage(*products, nullptr, *repo));
        // Rows arrive after the page is shown, so a product must have been saved before this call;
        // with an empty catalogue the wait fails.
        EXPECT_TRUE(waitUntil([page] { return page->model()->rowCount() > 0; }));
        return page;
    }
    void saveProduct(const QString& sku, const QString& name) {
        ProductSaveArgs args;
        args.sku = sku;
        args.name = name;
        args.salePriceMinor = 500;
        products->save(args);
    }
    QString exportsFolder() const {
        return qEnvironmentVariable("APPDATA") + QStringLiteral("/TavroPOS/exports");
    }
    QStringList exportedFiles() const {
        return QDir(exportsFolder()).entryList({QStringLiteral("products_*.csv")}, QDir::Files);
    }
    // Gives the path of the first reveal request on record, or an empty string when there was
    // none, which is what a failed export must leave.
    QString revealed() const {
        for (const auto& call : shell->calls())
            if (call.action == platform::ShellAction::RevealFile) return call.arguments.value(0);
        return {};
    }
};

TEST_F(ProductsPageCsvTest, SelectedExportTakesTheHiddenSelectionInCatalogueOrderAndKeepsIt) {
    // Saved out of name order, so an export in save order would put Cardamom before Anise and fail
    // below.
    saveProduct(QStringLiteral("C"), QStringLiteral("Cardamom"));
    saveProduct(QStringLiteral("A"), QStringLiteral("Anise"));
    saveProduct(QStringLiteral("B"), QStringLiteral("Basil"));
    ProductsPage* page = openPage();
    auto* exportSelected = child<QPushButton>(page, QStringLiteral("exportSelectedButton"));
    EXPECT_FALSE(exportSelected->isVisible());

    QSet<QString> chosen;
    for (int r = 0; r < page->model()->rowCount(); ++r)
        if (page->model()->product(r).sku != QStringLiteral("B"))
            chosen.insert(page->model()->product(r).id);
    page->table()->setSelectedIds(chosen);
    EXPECT_TRUE(exportSelected->isVisible());
    EXPECT_EQ(exportSelected->text(), QStringLiteral("تصدير المحدد (2)"));

    // Anise is filtered out of view and still exported, in catalogue order.
    child<ui::SearchField>(page, QStringLiteral("productSearch"))->setText(QStringLiteral("card"));
    // The filter may take effect later than the call that sets the text. Once one row is left, the
    // two selected products are no longer both in the model.
    ASSERT_TRUE(waitUntil([page] { return page->model()->rowCount() == 1; }));
    exportSelected->click();
    ASSERT_TRUE(waitForSnackBar(page, QStringLiteral("تم تصدير 2 منتج.")));
    const QStringList files = exportedFiles();
    ASSERT_EQ(files.size(), 1);
    const QString path = exportsFolder() + QLatin1Char('/') + files.front();
    EXPECT_EQ(revealed(), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // indexOf gives -1 for missing text, so the two comparisons prove that both names are present
    // as well as their order.
    const qsizetype anise = text.indexOf(QStringLiteral("\"Anise\""));
    const qsizetype cardamom = text.indexOf(QStringLiteral("\"Cardamom\""));
    EXPECT_GT(anise, 0);
    EXPECT_GT(cardamom, anise);
    EXPECT_FALSE(text.contains(QStringLiteral("Basil")));
    EXPECT_EQ(page->table()->selectedIds(), chosen);
    EXPECT_TRUE(exportSelected->isVisible());
}

TEST_F(ProductsPageCsvTest, AFailedWriteShowsWhyAndLeavesNoFile) {
    saveProduct(QStringLiteral("A"), QStringLiteral("Anise"));
    ProductsPage* page = openPage();
    // A file where the exports folder should be.
    QDir().mkpath(QFileInfo(exportsFolder()).absolutePath());
    // Opening for writing creates an empty file at the folder's path, which makes creating the
    // folder fail; its parent has to exist for that.
    QFile blocker(exportsFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    child<QAbstractButton>(page, QStringLiteral("exportButton"))->click();
    ASSERT_TRUE(waitUntil([page] {
        auto* bar = ui::SnackBar::current(page);
        return bar && bar->text().startsWith(QStringLiteral("Bad state: تعذر إنشاء المجلد"));
    }));
    EXPECT_TRUE(QFileInfo(exportsFolder()).isFile());
    EXPECT_EQ(revealed(), QString());
}

TEST_F(ProductsPageCsvTest, ImportThroughThePickerReportsItsSummaryOrItsFailure) {
    saveProduct(QStringLiteral("A"), QStringLiteral("Anise"));
    ProductsPage* page = openPage();
    const QString folder = qEnvironmentVariable("APPDATA") + QStringLiteral("/picked");
    QDir().mkpath(folder);
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QByteArray head = product_csv::kHeader.toUtf8() + "\r\n";
    // SKU A is already in the catalogue and N is new, so two rows give one import and one skip.
    const QString good =
        write(QStringLiteral("good.csv"),
              head + "\"A\",\"Anise\",,,,0,1,2,1,نشط\n\"N\",\"New\",,,,0,1,2,1,نشط\n");
    const QString bad = write(QStringLiteral("bad.csv"), head);

    // Spaces and a newline surround the path; the import works only if they are trimmed off.
    shell->queuePickedFile(QStringLiteral("  ") + good + QStringLiteral(" \n"));
    child<QPushButton>(page, QStringLiteral("importButton"))->click();
    ASSERT_TRUE(
        waitForSnackBar(page, QStringLiteral("تم استيراد 1 منتج، وتخطي 1 صف مكرر أو ناقص.")));
    EXPECT_TRUE(products->findBySku(QStringLiteral("N")));

    shell->queuePickedFile(bad);
    child<QPushButton>(page, QStringLiteral("importButton"))->click();
    ASSERT_TRUE(waitForSnackBar(
        page, QStringLiteral("تعذر استيراد الملف: FormatException: الملف لا يحتوي منتجات.")));

    // No path, or one that names no file: nothing happens.
    for (const QString& path : {QString(), folder + QStringLiteral("/missing.csv")}) {
        // The pointer catches a replaced bar and the text a reused one.
        ui::SnackBar* before = ui::SnackBar::current(page);
        const QString text = before ? before->text() : QString();
        shell->queuePickedFile(path);
        child<QPushButton>(page, QStringLiteral("importButton"))->click();
        // There is no event to wait for when nothing should happen, so a fixed pause gives a late
        // snack bar time to appear.
        QTest::qWait(200);
        EXPECT_EQ(ui::SnackBar::current(page), before);
        if (before) {
            EXPECT_EQ(before->text(), text);
        }
    }
}

}  // namespace
}  // namespace tavro::test
