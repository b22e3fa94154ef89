/*
 * Drives the sign-in page with typed keys and clicks, and checks what it shows, which session the
 * service holds and what is stored for the account. A sign-in finishes some time after it is
 * submitted, so a test submits, waits until the button is no longer busy, and then reads the error
 * text. An account that must change its password first gets a dialog, and the page's callback,
 * counted in loggedIn_, runs only once the change has succeeded. Parameterized groups repeat one
 * flow for several ways to submit, refused changes and ways to leave the dialog.
 */
#include "features/auth/login_page.h"
#include "support/auth_screen_fixture.h"
#include "support/case_names.h"
#include "ui/busy_button.h"
#include "ui/error_text.h"
#include "ui/theme.h"

#include <QAction>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

#include <functional>
#include <memory>
#include <ostream>

namespace tavro::test {
namespace {

using test::byName;
using test::PrintTo;

// The text does not tell which of the two was wrong.
const QString kBadCredentials = QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة.");
const QString kNewPassword = QStringLiteral("Shop-Owner-2024");

// Opens a page for each test. Widgets are looked up by object name at each call, so no pointer to
// them goes stale when openPage replaces the page.
class LoginPageTest : public AuthScreenTest {
  protected:
    void SetUp() override {
        AuthScreenTest::SetUp();
        // The page is built on auth(), so the base has to be set up first.
        openPage();
    }

    void openPage() {
        // On a second call the new page is built before the old one is destroyed. Both count into
        // the same loggedIn_, so a second successful sign-in brings it to 2.
        page_ = std::make_unique<ui::LoginPage>(auth(), [this] { ++loggedIn_; });
        page_->resize(900, 700);
        page_->show();
        // When this fails during SetUp, the failure is fatal and the test body does not run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
    }

    ui::LoginPage* page() { return page_.get(); }
    QLineEdit* username() { return child<QLineEdit>(page(), QStringLiteral("usernameField")); }
    QLineEdit* password() { return child<QLineEdit>(page(), QStringLiteral("passwordField")); }
    ui::BusyButton* button() {
        return child<ui::BusyButton>(page(), QStringLiteral("loginButton"));
    }
    ui::ErrorText* error() { return child<ui::ErrorText>(page(), QStringLiteral("loginError")); }

    void typePassword(const QString& text) {
        typeInto(page(), QStringLiteral("passwordField"), text);
    }
    void pressEnter() { QTest::keyClick(password(), Qt::Key_Return); }
    // A button that was never pressed is idle too, so this is of use only after a submit. No wait
    // is needed in between, because the button turns busy within the submit itself.
    bool waitIdle() {
        return waitUntil([this] { return !button()->isBusy(); }, 15000);
    }

    // Signs the administrator in on the page and returns the forced change dialog.
    QDialog* openChangeDialog() {
        // Only the password is typed: the page opens with admin in the user name field. That
        // account is seeded with a forced change, so the right password leads to the dialog.
        typePassword(kAdminPassword);
        pressEnter();
        return waitForDialog(page(), QStringLiteral("changePasswordDialog"), 15000);
    }

    // A count and not a flag, so that a callback that runs twice can be told from one that runs
    // once.
    int loggedIn_ = 0;

