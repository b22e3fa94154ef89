/*
 * Drives the users screen: the table of accounts with its figures, the dialog that creates or
 * edits an account, and the dialog that sets the permissions of a role. SetUp signs the
 * administrator in but opens no page, so a test can prepare accounts first and have them in the
 * first load. Loading and saving finish later than the click that starts them, so the helpers wait
 * for the table, a dialog or a message. What the screen shows after a change is then compared with
 * what the service holds.
 */
#include "features/auth/users_page.h"
#include "features/auth/users_table_model.h"
#include "support/auth_screen_fixture.h"
#include "support/case_names.h"
#include "ui/error_text.h"
#include "ui/icon_button_delegate.h"
#include "ui/page_header.h"
#include "ui/stat_card.h"
#include "ui/switch_button.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>

#include <ctime>
#include <memory>
#include <ostream>

namespace tavro::test {
namespace {

using test::byName;
using test::PrintTo;

const QString kCashierRole = QStringLiteral("role-cashier");

// page_ is null until a test calls openPage, so the helpers that look into the page must not be
// used before that.
class UsersPageTest : public AuthScreenTest {
  protected:
    void SetUp() override {
        AuthScreenTest::SetUp();
        signInAdmin();
    }

    void openPage() {
        page_ = std::make_unique<ui::UsersPage>(auth());
        page_->resize(1200, 760);
        page_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
        // An exposed window may still be loading, so the rows are waited for separately.
        ASSERT_TRUE(waitLoaded());
    }

    ui::UsersPage* page() { return page_.get(); }
    QTableView* table() { return child<QTableView>(page(), QStringLiteral("usersTable")); }
    QAbstractItemModel* model() { return table()->model(); }

    // The page counts as loaded when its stack shows index 1. As long as no stack is found the
    // answer is no, and the wait goes on.
    bool waitLoaded() {
        return waitUntil(
            [this] {
                auto* stack = page()->findChild<QStackedWidget*>();
                return stack && stack->currentIndex() == 1;
            },
            10000);
    }

    QString stat(const char* name) { return child<ui::StatCard>(page(), name)->value(); }

    // Column 1 holds the sign-in name in its stored form, so look for sara and not for the Sara
    // that was typed. The result is -1 when no row has the name.
    int rowOf(const QString& username) {
        for (int row = 0; row < model()->rowCount(); ++row) {
            if (cell(row, 1) == username) return row;
        }
        return -1;
    }
    QString cell(int row, int column) {
        return model()->index(row, column).data(Qt::DisplayRole).toString();
    }
    QString rolesOf(const QString& username) {
        const int row = rowOf(username);
        // EXPECT_GE records a failure but does not leave the function, so the row is tested again
        // before it is used.
        EXPECT_GE(row, 0) << "no row for " << username.toStdString();
        return row >= 0 ? cell(row, 2) : QString();
    }

    // Without an id this opens the dialog for a new account, otherwise the edit dialog of the
    // account with that id. Null comes back when the id has no row.
    QDialog* openUserDialog(const QString& userId = {}) {
        if (userId.isEmpty()) {
            click(page(), QStringLiteral("newUserButton"));
        } else {
            int row = -1;
            for (int r = 0; r < model()->rowCount(); ++r) {
                if (model()->index(r, 0).data(ui::UsersTableModel::UserIdRole) == userId) row = r;
            }
            EXPECT_GE(row, 0) << "no row for " << userId.toStdString();
            if (row < 0) return nullptr;
            const QModelIndex action = model()->index(row, ui::UsersTableModel::ActionColumn);
            EXPECT_EQ(action.data(Qt::ToolTipRole).toString(), QStringLiteral("تعديل المستخدم"));
            // The button is painted by a delegate and is not a widget, so there is nothing to find
            // by name. Its rectangle is worked out from the cell's, and the click goes to the
            // viewport, whose coordinates visualRect uses. The layout direction is passed because
            // the screen may run from right to left.
            const QRect button = ui::IconButtonDelegate::buttonRect(table()->visualRect(action),
                                                                    table()->layoutDirection());
            QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, button.center());
        }
        return waitForDialog(page(), QStringLiteral("userDialog"));
    }

    // The boxes share one object name and are told apart by their roleId property. An unknown id
    // is recorded as a failure here, before null is returned.
    static QCheckBox* roleCheck(QDialog* dialog, const QString& roleId) {
        for (auto* check : dialog->findChildren<QCheckBox*>("roleCheck")) {
            if (check->property("roleId").toString() == roleId) return check;
        }
        ADD_FAILURE() << "no role row " << roleId.toStdString();
        return nullptr;
    }

