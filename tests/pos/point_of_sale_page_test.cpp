/*
 * Drives the real point of sale page with simulated clicks and keys over a database, then checks
 * the cart, the grid and the stored settings. The products are saved before the page opens, and
 * helpers turn a product id into a grid row and then into a point to click. Settings may reach the
 * database after the click returns, so an expected write is polled for, while an unwanted one is
 * given a fixed wait and then ruled out by its write time.
 */
#include "pos_page_fixture.h"

#include "features/pos/product_tile_delegate.h"
#include "features/pos/weight_dialog.h"
#include "ui/busy_button.h"
#include "ui/search_field.h"
#include "ui/segmented_control.h"
#include "ui/snack_bar.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tavro::test {
namespace {

using pos::PointOfSalePage;
using pos::ProductGridModel;

class PointOfSalePageTest : public PosPageTest {
  protected:
    // The products are saved here, before a test calls openPage(), because that call waits until
    // the grid has at least one row.
    void SetUp() override {
        PosPageTest::SetUp();
        milk = addProduct({.name = QStringLiteral("حليب"),
                           .sku = QStringLiteral("MLK-1"),
                           .barcode = QStringLiteral("7290000000017")});
        cheese = addProduct({.name = QStringLiteral("جبنة بالوزن"),
                             .sku = QStringLiteral("CHS-1"),
                             .barcode = QStringLiteral("7290000000024"),
                             .salePriceMinor = 4000,
                             .kilogram = true});
        // The barcode holds only the item code 12345; the tests scan it inside a longer code that
        // also carries the weight.
        scale = addProduct({.name = QStringLiteral("لحم"),
                            .sku = QStringLiteral("MEAT"),
                            .barcode = QStringLiteral("12345"),
                            .salePriceMinor = 6000,
                            .kilogram = true,
                            .scale = true});
        retired = addProduct({.name = QStringLiteral("صنف متوقف"),
                              .sku = QStringLiteral("OLD-1"),
                              .barcode = QStringLiteral("7290000000031"),
                              .active = false});
    }

    int rowOf(const QString& productId) {
        const ProductGridModel* model = page->gridModel();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row).data(ProductGridModel::ProductIdRole) == productId) return row;
        return -1;
    }
    QPoint tileCenter(const QString& productId) {
        return page->grid()->visualRect(page->gridModel()->index(rowOf(productId))).center();
    }
    // visualRect() answers in viewport coordinates, so the click goes to the viewport and not to
    // the list itself. The product has to be in the grid: for any other, rowOf() gives -1 and
    // there is no tile to aim at.
    void tapTile(const QString& productId) {
        QTest::mouseClick(page->grid()->viewport(), Qt::LeftButton, {}, tileCenter(productId));
    }
    void tapStar(const QString& productId) {
        // The cast relies on the page having set this delegate. Asking it for the star's rectangle
        // keeps the click right in both layout directions.
        auto* delegate = static_cast<pos::ProductTileDelegate*>(page->grid()->itemDelegate());
        const QRect item = page->grid()->visualRect(page->gridModel()->index(rowOf(productId)));
        QTest::mouseClick(page->grid()->viewport(), Qt::LeftButton, {},
                          delegate->starRect(item, page->grid()->layoutDirection()).center());
    }
    void typeSearch(const QString& text) {
        page->searchField()->setFocus();
        page->searchField()->clear();
        typeText(page->searchField(), text);
    }
    // Sends the key to whatever holds the focus, as a keyboard would, so a shortcut has to work
    // from there. The page itself is the target only when nothing has the focus.
    void pressInPage(Qt::Key key) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : page;
        QTest::keyClick(target, key);
    }
    int64_t quantityOf(const QString& productId) {
        const pos::CartLine* line = page->state().cart.find(productId);
        return line ? line->quantityMilli : 0;
    }
    // The cast rests on the object name alone; callers check for null before they use the dialog.
    pos::WeightDialog* weightDialog() {
        return static_cast<pos::WeightDialog*>(waitForDialog(page, QStringLiteral("weightDialog")));
    }

    LocalProduct milk, cheese, scale, retired;
};

