#pragma once

#include "core/database/app_database.h"

#include <QHash>
#include <QObject>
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

// What the registers, the point of sale and the purchase dialog read of documents and stock,
// and the point of sale's parked carts. Nothing here checks a permission.
class DocumentQueryService {
  public:
    explicit DocumentQueryService(WriteContext& context);

    // Live documents of the type, latest first; again on every change of the documents.
    db::Watch<std::vector<LocalDocument>>* watchDocuments(const QString& documentType,
                                                          QObject* parent = nullptr);
    LocalDocument documentById(const QString& documentId);
    std::vector<LocalDocumentLine> documentLines(const QString& documentId);
    std::vector<LocalDocumentPayment> documentPayments(const QString& documentId);
    std::vector<LocalDocumentAttachment> documentAttachments(const QString& documentId);
    std::vector<LocalStockMovement> documentStockMovements(const QString& documentId);
    // Stock of the main warehouse per product; products without a movement there are absent.
    QHash<QString, int64_t> productStockMap();
    std::vector<LocalProduct> getActiveProducts();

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
