/*
 * Walks one long story through the window, from the administrator's first sign-in to that of a
 * cashier he creates. Its steps build on each other: the new password opens the frame, the frame
 * leads to the users screen, and the account saved there is the one that signs in at the end.
 * Widgets are reached by object name, while the auth service is read alongside to confirm what the
 * screens show. Pages and dialogs that get deleted on the way are held in QPointers, which turn
 * null when that happens.
 */
#include "app/app_window.h"
#include "features/auth/login_page.h"
#include "features/auth/users_page.h"
#include "support/window_fixture.h"
#include "ui/stat_card.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>

#include <memory>

namespace tavro::test {
namespace {

const QString kAdminNewPassword = QStringLiteral("Shop-Owner-2024");
const QString kCashierUsername = QStringLiteral("cashier1");
const QString kCashierName = QStringLiteral("أمين الصندوق");
const QString kCashierPassword = QStringLiteral("Cashier-Start-1");
const QString kCashierNewPassword = QStringLiteral("Cashier-Own-22");
const QString kUsersModule = QStringLiteral("المستخدمون والصلاحيات");
const QString kDashboardModule = QStringLiteral("لوحة التحكم");

class FirstRunJourneyTest : public WindowTest {
  protected:
    // A deleteLater posted outside any event loop (as from QTest::mouseClick) waits for an
    // explicit flush, which QTest::qWait does too; processEvents alone never runs it.
    static bool waitDeleted(const QPointer<QWidget>& widget) {
        // Flushing on each poll lets the deletion happen whenever it is posted; the QPointer then
        // reads null and the wait ends. A page that is kept alive makes the wait run out and
        // return false.
        return waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return widget.isNull();
        });
    }

    // Fills the forced change dialog and waits until it has gone.
    void changePassword(QDialog* dialog, const QString& current, const QString& next) {
        // Saving may delete the dialog, so the wait goes through a QPointer and not through the
        // raw pointer passed in.
        const QPointer<QDialog> watched(dialog);
        typeInto(dialog, QStringLiteral("currentPasswordField"), current);
        typeInto(dialog, QStringLiteral("newPasswordField"), next);
        typeInto(dialog, QStringLiteral("confirmPasswordField"), next);
        click(dialog, QStringLiteral("savePasswordButton"));
        // A failed ASSERT returns from this helper alone; callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that the test stops as well.
        ASSERT_TRUE(waitClosed(watched));
    }

    // Gives an empty text when the label is not found, so the comparison in the test fails instead
    // of the program crashing.
    QString signedInName() {
        auto* label = child<QLabel>(window()->page(), QStringLiteral("signedInUser"));
        return label ? label->text() : QString();
    }

    // Searches column 1, the username, for an exact match and gives the row, or -1 when there is
    // none. Names are looked up this way so that the test does not depend on the table's order.
    static int rowOf(const QAbstractItemModel* model, const QString& username) {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 1).data().toString() == username) return row;
        }
        return -1;
    }
};