    // Space toggles, so calling this on a ticked box clears it.
    static void tick(QCheckBox* check) { QTest::keyClick(check, Qt::Key_Space); }

    QDialog* openRolesDialog() {
        click(page(), QStringLiteral("rolesButton"));
        QPointer<QDialog> dialog = waitForDialog(page(), QStringLiteral("rolesDialog"));
        if (!dialog) return nullptr;
        // The save button becoming enabled is taken as the sign that the dialog has loaded its
        // data.
        EXPECT_TRUE(waitUntil(
            [&] { return child<QPushButton>(dialog, "savePermissionsButton")->isEnabled(); }));
        return dialog;
    }

    // The codes come back sorted, not in the order of the list, so a caller has to sort the list
    // it compares them with.
    static QStringList tickedCodes(QDialog* dialog) {
        QStringList codes;
        const QAbstractItemModel* list = child<QListView>(dialog, "permissionsList")->model();
        for (int row = 0; row < list->rowCount(); ++row) {
            const QModelIndex index = list->index(row, 0);
            // Qt::UserRole holds the permission's code, while the check state tells whether the
            // role has it.
            if (index.data(Qt::CheckStateRole).toInt() == Qt::Checked)
                codes << index.data(Qt::UserRole).toString();
        }
        codes.sort();
        return codes;
    }

    // Chooses the role by keyboard, as a user would, and waits for its grants.
    static void chooseRole(QDialog* dialog, const QString& name) {
        auto* combo = child<QComboBox>(dialog, "roleCombo");
        const int target = combo->findText(name);
        // findText answers -1 for an unknown name. No key press takes the index below 0, so
        // without this check the loop with the Up key would never end.
        ASSERT_GE(target, 0);
        while (combo->currentIndex() < target) QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > target) QTest::keyClick(combo, Qt::Key_Up);
        // The list is filled again when the new role's grants arrive.
        QTest::qWait(50);
        // This looks at the box and not at the permissions, so callers still wait for the ticks
        // they expect.
        ASSERT_TRUE(waitUntil([&] { return combo->currentText() == name; }));
    }

  private:
    std::unique_ptr<ui::UsersPage> page_;
};

TEST_F(UsersPageTest, TheTableModelIsSound) {
    ui::UsersTableModel model;
    // The tester follows the model's signals and, in Fatal mode, ends the program at the first
    // inconsistency.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setAccounts(auth().usersWithRoleNames());
    EXPECT_EQ(model.rowCount(), 1);
    // Filling, emptying and filling again puts both the removal and the return of rows under the
    // tester's eye.
    model.setAccounts({});
    model.setAccounts(auth().usersWithRoleNames());
    EXPECT_EQ(model.index(0, ui::UsersTableModel::UsernameColumn).data().toString(),
              QStringLiteral("admin"));
}

