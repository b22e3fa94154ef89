#pragma once

#include "core/database/app_database.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>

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
    // True for an active account in the state column, for the chip's colour.
    static constexpr int ActiveRole = Qt::UserRole + 1;
    static constexpr int UserIdRole = Qt::UserRole + 2;

    explicit UsersTableModel(QObject* parent = nullptr);

    // `roles` is the page's role list: it names the roles and gives their order.
    void setAccounts(std::vector<LocalAppUser> users, std::vector<LocalRole> roles);
    // The account's role ids, read with their own call; the roles cell is empty until then.
    void setRoleIds(const QString& userId, const QStringList& roleIds);

    const LocalAppUser& account(int row) const { return users_.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // "2024-05-01 13:45" in local time, or "لم يدخل بعد".
    static QString lastLoginText(const std::optional<QDateTime>& at);

  private:
    QString roleNames(const QString& userId) const;

    std::vector<LocalAppUser> users_;
    std::vector<LocalRole> roles_;
    QHash<QString, QStringList> roleIds_;
};

}  // namespace tavro::ui
