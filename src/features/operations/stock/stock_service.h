#pragma once

#include "core/database/app_database.h"
#include "core/domain/stock_movement_types.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavro {

class WriteContext;

// A product's stock: the sum of its movements in one warehouse or in all of them.
struct InventoryBalance {
    LocalProduct product;
    int64_t quantityMilli = 0;
    bool operator==(const InventoryBalance&) const = default;
};

// Stock by warehouse and the writes that move it outside documents: counts, write-offs and
// transfers, each queued as a "stock_movement", and new warehouses. Stock is never stored as a
// balance; it is always the sum of the movements.
class StockService {
  public:
    explicit StockService(WriteContext& context);

    // One balance per active, not archived product, by name; over every warehouse when none
    // is given.
    std::vector<InventoryBalance> inventoryBalances(
        const std::optional<QString>& warehouseId = std::nullopt);
    // The active warehouses by name.
    std::vector<Warehouse> getWarehouses();
    // Every movement of the product in every warehouse, latest first.
    std::vector<LocalStockMovement> productMovements(const QString& productId);

    // The writes below need Permission::InventoryAdjust.
    void createWarehouse(const QString& code, const QString& name);
    // Moves the stock in the warehouse to the counted quantity; a count equal to the stock
    // writes nothing.
    void adjustInventory(int64_t actualQuantityMilli, const QString& productId,
                         const QString& reason, const QString& warehouseId = warehouse::kMainId);
    void recordWaste(const QString& productId, int64_t quantityMilli, const QString& reason,
                     const QString& warehouseId);
    void transferStock(const QString& fromWarehouseId, const QString& notes,
                       const QString& productId, int64_t quantityMilli,
                       const QString& toWarehouseId);

  private:
    WriteContext& context_;
};

}  // namespace tavro
