#pragma once

#include "core/auth/auth_service.h"

#include <QAbstractTableModel>

#include <vector>

namespace tavro::ui {

// The users page's table: one row per account, in the order given.
class UsersTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        NameColumn,
        UsernameColumn,
        RolesColumn,
        StateColumn,
        LastLoginColumn,
        ActionColumn,
        ColumnCount
    };
    // True for an active account in the state column, for the chip's colour. The action column
    // holds no text: its delegate draws the edit button, whose tooltip is the cell's.
    static constexpr int ActiveRole = Qt::UserRole + 1;
    static constexpr int UserIdRole = Qt::UserRole + 2;

    explicit UsersTableModel(QObject* parent = nullptr);

    void setAccounts(std::vector<UserWithRoleNames> users);

    const LocalAppUser& account(int row) const { return users_.at(row).user; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // "2024-05-01 13:45" in local time, or "لم يدخل بعد".
    static QString lastLoginText(const std::optional<QDateTime>& at);

  private:
    std::vector<UserWithRoleNames> users_;
};

}  // namespace tavro::ui
