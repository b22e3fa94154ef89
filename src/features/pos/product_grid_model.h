#pragma once

#include "features/pos/product_catalog.h"

#include <QAbstractListModel>

#include <vector>

namespace tavro::pos {

// The tiles of the point of sale's grid: the shown products of a catalogue, in the order given.
class ProductGridModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        ProductIdRole = Qt::UserRole + 1,
        SkuRole,
        PriceTextRole,
        ScaleRole,  // shows the "وزني" tag
        BadgeTextRole,
        BadgeToneRole,  // a BadgeTone as int
        FavoriteRole,
        UnavailableRole,  // greyed, takes no taps
        ImagePathRole,    // the stored path, or empty
    };

    explicit ProductGridModel(QObject* parent = nullptr);

    // The catalogue outlives the rows shown from it; every change of it comes with new rows.
    void show(const ProductCatalog* catalog, std::vector<int> rows);

    const LocalProduct& productAt(int row) const { return catalog_->product(rows_[row]); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    const ProductCatalog* catalog_ = nullptr;
    std::vector<int> rows_;
};

}  // namespace tavro::pos
