#pragma once

#include "core/async.h"
#include "core/auth/auth_service.h"

#include <QWidget>

#include <optional>
#include <vector>

class QStackedWidget;
class QTableView;

namespace tavro::ui {

class ProgressRing;
class StatCard;
class UsersTableModel;

// The module "المستخدمون والصلاحيات": the accounts with their roles, state and last sign-in,
// the dialog that creates or edits an account, and the dialog that edits a role's grants.
class UsersPage : public QWidget {
    Q_OBJECT
  public:
    explicit UsersPage(AuthService& auth, QWidget* parent = nullptr);

  private:
    void reload();
    void showData(std::vector<UserWithRoleNames> users, std::vector<LocalRole> roles);
    void fitTableHeight();
    void edit(std::optional<LocalAppUser> account);
    void openRoles();

    AuthService& auth_;
    QStackedWidget* stack_;
    ProgressRing* loading_;
    QWidget* content_;
    StatCard* usersStat_;
    StatCard* activeStat_;
    StatCard* rolesStat_;
    QTableView* table_;
    UsersTableModel* model_;
    // Only the newest load may fill the page.
    LatestRequest load_;
};

}  // namespace tavro::ui
