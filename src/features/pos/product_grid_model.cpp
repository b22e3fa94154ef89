/*
 * Presents chosen positions of a ProductCatalog as a flat Qt list, one row per tile. The model
 * owns the list of positions but only points to the catalogue; each read goes from view row to
 * catalogue position to product, and texts, badge and availability are worked out at that moment
 * rather than stored.
 */
#include "features/pos/product_grid_model.h"

#include "core/text/money_text.h"

namespace tavro::pos {

ProductGridModel::ProductGridModel(QObject* parent) : QAbstractListModel(parent) {}

void ProductGridModel::show(const ProductCatalog* catalog, std::vector<int> rows) {
    // Both members change inside one reset, so a view never reads old rows against the new
    // catalogue. Each row must be a valid position in the catalogue, which may be null only when
    // there are no rows.
    beginResetModel();
    catalog_ = catalog;
    rows_ = std::move(rows);
    endResetModel();
}

int ProductGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ProductGridModel::data(const QModelIndex& index, int role) const {
    // Also protects the null catalog_ of a fresh model, which has no rows.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    // With rows_ {7, 2}, view row 0 shows catalogue product 7.
    const int at = rows_[index.row()];
    const LocalProduct& product = catalog_->product(at);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return product.name;
        case ProductIdRole:
            return product.id;
        case SkuRole:
            return product.sku;
        case PriceTextRole:
            return moneyText(product.salePriceMinor);
        case ScaleRole:
            return product.isScaleBarcode;
        case BadgeTextRole:
            return stockBadge(product, catalog_->stockOf(at)).text;
        case BadgeToneRole:
            return static_cast<int>(stockBadge(product, catalog_->stockOf(at)).tone);
        case FavoriteRole:
            return catalog_->isFavorite(at);
        case UnavailableRole:
            return isUnavailable(product, catalog_->stockOf(at));
        case ImagePathRole:
            // A product without a picture gives an empty string, for which the delegate draws its
            // box icon.
            return product.imagePath.value_or(QString());
        default:
            return {};
    }
}

Qt::ItemFlags ProductGridModel::flags(const QModelIndex& index) const {
    // Unavailable tiles stay enabled: their star still works; the delegate ignores their taps.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

}  // namespace tavro::pos
