#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavro {

class WriteContext;

// One line of a new purchase order, copied into the order as given.
struct PurchaseOrderItemInput {
    QString productId;
    QString description;
    int64_t quantityMilli = 0;
    int64_t unitCostMinor = 0;
};

// Draft orders of products for a supplier. Nothing is posted and no stock moves; an order is
// never changed after it is created.
class PurchaseOrderService {
  public:
    explicit PurchaseOrderService(WriteContext& context);

    // Needs Permission::PurchasesManage. Lines of no quantity (zero or below) are left out; an
    // order with no line left is refused. The supplier, products and costs are not examined
    // beyond the database's own references.
    void createPurchaseOrder(const std::optional<QDateTime>& expectedDeliveryDate,
                             const std::vector<PurchaseOrderItemInput>& items, const QString& notes,
                             const QString& supplierId);

  private:
    WriteContext& context_;
};

}  // namespace tavro
