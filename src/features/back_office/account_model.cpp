/*
 * Presents a filtered list of account balances as a table. It holds a shared, read-only vector of
 * balances plus a list of indexes into it, so a changed filter replaces only the indexes and
 * copies no balance. show() sets both together, and balance() resolves a table row through them
 * for data() and for callers.
 */
#include "features/back_office/account_model.h"

#include "core/text/money_text.h"
#include "features/back_office/account_list.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace tavro::back_office {

namespace {

// The account's mark: a grey branch for a postable account, a folder in the primary colour for a
// group; an account under a parent gets it one step further in, by blank space at the reading
// start of the picture.
QIcon accountMark(bool postable, bool indented) {
    constexpr int kGlyph = 18;
    constexpr int kStep = 22;
    const QPixmap glyph =
        ui::glyphIcon(postable ? ui::glyph::subdirectory : ui::glyph::folder,
                      postable ? ui::color::onSurfaceVariant : ui::color::primary, kGlyph)
            .pixmap(kGlyph, kGlyph);
    // An indented mark is 18 + 22 = 40 pixels wide, a plain one 18. A view needs an icon size of
    // at least 40 by 18 to show the indented mark unscaled.
    QPixmap mark(kGlyph + (indented ? kStep : 0), kGlyph);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    // The cell draws its picture at the reading start (the right): the glyph stands on the left
    // of the blank.
    painter.drawPixmap(0, 0, glyph);
    return QIcon(mark);
}

}  // namespace

AccountModel::AccountModel(QObject* parent) : QAbstractTableModel(parent) {}

void AccountModel::show(std::shared_ptr<const std::vector<AccountBalance>> balances,
                        std::vector<int> rows) {
    // Both members change within one reset, so a view never sees indexes of one read paired with
    // balances of another.
    beginResetModel();
    balances_ = std::move(balances);
    rows_ = std::move(rows);
    endResetModel();
}

const AccountBalance& AccountModel::balance(int row) const {
    // Two steps: with rows_ = {0, 2}, table row 1 is the third balance. The row is checked by
    // at(), but the index it yields is not, so rows_ must belong to balances_.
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
    // The id is given for every column, so any cell identifies its account.
    if (role == IdRole) return a.id;
    QFont boldFont;
    boldFont.setBold(true);
    switch (index.column()) {
        case CodeColumn:
            if (role == Qt::DisplayRole) return a.code;
            break;
        case NameColumn:
            if (role == Qt::DisplayRole) return a.name;
            if (role == Qt::DecorationRole)
                return accountMark(a.isPostable, a.parentId.has_value());
            if (role == IndentRole) return a.parentId.has_value();
            // Group accounts stand out by bold text in the primary colour, matching their folder
            // mark.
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
            // EditRole carries the raw minor units as a number, while DisplayRole carries
            // formatted text. Anything that compares or computes must read the former, since
            // formatted amounts do not order as numbers.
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
            // Only a negative balance gets a colour of its own; otherwise the empty answer leaves
            // the view's default.
            if (role == Qt::ForegroundRole && b.balanceMinor() < 0) return ui::color::danger;
            break;
        case LedgerColumn:
            // The column has no text; this tooltip is all the model supplies for it.
            if (role == Qt::ToolTipRole) return QStringLiteral("فتح دفتر الأستاذ");
            break;
        default:
            break;
    }
    return {};
}

QVariant AccountModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // One title per Column value, in the same order. A section past the end gets an empty string.
    static const QStringList titles{
        QStringLiteral("الكود"),        QStringLiteral("الحساب"), QStringLiteral("التصنيف"),
        QStringLiteral("طبيعة الرصيد"), QStringLiteral("مدين"),   QStringLiteral("دائن"),
        QStringLiteral("الرصيد"),       QStringLiteral("الحركة"),
    };
    return titles.value(section);
}

}  // namespace tavro::back_office
