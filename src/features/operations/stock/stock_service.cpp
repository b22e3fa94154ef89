/*
 * Reads stock as the sum of signed movement rows and writes new movements for counts, write-offs
 * and transfers; it also adds warehouses. Each movement write opens a scope with the inventory
 * permission, checks its input, then inside one transaction loads the product, sums the stock,
 * inserts, and adds the audit row and the outbox rows. A count or a write-off also posts a journal
 * entry when its value is above zero, while a transfer posts none. The balance list reads the
 * running totals instead of summing movements, but the writes sum the movements themselves, so
 * their checks rest on the rows.
 */
#include "features/operations/stock/stock_service.h"

#include "core/database/running_totals.h"
#include "core/domain/amount_bounds.h"
#include "core/domain/audit_actions.h"
#include "core/domain/entity_types.h"
#include "core/domain/stock_movement_types.h"
#include "core/text/iso_time.h"
#include "core/text/rounding.h"
#include "features/operations/write/write_scope.h"

#include <QHash>

namespace tavro {

namespace {

// Tie-breakers for rows with the same name or time: without them SQLite may return such rows in
// any order, and a list could change between two reads.
const db::OrderingTerm kRowid{QStringLiteral("rowid"), false};
const db::OrderingTerm kRowidDescending{QStringLiteral("rowid"), true};

// The product a write-off may move: active and not archived.
LocalProduct liveProduct(AppDatabase& database, const QString& productId) {
    const auto& products = database.products();
    auto product = database.select(products)
                       .where(products.id.equals(productId) && products.isActive.equals(true) &&
                              products.deletedAt.isNull())
                       .getSingleOrNull();
    // A missing, an archived and an inactive product all end here with the same message. The
    // callers run this before their first insert, so the throw leaves nothing half written.
    if (!product) throw StateError(QStringLiteral("المنتج غير موجود أو غير نشط."));
    // The move is spelled out because returning the dereferenced optional would otherwise copy the
    // whole product row.
    return std::move(*product);
}

// The product a count or a transfer may move: any product not archived, an inactive one too
// (the products page offers the count for it, and its stock is still on the shelves).
LocalProduct countableProduct(AppDatabase& database, const QString& productId) {
    const auto& products = database.products();
    auto product = database.select(products)
                       .where(products.id.equals(productId) && products.deletedAt.isNull())
                       .getSingleOrNull();
    if (!product) throw StateError(QStringLiteral("المنتج غير موجود أو مؤرشف."));
    return std::move(*product);
}

// Summed in the caller's transaction, so no write of another operation lands between the sum
// and what the caller writes on it. The (product, warehouse) index finds the rows.
int64_t stockIn(AppDatabase& database, const QString& productId, const QString& warehouseId) {
    // SUM over no rows is NULL, which COALESCE turns into 0, so a product never moved in this
    // warehouse has a stock of zero. An aggregate without GROUP BY gives exactly one row, which is
    // why front() needs no check for an empty result.
    return database
        .customSelect(QStringLiteral("SELECT COALESCE(SUM(\"quantity_milli\"), 0) AS total FROM "
                                     "\"stock_movements\" WHERE \"product_id\" = ? AND "
                                     "\"warehouse_id\" = ?"),
                      {productId, warehouseId})
        .front()
        .integer(QStringLiteral("total"));
}

// "1.500" for 1500 thousandths (a positive quantity).
QString thousandthsText(int64_t milli) {
    // The remainder is padded to three digits, without which 1050 would read "1.50" instead of
    // "1.050". A negative quantity would put a second minus sign after the point, so callers pass
    // the amount moved and not the signed movement.
    return QString::number(milli / 1000) + QLatin1Char('.') +
           QStringLiteral("%1").arg(milli % 1000, 3, 10, QLatin1Char('0'));
}

// The "stock_movement" outbox row. `occurredAt` is the time's text as the caller holds it: a
// movement read back from the file gives local text, one just written the operation's UTC now.
void queueStockMovement(const WriteScope& write, const LocalStockMovement& movement,
                        const QString& occurredAt) {
    // The quantity goes out signed, as stored. The movement's own id is not in the payload; it is
    // passed to the queue call beside it.
    Json payload = Json::object();
    payload["organization_id"] = movement.organizationId;
    payload["warehouse_id"] = movement.warehouseId;
    payload["product_id"] = movement.productId;
    payload["movement_type"] = movement.movementType;
    payload["quantity_milli"] = movement.quantityMilli;
    payload["unit_cost_minor"] = movement.unitCostMinor;
    payload["source_type"] = movement.sourceType;
    payload["source_id"] = movement.sourceId;
    payload["occurred_at"] = occurredAt;
    write.queue(entity_type::kStockMovement, movement.id, payload);
}

// Builds the row without inserting it. The caller gives the sign of the quantity: negative takes
// stock out of the warehouse, positive brings it in. The unit cost is the product's purchase price
// at this moment, kept on the row, so a later price change does not alter what this movement cost.
LocalStockMovement movementOf(const WriteScope& write, const LocalProduct& product,
                              const QString& warehouseId, const QString& type,
                              int64_t quantityMilli, const QString& sourceType,
                              const QString& sourceId, const QString& id) {
    const QDateTime now = write.now().stored();
    return LocalStockMovement{.id = id,
                              .organizationId = kOrganizationId,
                              .warehouseId = warehouseId,
                              .productId = product.id,
                              .movementType = type,
                              .quantityMilli = quantityMilli,
                              .unitCostMinor = product.purchasePriceMinor,
                              .sourceType = sourceType,
                              .sourceId = sourceId,
                              .occurredAt = now,
                              .createdAt = now};
}

}  // namespace

// Only a reference is kept, so the context must outlive the service.
StockService::StockService(WriteContext& context) : context_(context) {}

std::vector<InventoryBalance> StockService::inventoryBalances(
    const std::optional<QString>& warehouseId) {
    auto& database = context_.database();
    // The running totals per product, in one warehouse or over all: the same sums as adding up
    // every movement, without reading millions of movements at each call.
    const QString sums =
        QStringLiteral("SELECT \"product_id\", \"quantity_milli\" AS total FROM ") +
        (warehouseId
             ? QLatin1String(running_totals::kStock) + QStringLiteral(" WHERE \"warehouse_id\" = ?")
             : QString(QLatin1String(running_totals::kProductStock)));
    // The parameter list must follow the SQL above: one placeholder when a warehouse is given,
    // none when the totals cover all warehouses.
    std::vector<db::SqlValue> params;
    if (warehouseId) params.push_back(*warehouseId);

    // One transaction, so the products and the movements are read at the same moment.
    return database.readTransaction([&] {
        // Must come before the totals are read below, and runs in the same transaction as that
        // read.
        running_totals::ensure(database);
        QHash<QString, int64_t> totals;
        for (const auto& row : database.customSelect(sums, params))
            totals.insert(row.text(QStringLiteral("product_id")),
                          row.integer(QStringLiteral("total")));

        const auto& products = database.products();
        std::vector<InventoryBalance> out;
        for (auto& product :
             database.select(products)
                 .where(products.isActive.equals(true) && products.deletedAt.isNull())
                 .orderBy({products.name.asc(), kRowid})
                 .get()) {
            // A product with no running total is still listed, with 0. The id is read here, before
            // the next line moves the product into the result.
            const int64_t quantity = totals.value(product.id, 0);
            out.push_back({std::move(product), quantity});
        }
        return out;
    });
}

std::vector<Warehouse> StockService::getWarehouses() {
    auto& database = context_.database();
    const auto& warehouses = database.warehouses();
    return database.select(warehouses)
        .where(warehouses.isActive.equals(true))
        .orderBy({warehouses.name.asc(), kRowid})
        .get();
}

// Inactive and archived products are not filtered out, so their history stays readable. The two
// rows of a transfer share one time; the incoming one is inserted second, so it normally has the
// higher rowid and is listed first.
std::vector<LocalStockMovement> StockService::productMovements(const QString& productId) {
    auto& database = context_.database();
    const auto& movements = database.stockMovements();
    return database.select(movements)
        .where(movements.productId.equals(productId))
        .orderBy({movements.occurredAt.desc(), kRowidDescending})
        .get();
}

void StockService::createWarehouse(const QString& code, const QString& name) {
    const auto write = context_.begin({Permission::InventoryAdjust});
    const QString trimmedCode = code.trimmed();
    const QString trimmedName = name.trimmed();
    // Tested after trimming, so a code or a name of spaces alone is refused too.
    if (trimmedCode.isEmpty() || trimmedName.isEmpty())
        throw InvalidArgument(QStringLiteral("رمز المخزن واسمه مطلوبان."));

    // No transaction: a failure after the insert leaves the warehouse in place.
    auto& database = write.database();
    const QDateTime now = write.now().stored();
    const Warehouse row{.id = write.newId(),
                        .organizationId = kOrganizationId,
                        .code = trimmedCode.toUpper(),
                        .name = trimmedName,
                        .isActive = true,
                        .createdAt = now,
                        .updatedAt = now};
    database.insert(database.warehouses(), row);

    // Built from the stored row and not from the arguments, so the queued code is the trimmed,
    // upper-case one: " b2 " is stored and queued as "B2".
    Json payload = Json::object();
    payload["organization_id"] = row.organizationId;
    payload["code"] = row.code;
    payload["name"] = row.name;
    payload["is_active"] = row.isActive;
    payload["updated_at"] = text::isoUtc(write.now().micros);
    write.queue(entity_type::kWarehouse, row.id, payload);

    write.audit(audit_action::kCreate, entity_type::kWarehouse, row.id,
                QStringLiteral("إضافة مخزن ") + row.name);
}

void StockService::adjustInventory(int64_t actualQuantityMilli, const QString& productId,
                                   const QString& reason, const QString& warehouseId) {
    const auto write = context_.begin({Permission::InventoryAdjust});
    const QString trimmedReason = reason.trimmed();
    // Zero is a valid count, meaning empty shelves, whereas a write-off or a transfer of zero is
    // refused.
    if (actualQuantityMilli < 0 || actualQuantityMilli > bounds::kMaxQuantityMilli ||
        trimmedReason.isEmpty())
        throw InvalidArgument(QStringLiteral("الكمية الفعلية وسبب التسوية مطلوبان."));

    auto& database = write.database();
    write.transact([&] {
        const LocalProduct product = countableProduct(database, productId);
        const int64_t current = stockIn(database, productId, warehouseId);
        // Leaves the lambda before anything is written: no movement, journal entry, audit row or
        // outbox row.
        if (actualQuantityMilli == current) return;

        // Signed, so that adding it to the stock gives the count: 10000 in stock and 7000 counted
        // gives -3000.
        const int64_t difference = actualQuantityMilli - current;
        // One id serves as the movement's id, as its source id and as the journal entry's source,
        // since the count has no document of its own.
        const QString id = write.newId();
        database.insert(
            database.stockMovements(),
            movementOf(write, product, warehouseId, stock_movement_type::kInventoryAdjustment,
                       difference, stock_movement_type::kInventoryAdjustment, id, id));

        // The price is for a whole unit and the quantity is in thousandths, hence the division by
        // 1000: a price of 250 and a difference of -3000 give 750. The value is taken without its
        // sign; the direction goes to the journal lines as a flag.
        const int64_t value = mulDivRound(product.purchasePriceMinor,
                                          difference < 0 ? -difference : difference, 1000);
        // A price of zero, or a difference so small that its value rounds to zero, leaves nothing
        // to post; the movement is still recorded.
        if (value > 0)
            write.postJournal({.description = QStringLiteral("تسوية مخزون ") + product.name +
                                              QStringLiteral(": ") + trimmedReason,
                               .lines = posting::inventoryAdjustmentLines(difference < 0, value),
                               .sourceId = id,
                               .sourceType = stock_movement_type::kInventoryAdjustment,
                               .entryDate = std::nullopt,
                               .partyId = std::nullopt});

        // Both quantities are written as raw thousandths, 10000 and not "10.000". The three texts
        // go into a single arg call, so a product name that holds "%2" is not itself filled in.
        write.audit(
            audit_action::kAdjust, entity_type::kInventory, product.id,
            QStringLiteral("تسوية %1 من %2 إلى %3")
                .arg(product.name, QString::number(current), QString::number(actualQuantityMilli)));

        const auto& movements = database.stockMovements();
        // Read back by id, so the queued row carries the time as the database returns it, unlike
        // the write-off and the transfer, which queue the row they built.
        const auto stored = database.select(movements).where(movements.id.equals(id)).getSingle();
        queueStockMovement(write, stored, text::isoText(stored.occurredAt));
    });
}

void StockService::recordWaste(const QString& productId, int64_t quantityMilli,
                               const QString& reason, const QString& warehouseId) {
    const auto write = context_.begin({Permission::InventoryAdjust});
    const QString trimmedReason = reason.trimmed();
    if (quantityMilli <= 0 || quantityMilli > bounds::kMaxQuantityMilli || trimmedReason.isEmpty())
        throw InvalidArgument(QStringLiteral("الكمية والسبب مطلوبان."));

    auto& database = write.database();
    write.transact([&] {
        // Stricter than a count or a transfer: an inactive product cannot be written off.
        const LocalProduct product = liveProduct(database, productId);
        // Checked inside the transaction: a sale committed after the operation began is in the
        // sum, so the two together cannot take the stock below zero. Whatever the product's
        // own stock settings.
        if (stockIn(database, productId, warehouseId) < quantityMilli)
            throw StateError(QStringLiteral("الرصيد غير كافٍ لتسجيل التالف."));

        // The write-off has an id apart from its movement's. The movement's source and the journal
        // entry carry this one, while the outbox and the audit row use the movement's id.
        const QString wasteId = write.newId();
        const LocalStockMovement movement =
            movementOf(write, product, warehouseId, stock_movement_type::kWaste, -quantityMilli,
                       stock_movement_type::kWaste, wasteId, write.newId());
        database.insert(database.stockMovements(), movement);

        const QString description =
            QStringLiteral("تالف ") + product.name + QStringLiteral(": ") + trimmedReason;
        // Valued at the same purchase price the movement keeps as its unit cost: a price of 1000
        // and a quantity of 1500 give 1500.
        const int64_t value = mulDivRound(product.purchasePriceMinor, quantityMilli, 1000);
        if (value > 0)
            write.postJournal({.description = description,
                               .lines = posting::wasteLines(value),
                               .sourceId = wasteId,
                               .sourceType = stock_movement_type::kWaste,
                               .entryDate = std::nullopt,
                               .partyId = std::nullopt});
        queueStockMovement(write, movement, text::isoUtc(write.now().micros));
        write.audit(audit_action::kWaste, entity_type::kInventory, movement.id, description);
    });
}

void StockService::transferStock(const QString& fromWarehouseId, const QString& notes,
                                 const QString& productId, int64_t quantityMilli,
                                 const QString& toWarehouseId) {
    const auto write = context_.begin({Permission::InventoryAdjust});
    // Notes may be empty, unlike the reason of a count or a write-off. With the same warehouse on
    // both sides the two movements would cancel out, so that is refused.
    if (fromWarehouseId == toWarehouseId || quantityMilli < 1 ||
        quantityMilli > bounds::kMaxQuantityMilli)
        throw InvalidArgument(QStringLiteral("بيانات التحويل غير صحيحة."));

    auto& database = write.database();
    write.transact([&] {
        const LocalProduct product = countableProduct(database, productId);
        // Whatever the product's own stock settings.
        if (stockIn(database, productId, fromWarehouseId) < quantityMilli)
            throw StateError(QStringLiteral("الكمية المتوفرة في مخزن المصدر غير كافية."));

        // Shared by both movements as their source id, which is what ties the two halves together;
        // each still has its own id for the outbox.
        const QString transferId = write.newId();
        const LocalStockMovement out =
            movementOf(write, product, fromWarehouseId, stock_movement_type::kTransferOut,
                       -quantityMilli, stock_source::kStockTransfer, transferId, write.newId());
        // Same quantity with the opposite sign, so the product's total over all warehouses stays
        // as it was.
        const LocalStockMovement in =
            movementOf(write, product, toWarehouseId, stock_movement_type::kTransferIn,
                       quantityMilli, stock_source::kStockTransfer, transferId, write.newId());
        database.batch([&](db::Batch& batch) {
            batch.insert(database.stockMovements(), out);
            batch.insert(database.stockMovements(), in);
        });
        const QString at = text::isoUtc(write.now().micros);
        queueStockMovement(write, out, at);
        queueStockMovement(write, in, at);

        // One audit row covers the pair, filed under the transfer's id and not under either
        // movement's. The quantity is the positive amount asked for, so 1500 reads "1.500".
        write.audit(audit_action::kTransfer, entity_type::kInventory, transferId,
                    QStringLiteral("تحويل ") + thousandthsText(quantityMilli) +
                        QStringLiteral(" من ") + product.name + QStringLiteral(": ") +
                        notes.trimmed());
    });
}

}  // namespace tavro
