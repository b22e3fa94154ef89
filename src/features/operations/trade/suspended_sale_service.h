#pragma once

#include "core/database/app_database.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavro {

class WriteContext;

// One line of a parked cart.
struct SuspendedCartItem {
    QString productId;
    int64_t quantityMilli = 0;
    int64_t unitPriceMinor = 0;
    int64_t discountBps = 0;
    std::optional<QString> notes = std::nullopt;
    bool operator==(const SuspendedCartItem&) const = default;
};

namespace suspended_cart {

// The cart as stored: an array of line objects.
QString encode(const std::vector<SuspendedCartItem>& items);
// Reads the array form and the older object of product id to quantity; throws StateError for
// anything else.
std::vector<SuspendedCartItem> decode(const QString& cartJson);

}  // namespace suspended_cart

// The point of sale's parked carts. Nothing here checks a permission.
class SuspendedSaleService {
  public:
    explicit SuspendedSaleService(WriteContext& context);

    void suspendSale(const std::optional<QString>& customerId,
                     const std::vector<SuspendedCartItem>& items, const QString& label,
                     const QString& paymentMethod);
    std::vector<LocalSuspendedSale> suspendedSales();
    std::vector<SuspendedCartItem> suspendedItems(const QString& id);
    // Takes the cart back: the row goes and its delete is queued.
    void deleteSuspendedSale(const QString& id);

  private:
    WriteContext& context_;
};

}  // namespace tavro
