/*
 * Presents the chosen rows of an InventoryList to a Qt view as a flat table. show() replaces the
 * list and the row indexes together; data() then goes from a view row through rows_ to a balance
 * and answers by column and role. Money columns give formatted text for display and the raw minor
 * units under the edit role.
 */
#include "features/back_office/inventory_model.h"

#include "core/text/money_text.h"
#include "core/text/quantity_text.h"
#include "ui/theme.h"

#include <QFont>

namespace tavro::back_office {

namespace {

QColor stateColor(StockState state) {
    switch (state) {
        case StockState::Negative:
        case StockState::Out:
            return ui::color::danger;
        case StockState::Low:
            return ui::color::warning;
        case StockState::Available:
            break;
    }
    return ui::color::success;
}

// Numbers read left to right inside the right-to-left table, so a minus stays in front.
QString leftToRight(const QString& text) {
    // The two characters open and close a Unicode directional isolate, so the text around the
    // number keeps its own direction; they must stay a pair.
    return QChar(0x2066) + text + QChar(0x2069);
}

QFont bold() {
    QFont font;
    font.setBold(true);
    return font;
}

}  // namespace

InventoryModel::InventoryModel(QObject* parent) : QAbstractTableModel(parent) {}

// The reset calls make attached views drop the indexes they hold. Both members change between them
// because rows_ has meaning only against its own list.
void InventoryModel::show(std::shared_ptr<const InventoryList> list, std::vector<int> rows) {
    beginResetModel();
    list_ = std::move(list);
    rows_ = std::move(rows);
    endResetModel();
}

// Needs a list set by show() and a row below rowCount(). With rows_ holding 4 and 0, row 0 is the
// balance at index 4.
const InventoryBalance& InventoryModel::balance(int row) const {
    return list_->balances()[static_cast<size_t>(rows_.at(static_cast<size_t>(row)))];
}

// Zero under a valid parent tells Qt that cells have no children.
int InventoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int InventoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant InventoryModel::data(const QModelIndex& index, int role) const {
    // Before the first show() rows_ is empty, so this also keeps the null list_ from being used.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const InventoryBalance& b = balance(index.row());
    const LocalProduct& p = b.product;
    // Answered before the column is looked at, so any cell of a row identifies its product.
    if (role == IdRole) return p.id;
    switch (index.column()) {
        case ProductColumn:
            if (role == Qt::DisplayRole) return p.name;
            if (role == SecondLineRole) return p.sku;
            if (role == Qt::FontRole) return bold();
            break;
        case QuantityColumn:
            if (role == Qt::DisplayRole) return leftToRight(quantityText(b.quantityMilli));
            if (role == Qt::FontRole) return bold();
            if (role == Qt::ForegroundRole && belowMinimum(b)) return ui::color::danger;
            break;
        case MinimumColumn:
            if (role == Qt::DisplayRole) return leftToRight(quantityText(p.minimumStockMilli));
            break;
        case StateColumn:
            if (role == Qt::DisplayRole) return stockStateWords(stockState(b));
            if (role == BadgeColorRole) return stateColor(stockState(b));
            break;
        case UnitCostColumn:
            // The cast picks the 64-bit integer type that QVariant has a constructor for.
            if (role == Qt::EditRole) return qlonglong(p.purchasePriceMinor);
            if (role == Qt::DisplayRole) return moneyText(p.purchasePriceMinor);
            break;
        case StockValueColumn:
            // valueOf() takes an index into the list, so the view row is translated first.
            if (role == Qt::EditRole)
                return qlonglong(list_->valueOf(rows_[static_cast<size_t>(index.row())]));
            if (role == Qt::DisplayRole)
                return moneyText(list_->valueOf(rows_[static_cast<size_t>(index.row())]));
            if (role == Qt::FontRole) return bold();
            break;
        case SalePriceColumn:
            if (role == Qt::EditRole) return qlonglong(p.salePriceMinor);
            if (role == Qt::DisplayRole) return moneyText(p.salePriceMinor);
            break;
        case MarginColumn:
            if (role == Qt::EditRole) return qlonglong(unitMarginMinor(p));
            if (role == Qt::DisplayRole) return moneyText(unitMarginMinor(p));
            if (role == Qt::ForegroundRole) return ui::color::success;
            break;
        case ActionsColumn:
            if (role == Qt::ToolTipRole) return QStringLiteral("الإجراءات");
            break;
        default:
            break;
    }
    return {};
}

QVariant InventoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Titles follow the order of the Column enum; a section out of range gets an empty string.
    static const QStringList titles{
        QStringLiteral("المنتج"),    QStringLiteral("الكمية"),       QStringLiteral("الحد الأدنى"),
        QStringLiteral("الحالة"),    QStringLiteral("تكلفة الوحدة"), QStringLiteral("قيمة المخزون"),
        QStringLiteral("سعر البيع"), QStringLiteral("هامش الوحدة"),  QStringLiteral("الإجراءات"),
    };
    return titles.value(section);
}

}  // namespace tavro::back_office
