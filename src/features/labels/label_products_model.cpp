/*
 * Shows the catalogue rows that a search listed as a three-column table, joining each product with
 * the copies the label list holds for it. The model keeps no copies of its own: data() asks the
 * list each time, and a click on a check box only emits checkToggled. After the list changes,
 * listChanged has to be called, or a view may go on showing the old ticks and copies.
 */
#include "features/labels/label_products_model.h"

#include "core/text/money_text.h"
#include "ui/theme.h"

namespace tavro::labels {

namespace {
const QString kSeparator = QStringLiteral(" • ");
}

QString labelProductSubtitle(const LocalProduct& product) {
    return product.sku + kSeparator +
           product.barcode.value_or(QStringLiteral("سيستخدم رمز المنتج")) + kSeparator +
           moneyText(product.salePriceMinor);
}

LabelProductsModel::LabelProductsModel(const LabelList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {}

void LabelProductsModel::setRows(std::shared_ptr<const LabelCatalog> catalog,
                                 std::vector<int> rows) {
    // Both members change inside one reset because the rows are indexes into this very catalogue;
    // a view reading between the two assignments could look up an old index in the new one.
    beginResetModel();
    catalog_ = std::move(catalog);
    rows_ = std::move(rows);
    endResetModel();
}

void LabelProductsModel::listChanged() {
    // Without rows the last index would be for row -1, which is no valid end of a dataChanged
    // range.
    if (rows_.empty()) return;
    Q_EMIT dataChanged(index(0, Check), index(int(rows_.size()) - 1, Copies),
                       {Qt::CheckStateRole, CopiesRole, Qt::ToolTipRole});
}

void LabelProductsModel::setPreviewId(const QString& productId) {
    // The old row is found before the id changes, so that it loses its highlight while the new one
    // gains it. Either can be -1, for an empty id or a product that is not listed.
    const int before = rowOf(previewId_);
    previewId_ = productId;
    const int after = rowOf(previewId_);
    for (const int row : {before, after})
        if (row >= 0) Q_EMIT dataChanged(index(row, Check), index(row, Copies));
}

const LocalProduct& LabelProductsModel::productAt(int row) const {
    return catalog_->products()[size_t(rows_[size_t(row)])];
}

int LabelProductsModel::rowOf(const QString& productId) const {
    if (productId.isEmpty()) return -1;
    for (int row = 0; row < int(rows_.size()); ++row)
        if (productAt(row).id == productId) return row;
    return -1;
}

int LabelProductsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int LabelProductsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LabelProductsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const LocalProduct& product = productAt(index.row());
    const int copies = list_.copies(product.id);
    switch (role) {
        case IdRole:
            return product.id;
        case CopiesRole:
            return copies;
        case SubtitleRole:
            return labelProductSubtitle(product);
        case Qt::BackgroundRole:
            if (product.id == previewId_) return ui::color::chipSelected;
            return {};
        default:
            break;
    }
    switch (index.column()) {
        case Check:
            if (role == Qt::CheckStateRole) return copies > 0 ? Qt::Checked : Qt::Unchecked;
            break;
        case Product:
            if (role == Qt::DisplayRole) return product.name;
            break;
        case Copies:
            if (role == Qt::ToolTipRole && copies == 0) return QStringLiteral("إضافة للقائمة");
            break;
        default:
            break;
    }
    return {};
}

bool LabelProductsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != Check || role != Qt::CheckStateRole) return false;
    // The value may hold a Qt::CheckState or a plain integer, where 2 is Qt::Checked; a partial
    // check, 1, counts as cleared.
    Q_EMIT checkToggled(productAt(index.row()).id,
                        value.value<Qt::CheckState>() == Qt::Checked || value.toInt() == 2);
    return true;
}

Qt::ItemFlags LabelProductsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == Check) f |= Qt::ItemIsUserCheckable;
    return f;
}

}  // namespace tavro::labels
