#include "features/back_office/account_model.h"

#include "core/text/money_text.h"
#include "features/back_office/account_list.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QFont>

namespace tavro::back_office {

AccountModel::AccountModel(QObject* parent) : QAbstractTableModel(parent) {}

void AccountModel::show(std::shared_ptr<const std::vector<AccountBalance>> balances,
                        std::vector<int> rows) {
    beginResetModel();
    balances_ = std::move(balances);
    rows_ = std::move(rows);
    endResetModel();
}

const AccountBalance& AccountModel::balance(int row) const {
    return (*balances_)[static_cast<size_t>(rows_.at(static_cast<size_t>(row)))];
}

int AccountModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int AccountModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AccountModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const AccountBalance& b = balance(index.row());
    const LocalAccount& a = b.account;
    if (role == IdRole) return a.id;
    QFont boldFont;
    boldFont.setBold(true);
    switch (index.column()) {
        case CodeColumn:
            if (role == Qt::DisplayRole) return a.code;
            break;
        case NameColumn:
            if (role == Qt::DisplayRole) {
                // One indent step under a parent, then the account's mark: a branch for a
                // postable account, a folder for a group.
                const QString indent = a.parentId ? QStringLiteral("    ") : QString();
                return indent + a.name;
            }
            if (role == IndentRole) return a.parentId.has_value();
            if (role == Qt::FontRole && !a.isPostable) return boldFont;
            if (role == Qt::ForegroundRole)
                return a.isPostable ? ui::color::onSurface : ui::color::primary;
            break;
        case TypeColumn:
            if (role == Qt::DisplayRole) return accountTypeWords(a.accountType);
            break;
        case NatureColumn:
            if (role == Qt::DisplayRole) return natureWords(a);
            break;
        case DebitColumn:
            if (role == Qt::EditRole) return qlonglong(b.debitMinor);
            if (role == Qt::DisplayRole) return moneyText(b.debitMinor);
            break;
        case CreditColumn:
            if (role == Qt::EditRole) return qlonglong(b.creditMinor);
            if (role == Qt::DisplayRole) return moneyText(b.creditMinor);
            break;
        case BalanceColumn:
            if (role == Qt::EditRole) return qlonglong(b.balanceMinor());
            if (role == Qt::DisplayRole) return moneyText(b.balanceMinor());
            if (role == Qt::FontRole) return boldFont;
            if (role == Qt::ForegroundRole && b.balanceMinor() < 0) return ui::color::danger;
            break;
        case LedgerColumn:
            if (role == Qt::ToolTipRole) return QStringLiteral("فتح دفتر الأستاذ");
            break;
        default:
            break;
    }
    return {};
}

QVariant AccountModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QStringList titles{
        QStringLiteral("الكود"),        QStringLiteral("الحساب"), QStringLiteral("التصنيف"),
        QStringLiteral("طبيعة الرصيد"), QStringLiteral("مدين"),   QStringLiteral("دائن"),
        QStringLiteral("الرصيد"),       QStringLiteral("الحركة"),
    };
    return titles.value(section);
}

}  // namespace tavro::back_office
