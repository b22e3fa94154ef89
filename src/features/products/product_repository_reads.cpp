// The reads of the catalogue and the archive, restore, duplicate and supplier-link writes.
#include "features/products/product_repository.h"

#include "core/database/running_totals.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavro {

namespace {

const QString kCopySuffix = QStringLiteral(" - نسخة");
const QString kCopySku = QStringLiteral("-COPY-");

// Insertion order, where a read needs a stable order among equals.
const db::OrderingTerm kRowid{QStringLiteral("rowid"), false};
const db::OrderingTerm kRowidDescending{QStringLiteral("rowid"), true};

// Hashes stored texts, so that a look-up by the bytes of a row makes no string.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

QString textAt(sqlite3_stmt* stmt, int column) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

// The first barcode row of the code (a primary one first) with its product when that is live:
// one statement, so a scan costs one trip to the database thread. The row is chosen apart from
// the join, so its order needs no sort of the joined rows.
const QString kProductOfBarcodeRow = QStringLiteral(
    "SELECT p.* FROM (SELECT product_id FROM product_barcodes WHERE barcode = ? ORDER BY "
    "is_primary DESC, rowid LIMIT 1) b LEFT JOIN products p ON p.id = b.product_id AND "
    "p.deleted_at IS NULL");

}  // namespace

db::Watch<std::vector<LocalProduct>>* ProductRepository::watchActive(QObject* parent) {
    const auto& p = database_.products();
    return database_.select(p)
        .where(p.deletedAt.isNull())
        .orderBy({p.name.asc(), kRowid})
        .watch(parent);
}

db::Watch<std::vector<LocalProduct>>* ProductRepository::watchCatalog(QObject* parent) {
    const auto& p = database_.products();
    return database_.select(p).orderBy({p.name.asc(), kRowid}).watch(parent);
}

std::optional<LocalProduct> ProductRepository::findByBarcode(const QString& code) {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const auto& products = database_.products();
    return database_.run([&](db::Connection& c) -> std::optional<LocalProduct> {
        bool rowFound = false;
        std::optional<LocalProduct> product;
        c.query(kProductOfBarcodeRow, {trimmed}, [&](sqlite3_stmt* stmt) {
            rowFound = true;
            if (sqlite3_column_type(stmt, 0) != SQLITE_NULL)
                product = products.readRow(db::StatementRow(stmt));
        });
        // A barcode row decides, even when its product is archived.
        if (rowFound) return product;
        // Sync may give one code to several products: the first live one is found.
        auto rows = database_.select(products)
                        .where(products.barcode.equals(trimmed) && products.deletedAt.isNull())
                        .orderBy({kRowid})
                        .limit(1)
                        .get();
        if (rows.empty()) return std::nullopt;
        return std::move(rows.front());
    });
}