TEST_F(PointOfSalePageTest, TheGridListsActiveProductsOnly) {
    openPage();
    // The tester lives until the end of the test, so it also watches the model through the search
    // below. In this mode it logs an inconsistency as a warning and does not fail the test.
    QAbstractItemModelTester tester(page->gridModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(page->gridModel()->rowCount(), 3);
    EXPECT_EQ(rowOf(retired.id), -1);
    EXPECT_EQ(child<QLabel>(page, QStringLiteral("shownCount"))->text(), QStringLiteral("3 منتج"));
    // A scan of the inactive product's code finds nothing either.
    typeSearch(*retired.barcode);
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    EXPECT_TRUE(
        waitForSnackBar(page, QStringLiteral("لم يتم العثور على باركود: ") + *retired.barcode));
    EXPECT_TRUE(page->state().cart.isEmpty());
}

TEST_F(PointOfSalePageTest, EnterScansAPlainAndAScaleCode) {
    openPage();
    typeSearch(*milk.barcode);
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    EXPECT_EQ(quantityOf(milk.id), 1000);
    EXPECT_TRUE(page->searchField()->text().isEmpty());
    EXPECT_TRUE(page->state().query.isEmpty());

    // Reads as 2, item code 12345, weight 01250 and two closing digits, so the cart gets 1250
    // thousandths, or 1.250 kg.
    typeSearch(QStringLiteral("2123450125099"));
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    EXPECT_EQ(quantityOf(scale.id), 1250);
    EXPECT_TRUE(page->searchField()->text().isEmpty());
    EXPECT_EQ(page->gridModel()->rowCount(), 3);
    EXPECT_TRUE(page->searchField()->hasFocus());
}

TEST_F(PointOfSalePageTest, F2FocusesTheSearchAndEscEmptiesIt) {
    openPage();
    typeSearch(QStringLiteral("حليب"));
    ASSERT_EQ(page->gridModel()->rowCount(), 1);
    pressInPage(Qt::Key_Escape);
    EXPECT_TRUE(page->searchField()->text().isEmpty());
    EXPECT_TRUE(page->state().query.isEmpty());
    EXPECT_EQ(page->gridModel()->rowCount(), 3);

    auto* clear = child<QPushButton>(page, QStringLiteral("clearFilters"));
    clear->setFocusPolicy(Qt::StrongFocus);
    // The focus has to be elsewhere first, or the check after F2 would pass without the key doing
    // anything.
    clear->setFocus();
    ASSERT_FALSE(page->searchField()->hasFocus());
    pressInPage(Qt::Key_F2);
    EXPECT_TRUE(page->searchField()->hasFocus());
}

TEST_F(PointOfSalePageTest, F8ChecksOutOnlyACartWithLinesWhileNoCheckoutRuns) {
    openPage();
    int checkouts = 0;
    // The counter replaces the checkout and leaves the cart alone. The milk is therefore still in
    // it at the last F8, and only the saving state can hold that press back.
    page->setActions({.checkout = [&] { ++checkouts; }});
    pressInPage(Qt::Key_F8);
    EXPECT_EQ(checkouts, 0);
    tapTile(milk.id);
    pressInPage(Qt::Key_F8);
    EXPECT_EQ(checkouts, 1);
    page->setSaving(true);
    pressInPage(Qt::Key_F8);
    EXPECT_EQ(checkouts, 1);
}

struct WeightCase {
    const char* name;
    const char* typed;
    int64_t added;  // 0: the dialog stays open
};

// Weights are in thousandths of a kilogram: 2.125 gives 2125, and 0.0004 is under one thousandth
// and refused. A comma is refused here, although the mixed payment and line editor fields read it
// as a decimal point.
const WeightCase kWeights[] = {
    {"HalfAKilogram", "0.5", 500},
    {"Prefilled", "1.000", 1000},
    {"ThreeDecimals", "2.125", 2125},
    {"ACommaIsNotThePoint", "0,5", 0},
    {"BelowOneThousandth", "0.0004", 0},
    {"Zero", "0", 0},
    {"Negative", "-1", 0},
    {"Unreadable", "kg", 0},
};

// The page fixture is already a Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class WeightDialogTest : public PointOfSalePageTest,
                         public ::testing::WithParamInterface<WeightCase> {};

TEST_P(WeightDialogTest, AddsOnlyAWeightOfAtLeastOneThousandth) {
    const WeightCase& c = GetParam();
    openPage();
    tapTile(cheese.id);
    pos::WeightDialog* dialog = weightDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("1.000"));
    typeInto(dialog, QStringLiteral("weightField"), QString::fromUtf8(c.typed));
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    if (c.added > 0) {
        ASSERT_TRUE(waitClosed(dialog));
        EXPECT_EQ(quantityOf(cheese.id), c.added);
    } else {
        // A refusal gives no event to wait for, so a short pause lets a wrongly accepted dialog
        // close before the check.
        QTest::qWait(20);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(page->state().cart.isEmpty());
        dialog->reject();
        ASSERT_TRUE(waitClosed(dialog));
        EXPECT_TRUE(page->state().cart.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Typed, WeightDialogTest, ::testing::ValuesIn(kWeights), byName);

// An exact match carries no weight of its own, so a kilogram product goes through the dialog after
// a scan just as after a tap.
TEST_F(PointOfSalePageTest, AnExactScanOfAKilogramProductAsksItsWeight) {
    openPage();
    typeSearch(*cheese.barcode);
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    pos::WeightDialog* dialog = weightDialog();
    ASSERT_NE(dialog, nullptr);
    typeInto(dialog, QStringLiteral("weightField"), QStringLiteral("0.75"));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitClosed(dialog));
    EXPECT_EQ(quantityOf(cheese.id), 750);
    EXPECT_TRUE(page->searchField()->text().isEmpty());
}

// Each action writes what it must and no more; the till's own keys only when they change.
TEST_F(PointOfSalePageTest, SettingsAreWrittenPerAction) {
    repo->settings().setSettings(
        {{QString(pos_setting::kLastCategory), QString(seeded::kGeneralCategoryId)}});
    openPage();
    // The stored category is chosen at start-up.
    EXPECT_EQ(page->state().selectedCategoryId, QString(seeded::kGeneralCategoryId));

    // The clock moves before each step that might write, because rewriting an equal value would
    // show only in its write time.
    clock->advanceSeconds(1);
    tapTile(milk.id);
    // A stored empty text is expected: a setting with no row gives no value, which does not equal
    // QString().
    ASSERT_TRUE(waitUntil([&] { return setting(pos_setting::kLastCategory) == QString(); }));
    const QDateTime cleared = settingWrittenAt(pos_setting::kLastCategory);

    // Stored empty already: neither a second tap nor a scale scan writes it.
    clock->advanceSeconds(1);
    tapTile(milk.id);
    typeSearch(QStringLiteral("2123450125099"));
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    QTest::qWait(100);
    EXPECT_EQ(settingWrittenAt(pos_setting::kLastCategory), cleared);

    // "الكل" chosen again changes nothing stored either; a category chip does.
    const auto chips = page->findChildren<QPushButton*>(QStringLiteral("categoryChip"));
    ASSERT_GE(chips.size(), 2);
    chips[0]->click();
    QTest::qWait(100);
    EXPECT_EQ(settingWrittenAt(pos_setting::kLastCategory), cleared);
    // The chips are looked up again so that the test does not depend on the old buttons outliving
    // the first click.
    page->findChildren<QPushButton*>(QStringLiteral("categoryChip"))[1]->click();
    ASSERT_TRUE(waitUntil([&] {
        return setting(pos_setting::kLastCategory) == QString(seeded::kGeneralCategoryId);
    }));

    tapStar(cheese.id);
    ASSERT_TRUE(waitUntil([&] { return setting(pos_setting::kFavorites) == cheese.id; }));
    tapStar(milk.id);
    ASSERT_TRUE(waitUntil([&] {
        return setting(pos_setting::kFavorites) == cheese.id + QLatin1Char(',') + milk.id;
    }));

    child<ui::SegmentedControl>(page, QStringLiteral("densitySwitch"))->segment(1)->click();
    ASSERT_TRUE(waitUntil(
        [&] { return setting(pos_setting::kCompactProducts) == QStringLiteral("true"); }));

    // Clearing the filters writes nothing.
    clock->advanceSeconds(1);
    const QDateTime chosen = settingWrittenAt(pos_setting::kLastCategory);
    child<QPushButton>(page, QStringLiteral("clearFilters"))->click();
    QTest::qWait(100);
    EXPECT_EQ(settingWrittenAt(pos_setting::kLastCategory), chosen);
    // The screen drops its category while the stored one stays.
    EXPECT_FALSE(page->state().selectedCategoryId);
}

// The database is held busy while the screen starts its loads and is closed; their answers
// arrive at no screen and write nothing.
TEST_F(PointOfSalePageTest, ALoadAnsweringAfterTheScreenWasLeftChangesNothing) {
    // One condition variable serves both directions: the test waits for holding, the thread waits
    // for go. Both flags change under the mutex and are tested as predicates, so an early or
    // spurious wake-up does no harm. No ASSERT may stand between starting the thread and join(),
    // since its early return would destroy a running std::thread and end the program.
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    bool holding = false;
    std::thread holder([&] {
        db->transaction([&] {
            std::unique_lock lock(mutex);
            holding = true;
            released.notify_all();
            released.wait(lock, [&] { return go; });
        });
    });
    {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return holding; });
    }
    // openPage() cannot be used here: it waits for rows, which cannot arrive while the transaction
    // is open.
    page = show(new PointOfSalePage(*products, *repo, nullptr, *auth));
    QTest::qWait(50);
    // Closes the screen while its loads are still waiting; page must not be used from here on.
    host.reset();
    {
        std::lock_guard lock(mutex);
        go = true;
    }
    released.notify_all();
    holder.join();
    // With the transaction over, this runs the event loop so that late answers are delivered
    // before the settings are read.
    QTest::qWait(200);
    EXPECT_EQ(setting(pos_setting::kLastCategory), std::nullopt);
    EXPECT_EQ(setting(pos_setting::kFavorites), std::nullopt);
}

}  // namespace
}  // namespace tavro::test
