#pragma once

#include "features/back_office/inventory_list.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

namespace tavro::back_office {

// The inventory page's table: the listed rows of the loaded balances, in the shown order.
class InventoryModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        ProductColumn,
        QuantityColumn,
        MinimumColumn,
        StateColumn,
        UnitCostColumn,
        StockValueColumn,
        SalePriceColumn,
        MarginColumn,
        ActionsColumn,
        ColumnCount
    };
    static constexpr int IdRole = Qt::UserRole;
    // The grey second line of the product cell (the sku).
    static constexpr int SecondLineRole = Qt::UserRole + 1;
    // The badge colour of the state column.
    static constexpr int BadgeColorRole = Qt::UserRole + 2;

    explicit InventoryModel(QObject* parent = nullptr);

    void show(std::shared_ptr<const InventoryList> list, std::vector<int> rows);
    const InventoryBalance& balance(int row) const;
    const std::vector<int>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::shared_ptr<const InventoryList> list_;
    std::vector<int> rows_;
};

}  // namespace tavro::back_office