std::optional<LocalProduct> ProductRepository::findBySku(const QString& code) {
    const auto& p = database_.products();
    auto rows = database_.select(p)
                    .where(p.organizationId.equals(kOrganizationId) &&
                           p.sku.equals(code.trimmed()) && p.deletedAt.isNull())
                    .orderBy({kRowid})
                    .limit(1)
                    .get();
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

std::vector<Category> ProductRepository::getCategories() {
    const auto& c = database_.categories();
    return database_.select(c)
        .where(c.isActive.equals(true) && c.deletedAt.isNull())
        .orderBy({c.name.asc()})
        .get();
}

std::vector<Unit> ProductRepository::getUnits() {
    const auto& u = database_.units();
    return database_.select(u).orderBy({u.name.asc()}).get();
}

std::vector<LocalParty> ProductRepository::getSuppliers() {
    const auto& p = database_.parties();
    return database_.select(p)
        .where(p.kind.isIn({QString(party_kind::kSupplier), QString(party_kind::kBoth)}) &&
               p.deletedAt.isNull())
        .orderBy({p.name.asc()})
        .get();
}

std::vector<Warehouse> ProductRepository::getWarehouses() {
    const auto& w = database_.warehouses();
    return database_.select(w).where(w.isActive.equals(true)).orderBy({w.name.asc()}).get();
}

QStringList ProductRepository::getBarcodes(const QString& productId) {
    const auto& b = database_.productBarcodes();
    QStringList codes;
    for (const auto& row : database_.select(b)
                               .where(b.productId.equals(productId))
                               .orderBy({b.isPrimary.desc(), kRowid})
                               .get())
        codes << row.barcode;
    return codes;
}

std::optional<QString> ProductRepository::getPrimarySupplierId(const QString& productId) {
    const auto& s = database_.productSuppliers();
    // Sync can leave two primary links: the earliest one stands.
    const auto rows = database_.select(s)
                          .where(s.productId.equals(productId) && s.isPrimary.equals(true))
                          .orderBy({s.createdAt.asc(), kRowid})
                          .limit(1)
                          .get();
    if (rows.empty()) return std::nullopt;
    return rows.front().supplierId;
}

std::vector<LocalProduct> ProductRepository::getProductsForSupplier(const QString& supplierId) {
    const auto& p = database_.products();
    const auto& s = database_.productSuppliers();
    // The link table's supplier index finds the products; each product once.
    return database_.select(p)
        .where(db::Expr{p.id.sqlName() + QStringLiteral(" IN (SELECT ") + s.productId.sqlName() +
                            QStringLiteral(" FROM ") + s.actualTableName() +
                            QStringLiteral(" WHERE ") + s.supplierId.sqlName() +
                            QStringLiteral(" = ?)"),
                        {supplierId}} &&
               p.isActive.equals(true) && p.deletedAt.isNull())
        .orderBy({p.name.asc(), kRowid})
        .get();
}

bool ProductRepository::isLinkedToSupplier(const QString& productId, const QString& supplierId) {
    const auto& s = database_.productSuppliers();
    return !database_.select(s)
                .where(s.productId.equals(productId) && s.supplierId.equals(supplierId))
                .limit(1)
                .get()
                .empty();
}

std::vector<LocalStockMovement> ProductRepository::stockHistory(const QString& productId) {
    const auto& m = database_.stockMovements();
    return database_.select(m)
        .where(m.productId.equals(productId))
        .orderBy({m.occurredAt.desc(), kRowidDescending})
        .get();
}

ProductCatalogOverview ProductRepository::catalogOverview() {
    // One transaction: the maps are read at the same moment.
    return database_.transaction([&] {
        ProductCatalogOverview overview;
        // A table made again (an upgrade) takes the triggers of the totals with it.
        running_totals::ensure(database_);
        // One trip to the database thread; the names as getCategories, getUnits and
        // getSuppliers choose them, two columns each.
        database_.run([&](db::Connection& c) {
            const auto pairs = [&](const QString& sql, const std::vector<db::SqlValue>& params,
                                   QMap<QString, QString>& into) {
                c.query(sql, params,
                        [&](sqlite3_stmt* stmt) { into.insert(textAt(stmt, 0), textAt(stmt, 1)); });
            };
            pairs(QStringLiteral("SELECT id, name FROM categories WHERE is_active = 1 AND "
                                 "deleted_at IS NULL"),
                  {}, overview.categoryNames);
            pairs(QStringLiteral("SELECT id, symbol FROM units"), {}, overview.unitNames);
            pairs(QStringLiteral("SELECT id, name FROM parties WHERE kind IN (?, ?) AND "
                                 "deleted_at IS NULL"),
                  {QString(party_kind::kSupplier), QString(party_kind::kBoth)},
                  overview.supplierNames);
            // The kept stock per product: the sum of its movements, without reading them. A
            // total of 0 may be left by movements since deleted; a product counts only while it
            // has one. The rows come in the order of their key, so each goes in at the end.
            QMap<QString, int64_t>& stock = overview.stockMilliByProduct;
            c.query(
                QStringLiteral("SELECT t.\"product_id\", t.\"quantity_milli\" FROM ") +
                    QLatin1String(running_totals::kProductStock) +
                    QStringLiteral(" t WHERE t.\"quantity_milli\" <> 0 OR EXISTS (SELECT 1 FROM "
                                   "main.\"stock_movements\" m WHERE m.\"product_id\" = "
                                   "t.\"product_id\")"),
                {}, [&](sqlite3_stmt* stmt) {
                    stock.insert(stock.cend(), textAt(stmt, 0), sqlite3_column_int64(stmt, 1));
                });
            // The primary links in stored order, so that of several for one product the last one
            // read wins; then ordered by product, keeping that order among equals, and put in at
            // the end one after another. A product's id is the stock map's own string where it
            // has one, and each supplier's id one string, instead of a copy per row.
            std::vector<std::pair<QString, QString>> links;
            std::unordered_map<std::string, QString, TextHash, std::equal_to<>> suppliers;
            c.query(QStringLiteral("SELECT product_id, supplier_id FROM product_suppliers "
                                   "WHERE is_primary = 1 ORDER BY rowid"),
                    {}, [&](sqlite3_stmt* stmt) {
                        const std::string_view supplier(
                            reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                            static_cast<size_t>(sqlite3_column_bytes(stmt, 1)));
                        auto known = suppliers.find(supplier);
                        if (known == suppliers.end())
                            known = suppliers
                                        .emplace(std::string(supplier),
                                                 QString::fromUtf8(
                                                     supplier.data(),
                                                     static_cast<qsizetype>(supplier.size())))
                                        .first;
                        links.emplace_back(textAt(stmt, 0), known->second);
                    });
            std::stable_sort(links.begin(), links.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            QMap<QString, QString>& primary = overview.primarySupplierByProduct;
            auto withStock = stock.cbegin();
            for (auto& [product, supplier] : links) {
                while (withStock != stock.cend() && withStock.key() < product) ++withStock;
                if (withStock != stock.cend() && withStock.key() == product)
                    product = withStock.key();
                primary.insert(primary.cend(), product, supplier);
            }
        });
        return overview;
    });
}

void ProductRepository::deleteProduct(const LocalProduct& product) {
    auth_.require(Permission::ProductsManage);
    const WriteInstant at = now();
    const LocalProduct archived = product.copyWith({.syncStatus = QString(status::kPending),
                                                    .updatedAt = at.utc,
                                                    .deletedAt = std::optional(at.utc)});
    database_.transaction([&] {
        database_.replace(database_.products(), archived);
        replacePendingOperation(archived, QString(outbox_action::kDelete), at);
    });
}

void ProductRepository::restore(const LocalProduct& product) {
    auth_.require(Permission::ProductsManage);
    const WriteInstant at = now();
    const LocalProduct restored =
        product.copyWith({.isActive = true,
                          .syncStatus = QString(status::kPending),
                          .updatedAt = at.utc,
                          .deletedAt = std::optional<QDateTime>(std::nullopt)});
    database_.transaction([&] {
        database_.replace(database_.products(), restored);
        replacePendingOperation(restored, QString(outbox_action::kUpsert), at);
    });
}

void ProductRepository::duplicate(const LocalProduct& product) {
    auth_.require(Permission::ProductsManage);
    save(ProductSaveArgs{
        .name = product.name + kCopySuffix,
        .primarySupplierId = getPrimarySupplierId(product.id),
        .purchasePriceMinor = product.purchasePriceMinor,
        .salePriceMinor = product.salePriceMinor,
        .sku = product.sku + kCopySku + QString::number(clock_->nowMillis() % 10000),
        .barcodes = QStringList(),
        .categoryId = product.categoryId,
        .unitId = product.unitId,
        .productType = product.productType,
        .taxRateBps = product.taxRateBps,
        .trackInventory = product.trackInventory,
        .allowNegativeStock = product.allowNegativeStock,
        .isScaleBarcode = product.isScaleBarcode,
        .minimumStockMilli = product.minimumStockMilli,
        .imagePath = product.imagePath,
        .description = product.description,
        .isActive = false,
    });
}

void ProductRepository::linkSupplier(const LocalProduct& product, const QString& supplierId) {
    auth_.require(Permission::ProductsManage);
    const auto& s = database_.productSuppliers();
    database_.transaction([&] {
        const auto existing =
            database_.select(s)
                .where(s.productId.equals(product.id) && s.supplierId.equals(supplierId))
                .getSingleOrNull();
        // Only whether one exists matters: two primary links from sync are no error here.
        const bool hasPrimary =
            !database_.select(s)
                 .where(s.productId.equals(product.id) && s.isPrimary.equals(true))
                 .limit(1)
                 .get()
                 .empty();
        const QDateTime at = now().utc;
        database_.insertOnConflictUpdate(
            s, LocalProductSupplier{
                   .id = existing ? existing->id : uuid_->v4(),
                   .productId = product.id,
                   .supplierId = supplierId,
                   .supplierSku = existing ? existing->supplierSku : std::nullopt,
                   .lastPurchasePriceMinor =
                       existing ? existing->lastPurchasePriceMinor : product.purchasePriceMinor,
                   .isPrimary = existing ? existing->isPrimary : !hasPrimary,
                   .createdAt = existing ? existing->createdAt : at,
                   .updatedAt = at,
               });
        replacePendingOperation(product, QString(outbox_action::kUpsert), std::nullopt);
    });
}

}  // namespace tavro