TEST_F(UsersPageTest, ShowsTheSeededAdministrator) {
    openPage();
    EXPECT_EQ(stat("usersStat"), QStringLiteral("1"));
    EXPECT_EQ(stat("activeUsersStat"), QStringLiteral("1"));
    EXPECT_EQ(stat("rolesStat"), QStringLiteral("4"));
    EXPECT_EQ(child<ui::StatCard>(page(), "usersStat")->label(), QStringLiteral("المستخدمون"));
    EXPECT_EQ(child<ui::StatCard>(page(), "activeUsersStat")->label(), QStringLiteral("النشطون"));
    EXPECT_EQ(child<ui::StatCard>(page(), "rolesStat")->label(), QStringLiteral("الأدوار"));

    const QStringList headers = {"المستخدم", "اسم الدخول", "الأدوار",
                                 "الحالة",   "آخر دخول",   "إجراء"};
    // Has to hold before the loop, which uses the column number as an index into headers.
    ASSERT_EQ(model()->columnCount(), headers.size());
    for (int column = 0; column < headers.size(); ++column) {
        EXPECT_EQ(model()->headerData(column, Qt::Horizontal).toString(), headers[column]);
    }

    ASSERT_EQ(model()->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), QStringLiteral("مدير النظام"));
    EXPECT_TRUE(model()->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(cell(0, 1), QStringLiteral("admin"));
    EXPECT_EQ(rolesOf(QStringLiteral("admin")), QStringLiteral("مدير النظام"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("نشط"));
    // The administrator signed in during SetUp, so the optional time holds a value and may be
    // dereferenced.
    const QDateTime signedIn = *auth().session()->user.lastLoginAt;
    EXPECT_EQ(cell(0, 4), signedIn.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    EXPECT_EQ(child<ui::PageHeader>(page(), QString())->title(),
              QStringLiteral("المستخدمون والصلاحيات"));
}

TEST_F(UsersPageTest, TheLastSignInIsShownInLocalTime) {
    // The shop's zone, whatever the runner set.
    qputenv("TZ", "Asia/Jerusalem");
    // Makes the C library read TZ again, so the new zone is in force before the page formats a
    // time.
    tzset();
    // 10:05 UTC is 13:05 in Jerusalem in summer.
    database().customStatement(
        QStringLiteral("UPDATE app_users SET last_login_at = ? WHERE id = 'user-admin'"),
        {db::SqlValue(
            int64_t(QDateTime(QDate(2024, 7, 1), QTime(10, 5), Qt::UTC).toSecsSinceEpoch()))});
    // Opened only after the row was changed, so the first load already reads the new time.
    openPage();
    EXPECT_EQ(cell(0, 4), QStringLiteral("2024-07-01 13:05"));
}

TEST_F(UsersPageTest, CreatesAnAccountThroughTheDialog) {
    openPage();
    QPointer<QDialog> dialog = openUserDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("إضافة مستخدم"));
    EXPECT_EQ(child<QLineEdit>(dialog, "passwordField")->echoMode(), QLineEdit::Password);
    // The label is recognised by its text alone, and |= keeps a match whichever label it is found
    // on.
    bool passwordLabel = false;
    for (auto* label : dialog->findChildren<QLabel*>())
        passwordLabel |= label->text() == QStringLiteral("كلمة المرور");
    EXPECT_TRUE(passwordLabel);
    EXPECT_TRUE(child<ui::SwitchButton>(dialog, "activeSwitch")->isChecked());
    // One row per active role, by name.
    QStringList roleNames;
    for (auto* check : dialog->findChildren<QCheckBox*>("roleCheck")) roleNames << check->text();
    EXPECT_EQ(roleNames, (QStringList{"أمين مخزن", "كاشير", "محاسب", "مدير النظام"}));

    typeInto(dialog, "displayNameField", QStringLiteral("سارة"));
    // Typed with spaces and a capital to show that the account is stored as sara.
    typeInto(dialog, "usernameField", QStringLiteral("  Sara "));
    typeInto(dialog, "passwordField", QStringLiteral("Sara-Pass-1"));
    tick(roleCheck(dialog, kCashierRole));
    click(dialog, "saveButton");

    ASSERT_TRUE(waitClosed(dialog));
    // The dialog may close before the table has been read again, so its closing is not enough to
    // go on.
    ASSERT_TRUE(waitUntil([&] { return rowOf(QStringLiteral("sara")) >= 0; }));
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(stat("usersStat"), QStringLiteral("2"));
    EXPECT_EQ(stat("activeUsersStat"), QStringLiteral("2"));
    // Looked up only now, because a reload may move rows.
    const int row = rowOf(QStringLiteral("sara"));
    EXPECT_EQ(cell(row, 0), QStringLiteral("سارة"));
    EXPECT_EQ(cell(row, 3), QStringLiteral("نشط"));
    EXPECT_EQ(cell(row, 4), QStringLiteral("لم يدخل بعد"));
    EXPECT_EQ(rolesOf(QStringLiteral("sara")), QStringLiteral("كاشير"));
    // The password was chosen by the administrator, so the owner has to replace it at the first
    // sign-in.
    EXPECT_TRUE(userNamed(QStringLiteral("sara")).mustChangePassword);
}

struct SaveRefusal {
    const char* name;
    const char* username;
    const char* password;
    bool withRole;
    // The full text as displayed, with the prefix that stands for the kind of error.
    const char* shown;
};

class UserDialogRefusalTest : public UsersPageTest,
                              public ::testing::WithParamInterface<SaveRefusal> {};

TEST_P(UserDialogRefusalTest, ShowsTheRefusalInsideTheDialog) {
    openPage();
    QPointer<QDialog> dialog = openUserDialog();
    ASSERT_NE(dialog, nullptr);
    const SaveRefusal& c = GetParam();
    typeInto(dialog, "displayNameField", QStringLiteral("حساب جديد"));
    typeInto(dialog, "usernameField", QString::fromUtf8(c.username));
    typeInto(dialog, "passwordField", QString::fromUtf8(c.password));
    // Left out for the case without a role, where the dialog is saved with no box ticked.
    if (c.withRole) tick(roleCheck(dialog, kCashierRole));
    click(dialog, "saveButton");

    auto* error = child<ui::ErrorText>(dialog, "formError");
    ASSERT_TRUE(waitUntil([&] { return !error->text().isEmpty(); }, 15000));
    EXPECT_EQ(error->text(), QString::fromUtf8(c.shown));
    EXPECT_FALSE(error->isHidden());
    EXPECT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(child<QLineEdit>(dialog, "usernameField")->text(), QString::fromUtf8(c.username));
    // Still just the administrator, so the refused account was not stored.
    EXPECT_EQ(auth().users().size(), 1u);
}

// Each case breaks one rule and keeps the others: no role, then 5 characters where 8 are needed,
// then a name that differs from the seeded admin only in case.
INSTANTIATE_TEST_SUITE_P(
    Refusals, UserDialogRefusalTest,
    ::testing::Values(SaveRefusal{"NoRole", "noor", "Noor-Pass-1", false,
                                  "Invalid argument(s): اسم المستخدم والاسم والدور مطلوبة."},
                      SaveRefusal{"ShortPassword", "noor", "12345", true,
                                  "Invalid argument(s): كلمة المرور يجب ألا تقل عن 8 أحرف."},
                      SaveRefusal{"TakenName", "ADMIN", "Noor-Pass-1", true,
                                  "Bad state: اسم المستخدم مستخدم مسبقًا."}),
    byName);

TEST_F(UsersPageTest, EditsAnAccountThroughTheDialog) {
    // Kept as the state before the edit, to show later that the password hash did not change.
    const LocalAppUser before =
        createUser(QStringLiteral("omar"), QStringLiteral("Omar-Pass-1"), {kCashierRole});
    openPage();
    EXPECT_EQ(stat("usersStat"), QStringLiteral("2"));

    QPointer<QDialog> dialog = openUserDialog(before.id);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("تعديل المستخدم"));
    EXPECT_EQ(child<QLineEdit>(dialog, "displayNameField")->text(), before.displayName);
    EXPECT_EQ(child<QLineEdit>(dialog, "usernameField")->text(), QStringLiteral("omar"));
    // The field opens empty and is left so, which must mean that the old password stays.
    EXPECT_TRUE(child<QLineEdit>(dialog, "passwordField")->text().isEmpty());
    bool optionalLabel = false;
    for (auto* label : dialog->findChildren<QLabel*>())
        optionalLabel |= label->text() == QStringLiteral("كلمة مرور جديدة (اختياري)");
    EXPECT_TRUE(optionalLabel);
    EXPECT_TRUE(roleCheck(dialog, kCashierRole)->isChecked());
    EXPECT_FALSE(roleCheck(dialog, QStringLiteral("role-admin"))->isChecked());

    typeInto(dialog, "displayNameField", QStringLiteral("عمر الكاشير"));
    // Adds a second role to the cashier role the account already has.
    tick(roleCheck(dialog, QStringLiteral("role-stock")));
    // One click turns the active switch off, which must bring the active count from 2 down to 1.
    QTest::mouseClick(child<ui::SwitchButton>(dialog, "activeSwitch"), Qt::LeftButton);
    click(dialog, "saveButton");

    ASSERT_TRUE(waitClosed(dialog));
    // The row was there before the save, so the wait is for the new display name and not for the
    // row.
    ASSERT_TRUE(waitUntil([&] {
        const int row = rowOf(QStringLiteral("omar"));
        return row >= 0 && cell(row, 0) == QStringLiteral("عمر الكاشير");
    }));
    const int row = rowOf(QStringLiteral("omar"));
    EXPECT_EQ(cell(row, 3), QStringLiteral("موقوف"));
    EXPECT_EQ(stat("usersStat"), QStringLiteral("2"));
    EXPECT_EQ(stat("activeUsersStat"), QStringLiteral("1"));
    // Named in the order of the role list, not the order ticked.
    EXPECT_EQ(rolesOf(QStringLiteral("omar")), QStringLiteral("أمين مخزن، كاشير"));

    const LocalAppUser after = userNamed(QStringLiteral("omar"));
    EXPECT_EQ(after.passwordHash, before.passwordHash);
    EXPECT_FALSE(after.isActive);
    // The service gives the ids with the cashier first, the reverse of the names on the screen,
    // which follow the role list.
    EXPECT_EQ(auth().userRoleIds(after.id), (QStringList{kCashierRole, "role-stock"}));
}

