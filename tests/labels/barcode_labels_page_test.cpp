/*
 * Drives the label page in a shown window with mouse clicks, typed search text and size choices,
 * then checks its list, model, preview and named widgets. A test stores its products first and
 * then calls open(), which returns once the page's first read has ended. Saving is also checked
 * through the calls recorded by the fixture's shell. On the way out the window goes first, then
 * the background work, then the fixture they depend on.
 */
#include "features/labels/barcode_labels_page.h"

#include "core/async.h"

#include "features/labels/label_counter_delegate.h"
#include "features/labels/label_preview.h"
#include "features/labels/label_products_model.h"
#include "labels/labels_fixture.h"
#include "support/recording_shell.h"
#include "support/screen_helpers.h"
#include "ui/paged_table.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <memory>

namespace tavro::labels {
namespace {

using test::u;

class BarcodeLabelsPageTest : public test::LabelsTest {
  protected:
    void SetUp() override {
        LabelsTest::SetUp();
        test::styleApplication();
    }
    void TearDown() override {
        // Deleting the window takes the page with it, so the page can start no further read while
        // the pool drains.
        host.reset();
        // A products read still on its way uses the repository: it ends before it goes.
        servicePool().waitForDone();
        LabelsTest::TearDown();
    }

    // The page belongs to host and lives until TearDown, so a test must not delete it. A second
    // call would replace the host and leave the first pointer dangling.
    BarcodeLabelsPage* open() {
        host = std::make_unique<QWidget>();
        host->resize(1280, 800);
        auto* page = new BarcodeLabelsPage(*repo, host.get());
        // The host has no layout, so the page would not take up its size by itself.
        page->resize(host->size());
        page->setSheetSetup({.shell = shell.get(), .clock = clock});
        host->show();
        // An ASSERT cannot be used in a function that returns a value. After a timeout the test
        // therefore goes on, with the failure recorded.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        EXPECT_TRUE(test::waitUntil([&] { return !page->reading(); }));
        return page;
    }

    // Clicks the copies cell of `productId` where the counter delegate puts `part`.
    void clickCounter(BarcodeLabelsPage* page, const QString& productId, int part) {
        // The sign of part picks the target: 0 is the add button, negative is minus, positive is
        // plus. It is not a number of copies; one call is one click.
        QTableView* view = page->table()->view();
        const int row = page->model()->rowOf(productId);
        // Stops before an unknown product yields an invalid index. The ASSERT leaves just this
        // helper, so the calling test carries on.
        ASSERT_GE(row, 0);
        // The row comes from the page's model but is used on the view's model, so both must number
        // their rows alike.
        const QRect cell = view->visualRect(view->model()->index(row, LabelProductsModel::Copies));
        QRect target;
        // The button's place depends on the layout direction, so the view's own direction is
        // passed on.
        if (part == 0) target = LabelCounterDelegate::addButton(cell, view->layoutDirection());
        const auto parts = LabelCounterDelegate::parts(cell, view->layoutDirection());
        if (part < 0) target = parts.minus;
        if (part > 0) target = parts.plus;
        // visualRect answers in viewport coordinates, so the click has to go to the viewport and
        // not to the view.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, target.center());
    }