  private:
    std::unique_ptr<ui::LoginPage> page_;
};

TEST_F(LoginPageTest, OpensWithAdminAndAnEmptyHiddenPassword) {
    EXPECT_EQ(username()->text(), QStringLiteral("admin"));
    EXPECT_TRUE(password()->text().isEmpty());
    EXPECT_EQ(password()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QLabel>(page(), QStringLiteral("loginTitle"))->text(),
              QStringLiteral("تسجيل الدخول إلى تافرو"));
    EXPECT_EQ(child<QLabel>(page(), QStringLiteral("loginSubtitle"))->text(),
              QStringLiteral("الحسابات والصلاحيات تعمل محليًا حتى دون إنترنت"));
    EXPECT_EQ(button()->text(), QStringLiteral("دخول"));
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_TRUE(error()->isHidden());
    EXPECT_EQ(page()->layoutDirection(), Qt::RightToLeft);
    // 0x2022 is the Unicode bullet. The style is asked with the field itself, since the answer may
    // depend on the widget.
    EXPECT_EQ(
        password()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password()),
        0x2022);
    EXPECT_EQ(loggedIn_, 0);
}

TEST_F(LoginPageTest, TheEyeButtonShowsAndHidesThePassword) {
    typePassword(QStringLiteral("secret"));
    QToolButton* eye = nullptr;
    // QLineEdit makes its own tool button for an action added to it, so the button is recognised
    // by the object name of its action.
    for (QToolButton* b : password()->findChildren<QToolButton*>()) {
        if (b->defaultAction() && b->defaultAction()->objectName() == "togglePasswordVisibility")
            eye = b;
    }
    ASSERT_NE(eye, nullptr);
    // Icons cannot be compared directly, but a different cache key shows that another icon has
    // been set.
    const qint64 openEye = eye->defaultAction()->icon().cacheKey();

    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(password()->echoMode(), QLineEdit::Normal);
    EXPECT_NE(eye->defaultAction()->icon().cacheKey(), openEye);

    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(password()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password()->text(), QStringLiteral("secret"));
}

struct WrongSubmit {
    const char* name;
    // The parameter values are made before a fixture exists, so the action receives the page as an
    // argument.
    std::function<void(QWidget* page)> submit;
};

class LoginPageWrongPasswordTest : public LoginPageTest,
                                   public ::testing::WithParamInterface<WrongSubmit> {};

TEST_P(LoginPageWrongPasswordTest, ShowsTheRefusalInRedAndReenablesTheButton) {
    typePassword(QStringLiteral("wrong-password"));
    GetParam().submit(page());
    // Read straight after the submit, without a wait, to show that the button is blocked from the
    // first moment.
    EXPECT_TRUE(button()->isBusy());
    EXPECT_FALSE(button()->isEnabled());
    ASSERT_TRUE(waitIdle());

    EXPECT_TRUE(button()->isEnabled());
    EXPECT_FALSE(error()->isHidden());
    EXPECT_EQ(error()->text(), kBadCredentials);
    // A style sheet may change the palette when the widget is polished, so that has to happen
    // before the colour is read.
    error()->ensurePolished();
    EXPECT_EQ(error()->palette().color(QPalette::WindowText), ui::color::error);
    EXPECT_EQ(auth().session(), nullptr);
    EXPECT_EQ(loggedIn_, 0);

    // The next attempt clears the old text as soon as it starts.
    GetParam().submit(page());
    // Checked before waiting, because the second refusal brings the same text and would hide that
    // the first one was cleared.
    EXPECT_TRUE(error()->isHidden());
    EXPECT_TRUE(error()->text().isEmpty());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(error()->text(), kBadCredentials);
}

INSTANTIATE_TEST_SUITE_P(
    Submit, LoginPageWrongPasswordTest,
    ::testing::Values(WrongSubmit{"EnterInThePasswordField",
                                  [](QWidget* page) {
                                      QTest::keyClick(page->findChild<QLineEdit*>("passwordField"),
                                                      Qt::Key_Return);
                                  }},
                      WrongSubmit{"TheButton", [](QWidget* page) { click(page, "loginButton"); }}),
    byName);

TEST_F(LoginPageTest, ASecondEnterWhileBusyStartsNoSecondSignIn) {
    typePassword(QStringLiteral("wrong-password"));
    pressEnter();
    // The button is still busy from the first Enter, so neither this key nor the click may reach
    // the service. Three submits must leave one failed attempt, not three.
    pressEnter();
    click(page(), QStringLiteral("loginButton"));
    ASSERT_TRUE(waitIdle());
    // Give a stray second attempt the time to land before counting.
    QTest::qWait(300);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(userNamed(QStringLiteral("admin")).failedAttempts, 1);
}

TEST_F(LoginPageTest, APageClosedDuringTheSignInIsNotTouched) {
    // Held by a plain pointer and not by page_, so the test can delete it while its sign-in is
    // still running.
    auto* page = new ui::LoginPage(auth(), [this] { ++loggedIn_; });
    page->show();
    typeInto(page, "passwordField", QStringLiteral("wrong-password"));
    QTest::keyClick(page->findChild<QLineEdit*>("passwordField"), Qt::Key_Return);
    delete page;
    // The refusal arrives for a page that is gone.
    ASSERT_TRUE(waitUntil([this] { return userNamed(QStringLiteral("admin")).failedAttempts == 1; },
                          15000));
    // The failed attempt may be stored before the answer is delivered, so a late delivery to the
    // deleted page gets time to arrive.
    QTest::qWait(200);
    EXPECT_EQ(loggedIn_, 0);
}

TEST_F(LoginPageTest, ALockedAccountShowsTheLockText) {
    // Five refused attempts lock the account. The right password typed afterwards is then refused
    // as well, with the text of the lock.
    for (int i = 0; i < 5; ++i) {
        EXPECT_THROW(auth().login(QStringLiteral("admin"), QStringLiteral("wrong")),
                     AuthenticationException);
    }
    typePassword(kAdminPassword);
    pressEnter();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(error()->text(), QStringLiteral("الحساب مقفل مؤقتًا. حاول لاحقًا."));
    EXPECT_EQ(auth().session(), nullptr);
}

TEST_F(LoginPageTest, TheFirstAdministratorSignInAsksForANewPassword) {
    // A QPointer becomes null when the dialog is deleted, so a test can notice a dialog that has
    // gone.
    QPointer<QDialog> dialog = openChangeDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("تغيير كلمة المرور الإلزامي"));
    EXPECT_TRUE(dialog->isModal());
    EXPECT_NE(dialog->findChild<QPushButton*>("savePasswordButton"), nullptr);
    EXPECT_EQ(dialog->findChildren<QPushButton*>().size(), 1);  // no cancel button
    for (const char* name : {"currentPasswordField", "newPasswordField", "confirmPasswordField"}) {
        EXPECT_EQ(child<QLineEdit>(dialog, name)->echoMode(), QLineEdit::Password) << name;
    }
    // Signed in, yet the main frame waits for the change.
    ASSERT_NE(auth().session(), nullptr);
    EXPECT_EQ(loggedIn_, 0);
    // The sign-in counts as unfinished until the dialog is answered, so the page stays busy behind
    // it.
    EXPECT_TRUE(button()->isBusy());
}