TEST_F(UsersPageTest, CancelLeavesThePageAsItWas) {
    openPage();
    QPointer<QDialog> dialog = openUserDialog();
    ASSERT_NE(dialog, nullptr);
    typeInto(dialog, "usernameField", QStringLiteral("ghost"));
    click(dialog, "cancelButton");
    ASSERT_TRUE(waitClosed(dialog));
    // Gives an account that was saved by mistake time to appear before the rows are counted.
    QTest::qWait(200);
    EXPECT_EQ(model()->rowCount(), 1);
    EXPECT_EQ(auth().users().size(), 1u);
}

TEST_F(UsersPageTest, TheRolesDialogOpensOnTheFirstRoleByName) {
    openPage();
    QPointer<QDialog> dialog = openRolesDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("صلاحيات الأدوار"));
    // The roles are listed by name, which puts the stock keeper first.
    EXPECT_EQ(child<QComboBox>(dialog, "roleCombo")->currentText(), QStringLiteral("أمين مخزن"));
    EXPECT_EQ(child<QListView>(dialog, "permissionsList")->model()->rowCount(), 30);
    QStringList stock = {"dashboard.view",   "products.view",  "products.manage", "inventory.view",
                         "inventory.adjust", "purchases.view", "labels.print"};
    // tickedCodes sorts its result, so the expected list needs the same order.
    stock.sort();
    EXPECT_EQ(tickedCodes(dialog), stock);

    chooseRole(dialog, QStringLiteral("كاشير"));
    QStringList cashier = {"dashboard.view", "pos.use",     "sales.view",   "sales.create",
                           "customers.view", "shifts.view", "shifts.manage"};
    cashier.sort();
    // The ticks of the new role may arrive after chooseRole has returned, so the comparison is
    // repeated until it holds.
    ASSERT_TRUE(waitUntil([&] { return tickedCodes(dialog) == cashier; }));
}

