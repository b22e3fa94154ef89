/*
 * Drives the application window through its pages by typing and clicking as a user would: sign-in
 * page, forced password change, main frame and back. Pages are told apart by object name, and by
 * pointer where it matters whether a page was kept or replaced. The auth service behind the window
 * is read beside it, so that page and session are checked to agree.
 */
#include "app/app_window.h"
#include "app/main_frame.h"
#include "features/auth/login_page.h"
#include "features/auth/users_page.h"
#include "support/window_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <memory>

namespace tavro::test {
namespace {

const QString kNewPassword = QStringLiteral("Shop-Owner-2024");

class AppWindowTest : public WindowTest {
  protected:
    // The administrator's first sign-in, through the forced change.
    void signInAdminFirstTime() {
        signIn(QStringLiteral("admin"), kAdminPassword);
        // The dialog belongs to the sign-in page, which stays the current page until the password
        // is changed.
        QDialog* dialog =
            waitForDialog(window()->page(), QStringLiteral("changePasswordDialog"), 15000);
        ASSERT_NE(dialog, nullptr);
        typeInto(dialog, QStringLiteral("currentPasswordField"), kAdminPassword);
        typeInto(dialog, QStringLiteral("newPasswordField"), kNewPassword);
        typeInto(dialog, QStringLiteral("confirmPasswordField"), kNewPassword);
        click(dialog, QStringLiteral("savePasswordButton"));
        ASSERT_TRUE(waitForPage(QStringLiteral("mainFrame")));
    }
};

TEST_F(AppWindowTest, OpensOnTheSignInPageWithItsTitle) {
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("تافرو - النظام المحاسبي"));
    EXPECT_EQ(window()->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(pageName(), QStringLiteral("loginPage"));
    EXPECT_EQ(window()->page()->layoutDirection(), Qt::RightToLeft);
}

TEST_F(AppWindowTest, LeavingTheForcedChangeKeepsTheSignInPageWithoutASession) {
    // Kept so that the page can be compared by identity later; a new sign-in page would have the
    // same name.
    QWidget* loginPage = window()->page();
    signIn(QStringLiteral("admin"), kAdminPassword);
    QDialog* dialog = waitForDialog(loginPage, QStringLiteral("changePasswordDialog"), 15000);
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitClosed(dialog));
    // A page change could still be queued when the dialog closes, so the event loop runs a little
    // before the page is checked.
    QTest::qWait(100);
    EXPECT_EQ(window()->page(), loginPage);
    EXPECT_EQ(auth().session(), nullptr);
}

TEST_F(AppWindowTest, SignInOpensTheMainFrameAndSignOutANewSignInPage) {
    QWidget* firstLogin = window()->page();
    signInAdminFirstTime();
    EXPECT_NE(auth().session(), nullptr);
    EXPECT_EQ(child<QLabel>(window(), QStringLiteral("signedInUser"))->text(),
              QStringLiteral("مدير النظام"));

    // The users module is offered to the administrator.
    QPushButton* users = entry(QStringLiteral("المستخدمون والصلاحيات"));
    ASSERT_NE(users, nullptr);
    QTest::mouseClick(users, Qt::LeftButton);
    // The module's page is looked for by type, and its absence before the click is not assumed;
    // visibility is checked apart, since a hidden child would be found too.
    ASSERT_TRUE(waitUntil([&] { return window()->findChild<ui::UsersPage*>() != nullptr; }));
    EXPECT_TRUE(window()->findChild<ui::UsersPage*>()->isVisible());

    auto* logout = child<QToolButton>(window(), QStringLiteral("logoutButton"));
    EXPECT_EQ(logout->toolTip(), QStringLiteral("تسجيل الخروج"));
    QTest::mouseClick(logout, Qt::LeftButton);
    ASSERT_TRUE(waitForPage(QStringLiteral("loginPage")));
    EXPECT_EQ(auth().session(), nullptr);
    // The old pointer is just compared and not followed, as its page may already be deleted.
    EXPECT_NE(window()->page(), firstLogin);
    EXPECT_EQ(child<QLineEdit>(window()->page(), QStringLiteral("usernameField"))->text(),
              QStringLiteral("admin"));
    EXPECT_TRUE(
        child<QLineEdit>(window()->page(), QStringLiteral("passwordField"))->text().isEmpty());

    // The next sign-in asks for nothing and builds a fresh frame.
    signIn(QStringLiteral("admin"), kNewPassword);
    ASSERT_TRUE(waitForPage(QStringLiteral("mainFrame")));
    // The users page was open at sign-out, so finding none shows that the frame was not reused.
    EXPECT_EQ(window()->page()->findChild<ui::UsersPage*>(), nullptr);
    auto* frame = qobject_cast<app::MainFrame*>(window()->page());
    ASSERT_NE(frame, nullptr);
    // A reused frame would also still have the users entry selected instead of entry 0.
    EXPECT_EQ(frame->selectedIndex(), 0);
    EXPECT_NE(frame->findChild<QWidget*>(QStringLiteral("dashboardModule")), nullptr);
}

TEST_F(AppWindowTest, TheUsersModuleIsOnlyForUsersWhoManageUsers) {
    signInAdmin();
    createUser(QStringLiteral("cashier"), QStringLiteral("Cashier-Pass-1"), {"role-cashier"});
    // The account is made in the administrator's session, which must end before the cashier signs
    // in through the page.
    auth().logout();

    signIn(QStringLiteral("cashier"), QStringLiteral("Cashier-Pass-1"));
    ASSERT_TRUE(waitForPage(QStringLiteral("mainFrame")));
    // The missing entry is checked together with one that must be there, so that an empty sidebar
    // cannot pass.
    EXPECT_EQ(entry(QStringLiteral("المستخدمون والصلاحيات")), nullptr);
    EXPECT_NE(entry(QStringLiteral("لوحة التحكم")), nullptr);
    EXPECT_NE(child<QToolButton>(window(), QStringLiteral("logoutButton")), nullptr);
}

}  // namespace
}  // namespace tavro::test