TEST_F(LoginPageTest, AMismatchIsRefusedWithoutAskingTheService) {
    QPointer<QDialog> dialog = openChangeDialog();
    ASSERT_NE(dialog, nullptr);
    // A wrong current password as well: the service would have answered about that one.
    typeInto(dialog, "currentPasswordField", QStringLiteral("not-the-password"));
    typeInto(dialog, "newPasswordField", kNewPassword);
    typeInto(dialog, "confirmPasswordField", kNewPassword + QStringLiteral("x"));
    click(dialog, "savePasswordButton");

    // The text is read at once: the dialog compares the two new passwords itself and has no answer
    // to wait for.
    auto* dialogError = child<ui::ErrorText>(dialog, "formError");
    EXPECT_EQ(dialogError->text(), QStringLiteral("Bad state: كلمتا المرور غير متطابقتين."));
    EXPECT_FALSE(dialogError->isHidden());
    // Gives an answer from the service time to replace the text, had the service been asked after
    // all.
    QTest::qWait(300);
    EXPECT_EQ(dialogError->text(), QStringLiteral("Bad state: كلمتا المرور غير متطابقتين."));
    EXPECT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(child<QLineEdit>(dialog, "newPasswordField")->text(), kNewPassword);
    EXPECT_TRUE(userNamed(QStringLiteral("admin")).mustChangePassword);
    EXPECT_EQ(outboxRows(QStringLiteral("app_user")), 0);
}

struct ChangeRefusal {
    const char* name;
    const char* current;  // null: the right one
    // Typed into both the new and the confirmation field, so the dialog's own comparison passes
    // and the service gets to answer.
    const char* next;
    const char* shown;
};

class ChangePasswordRefusalTest : public LoginPageTest,
                                  public ::testing::WithParamInterface<ChangeRefusal> {};

TEST_P(ChangePasswordRefusalTest, KeepsTheDialogOpenWithTheServiceText) {
    QPointer<QDialog> dialog = openChangeDialog();
    ASSERT_NE(dialog, nullptr);
    const ChangeRefusal& c = GetParam();
    const QString current = c.current ? QString::fromUtf8(c.current) : kAdminPassword;
    // Measured while no error is shown, as the height the fields must still have once the text
    // appears.
    const int fieldHeight = child<QLineEdit>(dialog, "currentPasswordField")->height();
    typeInto(dialog, "currentPasswordField", current);
    typeInto(dialog, "newPasswordField", QString::fromUtf8(c.next));
    typeInto(dialog, "confirmPasswordField", QString::fromUtf8(c.next));
    click(dialog, "savePasswordButton");

    auto* dialogError = child<ui::ErrorText>(dialog, "formError");
    ASSERT_TRUE(waitUntil([&] { return !dialogError->text().isEmpty(); }, 15000));
    EXPECT_EQ(dialogError->text(), QString::fromUtf8(c.shown));
    EXPECT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(child<QLineEdit>(dialog, "currentPasswordField")->text(), current);
    EXPECT_EQ(loggedIn_, 0);
    // A text that wraps makes the dialog taller; the fields keep their height.
    QTest::qWait(50);
    for (const char* name : {"currentPasswordField", "newPasswordField", "confirmPasswordField"})
        EXPECT_EQ(child<QLineEdit>(dialog, name)->height(), fieldHeight) << name;
}

