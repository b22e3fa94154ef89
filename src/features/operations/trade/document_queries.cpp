/*
 * Reads stored documents with their lines, payments, attachments and stock movements, and keeps
 * suspended carts. A cart's items are encoded to JSON text in a single row and decoded when they
 * are wanted again. Suspending and deleting a cart go through a write scope, which also takes an
 * outbox row and an audit row. Reading a cart's items does not remove it, so a caller taking up a
 * sale again must fetch the items before it deletes the row.
 */
#include "features/operations/trade/document_queries.h"

#include "core/domain/entity_types.h"
#include "core/domain/stock_movement_types.h"
#include "core/errors.h"
#include "core/json/payload.h"
#include "core/sync/outbox.h"
#include "core/text/iso_time.h"
#include "features/operations/write/write_scope.h"

#include <sqlite3.h>

namespace tavro {

namespace suspended_cart {

namespace {

// Gives each kind of bad cart text the same error. Being noreturn, it lets the checks below use a
// value right after testing it.
[[noreturn]] void malformed() {
    throw StateError(QStringLiteral("بيانات السلة المعلقة غير صالحة."));
}

// Strict about the JSON type: 2000 passes, while 2000.0, "2000", null and a missing key are
// refused, so no quantity or price is silently rounded or converted.
int64_t requiredInteger(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) malformed();
    return it->get<int64_t>();
}

}  // namespace

// Writes all five keys for each item, with null for missing notes; decode relies on these names
// and accepts that null.
QString encode(const std::vector<SuspendedCartItem>& items) {
    Json lines = Json::array();
    for (const auto& item : items) {
        Json line = Json::object();
        line["product_id"] = item.productId;
        line["quantity_milli"] = item.quantityMilli;
        line["unit_price_minor"] = item.unitPriceMinor;
        line["discount_bps"] = item.discountBps;
        line["notes"] = nullable(item.notes);
        lines.push_back(std::move(line));
    }
    return toJsonText(lines);
}

// Reads both the array that encode writes and the older object form. One bad entry refuses the
// whole cart, so a caller never gets part of a sale. An empty array gives an empty list.
std::vector<SuspendedCartItem> decode(const QString& cartJson) {
    Json cart;
    try {
        cart = parseJson(cartJson);
    } catch (const InvalidArgument&) {
        // Turns the parser's exception into the StateError used for other bad carts, so callers
        // handle one type.
        malformed();
    }
    std::vector<SuspendedCartItem> items;
    if (cart.is_array()) {
        for (const auto& line : cart) {
            if (!line.is_object()) malformed();
            SuspendedCartItem item;
            const auto product = line.find("product_id");
            if (product == line.end() || !product->is_string()) malformed();
            item.productId = product->get<QString>();
            item.quantityMilli = requiredInteger(line, "quantity_milli");
            item.unitPriceMinor = requiredInteger(line, "unit_price_minor");
            // Absent or null leaves the item's default discount; a value of another type is still
            // an error. Notes below follow the same rule.
            if (const auto discount = line.find("discount_bps");
                discount != line.end() && !discount->is_null()) {
                if (!discount->is_number_integer()) malformed();
                item.discountBps = discount->get<int64_t>();
            }
            if (const auto notes = line.find("notes"); notes != line.end() && !notes->is_null()) {
                if (!notes->is_string()) malformed();
                item.notes = notes->get<QString>();
            }
            items.push_back(std::move(item));
        }
        return items;
    }
    // The older form: product id to quantity.
    if (!cart.is_object()) malformed();
    // Example: {"p1": 2000} becomes one item for p1 with 2000 milli. This form has no price,
    // discount or notes, so those keep the defaults of SuspendedCartItem.
    for (const auto& [productId, quantity] : cart.items()) {
        if (!quantity.is_number_integer()) malformed();
        items.push_back({.productId = QString::fromStdString(productId),
                         .quantityMilli = quantity.get<int64_t>()});
    }
    return items;
}

}  // namespace suspended_cart

namespace {

// The time comes in as text because the two callers hold it differently: suspending has the
// operation's UTC instant, deleting only the value read back from the row.
Json suspendedPayload(const LocalSuspendedSale& row, const QString& createdAt) {
    Json payload = Json::object();
    payload["label"] = row.label;
    payload["customer_id"] = nullable(row.customerId);
    payload["payment_method"] = row.paymentMethod;
    // Sent as a JSON string holding the encoded cart, not as a nested array, so a receiver has to
    // parse it a second time.
    payload["cart_json"] = row.cartJson;
    payload["created_at"] = createdAt;
    return payload;
}

LocalSuspendedSale suspendedRow(AppDatabase& database, const QString& id) {
    const auto& sales = database.suspendedSales();
    return database.select(sales).where(sales.id.equals(id)).getSingle();
}

}  // namespace

DocumentQueryService::DocumentQueryService(WriteContext& context) : context_(context) {}

db::Watch<std::vector<LocalDocument>>* DocumentQueryService::watchDocuments(
    const QString& documentType, QObject* parent) {
    auto& database = context_.database();
    const auto& documents = database.documents();
    // Documents marked as deleted keep their row but are left out of this list.
    return database.select(documents)
        .where(documents.documentType.equals(documentType) && documents.deletedAt.isNull())
        .orderBy({documents.documentDate.desc()})
        .watch(parent);
}

// Unlike watchDocuments, this does not filter on deletedAt, so a deleted document can still be
// opened by its id.
LocalDocument DocumentQueryService::documentById(const QString& documentId) {
    auto& database = context_.database();
    const auto& documents = database.documents();
    return database.select(documents).where(documents.id.equals(documentId)).getSingle();
}