    std::unique_ptr<QWidget> host;
};

TEST_F(BarcodeLabelsPageTest, ActionsWaitForALabelAndTheClearButtonForAList) {
    const QString tea = product(u("T1"), u("6291000000011"));
    auto* page = open();
    auto* save = test::child<QPushButton>(page, u("savePdfButton"));
    auto* print = test::child<QPushButton>(page, u("printButton"));
    auto* clear = test::child<QPushButton>(page, u("clearListButton"));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(print->isEnabled());
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(print->text(), u("طباعة 0 ملصق"));

    clickCounter(page, tea, 0);
    EXPECT_EQ(page->list().copies(tea), 1);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(print->isEnabled());
    EXPECT_TRUE(clear->isVisible());
    EXPECT_EQ(print->text(), u("طباعة 1 ملصق"));

    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(page->list().empty());
    EXPECT_FALSE(clear->isVisible());
    EXPECT_FALSE(print->isEnabled());
    // The preview product stays.
    ASSERT_TRUE(page->previewProduct());
    EXPECT_EQ(page->previewProduct()->id, tea);
}

TEST_F(BarcodeLabelsPageTest, CounterAddsRaisesAndRemovesAndTheStripCounts) {
    const QString a = product(u("A1"), u("6291000000011"), 1250, u("أرز"));
    const QString b = product(u("B1"), std::nullopt, 990, u("بن"));
    auto* page = open();
    auto* chosen = test::child<QLabel>(page, u("chosenCount"));
    auto* listed = test::child<QLabel>(page, u("listedCount"));
    EXPECT_EQ(listed->text(), u("2 منتج"));
    clickCounter(page, b, 0);
    clickCounter(page, a, 0);
    clickCounter(page, a, +1);
    clickCounter(page, a, +1);
    // Entries follow the order of adding, b before a. One add and two plus clicks give a three
    // copies, so the strip counts 3 + 1 = 4 labels for 2 products.
    EXPECT_EQ(page->list().entries(), (std::vector<LabelList::Entry>{{b, 1}, {a, 3}}));
    EXPECT_EQ(chosen->text(), u("2 منتج محدد • 4 ملصق"));
    EXPECT_EQ(test::child<QLabel>(page, u("totalLabels"))->text(), u("4"));
    // Adding makes the product the preview one.
    EXPECT_EQ(page->previewProduct()->id, a);
    // b has one copy, so minus takes it off the list; its row stays in the table and reports 0
    // copies.
    clickCounter(page, b, -1);
    EXPECT_EQ(page->list().entries(), (std::vector<LabelList::Entry>{{a, 3}}));
    EXPECT_EQ(page->model()
                  ->index(page->model()->rowOf(b), LabelProductsModel::Copies)
                  .data(LabelProductsModel::CopiesRole),
              0);
}

TEST_F(BarcodeLabelsPageTest, RowsShowTheSkuTheBarcodeOrItsStandInAndThePrice) {
    const QString plain = product(u("S-9"), std::nullopt, 500, u("ملح"));
    const QString coded = product(u("T-1"), u("6291000000011"), 1250, u("شاي"));
    auto* page = open();
    LabelProductsModel* model = page->model();
    auto subtitle = [&](const QString& id) {
        return model->index(model->rowOf(id), LabelProductsModel::Product)
            .data(LabelProductsModel::SubtitleRole)
            .toString();
    };
    EXPECT_EQ(subtitle(plain), u("S-9 • سيستخدم رمز المنتج • 5.00 ₪"));
    EXPECT_EQ(subtitle(coded), u("T-1 • 6291000000011 • 12.50 ₪"));
    // The tester runs its checks on construction, and in Fatal mode a breach ends the whole test
    // program.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
}

TEST_F(BarcodeLabelsPageTest, FirstProductIsPreviewedAtTheChosenSizesHeight) {
    // Stored in reverse of name order, so previewing p-A shows that the name decides and not the
    // order of storing.
    product(u("B"), std::nullopt, 100, u("ب"));
    product(u("A"), std::nullopt, 100, u("أ"));
    auto* page = open();
    // Ordered by name.
    ASSERT_TRUE(page->previewProduct());
    EXPECT_EQ(page->previewProduct()->id, u("p-A"));
    EXPECT_EQ(page->preview()->labelBox().size(), QSize(300, 180));
    auto* size = test::child<QComboBox>(page, u("labelSize"));
    size->setCurrentIndex(size->findData(u("70x50")));
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it itself.
    Q_EMIT size->activated(size->currentIndex());
    // 300 × 50 / 70 is about 214, which is held at 210.
    EXPECT_EQ(page->preview()->labelBox().size(), QSize(300, 210));
}

TEST_F(BarcodeLabelsPageTest, NoProductsMeansNoPreviewAndTheEmptyText) {
    auto* page = open();
    EXPECT_FALSE(page->previewProduct());
    EXPECT_TRUE(test::child<QLabel>(page, u("noPreview"))->isVisible());
    EXPECT_EQ(page->table()->stateText(), u("لا توجد منتجات مطابقة."));
}

TEST_F(BarcodeLabelsPageTest, SearchFiltersTheHeldListAtOnce) {
    product(u("XAB1"), std::nullopt, 100, u("زيت"));
    product(u("R-1"), u("XAB1"), 100, u("أرز"));
    auto* page = open();
    // "AB" finds the SKU XAB1 but not the same text stored as a barcode, so one of the two
    // products is left.
    test::typeInto(page, u("labelSearch"), u("AB"));
    // Before any new read has answered.
    EXPECT_EQ(page->model()->rowCount(), 1);
    EXPECT_EQ(page->model()->productAt(0).id, u("p-XAB1"));
    EXPECT_TRUE(test::waitUntil([&] { return !page->reading(); }));
    // The read that answers later must not bring the unfiltered list back.
    EXPECT_EQ(page->model()->rowCount(), 1);
}

TEST_F(BarcodeLabelsPageTest, SavingShowsItsTextAndLeavesTheChoicesForTheNextRun) {
    const QString tea = product(u("T1"), u("6291000000011"));
    auto* page = open();
    page->setCopies(tea, 3);
    QTest::mouseClick(test::child<QPushButton>(page, u("savePdfButton")), Qt::LeftButton);
    // The run is still going when the click returns, and printing stays disabled until it ends.
    EXPECT_TRUE(page->busy());
    EXPECT_FALSE(test::child<QPushButton>(page, u("printButton"))->isEnabled());
    EXPECT_TRUE(test::waitForSnackBar(page, u("تم إنشاء ملف الملصقات بنجاح.")));
    EXPECT_FALSE(page->busy());
    // A finished run keeps the list, which is why printing below still sends 3 labels.
    EXPECT_EQ(page->list().copies(tea), 3);
    EXPECT_TRUE(test::child<QPushButton>(page, u("printButton"))->isEnabled());
    // Counted before printing starts, so the one call belongs to the save.
    ASSERT_EQ(shell->calls().size(), 1u);
    EXPECT_EQ(shell->calls()[0].action, platform::ShellAction::RevealFile);

    QTest::mouseClick(test::child<QPushButton>(page, u("printButton")), Qt::LeftButton);
    EXPECT_TRUE(test::waitForSnackBar(page, u("تم إرسال 3 ملصق إلى الطابعة.")));
}

TEST_F(BarcodeLabelsPageTest, AFailedRunShowsTheLabelsFailureText) {
    // The barcode is Arabic text instead of digits, and the run is expected to fail on it.
    const QString tea = product(u("T1"), u("رمز"));
    auto* page = open();
    page->setCopies(tea, 1);
    page->generate(false);
    EXPECT_TRUE(test::waitUntil([&] {
        // There may be no bar yet while polling, hence the null test. Just the fixed opening is
        // compared, so the cause after the colon may vary.
        const auto* bar = ui::SnackBar::current(page);
        return bar && bar->text().startsWith(u("تعذر إنشاء الملصقات: "));
    }));
    // A failure has to end the busy state too, or the page would stay blocked.
    EXPECT_FALSE(page->busy());
}

}  // namespace
}  // namespace tavro::labels