TEST_F(FirstRunJourneyTest, AdminSetsUpACashierWhoThenSignsInWithoutUserManagement) {
    // 1. The sign-in page, with the administrator's name already typed.
    ASSERT_EQ(pageName(), QStringLiteral("loginPage"));
    // Held as a QPointer because step 3 checks that this very page gets deleted.
    QPointer<QWidget> firstLogin = window()->page();
    EXPECT_EQ(child<QLineEdit>(firstLogin, QStringLiteral("usernameField"))->text(),
              QStringLiteral("admin"));
    EXPECT_TRUE(child<QLineEdit>(firstLogin, QStringLiteral("passwordField"))->text().isEmpty());
    EXPECT_EQ(auth().session(), nullptr);

    // 2. The seeded administrator must replace the initial password first.
    signIn(QStringLiteral("admin"), kAdminPassword);
    QPointer<QDialog> adminChange =
        waitForDialog(firstLogin, QStringLiteral("changePasswordDialog"), 15000);
    ASSERT_NE(adminChange, nullptr);
    EXPECT_TRUE(adminChange->isModal());
    // The session already exists while the change is pending; what holds the frame back is its
    // mustChangePassword flag.
    ASSERT_NE(auth().session(), nullptr);
    EXPECT_TRUE(auth().session()->user.mustChangePassword);
    // The frame waits for the change.
    EXPECT_EQ(window()->page(), firstLogin);

    // 3. After the change the main frame opens with the users module.
    ASSERT_NO_FATAL_FAILURE(changePassword(adminChange, kAdminPassword, kAdminNewPassword));
    ASSERT_TRUE(waitForPage(QStringLiteral("mainFrame")));
    // The sign-in page is replaced, not kept behind the frame.
    EXPECT_TRUE(waitDeleted(firstLogin));
    ASSERT_NE(auth().session(), nullptr);
    EXPECT_FALSE(auth().session()->user.mustChangePassword);
    // The flag must be cleared in the stored account as well as in the running session, or the
    // next sign-in would ask again.
    EXPECT_FALSE(userNamed(QStringLiteral("admin")).mustChangePassword);
    EXPECT_TRUE(auth().can(Permission::UsersManage));
    EXPECT_EQ(signedInName(), QStringLiteral("مدير النظام"));
    QPushButton* usersEntry = entry(kUsersModule);
    ASSERT_NE(usersEntry, nullptr);

    // 4. The users screen: a cashier account created through the dialog.
    QTest::mouseClick(usersEntry, Qt::LeftButton);
    ui::UsersPage* usersPage = nullptr;
    // True once the users page is visible and its stack stands on index 1, which the test takes as
    // the loaded table. It also sets usersPage as a side effect, so that pointer is usable only
    // after a call has returned true.
    const auto loaded = [&] {
        usersPage = window()->page()->findChild<ui::UsersPage*>();
        auto* stack = usersPage ? usersPage->findChild<QStackedWidget*>() : nullptr;
        return usersPage && usersPage->isVisible() && stack && stack->currentIndex() == 1;
    };
    ASSERT_TRUE(waitUntil(loaded, 15000));
    auto* table = child<QTableView>(usersPage, QStringLiteral("usersTable"));
    ASSERT_NE(table, nullptr);
    // A fresh database holds the administrator alone; the row count of 2 after saving is measured
    // against this.
    EXPECT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(rowOf(table->model(), kCashierUsername), -1);

    click(usersPage, QStringLiteral("newUserButton"));
    QPointer<QDialog> userDialog = waitForDialog(usersPage, QStringLiteral("userDialog"));
    ASSERT_NE(userDialog, nullptr);
    EXPECT_EQ(userDialog->windowTitle(), QStringLiteral("إضافة مستخدم"));
    typeInto(userDialog, QStringLiteral("displayNameField"), kCashierName);
    typeInto(userDialog, QStringLiteral("usernameField"), kCashierUsername);
    typeInto(userDialog, QStringLiteral("passwordField"), kCashierPassword);
    // Confirms that the Arabic name arrived in the field whole before it is saved and compared
    // with the table.
    EXPECT_EQ(child<QLineEdit>(userDialog, QStringLiteral("displayNameField"))->text(),
              kCashierName);
    QCheckBox* cashierRole = nullptr;
    // The role boxes share one object name, so the wanted one is picked by its roleId property;
    // its label is checked afterwards.
    for (auto* check : userDialog->findChildren<QCheckBox*>(QStringLiteral("roleCheck"))) {
        if (check->property("roleId").toString() == QStringLiteral("role-cashier"))
            cashierRole = check;
    }
    ASSERT_NE(cashierRole, nullptr);
    EXPECT_EQ(cashierRole->text(), QStringLiteral("كاشير"));
    // The space key is sent straight to the box and toggles it as a keyboard user would, whether
    // or not it lies in the visible part of the dialog.
    QTest::keyClick(cashierRole, Qt::Key_Space);
    ASSERT_TRUE(cashierRole->isChecked());
    click(userDialog, QStringLiteral("saveButton"));
    ASSERT_TRUE(waitClosed(userDialog));

    // The table reloads with the new row, its roles cell filled by a call of its own.
    ASSERT_TRUE(waitUntil(
        [&] {
            // The page may be loading again after the save, so the table is not read until the
            // stack is back on its index.
            if (!loaded()) return false;
            const QAbstractItemModel* model = table->model();
            const int row = rowOf(model, kCashierUsername);
            // The row can appear before its roles do, so waiting for the row alone could read an
            // empty cell.
            return row >= 0 && !model->index(row, 2).data().toString().isEmpty();
        },
        15000));
    const QAbstractItemModel* model = table->model();
    EXPECT_EQ(model->rowCount(), 2);
    // The wait above has found this row, so the result is not -1 here.
    const int cashierRow = rowOf(model, kCashierUsername);
    EXPECT_EQ(model->index(cashierRow, 0).data().toString(), kCashierName);
    EXPECT_EQ(model->index(cashierRow, 2).data().toString(), QStringLiteral("كاشير"));
    EXPECT_EQ(model->index(cashierRow, 3).data().toString(), QStringLiteral("نشط"));
    EXPECT_EQ(child<ui::StatCard>(usersPage, QStringLiteral("usersStat"))->value(),
              QStringLiteral("2"));
    const LocalAppUser cashier = userNamed(kCashierUsername);
    // The table shows the role's label; the service is asked too, to prove that the role's id was
    // stored and that no other role came with it.
    EXPECT_EQ(auth().userRoleIds(cashier.id), QStringList{QStringLiteral("role-cashier")});

    // 5. Signing out gives a fresh sign-in page and no session.
    QPointer<QWidget> frame = window()->page();
    click(frame, QStringLiteral("logoutButton"));
    ASSERT_TRUE(waitForPage(QStringLiteral("loginPage")));
    EXPECT_EQ(auth().session(), nullptr);
    // The frame must be deleted and not merely hidden, or the signed-out user's pages would live
    // on behind the sign-in page.
    EXPECT_TRUE(waitDeleted(frame));
    QWidget* secondLogin = window()->page();
    EXPECT_EQ(child<QLineEdit>(secondLogin, QStringLiteral("usernameField"))->text(),
              QStringLiteral("admin"));
    EXPECT_TRUE(child<QLineEdit>(secondLogin, QStringLiteral("passwordField"))->text().isEmpty());

    // 6. The cashier's first sign-in asks for his own password, as the account is new.
    signIn(kCashierUsername, kCashierPassword);
    QPointer<QDialog> cashierChange =
        waitForDialog(secondLogin, QStringLiteral("changePasswordDialog"), 15000);
    ASSERT_NE(cashierChange, nullptr);
    ASSERT_NE(auth().session(), nullptr);
    // The sign-in page came up with the administrator's name typed in, so this shows that the
    // cashier's name replaced it.
    EXPECT_EQ(auth().session()->user.username, kCashierUsername);
    ASSERT_NO_FATAL_FAILURE(changePassword(cashierChange, kCashierPassword, kCashierNewPassword));
    ASSERT_TRUE(waitForPage(QStringLiteral("mainFrame")));
    EXPECT_FALSE(userNamed(kCashierUsername).mustChangePassword);
    EXPECT_EQ(signedInName(), kCashierName);
    // The permission is checked in the service and again through the sidebar entry, so a frame
    // that ignores the grants would be noticed.
    EXPECT_FALSE(auth().can(Permission::UsersManage));
    EXPECT_EQ(entry(kUsersModule), nullptr);
    EXPECT_NE(entry(kDashboardModule), nullptr);
    EXPECT_EQ(window()->page()->findChild<ui::UsersPage*>(), nullptr);
    EXPECT_NE(child<QToolButton>(window()->page(), QStringLiteral("logoutButton")), nullptr);
}

}  // namespace
}  // namespace tavro::test