std::vector<LocalDocumentLine> DocumentQueryService::documentLines(const QString& documentId) {
    auto& database = context_.database();
    const auto& lines = database.documentLines();
    return database.select(lines)
        .where(lines.documentId.equals(documentId))
        .orderBy({lines.lineNumber.asc()})
        .get();
}

std::vector<LocalDocumentPayment> DocumentQueryService::documentPayments(
    const QString& documentId) {
    auto& database = context_.database();
    const auto& payments = database.documentPayments();
    return database.select(payments)
        .where(payments.documentId.equals(documentId))
        .orderBy({payments.createdAt.desc()})
        .get();
}

std::vector<LocalDocumentAttachment> DocumentQueryService::documentAttachments(
    const QString& documentId) {
    auto& database = context_.database();
    const auto& attachments = database.documentAttachments();
    return database.select(attachments)
        .where(attachments.documentId.equals(documentId))
        .orderBy({attachments.createdAt.desc()})
        .get();
}

std::vector<LocalStockMovement> DocumentQueryService::documentStockMovements(
    const QString& documentId) {
    auto& database = context_.database();
    const auto& movements = database.stockMovements();
    // Matches on the source id alone, whatever kind of source the movement came from.
    return database.select(movements)
        .where(movements.sourceId.equals(documentId))
        .orderBy({movements.occurredAt.desc()})
        .get();
}

// Sums the movements of the main warehouse for each product: movements of 5000 and -2000 give
// 3000. A product without movements there has no entry, so read the map with QHash::value, which
// gives 0 for it.
QHash<QString, int64_t> DocumentQueryService::productStockMap() {
    QHash<QString, int64_t> stock;
    context_.database().run([&](db::Connection& c) {
        c.query(QStringLiteral("SELECT \"product_id\", SUM(\"quantity_milli\") FROM "
                               "\"stock_movements\" WHERE \"warehouse_id\" = ? GROUP BY "
                               "\"product_id\""),
                {warehouse::kMainId}, [&](sqlite3_stmt* stmt) {
                    // The text is fetched before its byte count, the order SQLite asks for, since
                    // fetching may convert the value. The pointer holds only until the next step,
                    // so fromUtf8 copies the text at once.
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
                    stock.insert(QString::fromUtf8(text, sqlite3_column_bytes(stmt, 0)),
                                 sqlite3_column_int64(stmt, 1));
                });
    });
    return stock;
}

std::vector<LocalProduct> DocumentQueryService::getActiveProducts() {
    auto& database = context_.database();
    const auto& products = database.products();
    // Both conditions are needed, as being inactive and being deleted are separate marks on a
    // product.
    return database.select(products)
        .where(products.isActive.equals(true) && products.deletedAt.isNull())
        .orderBy({products.name.asc()})
        .get();
}

void DocumentQueryService::suspendSale(const std::optional<QString>& customerId,
                                       const std::vector<SuspendedCartItem>& items,
                                       const QString& label, const QString& paymentMethod) {
    const auto write = context_.begin();
    // Refused before an id is drawn or anything is written, so an empty cart leaves no trace.
    if (items.empty()) throw InvalidArgument(QStringLiteral("السلة فارغة."));
    const QString trimmed = label.trimmed();
    // A label of spaces only counts as empty and gets the default text. The same row object is
    // then stored and queued, so both carry the same id, label and cart text.
    const LocalSuspendedSale row{.id = write.newId(),
                                 .label = trimmed.isEmpty() ? QStringLiteral("سلة معلقة") : trimmed,
                                 .customerId = customerId,
                                 .paymentMethod = paymentMethod,
                                 .cartJson = suspended_cart::encode(items),
                                 .createdAt = write.now().stored()};
    auto& database = write.database();
    database.insert(database.suspendedSales(), row);
    write.queue(entity_type::kSuspendedSale, row.id,
                suspendedPayload(row, text::isoUtc(write.now().micros)));
    write.audit(QStringLiteral("suspend"), entity_type::kSaleCart, row.id,
                QStringLiteral("تعليق ") + trimmed);
}

std::vector<LocalSuspendedSale> DocumentQueryService::suspendedSales() {
    auto& database = context_.database();
    const auto& sales = database.suspendedSales();
    return database.select(sales).orderBy({sales.createdAt.desc()}).get();
}

std::vector<SuspendedCartItem> DocumentQueryService::suspendedItems(const QString& id) {
    return suspended_cart::decode(suspendedRow(context_.database(), id).cartJson);
}

void DocumentQueryService::deleteSuspendedSale(const QString& id) {
    const auto write = context_.begin();
    auto& database = write.database();
    // Read before the deletion, because the outbox payload and the audit text below need the row's
    // fields.
    const LocalSuspendedSale row = suspendedRow(database, id);
    const auto& sales = database.suspendedSales();
    database.deleteWhere(sales, sales.id.equals(id));
    // The delete carries the full payload, not just the id. Its creation time is a local text,
    // unlike the UTC text queued when the cart was suspended.
    write.queue(entity_type::kSuspendedSale, row.id,
                suspendedPayload(row, text::isoText(row.createdAt)), 0,
                QString(outbox_action::kDelete));
    // The audit trail calls this a restore, while the outbox row above is a delete.
    write.audit(QStringLiteral("restore"), entity_type::kSaleCart, row.id,
                QStringLiteral("استعادة ") + row.label);
}

}  // namespace tavro
