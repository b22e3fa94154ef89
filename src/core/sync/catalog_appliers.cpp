/*
 * Writes pulled products and categories into the local catalog tables. saveVersioned first decides
 * whether the change is newer than the device's row; for a product, that answer also governs the
 * rows that hang on it. Barcodes and supplier links are then replaced by the payload's lists,
 * while stock movements are only added or updated. A category has no such rows and ends with its
 * own save.
 */
#include "core/domain/entity_types.h"
#include "core/sync/applier_support.h"
#include "core/sync/appliers.h"

// Products with their barcodes, stock and supplier links, and categories.
namespace tavro::sync {

namespace {

using namespace keymap;

using Product = ProductsCompanion;
// Fields missing from this list are set elsewhere: id, organization, version, sync status and
// creation time by saveVersioned, the image path and deletion time by the callback in
// applyProduct. A new column needs a place in one of the two.
const Fields<Product> kProductKeys = {
    optional("category_id", &Product::categoryId),
    required("sku", &Product::sku),
    optional("barcode", &Product::barcode),
    required("name", &Product::name),
    orDefault("product_type", &Product::productType, QStringLiteral("stock")),
    required("sale_price_minor", &Product::salePriceMinor),
    orDefault("purchase_price_minor", &Product::purchasePriceMinor, 0),
    orDefault("tax_rate_bps", &Product::taxRateBps, 0),
    optional("unit_id", &Product::unitId),
    orDefault("track_inventory", &Product::trackInventory, true),
    orDefault("allow_negative_stock", &Product::allowNegativeStock, false),
    orDefault("is_scale_barcode", &Product::isScaleBarcode, false),
    orDefault("minimum_stock_milli", &Product::minimumStockMilli, 0),
    optional("description", &Product::description),
    orDefault("is_active", &Product::isActive, true),
    dateOrNow("updated_at", &Product::updatedAt),
};

using Barcode = ProductBarcodesCompanion;
const Fields<Barcode> kBarcodeKeys = {
    required("id", &Barcode::id),
    required("barcode", &Barcode::barcode),
    required("is_primary", &Barcode::isPrimary),
};

using Movement = StockMovementsCompanion;
// The item does not name its product; applyProduct adds that. The id matters because a movement
// that comes again is recognised by it.
const Fields<Movement> kProductMovementKeys = {
    required("id", &Movement::id),
    required("warehouse_id", &Movement::warehouseId),
    required("movement_type", &Movement::movementType),
    required("source_type", &Movement::sourceType),
    required("source_id", &Movement::sourceId),
    required("quantity_milli", &Movement::quantityMilli),
    required("unit_cost_minor", &Movement::unitCostMinor),
    required("occurred_at", &Movement::occurredAt),
};

using SupplierLink = ProductSuppliersCompanion;
// The supplier id is checked against the local parties before a link is stored.
const Fields<SupplierLink> kSupplierLinkKeys = {
    required("id", &SupplierLink::id),
    required("supplier_id", &SupplierLink::supplierId),
    required("last_purchase_price_minor", &SupplierLink::lastPurchasePriceMinor),
    required("is_primary", &SupplierLink::isPrimary),
    optional("supplier_sku", &SupplierLink::supplierSku),
};

using Category = CategoriesCompanion;
const Fields<Category> kCategoryKeys = {
    optional("parent_id", &Category::parentId),
    required("name", &Category::name),
    required("is_active", &Category::isActive),
    dateOrNow("updated_at", &Category::updatedAt),
};

// The product row is written first, so the barcodes, movements and links that follow refer to a
// product that exists.
void applyProduct(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                  const Json& payload) {
    AppDatabase& db = c.db;
    const bool saved = saveVersioned(db, db.products(), kProductKeys, change, payload, now,
                                     [&](Product& row, const std::optional<LocalProduct>& local) {
                                         // Images do not travel: the device's own file stays.
                                         row.imagePath = local ? local->imagePath : std::nullopt;
                                         // Worked out from the change and not from the local row,
                                         // so an earlier local deletion time is not carried over.
                                         row.deletedAt = archivedAt(change, payload, now);
                                     });
    // Stops a stale change from rolling back the dependent rows: with version 7 on the device, a
    // change of version 6 or 7 ends here and version 8 goes on.
    if (!saved) return;
    const QString& id = change.entityId;

    std::vector<Barcode> barcodes;
    for (const Json& item : items(payload, "barcodes")) {
        auto barcode = read(kBarcodeKeys, item, now);
        barcode.productId = id;
        barcode.createdAt = now;
        barcodes.push_back(std::move(barcode));
    }
    const auto& barcodeTable = db.productBarcodes();
    // The old barcodes go before the new ones are inserted, since the payload may bring back the
    // same ids. A barcode no longer in the list disappears this way, and an empty list leaves the
    // product without rows here.
    db.deleteWhere(barcodeTable, barcodeTable.productId.equals(id));
    db.batch([&](db::Batch& batch) { batch.insertAll(barcodeTable, barcodes); });

    // Unlike barcodes, movements are not cleared first, so those the payload does not mention
    // stay. Saving by id keeps a repeat from counting twice: a movement with quantity_milli 2000
    // that arrives again is still one row of 2000.
    for (const Json& item : items(payload, "stock_movements")) {
        auto movement = read(kProductMovementKeys, item, now);
        movement.organizationId = kOrganizationId;
        movement.productId = id;
        movement.createdAt = now;
        db.insertOnConflictUpdate(db.stockMovements(), movement);
    }

    const auto& links = db.productSuppliers();
    // Clears the links up front, so a supplier dropped from the payload does not stay linked.
    db.deleteWhere(links, links.productId.equals(id));
    const auto& parties = db.parties();
    for (const Json& item : items(payload, "suppliers")) {
        auto link = read(kSupplierLinkKeys, item, now);
        // A link whose supplier is not among the local parties is left out, and the loop goes on
        // with the next one.
        if (!db.select(parties)
                 .where(parties.id.equals(link.supplierId.value()))
                 .limit(1)
                 .getSingleOrNull())
            continue;
        link.productId = id;
        // The links are written anew with each accepted change, so both times tell when it was
        // applied here, not when the supplier was first linked.
        link.createdAt = now;
        link.updatedAt = now;
        db.insertOnConflictUpdate(links, link);
    }
}

// The result of saveVersioned is not needed, as nothing depends on the category row here. The
// local row is ignored too: unlike a product's image path, no field has to be kept from it.
void applyCategory(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                   const Json& payload) {
    AppDatabase& db = c.db;
    saveVersioned(
        db, db.categories(), kCategoryKeys, change, payload, now,
        [&](Category& row, const auto&) { row.deletedAt = archivedAt(change, payload, now); });
}

}  // namespace

// bindApplier reads the clock once per change, so a product and the barcodes, movements and links
// written with it share one time.
void registerCatalogAppliers(ChangeAppliers& appliers, const ApplierContext& context) {
    appliers.add(entity_type::kProduct, bindApplier(context, applyProduct));
    appliers.add(entity_type::kCategory, bindApplier(context, applyCategory));
}

}  // namespace tavro::sync
