/*
 * Answers the customers table from a shared catalogue index and a list of row numbers in it.
 * setRows swaps both within one model reset, so data never pairs row numbers with another index.
 * data turns the model row into an index row, then answers by column and role; the delegates set
 * by the view ask for the extra roles. Ticks arrive separately through setSelection, which
 * refreshes the check box column without resetting the rows.
 */
#include "features/parties/customer_catalog_model.h"

#include "core/text/money_text.h"
#include "features/parties/party_cells.h"
#include "ui/theme.h"

#include <QFont>

namespace tavro::parties {

namespace {

// One caption for each Column value, in the same order, because headerData uses the section as the
// position. A new column needs an entry at the same place. The first is empty since that header
// shows a check box.
const QStringList kHeaders{QString(),
                           QStringLiteral("العميل"),
                           QStringLiteral("الهاتف"),
                           QStringLiteral("الرصيد"),
                           QStringLiteral("المتاح"),
                           QStringLiteral("الائتمان"),
                           QStringLiteral("المتأخر"),
                           QStringLiteral("المبيعات"),
                           QStringLiteral("الفواتير / المتوسط"),
                           QStringLiteral("آخر فاتورة"),
                           QStringLiteral("الحساب"),
                           QStringLiteral("المزامنة"),
                           QStringLiteral("الإجراءات")};

}  // namespace

CustomerCatalogModel::CustomerCatalogModel(QObject* parent) : QAbstractTableModel(parent) {}

void CustomerCatalogModel::setRows(std::shared_ptr<const CustomerCatalogIndex> index,
                                   std::vector<int> rows) {
    // Both members change between begin and end of the reset, so views drop their old model
    // indexes and do not read a half-changed state.
    beginResetModel();
    index_ = std::move(index);
    rows_ = std::move(rows);
    endResetModel();
}

void CustomerCatalogModel::setSelection(const QSet<QString>& ids, bool pageTicked) {
    selected_ = ids;
    // The header is repainted only when its box really changes; the cells below are announced on
    // every call, as ids can change while the header box stays the same.
    if (pageTicked != pageTicked_) {
        pageTicked_ = pageTicked;
        Q_EMIT headerDataChanged(Qt::Horizontal, SelectColumn, SelectColumn);
    }
    // Without rows the last row would be -1 and the model index invalid, so nothing is announced.
    if (!rows_.empty())
        Q_EMIT dataChanged(index(0, SelectColumn), index(rowCount() - 1, SelectColumn),
                           {Qt::DecorationRole});
}

int CustomerCatalogModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows; a count under a valid parent would make it look like a tree.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CustomerCatalogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CustomerCatalogModel::data(const QModelIndex& at, int role) const {
    // index_ is null until the first setRows. The row check also keeps a row past the end from
    // reaching rows_.at, which would throw.
    if (!at.isValid() || !index_ || at.row() >= rowCount()) return {};
    const int row = indexRow(at.row());
    const LocalParty& party = index_->party(row);
    const CustomerCatalogRow& f = index_->figures(row);
    // Answered before the column is looked at, so the id can be read from any cell of the row.
    if (role == IdRole) return party.id;
    const int column = at.column();
    if (column == SelectColumn) {
        // Drawn as the header's box is, whatever the style does with check indicators.
        if (role == Qt::DecorationRole) return checkBoxIcon(selected_.contains(party.id));
        return {};
    }
    const auto badge = [&](const Badge& b) -> QVariant {
        if (role == Qt::DisplayRole) return b.text;
        if (role == ColorRole) return toneColor(b.tone);
        return {};
    };
    // Gives the plain number under AmountRole for the money delegate and the formatted text under
    // DisplayRole. AmountRole is Qt::EditRole, so the two never collide.
    const auto amount = [&](int64_t minor) -> QVariant {
        if (role == AmountRole) return qlonglong(minor);
        if (role == Qt::DisplayRole) return moneyText(minor);
        return {};
    };
    switch (column) {
        case CustomerColumn:
            if (role == LinesRole)
                return QVariant::fromValue(
                    CellLines{CellLine::bold(party.name), CellLine::plain(party.code)});
            if (role == Qt::DisplayRole) return party.name;
            return {};
        case PhoneColumn:
            if (role == Qt::DisplayRole) return party.phone.value_or(QStringLiteral("—"));
            return {};
        case BalanceColumn:
            // Only the font is special for the balance; all other roles go on to the shared amount
            // answer.
            if (role == Qt::FontRole) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            return amount(f.balanceMinor);
        case AvailableColumn:
            if (role == Qt::DisplayRole)
                return availableCreditText(party.creditLimitMinor, f.balanceMinor);
            return {};
        case CreditColumn:
            return badge(creditBadge(party.creditLimitMinor, f.balanceMinor));
        case OverdueColumn:
            return amount(f.overdueMinor);
        case SalesColumn:
            return amount(f.salesMinor);
        case InvoicesColumn:
            // Joins count and average into one text, so this column offers no number under
            // AmountRole and needs no money delegate.
            if (role == Qt::DisplayRole)
                return QString::number(f.invoiceCount) + QStringLiteral(" / ") +
                       moneyText(averageMinor(f.salesMinor, f.invoiceCount));
            return {};
        case LastInvoiceColumn:
            if (role == Qt::DisplayRole) return accountDateText(f.lastInvoiceDate);
            return {};
        case AccountColumn:
            return badge(accountBadge(party));
        case SyncColumn:
            return badge(syncBadge(party.syncStatus));
        // The actions column ends here: it has no data of its own, and the view gives it a row
        // menu delegate.
        default:
            return {};
    }
}

QVariant CustomerCatalogModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
    // The range check guards kHeaders.at below, which must not be called with a position outside
    // the list.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
    if (section == SelectColumn && role == Qt::DecorationRole) return checkBoxIcon(pageTicked_);
    if (role == Qt::DisplayRole) return kHeaders.at(section);
    return {};
}

}  // namespace tavro::parties
