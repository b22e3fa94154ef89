#pragma once

#include "core/auth/auth_service.h"
#include "core/clock.h"
#include "core/database/app_database.h"
#include "core/domain/catalog_words.h"
#include "core/domain/entity_types.h"
#include "core/domain/party_kinds.h"
#include "core/domain/seeded_ids.h"
#include "core/domain/statuses.h"
#include "core/sync/outbox.h"
#include "core/uuid.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tavro {

// The arguments of ProductRepository::save, in their documented order: the first five are
// required, the rest carry their defaults.
struct ProductSaveArgs {
    QString name;
    std::optional<QString> primarySupplierId;
    int64_t purchasePriceMinor = 0;
    int64_t salePriceMinor = 0;
    QString sku;
    // None creates a new product.
    std::optional<QString> id = std::nullopt;
    // Stored in the product row and added to the barcode list.
    std::optional<QString> barcode = std::nullopt;
    // Every barcode of the product, primary first.
    std::optional<QStringList> barcodes = std::nullopt;
    // None keeps the stored one, else the general category.
    std::optional<QString> categoryId = std::nullopt;
    // None keeps the stored one, else the unit piece.
    std::optional<QString> unitId = std::nullopt;
    QString productType = QString(product_type::kStock);
    int64_t taxRateBps = 0;
    bool trackInventory = true;
    bool allowNegativeStock = false;
    bool isScaleBarcode = false;
    int64_t minimumStockMilli = 0;
    // Used only when the product is new.
    int64_t initialStockMilli = 0;
    QString warehouseId = QString(seeded::kMainWarehouseId);
    // The chosen image file; none or blank means no image.
    std::optional<QString> imagePath = std::nullopt;
    std::optional<QString> description = std::nullopt;
    bool isActive = true;
};

// The lookup tables of the products page.
struct ProductCatalogOverview {
    QMap<QString, QString> categoryNames;        // active, live categories: id to name
    QMap<QString, QString> unitNames;            // every unit: id to symbol
    QMap<QString, QString> supplierNames;        // live suppliers: id to name
    QMap<QString, int64_t> stockMilliByProduct;  // sum over every movement; absent without any
    QMap<QString, QString> primarySupplierByProduct;
    bool operator==(const ProductCatalogOverview&) const = default;
};

// The service behind the catalogue screens: products with their barcodes, supplier links,
// opening stock and image files. Its writes need "products.manage"; it writes no audit row;
// every change of a product ends by queuing it in the outbox inside the same transaction. Plain
// synchronous calls that throw on refusal; screens run them through runAsync.
class ProductRepository {
  public:
    ProductRepository(AppDatabase& database, std::shared_ptr<UuidGenerator> uuid,
                      const AuthService& auth, std::shared_ptr<Clock> clock = Clock::system());

    ProductRepository(const ProductRepository&) = delete;
    ProductRepository& operator=(const ProductRepository&) = delete;

    // --- saving --------------------------------------------------------------------------

    // Creates or edits one product: checks, stores the image, then writes the row, barcodes,
    // opening movement, supplier link and outbox row in one transaction.
    void save(const ProductSaveArgs& args);

    // --- reads ---------------------------------------------------------------------------

    // Live products, active or not, by name.
    db::Watch<std::vector<LocalProduct>>* watchActive(QObject* parent = nullptr);
    // Every product, archived included, by name.
    db::Watch<std::vector<LocalProduct>>* watchCatalog(QObject* parent = nullptr);
    // The live product of a barcode row, else the live product whose own barcode column holds
    // the code. Rows pulled from the server may repeat a code: the first match wins.
    std::optional<LocalProduct> findByBarcode(const QString& code);
    std::optional<LocalProduct> findBySku(const QString& code);
    std::vector<Category> getCategories();
    std::vector<Unit> getUnits();
    std::vector<LocalParty> getSuppliers();
    std::vector<Warehouse> getWarehouses();
    // The primary barcode first.
    QStringList getBarcodes(const QString& productId);
    std::optional<QString> getPrimarySupplierId(const QString& productId);
    std::vector<LocalProduct> getProductsForSupplier(const QString& supplierId);
    bool isLinkedToSupplier(const QString& productId, const QString& supplierId);
    // Newest first.
    std::vector<LocalStockMovement> stockHistory(const QString& productId);
    ProductCatalogOverview catalogOverview();

    // --- maintenance ---------------------------------------------------------------------

    // Archives the product.
    void deleteProduct(const LocalProduct& product);
    // Brings an archived product back, active.
    void restore(const LocalProduct& product);
    // Saves an inactive copy without barcodes, with its own copy of the image.
    void duplicate(const LocalProduct& product);
    // Ensures a link between the product and the supplier; queues the given record.
    void linkSupplier(const LocalProduct& product, const QString& supplierId);

    // --- categories (product_repository_categories.cpp) -----------------------------------

    // Every category, archived included, by name.
    db::Watch<std::vector<Category>>* watchCategoryCatalog(QObject* parent = nullptr);
    // Live products (inactive ones counted) per category; categories without any are absent.
    QMap<QString, int64_t> categoryProductCounts();
    // Creates (no id) or edits a category. Refuses, before writing, an empty name, the
    // category as its own parent or below itself, and a live namesake on the same level.
    void saveCategory(const std::optional<QString>& id, bool isActive, const QString& name,
                      const std::optional<QString>& parentId);
    // Archives the category; refused while a live category or product is under it.
    void deleteCategory(const Category& category);
    // Brings an archived category back, active, whatever its parent.
    void restoreCategory(const Category& category);

  private:
    friend struct ProductRepositoryTestAccess;

    // The instant of one write: records hold it to the millisecond, payload texts carry the
    // microseconds.
    struct WriteInstant {
        int64_t micros;
        QDateTime utc;
    };
    WriteInstant now() const;

    // save's checks, stored row, image and transaction, on the database thread.
    void write(const ProductSaveArgs& args, const QString& sku, const QString& name,
               const QStringList& codes);

    // --- product_repository_outbox.cpp ---
    // Queue the entity as it was just written, inside the caller's transaction. `written` is
    // the write's instant, for the record's times that it set; none when the record is queued
    // as the caller holds it.
    void replacePendingOperation(const LocalProduct& product, const QString& action,
                                 const std::optional<WriteInstant>& written);
    void queueCategory(const Category& category, const QString& action,
                       const std::optional<WriteInstant>& written);

    AppDatabase& database_;
    std::shared_ptr<UuidGenerator> uuid_;
    const AuthService& auth_;
    std::shared_ptr<Clock> clock_;
};

}  // namespace tavro