// The short password has 7 characters, one below the limit of 8. Its current password is null, so
// the right one is typed and the length is the one thing left to refuse.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ChangePasswordRefusalTest,
    ::testing::Values(ChangeRefusal{"WrongCurrent", "not-the-password", "Shop-Owner-2024",
                                    "كلمة المرور الحالية غير صحيحة."},
                      ChangeRefusal{
                          "TooShort", nullptr, "1234567",
                          "Invalid argument(s): كلمة المرور الجديدة يجب ألا تقل عن 8 أحرف."}),
    byName);

struct DialogExit {
    const char* name;
    std::function<void(QDialog*)> leave;
};

class LeaveChangeDialogTest : public LoginPageTest,
                              public ::testing::WithParamInterface<DialogExit> {};

TEST_P(LeaveChangeDialogTest, SignsOutAndStaysOnTheSignInPage) {
    QPointer<QDialog> dialog = openChangeDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(auth().session(), nullptr);
    // The session was opened before the dialog appeared, so leaving without a change has to end it
    // again. No error is shown, since nothing was refused, and the typed password stays in its
    // field.
    GetParam().leave(dialog);

    ASSERT_TRUE(waitUntil([this] { return !button()->isBusy(); }));
    EXPECT_EQ(auth().session(), nullptr);
    EXPECT_EQ(loggedIn_, 0);
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_TRUE(error()->isHidden());
    EXPECT_EQ(username()->text(), QStringLiteral("admin"));
    EXPECT_EQ(password()->text(), kAdminPassword);
    // The account keeps the flag, so the next sign-in asks for a new password again.
    EXPECT_TRUE(userNamed(QStringLiteral("admin")).mustChangePassword);
}

// Escape arrives as a key press and close() as a close event, so each way out has its own case.
INSTANTIATE_TEST_SUITE_P(
    Ways, LeaveChangeDialogTest,
    ::testing::Values(DialogExit{"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
                      DialogExit{"CloseButton", [](QDialog* d) { d->close(); }}),
    byName);

TEST_F(LoginPageTest, ASuccessfulChangeCallsBackExactlyOnce) {
    QPointer<QDialog> dialog = openChangeDialog();
    ASSERT_NE(dialog, nullptr);
    typeInto(dialog, "currentPasswordField", kAdminPassword);
    typeInto(dialog, "newPasswordField", kNewPassword);
    typeInto(dialog, "confirmPasswordField", kNewPassword);
    click(dialog, "savePasswordButton");

    ASSERT_TRUE(waitUntil([this] { return loggedIn_ > 0; }, 15000));
    // Time for a second callback to arrive before the count is compared with 1.
    QTest::qWait(300);
    EXPECT_EQ(loggedIn_, 1);
    ASSERT_NE(auth().session(), nullptr);
    // The flag has to be cleared in two places, the account held by the session and the stored
    // one.
    EXPECT_FALSE(auth().session()->user.mustChangePassword);
    EXPECT_FALSE(userNamed(QStringLiteral("admin")).mustChangePassword);

    // The next sign-in goes straight through.
    auth().logout();
    openPage();
    typePassword(kNewPassword);
    pressEnter();
    ASSERT_TRUE(waitUntil([this] { return loggedIn_ == 2; }, 15000));
    EXPECT_EQ(page()->findChild<QDialog*>("changePasswordDialog"), nullptr);
}

TEST_F(LoginPageTest, AnAccountThatNeedNotChangeGoesStraightThrough) {
    // The account is created in the administrator's session, which is closed again before the page
    // is used.
    signInAdmin();
    createUser(QStringLiteral("cashier"), QStringLiteral("Cashier-Pass-1"), {"role-cashier"});
    auth().logout();

    // The spaces and the capital are deliberate: the sign-in must still find the account named
    // cashier.
    typeInto(page(), "usernameField", QStringLiteral("  Cashier "));
    typePassword(QStringLiteral("Cashier-Pass-1"));
    pressEnter();
    ASSERT_TRUE(waitUntil([this] { return loggedIn_ == 1; }, 15000));
    EXPECT_EQ(page()->findChild<QDialog*>("changePasswordDialog"), nullptr);
    ASSERT_NE(auth().session(), nullptr);
    EXPECT_EQ(auth().session()->user.username, QStringLiteral("cashier"));
}

}  // namespace
}  // namespace tavro::test
