/*
 * Supplies a supplier table with cells, tick boxes and headers. Its rows are numbers into a shared
 * index, and setRows() replaces both together, since the numbers are valid only for that index.
 * linesOf() composes each cell once for both the structured and the plain text role, so the two
 * show the same content. Ticks are held separately by supplier id, and setSelection() changes them
 * without resetting the table.
 */
#include "features/parties/supplier_catalog_model.h"

#include "core/text/money_text.h"
#include "features/parties/party_cells.h"

namespace tavro::parties {

namespace {

// headerData() picks from this list by section number, so the order must follow the model's
// columns. The first caption is empty because that column shows a tick box instead.
const QStringList kHeaders{QString(),
                           QStringLiteral("المورد"),
                           QStringLiteral("الاتصال"),
                           QStringLiteral("الحساب المالي"),
                           QStringLiteral("التأخر والاستحقاق"),
                           QStringLiteral("الفواتير"),
                           QStringLiteral("المنتجات والطلبات"),
                           QStringLiteral("آخر حركة"),
                           QStringLiteral("الحالة"),
                           QStringLiteral("الإجراءات")};

// Composes the lines of one cell from the party and its figures. Due and overdue amounts are
// flagged only above zero, so a balance of 0 stays unflagged. A column without a case, such as the
// tick box column, gives no lines.
CellLines linesOf(int column, const LocalParty& p, const SupplierCatalogRow& f) {
    switch (column) {
        case SupplierCatalogModel::SupplierColumn:
            return {CellLine::bold(p.name), CellLine::plain(p.code)};
        case SupplierCatalogModel::ContactColumn:
            return {CellLine::plain(p.phone.value_or(QStringLiteral("—"))),
                    CellLine::plain(p.contactName.value_or(QStringLiteral("لا توجد جهة اتصال")))};
        case SupplierCatalogModel::AccountColumn:
            return {CellLine::plain(QStringLiteral("مشتريات ") + moneyText(f.purchasesMinor)),
                    CellLine::plain(QStringLiteral("مدفوع ") + moneyText(f.paidMinor)),
                    CellLine::flagged(QStringLiteral("مستحق ") + moneyText(f.dueMinor),
                                      f.dueMinor > 0)};
        case SupplierCatalogModel::DueColumn:
            return {CellLine::flagged(QStringLiteral("متأخر ") + moneyText(f.overdueMinor),
                                      f.overdueMinor > 0),
                    CellLine::plain(QStringLiteral("القادم ") + accountDateText(f.nextDueDate))};
        // The average is worked out here from the purchases total and the invoice count of the
        // same catalogue row, so it agrees with the amounts shown beside it.
        case SupplierCatalogModel::InvoicesColumn:
            return {CellLine::plain(QString::number(f.invoiceCount) + QStringLiteral(" فاتورة")),
                    CellLine::plain(QStringLiteral("متوسط ") +
                                    moneyText(averageMinor(f.purchasesMinor, f.invoiceCount)))};
        case SupplierCatalogModel::ProductsColumn:
            return {
                CellLine::plain(QString::number(f.linkedProductCount) + QStringLiteral(" منتج")),
                CellLine::plain(QString::number(f.openOrderCount) + QStringLiteral(" طلب مفتوح"))};
        case SupplierCatalogModel::LastMovementColumn:
            return {CellLine::plain(QStringLiteral("شراء ") + accountDateText(f.lastPurchaseDate)),
                    CellLine::plain(QStringLiteral("دفعة ") + accountDateText(f.lastPaymentDate))};
        case SupplierCatalogModel::StateColumn:
            return {CellLine::badge(accountBadge(p)), CellLine::badge(syncBadge(p.syncStatus))};
        default:
            return {};
    }
}

}  // namespace

SupplierCatalogModel::SupplierCatalogModel(QObject* parent) : QAbstractTableModel(parent) {}

// Holding the index through a shared pointer keeps it alive for as long as its row numbers are in
// use here, even if the caller lets go of it.
void SupplierCatalogModel::setRows(std::shared_ptr<const SupplierCatalogIndex> index,
                                   std::vector<int> rows) {
    beginResetModel();
    index_ = std::move(index);
    rows_ = std::move(rows);
    endResetModel();
}

// Updates the ticks without a reset, so the view need not rebuild its rows. The header is
// announced only when its tick really changes, while the column's cells are announced on each call
// that finds rows, limited to the decoration role.
void SupplierCatalogModel::setSelection(const QSet<QString>& ids, bool pageTicked) {
    selected_ = ids;
    if (pageTicked != pageTicked_) {
        pageTicked_ = pageTicked;
        Q_EMIT headerDataChanged(Qt::Horizontal, SelectColumn, SelectColumn);
    }
    // With no rows, the last row would be -1 and the range would consist of invalid indexes.
    if (!rows_.empty())
        Q_EMIT dataChanged(index(0, SelectColumn), index(rowCount() - 1, SelectColumn),
                           {Qt::DecorationRole});
}

int SupplierCatalogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SupplierCatalogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Answers nothing until an index has been set. The view's row is a position in rows_, so it is
// converted to the index's own numbering before the party or the figures are looked up.
QVariant SupplierCatalogModel::data(const QModelIndex& at, int role) const {
    if (!at.isValid() || !index_ || at.row() >= rowCount()) return {};
    const int row = indexRow(at.row());
    const LocalParty& party = index_->party(row);
    // Tested before the column, so a cell in any column, the tick box one included, gives the
    // supplier's id.
    if (role == IdRole) return party.id;
    if (at.column() == SelectColumn) {
        // Drawn as the header's box is, whatever the style does with check indicators.
        if (role == Qt::DecorationRole) return checkBoxIcon(selected_.contains(party.id));
        return {};
    }
    if (role == LinesRole)
        return QVariant::fromValue(linesOf(at.column(), party, index_->figures(row)));
    // Joins the same lines with newlines for consumers that know only plain text; the supplier
    // cell becomes the name, a line break and the code.
    if (role == Qt::DisplayRole)
        return lineTexts(linesOf(at.column(), party, index_->figures(row))).join(QLatin1Char('\n'));
    return {};
}

QVariant SupplierCatalogModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
    // The tick box header is an icon under the decoration role, drawn by the same checkBoxIcon()
    // as the cells; it reflects pageTicked_, not the set of selected ids.
    if (section == SelectColumn && role == Qt::DecorationRole) return checkBoxIcon(pageTicked_);
    if (role == Qt::DisplayRole) return kHeaders.at(section);
    return {};
}

}  // namespace tavro::parties
