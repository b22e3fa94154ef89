// The window of a start-up under way: it is on screen before the start-up's work ends, says
// which step runs with a bar of those done, keeps a failed start-up backup on screen until the
// user goes on, and shows a failure that stops the start-up.
#include "app/startup_view.h"
#include "app/app_window.h"
#include "features/auth/login_page.h"
#include "support/auth_screen_fixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>

#include <atomic>
#include <memory>

namespace tavro::test {
namespace {

const QStringList kSteps{QStringLiteral("أولى"), QStringLiteral("ثانية"), QStringLiteral("ثالثة")};

// A start-up whose work waits, in its second step, until the test lets it go on.
class StartupViewTest : public AuthScreenTest {
  protected:
    void SetUp() override {
        AuthScreenTest::SetUp();
        sequence.steps = kSteps;
        // The test body polls the view while this work is held, so it has to run off the GUI
        // thread; there, acquire() would block the event loop and the wait for step 1 could not
        // succeed.
        sequence.open = [this](const StartupReport& report) {
            report.stepStarted(0);
            report.stepStarted(1);
            if (backupError) report.backupFailed(*backupError);
            // The semaphore starts with no permit, so this blocks until release() is called. A
            // permit given earlier is kept, which lets a test release before the work gets here.
            release.acquire();
            if (openError) throw StateError(*openError);
        };
        sequence.start = [this](const StartupReport& report) -> AuthService& {
            report.stepStarted(2);
            return auth();
        };
        // Stays unset unless the start-up reports a failure, which is what the other tests assert
        // at their end.
        sequence.failed = [this](const QString& error) { failure = error; };
    }
    void TearDown() override {
        // A test that stopped at a failed ASSERT may not have released the work, so one more
        // permit frees it. The window then goes before the base fixture, because it was handed a
        // reference to auth().
        release.release();
        window.reset();
        AuthScreenTest::TearDown();
    }

    void open() {
        // The work reads backupError and openError, so a test sets them before it calls open().
        window = std::make_unique<app::AccountingApp>(sequence);
        window->resize(1280, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QString pageName() { return window->page() ? window->page()->objectName() : QString(); }
    // Gives null once a page of another type is shown, so it is used here only while the work is
    // held.
    app::StartupView* view() { return qobject_cast<app::StartupView*>(window->page()); }

    app::StartupSequence sequence;
    QSemaphore release;
    std::optional<QString> backupError;
    std::optional<QString> openError;
    std::optional<QString> failure;
    std::unique_ptr<app::AccountingApp> window;
};

TEST_F(StartupViewTest, ShowsTheStepUnderWayWhileTheWorkRunsThenTheSignInPage) {
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("تافرو - النظام المحاسبي"));
    EXPECT_EQ(window->layoutDirection(), Qt::RightToLeft);
    ASSERT_EQ(pageName(), QStringLiteral("startupView"));
    ASSERT_TRUE(waitUntil([&] { return view()->currentStep() == 1; }, 5000));
    // Leaves time for a step reported too early to reach the view before the step is read again.
    QTest::qWait(50);
    EXPECT_EQ(view()->currentStep(), 1) << "the work is held in its second step";
    EXPECT_TRUE(
        child<QLabel>(window.get(), QStringLiteral("startupStatus"))->text().startsWith(kSteps[1]));
    const auto* bar = child<QProgressBar>(window.get(), QStringLiteral("startupBar"));
    EXPECT_EQ(bar->maximum(), 3);
    // Steps count from zero: while step 1 runs, one of the three is done, so the bar stands at 1.
    EXPECT_EQ(bar->value(), 1);
    EXPECT_TRUE(window->page()->isVisible());

    release.release();
    EXPECT_TRUE(waitUntil([&] { return pageName() == QStringLiteral("loginPage"); }, 5000));
    EXPECT_FALSE(failure);
}

TEST_F(StartupViewTest, AFailedBackupStaysOnScreenUntilTheUserGoesOn) {
    backupError = QStringLiteral("تعذر الوصول إلى مجلدات Windows.");
    open();
    release.release();
    auto* proceed = child<QPushButton>(window.get(), QStringLiteral("startupContinue"));
    ASSERT_TRUE(waitUntil([&] { return proceed->isVisible(); }, 5000));
    EXPECT_EQ(proceed->text(), QStringLiteral("متابعة"));
    const auto* warning = child<QLabel>(window.get(), QStringLiteral("startupWarning"));
    EXPECT_TRUE(warning->isVisible());
    EXPECT_TRUE(warning->text().contains(*backupError)) << warning->text().toStdString();
    // The third step has ended too, so the bar is full at 3 of 3 and only the click is awaited.
    EXPECT_EQ(child<QProgressBar>(window.get(), QStringLiteral("startupBar"))->value(), 3);
    QTest::qWait(50);
    EXPECT_EQ(pageName(), QStringLiteral("startupView"));

    QTest::mouseClick(proceed, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return pageName() == QStringLiteral("loginPage"); }, 5000));
    EXPECT_FALSE(failure);
}

TEST_F(StartupViewTest, AFailureThatStopsTheStartUpIsShownAndReported) {
    openError = QStringLiteral("Windows APPDATA directory is unavailable.");
    open();
    // The error is thrown after the gate, so it reaches a window that is already exposed.
    release.release();
    ASSERT_TRUE(waitUntil([&] { return failure.has_value(); }, 5000));
    EXPECT_TRUE(failure->contains(*openError)) << failure->toStdString();
    EXPECT_EQ(pageName(), QStringLiteral("startupView"));
    const auto* warning = child<QLabel>(window.get(), QStringLiteral("startupWarning"));
    EXPECT_TRUE(warning->text().contains(*openError));
    // The button that goes on after a failed backup is also the one that closes the window here;
    // the object name is the same and the text tells them apart.
    auto* close = child<QPushButton>(window.get(), QStringLiteral("startupContinue"));
    EXPECT_EQ(close->text(), QStringLiteral("إغلاق"));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }, 5000));
}

}  // namespace
}  // namespace tavro::test
