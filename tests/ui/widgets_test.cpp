/*
 * Checks the small reusable widgets by driving real ones in a visible window and reading back
 * their state, geometry, palette and pixels. Each test gets a fresh window from the fixture and
 * parents what it builds to that window or to a dialog or header of its own. Widgets declared on
 * the stack die at the end of the test body, before the window, so Qt's parent ownership never
 * deletes them twice. Timers, layouts and animations need a running event loop, which is why
 * several tests wait between an action and its check.
 */
#include "support/auth_screen_fixture.h"
#include "ui/busy_button.h"
#include "ui/card.h"
#include "ui/error_text.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/page_header.h"
#include "ui/progress_ring.h"
#include "ui/snack_bar.h"
#include "ui/stat_card.h"
#include "ui/switch_button.h"
#include "ui/theme.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace tavro::test {
namespace {

class WidgetsTest : public ::testing::Test {
  protected:
    // Uses a fatal assertion at the end: if the window is never exposed, GoogleTest skips the test
    // body, so no test measures or clicks in a window that is not on screen.
    void SetUp() override {
        styleApplication();
        window_ = std::make_unique<QWidget>();
        window_->resize(900, 600);
        auto* layout = new QVBoxLayout(window_.get());
        anchor_ = new QLabel(QStringLiteral("محتوى"), window_.get());
        layout->addWidget(anchor_);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    QWidget* window() { return window_.get(); }
    QWidget* anchor() { return anchor_; }

  private:
    std::unique_ptr<QWidget> window_;
    // Owned by the window through Qt's parent link, so it stays a raw pointer and is gone once
    // window_ is destroyed.
    QLabel* anchor_ = nullptr;
};

TEST_F(WidgetsTest, ASnackBarFloatsOverTheBottomOfTheWindowForFourSeconds) {
    QElapsedTimer clock;
    // Started before the bar is shown, so the elapsed time can't come out shorter than the time
    // the bar was up.
    clock.start();
    ui::SnackBar* bar = ui::SnackBar::show(anchor(), QStringLiteral("حُفظت الصلاحيات"));
    ASSERT_EQ(ui::SnackBar::current(anchor()), bar);
    EXPECT_EQ(bar->text(), QStringLiteral("حُفظت الصلاحيات"));
    EXPECT_EQ(bar->parentWidget(), window());
    EXPECT_TRUE(bar->isVisible());
    // With the window 600 high, the top of the bar must lie below 300 and its bottom must not pass
    // 600.
    EXPECT_GT(bar->geometry().top(), window()->height() / 2);
    EXPECT_LE(bar->geometry().bottom(), window()->height());

    // It follows the window when the window grows.
    window()->resize(1100, 760);
    // Turns the event loop so that work queued by the resize is done before the bar is measured
    // again.
    QTest::qWait(20);
    EXPECT_GT(bar->geometry().top(), 760 / 2);

    ASSERT_TRUE(waitUntil([&] { return ui::SnackBar::current(anchor()) == nullptr; }, 8000));
    // Allows 100 ms of timer slack below the four seconds; the 8000 above is only the limit for
    // giving up.
    EXPECT_GE(clock.elapsed(), 3900);
}

TEST_F(WidgetsTest, ANewSnackBarReplacesTheShownOne) {
    ui::SnackBar::show(anchor(), QStringLiteral("الأولى"));
    ui::SnackBar::show(anchor(), QStringLiteral("الثانية"));
    ASSERT_NE(ui::SnackBar::current(anchor()), nullptr);
    EXPECT_EQ(ui::SnackBar::current(anchor())->text(), QStringLiteral("الثانية"));
    // A replaced bar may be removed through the event loop, so the children are counted only after
    // it has run.
    QTest::qWait(20);
    EXPECT_EQ(window()->findChildren<ui::SnackBar*>().size(), 1);
}

TEST_F(WidgetsTest, ASnackBarFromADialogShowsOverTheDialog) {
    QDialog dialog(window());
    dialog.resize(500, 400);
    auto* inside = new QLabel(QStringLiteral("داخل"), &dialog);
    dialog.show();
    ui::SnackBar* bar = ui::SnackBar::show(inside, QStringLiteral("رسالة"));
    EXPECT_EQ(bar->parentWidget(), &dialog);
    // The bar belongs to the window its anchor sits in: asking from the main window finds nothing
    // while the dialog shows one.
    EXPECT_EQ(ui::SnackBar::current(window()), nullptr);
}

TEST_F(WidgetsTest, ClicksGoThroughASnackBarToTheButtonUnderIt) {
    auto* button = new QPushButton(QStringLiteral("حفظ الصلاحيات"), window());
    // Placed by hand, outside the layout, as a full-width strip along the bottom: in a 600 high
    // window it starts at 530 and is 60 high.
    button->setGeometry(0, window()->height() - 70, window()->width(), 60);
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    ui::SnackBar* bar = ui::SnackBar::show(anchor(), QStringLiteral("حُفظت الصلاحيات"));
    const QPoint under = bar->geometry().center();
    // Without this overlap the click would miss the button whatever the bar does, and the test
    // would prove nothing about it.
    ASSERT_TRUE(button->geometry().contains(under));
    // Sent to the native window, not to the button, so that Qt itself picks the widget under the
    // point. A click sent straight to the button would bypass the bar. The bar's geometry is in
    // its parent's coordinates, which are the window's.
    QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {}, under);
    EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetsTest, TheErrorTextIsRedAndHiddenWhileEmpty) {
    ui::ErrorText error(window());
    EXPECT_TRUE(error.isHidden());
    error.showError(QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة."));
    EXPECT_FALSE(error.isHidden());
    EXPECT_EQ(error.text(), QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة."));
    EXPECT_TRUE(error.wordWrap());
    // Style rules reach a widget's palette when it is polished, so that is forced before the
    // colour is read.
    error.ensurePolished();
    EXPECT_EQ(error.palette().color(QPalette::WindowText), ui::color::error);
    error.clearError();
    EXPECT_TRUE(error.isHidden());
    EXPECT_TRUE(error.text().isEmpty());
}

TEST_F(WidgetsTest, ABusyButtonIsDisabledAndSpinsUntilTheWorkEnds) {
    ui::BusyButton button(QStringLiteral("دخول"), ui::glyph::login, window());
    button.show();
    // The cache key identifies an icon's contents: a new key means another picture, and the same
    // key after the work ends means the idle icon itself came back.
    const qint64 idleIcon = button.icon().cacheKey();
    button.setBusy(true);
    EXPECT_TRUE(button.isBusy());
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.text(), QStringLiteral("دخول"));
    const qint64 firstFrame = button.icon().cacheKey();
    EXPECT_NE(firstFrame, idleIcon);
    QTest::qWait(120);
    EXPECT_NE(button.icon().cacheKey(), firstFrame);  // the ring turns

    button.setBusy(false);
    EXPECT_FALSE(button.isBusy());
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.icon().cacheKey(), idleIcon);
}

// The ring reaches the edges of its own box; inside the button's icon box it keeps a margin,
// as a glyph does, so it never touches the text beside it.
TEST_F(WidgetsTest, ABusyButtonsRingKeepsClearOfItsIconsEdges) {
    ui::BusyButton button(QStringLiteral("نسخة الآن"), 0, window());
    button.setBusy(true);
    const QImage ring = button.icon().pixmap(button.iconSize()).toImage();
    ASSERT_FALSE(ring.isNull());
    // Measured on the image, not taken from iconSize(), because a scaled display can give the
    // pixmap more pixels.
    const int side = ring.width();
    int inkAtEdge = 0;
    int ink = 0;
    for (int y = 0; y < ring.height(); ++y)
        for (int x = 0; x < side; ++x) {
            if (qAlpha(ring.pixel(x, y)) == 0) continue;
            ++ink;
            // Distance to the nearest of the four edges. In a 20 by 20 image the pixel (1, 10)
            // gives min(1, 10, 18, 9) = 1; the margin is 20 / 9 = 2, so it counts as ink at the
            // edge. Even a faint antialiased pixel counts.
            const int edge = std::min({x, y, side - 1 - x, ring.height() - 1 - y});
            if (edge < side / 9) ++inkAtEdge;
        }
    // An entirely blank icon would also have no ink at its edge, so some ink is required first.
    EXPECT_GT(ink, 0);
    EXPECT_EQ(inkAtEdge, 0);
}

TEST_F(WidgetsTest, AProgressRingSpinsOnlyWhileShown) {
    ui::ProgressRing ring(36, window());
    EXPECT_FALSE(ring.isSpinning());
    // The parent window is already visible, so show() and hide() take effect at once and no wait
    // is needed.
    ring.show();
    EXPECT_TRUE(ring.isSpinning());
    ring.hide();
    EXPECT_FALSE(ring.isSpinning());
}

TEST_F(WidgetsTest, AStatCardShowsItsLabelAndValue) {
    ui::StatCard card(ui::glyph::group, QStringLiteral("المستخدمون"), QStringLiteral("1"),
                      window());
    EXPECT_EQ(card.label(), QStringLiteral("المستخدمون"));
    EXPECT_EQ(card.value(), QStringLiteral("1"));
    card.setValue(QStringLiteral("12"));
    EXPECT_EQ(card.value(), QStringLiteral("12"));
    EXPECT_TRUE(card.property("card").toBool());
}

// An amount reads as the tables draw it, "60.20 ₪" with the sign after the figures; a word or
// a sentence runs right to left. Both stay at the card's reading start.
TEST_F(WidgetsTest, AStatCardRunsFiguresLeftToRightAndWordsRightToLeft) {
    struct Case {
        const char* value;
        Qt::LayoutDirection direction;
    };
    ui::StatCard card(ui::glyph::group, QStringLiteral("الفرق"), {}, window());
    // The last case holds digits as well as words and must still run right to left, so the
    // presence of figures alone doesn't decide it.
    for (const Case& c : {Case{"60.20 ₪", Qt::LeftToRight}, Case{"-1234.50 ₪", Qt::LeftToRight},
                          Case{"12", Qt::LeftToRight}, Case{"متوازن", Qt::RightToLeft},
                          Case{"مفتوحة منذ 09:30", Qt::RightToLeft}}) {
        // One card takes all the values in turn, so the direction has to be worked out anew on
        // each change and not kept from the previous value.
        card.setValue(QString::fromUtf8(c.value));
        EXPECT_EQ(card.valueDirection(), c.direction) << c.value;
    }
    // Here the value arrives through the constructor, which must set the direction without any
    // call to setValue().
    EXPECT_EQ(ui::StatCard(ui::glyph::group, QStringLiteral("المبيعات"), QStringLiteral("5.00 ₪"))
                  .valueDirection(),
              Qt::LeftToRight);
}

TEST_F(WidgetsTest, APageHeaderPutsTheTitleAtTheReadingStart) {
    ui::PageHeader header(QStringLiteral("المستخدمون والصلاحيات"), window());
    auto* action = new QPushButton(QStringLiteral("مستخدم جديد"), &header);
    header.addAction(action);
    header.resize(800, 60);
    header.show();
    // Lets the layout place the title and the button before their positions are compared.
    QTest::qWait(10);
    EXPECT_EQ(header.title(), QStringLiteral("المستخدمون والصلاحيات"));
    // Found by object name, so renaming the label inside the header breaks this lookup.
    const auto* title = header.findChild<QLabel*>(QStringLiteral("pageTitle"));
    ASSERT_NE(title, nullptr);
    // Right to left: the title is on the right, its actions on the left.
    EXPECT_GT(title->geometry().left(), action->geometry().right());
}

TEST_F(WidgetsTest, ASwitchTogglesOnAClick) {
    ui::SwitchButton toggle(window());
    toggle.show();
    EXPECT_FALSE(toggle.isChecked());
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle.isChecked());
    // The keyboard must work the same switch: Space turns back off what the click turned on.
    QTest::keyClick(&toggle, Qt::Key_Space);
    EXPECT_FALSE(toggle.isChecked());
}

TEST_F(WidgetsTest, AnIconButtonNamesItsActionInItsTooltip) {
    ui::IconButton button(ui::glyph::edit, QStringLiteral("تعديل المستخدم"), window());
    EXPECT_EQ(button.toolTip(), QStringLiteral("تعديل المستخدم"));
    EXPECT_TRUE(button.autoRaise());
    EXPECT_FALSE(button.icon().isNull());
}

}  // namespace
}  // namespace tavro::test
