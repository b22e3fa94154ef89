/*
 * Serves expenses to Qt views from a shared read-only vector plus a list of positions in it, so
 * choosing or reordering rows needs no copy of an expense. show() replaces both parts in one model
 * reset. After that a cell request passes through expense(), which turns a table row into a vector
 * position, and data() picks the value by column and role. headerData() keeps its titles in the
 * column order of the header's enum.
 */
#include "features/back_office/expense_model.h"

#include "core/domain/statuses.h"
#include "core/text/money_text.h"
#include "features/back_office/expense_list.h"
#include "ui/theme.h"

#include <QFont>

namespace tavro::back_office {

ExpenseModel::ExpenseModel(QObject* parent) : QAbstractTableModel(parent) {}

void ExpenseModel::show(std::shared_ptr<const std::vector<LocalExpense>> expenses,
                        std::vector<int> rows) {
    // Both members change inside one reset because the positions in rows_ mean something just for
    // the vector they were computed from. Views then drop the indexes they held into the former
    // rows.
    beginResetModel();
    expenses_ = std::move(expenses);
    rows_ = std::move(rows);
    endResetModel();
}

const LocalExpense& ExpenseModel::expense(int row) const {
    // Two lookups: with rows_ holding 4 and 1, table row 0 is the fifth expense. at() throws on a
    // row outside the list, while the position found there is used unchecked, so callers of show()
    // must pass valid positions.
    return (*expenses_)[static_cast<size_t>(rows_.at(static_cast<size_t>(row)))];
}

int ExpenseModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ExpenseModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ExpenseModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const LocalExpense& e = expense(index.row());
    // Answered before the column switch, so a cell in any column yields the id of its row.
    if (role == IdRole) return e.id;
    switch (index.column()) {
        case NumberColumn:
            // The two characters are Unicode's left-to-right isolate and its closing mark; they
            // keep the number's parts in order inside right-to-left text.
            if (role == Qt::DisplayRole) return QChar(0x2066) + e.expenseNumber + QChar(0x2069);
            break;
        case DateColumn:
            if (role == Qt::DisplayRole)
                return QChar(0x2066) + expenseDateTimeText(e.expenseDate) + QChar(0x2069);
            break;
        case CategoryColumn:
            if (role == Qt::DisplayRole) return e.category;
            if (role == BadgeColorRole) return ui::color::primary;
            break;
        case DescriptionColumn:
            if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return e.description;
            break;
        case MethodColumn:
            if (role == Qt::DisplayRole) return expensePaymentWords(e.paymentMethod);
            break;
        case AmountColumn:
            // The edit role carries the bare integer, the display role the formatted text.
            if (role == Qt::EditRole) return qlonglong(e.amountMinor);
            if (role == Qt::DisplayRole) return moneyText(e.amountMinor);
            if (role == Qt::FontRole) {
                QFont font;
                font.setBold(true);
                return font;
            }
            break;
        case SyncColumn:
            if (role == Qt::DisplayRole) return expenseSyncWords(e.syncStatus);
            if (role == BadgeColorRole)
                return e.syncStatus == status::kSynced ? ui::color::success : ui::color::warning;
            break;
        case DetailsColumn:
            if (role == Qt::ToolTipRole) return QStringLiteral("عرض التفاصيل");
            break;
        default:
            break;
    }
    return {};
}

QVariant ExpenseModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Positions must follow the Column enum. value() gives an empty string for a section past the
    // end.
    static const QStringList titles{
        QStringLiteral("رقم المصروف"), QStringLiteral("التاريخ والوقت"), QStringLiteral("التصنيف"),
        QStringLiteral("البيان"),      QStringLiteral("طريقة الدفع"),    QStringLiteral("المبلغ"),
        QStringLiteral("المزامنة"),    QStringLiteral("التفاصيل"),
    };
    return titles.value(section);
}

}  // namespace tavro::back_office
