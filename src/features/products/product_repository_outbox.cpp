// The product and category outbox rows and the payloads they carry.
#include "core/json/payload.h"
#include "core/sync/outbox.h"
#include "core/text/iso_time.h"
#include "features/products/product_repository.h"

namespace tavro {

namespace {

// Time texts: a time the write has just taken is UTC to the microsecond; a time read back
// from the database is the local time of its second.
class TimeTexts {
  public:
    // Both values must be given or both left out: text() tests only the first before it reads the
    // second.
    TimeTexts(std::optional<int64_t> writtenMicros, std::optional<QDateTime> written)
        : micros_(writtenMicros), written_(std::move(written)) {}

    QString text(const QDateTime& time) const {
        // QDateTime equality compares instants whatever their time spec, so the UTC test keeps a
        // local time of the same instant out of this branch. The record holds only milliseconds,
        // so a write at .123456 s compares as .123 and the text is then made from the separate
        // microsecond value.
        if (micros_ && time.timeSpec() == Qt::UTC && time == *written_)
            return text::isoUtc(*micros_);
        return text::isoText(time);
    }
    Json nullable(const std::optional<QDateTime>& time) const {
        return time ? Json(text(*time)) : Json(nullptr);
    }

  private:
    std::optional<int64_t> micros_;
    std::optional<QDateTime> written_;
};

// The part of a path after its last "\" or "/".
QString fileNameOf(const QString& path) {
    // The larger index wins, so mixed separators work: "C:\x/p1.png" gives "p1.png". With no
    // separator both are -1, and the cut starts at 0 and keeps the whole text.
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

// Builds the full state of the product, not a list of changes. The product's id and version are
// left out of the object; they go to queueOutboxRow as arguments of their own.
Json productPayload(const LocalProduct& p, const std::vector<LocalProductBarcode>& barcodes,
                    const std::vector<LocalStockMovement>& movements,
                    const std::vector<LocalProductSupplier>& suppliers, const TimeTexts& times) {
    // Starting from an array makes a product without barcodes carry an empty list instead of null;
    // the movements and suppliers do the same.
    Json barcodeArray = Json::array();
    for (const auto& b : barcodes) {
        Json j = Json::object();
        j["id"] = b.id;
        j["barcode"] = b.barcode;
        j["is_primary"] = b.isPrimary;
        barcodeArray.push_back(std::move(j));
    }
    Json movementArray = Json::array();
    // The caller selects by product alone, so the whole stock history goes in, not just the
    // movement of the current write.
    for (const auto& m : movements) {
        Json j = Json::object();
        j["id"] = m.id;
        j["warehouse_id"] = m.warehouseId;
        j["movement_type"] = m.movementType;
        j["quantity_milli"] = m.quantityMilli;
        j["unit_cost_minor"] = m.unitCostMinor;
        j["source_type"] = m.sourceType;
        j["source_id"] = m.sourceId;
        // Goes through the same time rule as the product's own times, so a movement stamped with
        // this write's instant gets the same text as updated_at.
        j["occurred_at"] = times.text(m.occurredAt);
        movementArray.push_back(std::move(j));
    }
    Json supplierArray = Json::array();
    for (const auto& s : suppliers) {
        Json j = Json::object();
        j["id"] = s.id;
        j["supplier_id"] = s.supplierId;
        j["supplier_sku"] = nullable(s.supplierSku);
        j["last_purchase_price_minor"] = s.lastPurchasePriceMinor;
        j["is_primary"] = s.isPrimary;
        supplierArray.push_back(std::move(j));
    }

    Json j = Json::object();
    j["organization_id"] = p.organizationId;
    j["category_id"] = nullable(p.categoryId);
    j["sku"] = p.sku;
    j["barcode"] = nullable(p.barcode);
    j["name"] = p.name;
    j["product_type"] = p.productType;
    j["sale_price_minor"] = p.salePriceMinor;
    j["purchase_price_minor"] = p.purchasePriceMinor;
    j["tax_rate_bps"] = p.taxRateBps;
    j["unit_id"] = nullable(p.unitId);
    j["track_inventory"] = p.trackInventory;
    j["allow_negative_stock"] = p.allowNegativeStock;
    j["is_scale_barcode"] = p.isScaleBarcode;
    j["minimum_stock_milli"] = p.minimumStockMilli;
    // Only the file name goes into the payload, since the folder part of the stored path belongs
    // to this machine.
    j["image_name"] = p.imagePath ? Json(fileNameOf(*p.imagePath)) : Json(nullptr);
    j["description"] = nullable(p.description);
    j["is_active"] = p.isActive;
    j["barcodes"] = std::move(barcodeArray);
    j["stock_movements"] = std::move(movementArray);
    j["suppliers"] = std::move(supplierArray);
    j["updated_at"] = times.text(p.updatedAt);
    // Null marks a live product, so a restored one overrides an earlier deletion time by sending
    // null, not by leaving the key out.
    j["deleted_at"] = times.nullable(p.deletedAt);
    return j;
}

// Like the product payload, this leaves out the id and version. A null parent_id stands for the
// top level, so a move to the top is sent explicitly.
Json categoryPayload(const Category& c, const TimeTexts& times) {
    Json j = Json::object();
    j["organization_id"] = c.organizationId;
    j["parent_id"] = nullable(c.parentId);
    j["name"] = c.name;
    j["is_active"] = c.isActive;
    j["updated_at"] = times.text(c.updatedAt);
    j["deleted_at"] = times.nullable(c.deletedAt);
    return j;
}

}  // namespace

// The product's own fields come from the object passed in and are not read again, so the caller
// must hand over the record as it stored it. Only the barcodes, movements and supplier links are
// fetched here.
void ProductRepository::replacePendingOperation(const LocalProduct& product, const QString& action,
                                                const std::optional<WriteInstant>& written) {
    // Read after the caller's write, in stored order: the arrays carry what this write left.
    // The order is asked for, since the index a read takes would otherwise set it (movements by
    // warehouse, links by supplier).
    const auto& barcodes = database_.productBarcodes();
    const auto& movements = database_.stockMovements();
    const auto& suppliers = database_.productSuppliers();
    // One ordering term serves all three reads, so the arrays follow the same rule.
    const std::vector<db::OrderingTerm> stored{{QStringLiteral("rowid"), false}};
    const Json payload =
        productPayload(product,
                       database_.select(barcodes)
                           .where(barcodes.productId.equals(product.id))
                           .orderBy(stored)
                           .get(),
                       database_.select(movements)
                           .where(movements.productId.equals(product.id))
                           .orderBy(stored)
                           .get(),
                       database_.select(suppliers)
                           .where(suppliers.productId.equals(product.id))
                           .orderBy(stored)
                           .get(),
                       TimeTexts(written ? std::optional(written->micros) : std::nullopt,
                                 written ? std::optional(written->utc) : std::nullopt));
    // The payload becomes text at this point, so later changes to the product do not alter what
    // was queued. The version is the one the passed record holds.
    queueOutboxRow(database_, *uuid_, *clock_, QString(entity_type::kProduct), product.id, action,
                   product.version, toJsonText(payload));
}

// Needs no reads, because a category's payload comes wholly from its own record. Its subcategories
// and products are not included.
void ProductRepository::queueCategory(const Category& category, const QString& action,
                                      const std::optional<WriteInstant>& written) {
    const Json payload =
        categoryPayload(category, TimeTexts(written ? std::optional(written->micros) : std::nullopt,
                                            written ? std::optional(written->utc) : std::nullopt));
    // Uses the same queue as products; the entity type tells the two kinds of row apart.
    queueOutboxRow(database_, *uuid_, *clock_, QString(entity_type::kCategory), category.id, action,
                   category.version, toJsonText(payload));
}

}  // namespace tavro