TEST_F(UsersPageTest, TheAdministratorRoleKeepsEveryPermission) {
    openPage();
    QPointer<QDialog> dialog = openRolesDialog();
    ASSERT_NE(dialog, nullptr);
    chooseRole(dialog, QStringLiteral("مدير النظام"));
    ASSERT_TRUE(waitUntil([&] { return tickedCodes(dialog).size() == 30; }));

    auto* list = child<QListView>(dialog, "permissionsList");
    // Space acts on the current row, so the first permission is made current. Clearing it leaves
    // 29 of 30.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list->viewport(), Qt::Key_Space);
    ASSERT_EQ(tickedCodes(dialog).size(), 29);
    click(dialog, "savePermissionsButton");
    EXPECT_TRUE(waitForSnackBar(dialog, "Bad state: لا يمكن تقليل صلاحيات دور مدير النظام."));
    EXPECT_TRUE(dialog && dialog->isVisible());
    // The refusal does not reset the dialog: the 29 ticks remain there while the stored role keeps
    // its 30.
    EXPECT_EQ(tickedCodes(dialog).size(), 29);
    EXPECT_EQ(auth().rolePermissionCodes("role-admin").size(), 30);

    // The same row is still current, so a second Space ticks the permission that was cleared.
    QTest::keyClick(list->viewport(), Qt::Key_Space);
    ASSERT_EQ(tickedCodes(dialog).size(), 30);
    click(dialog, "savePermissionsButton");
    EXPECT_TRUE(waitForSnackBar(dialog, QStringLiteral("حُفظت الصلاحيات")));
    EXPECT_TRUE(dialog && dialog->isVisible());
    // Two saves were tried, and only the accepted one may leave a row in the outbox.
    EXPECT_EQ(outboxRows(QStringLiteral("role")), 1);
}

TEST_F(UsersPageTest, SavedGrantsAreWhatTheRoleHoldsAfterwards) {
    openPage();
    QPointer<QDialog> dialog = openRolesDialog();
    ASSERT_NE(dialog, nullptr);
    auto* list = child<QListView>(dialog, "permissionsList");
    // Tick the first permission that the stock keeper lacks.
    int row = 0;
    while (list->model()->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked) ++row;
    // The stock keeper holds 7 of the 30 permissions, so the loop above stops at an unticked row
    // within the list.
    const QString code = list->model()->index(row, 0).data(Qt::UserRole).toString();
    list->setCurrentIndex(list->model()->index(row, 0));
    QTest::keyClick(list->viewport(), Qt::Key_Space);
    click(dialog, "savePermissionsButton");
    ASSERT_TRUE(waitForSnackBar(dialog, QStringLiteral("حُفظت الصلاحيات")));
    EXPECT_TRUE(auth().rolePermissionCodes("role-stock").contains(code));
    // The 7 seeded codes and the new one make 8, so the save added a grant and lost none.
    EXPECT_EQ(auth().rolePermissionCodes("role-stock").size(), 8);
}

}  // namespace
}  // namespace tavro::test
