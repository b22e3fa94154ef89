/*
 * Turns the register's documents into cell texts, colours, raw amounts and headers. A view row is
 * not a document's place in the register: positions_ maps the row to a place in index_, so a new
 * filter or order needs only a new list of positions. setRows swaps the two together, and
 * document() and the number cell read through both. Party names come separately through
 * setParties, before or after the rows. The wording of tags, money and dates is left to helpers;
 * data only picks one by role and column.
 */
#include "features/documents/documents_table_model.h"

#include "core/text/labels.h"
#include "core/text/money_text.h"
#include "features/documents/document_outputs.h"
#include "ui/theme.h"

#include <QFont>

namespace tavro::documents {

QColor toneColor(Tone tone) {
    switch (tone) {
        case Tone::Green:
            return ui::color::success;
        case Tone::Red:
            return ui::color::error;
        case Tone::Amber:
            return ui::color::warning;
        case Tone::Violet:
            return ui::color::primary;
    }
    // A tone with no case above still gets a colour, so the function returns a value for it too.
    return ui::color::onSurfaceVariant;
}

DocumentsTableModel::DocumentsTableModel(RegisterKind kind, QObject* parent)
    : QAbstractTableModel(parent), kind_(kind) {}

// Only the party cells depend on the names, so just that column is announced as changed and no
// reset is needed. With no rows the last row would be rowCount() - 1 = -1, which gives an invalid
// index, hence the check.
void DocumentsTableModel::setParties(QHash<QString, QString> names) {
    parties_ = std::move(names);
    if (!positions_.empty())
        Q_EMIT dataChanged(index(0, PartyColumn), index(rowCount() - 1, PartyColumn));
}

// Positions mean something only for the index they were computed from, so both are replaced inside
// one reset and a view cannot read a mixed pair. References obtained from document() must not be
// used after this call.
void DocumentsTableModel::setRows(std::shared_ptr<const RegisterIndex> index,
                                  std::vector<int> positions) {
    beginResetModel();
    index_ = std::move(index);
    positions_ = std::move(positions);
    endResetModel();
}

// Needs index_ set and a row below rowCount(); at() throws std::out_of_range for other rows. With
// positions_ {4, 0}, row 0 is documents()[4] and row 1 is documents()[0].
const LocalDocument& DocumentsTableModel::document(int row) const {
    return index_->documents()[positions_.at(row)];
}

// A document without a party id and one whose id is not among the loaded names both pass an empty
// optional, and partyText decides what to write then.
QString DocumentsTableModel::partyName(const LocalDocument& d, bool inTable) const {
    std::optional<QString> name;
    if (d.partyId) {
        const auto found = parties_.constFind(*d.partyId);
        if (found != parties_.constEnd()) name = *found;
    }
    return partyText(kind_, name, d, inTable);
}

// The table is flat: a valid parent is a cell, and cells have no children.
int DocumentsTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(positions_.size());
}

int DocumentsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DocumentsTableModel::data(const QModelIndex& at, int role) const {
    if (!at.isValid() || at.row() >= rowCount()) return {};
    const LocalDocument& d = document(at.row());
    if (role == IdRole) return d.id;
    const int column = at.column();
    if (role == Qt::FontRole && (column == NumberColumn || column == TotalColumn)) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == ColorRole) {
        switch (column) {
            case MethodColumn:
                return toneColor(Tone::Violet);
            case PaymentColumn:
                return toneColor(paymentTag(d).tone);
            case SyncColumn:
                return toneColor(syncTag(d.syncStatus).tone);
            default:
                return {};
        }
    }
    // Columns without an amount leave the switch and get an empty value from the display role
    // check below.
    if (role == AmountRole) {
        switch (column) {
            case TotalColumn:
                return qlonglong(d.totalMinor);
            case PaidColumn:
                return qlonglong(d.paidMinor);
            case RemainingColumn:
                return qlonglong(remainingMinor(d));
            default:
                break;
        }
    }
    if (role == Qt::ToolTipRole && column == ActionsColumn)
        return QStringLiteral("إجراءات الفاتورة");
    if (role != Qt::DisplayRole) return {};
    switch (column) {
        case NumberColumn:
            // shownNumber is asked by the position in the register, not by the view row.
            return index_->shownNumber(positions_.at(at.row()));
        case PartyColumn:
            return partyName(d, true);
        case DateColumn:
            return registerDateTime(d.documentDate);
        case TotalColumn:
            return moneyText(d.totalMinor);
        case PaidColumn:
            return moneyText(d.paidMinor);
        case RemainingColumn:
            return moneyText(remainingMinor(d));
        case MethodColumn:
            return label::text(label::paymentMethods(), d.paymentMethod);
        case PaymentColumn:
            return paymentTag(d).text;
        case SyncColumn:
            return syncTag(d.syncStatus).text;
        default:
            return {};
    }
}

QVariant DocumentsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case NumberColumn:
            return QStringLiteral("رقم الفاتورة");
        case PartyColumn:
            return kind_ == RegisterKind::Sale ? QStringLiteral("العميل")
                                               : QStringLiteral("المورد");
        case DateColumn:
            return QStringLiteral("التاريخ والوقت");
        case TotalColumn:
            return QStringLiteral("الإجمالي");
        case PaidColumn:
            return QStringLiteral("المدفوع");
        case RemainingColumn:
            return QStringLiteral("المتبقي");
        case MethodColumn:
            return QStringLiteral("طريقة الدفع");
        case PaymentColumn:
            return QStringLiteral("حالة الدفع");
        case SyncColumn:
            return QStringLiteral("المزامنة");
        case ActionsColumn:
            return QStringLiteral("الإجراءات");
        default:
            return {};
    }
}

}  // namespace tavro::documents
