#include "features/auth/users_table_model.h"

#include <QFont>

namespace tavro::ui {

UsersTableModel::UsersTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void UsersTableModel::setAccounts(std::vector<LocalAppUser> users, std::vector<LocalRole> roles) {
    beginResetModel();
    users_ = std::move(users);
    roles_ = std::move(roles);
    roleIds_.clear();
    endResetModel();
}

void UsersTableModel::setRoleIds(const QString& userId, const QStringList& roleIds) {
    roleIds_.insert(userId, roleIds);
    for (int row = 0; row < int(users_.size()); ++row) {
        if (users_[row].id != userId) continue;
        const QModelIndex cell = index(row, RolesColumn);
        Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
    }
}

int UsersTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(users_.size());
}

int UsersTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString UsersTableModel::lastLoginText(const std::optional<QDateTime>& at) {
    if (!at || !at->isValid()) return QStringLiteral("لم يدخل بعد");
    return at->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString UsersTableModel::roleNames(const QString& userId) const {
    const auto found = roleIds_.constFind(userId);
    if (found == roleIds_.constEnd()) return {};
    QStringList names;
    for (const LocalRole& role : roles_) {
        if (found->contains(role.id)) names << role.name;
    }
    return names.join(QStringLiteral("، "));
}

QVariant UsersTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(users_.size())) return {};
    const LocalAppUser& user = users_[index.row()];
    if (role == UserIdRole) return user.id;
    switch (index.column()) {
        case NameColumn:
            if (role == Qt::DisplayRole) return user.displayName;
            if (role == Qt::FontRole) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            break;
        case UsernameColumn:
            if (role == Qt::DisplayRole) return user.username;
            break;
        case RolesColumn:
            if (role == Qt::DisplayRole) return roleNames(user.id);
            break;
        case StateColumn:
            if (role == Qt::DisplayRole)
                return user.isActive ? QStringLiteral("نشط") : QStringLiteral("موقوف");
            if (role == ActiveRole) return user.isActive;
            break;
        case LastLoginColumn:
            if (role == Qt::DisplayRole) return lastLoginText(user.lastLoginAt);
            break;
        default:
            break;
    }
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeading | Qt::AlignVCenter);
    return {};
}

QVariant UsersTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QStringList titles = {
        QStringLiteral("المستخدم"), QStringLiteral("اسم الدخول"), QStringLiteral("الأدوار"),
        QStringLiteral("الحالة"),   QStringLiteral("آخر دخول"),   QStringLiteral("إجراء"),
    };
    return titles.value(section);
}

}  // namespace tavro::ui
