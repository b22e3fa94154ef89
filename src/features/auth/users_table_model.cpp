/*
 * Supplies a table view with one row per user account, fed by setAccounts and read back through
 * data. Each row comes from one UserWithRoleNames: the account itself fills most cells, and its
 * list of role names fills the roles cell. Row positions hold only until the next setAccounts, so
 * UserIdRole gives a key that outlives a reload.
 */
#include "features/auth/users_table_model.h"

#include <QFont>

namespace tavro::ui {

UsersTableModel::UsersTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void UsersTableModel::setAccounts(std::vector<UserWithRoleNames> users) {
    // The swap sits inside a model reset, so attached views drop their old indexes instead of
    // reading rows that no longer exist.
    beginResetModel();
    users_ = std::move(users);
    endResetModel();
}

int UsersTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(users_.size());
}

int UsersTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString UsersTableModel::lastLoginText(const std::optional<QDateTime>& at) {
    // A missing time and an invalid one both read as "not signed in yet".
    if (!at || !at->isValid()) return QStringLiteral("لم يدخل بعد");
    return at->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QVariant UsersTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(users_.size())) return {};
    const LocalAppUser& user = users_[index.row()].user;
    // Answered before the column switch, so a cell in any column yields its account's id.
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
            if (role == Qt::DisplayRole)
                return users_[index.row()].roleNames.join(QStringLiteral("، "));
            break;
        case StateColumn:
            if (role == Qt::DisplayRole)
                return user.isActive ? QStringLiteral("نشط") : QStringLiteral("موقوف");
            if (role == ActiveRole) return user.isActive;
            break;
        case ActionColumn:
            if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
                return QStringLiteral("تعديل المستخدم");
            break;
        case LastLoginColumn:
            if (role == Qt::DisplayRole) return lastLoginText(user.lastLoginAt);
            break;
        default:
            break;
    }
    // Reached by the cells whose case ended in a break. AlignLeading follows the layout direction,
    // so text starts at the right in a right-to-left window.
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeading | Qt::AlignVCenter);
    return {};
}

QVariant UsersTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The titles stand in the order of the Column enum, and a new column needs its title at the
    // same place. value() gives an empty string for a section past the end.
    static const QStringList titles = {
        QStringLiteral("المستخدم"), QStringLiteral("اسم الدخول"), QStringLiteral("الأدوار"),
        QStringLiteral("الحالة"),   QStringLiteral("آخر دخول"),   QStringLiteral("إجراء"),
    };
    return titles.value(section);
}

}  // namespace tavro::ui
