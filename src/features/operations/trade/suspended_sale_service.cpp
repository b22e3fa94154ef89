/*
 * Parks a point-of-sale cart as a stored row and brings it back later. The cart's lines are kept
 * as JSON text in that row: encode writes it when a sale is suspended, and decode checks it field
 * by field when the items are read. Suspending and deleting each queue a sync payload and write an
 * audit row, while the two read methods use the context's database directly and change nothing.
 * Reading the items leaves the row in place; it goes only through deleteSuspendedSale.
 */
#include "features/operations/trade/suspended_sale_service.h"

#include "core/domain/audit_actions.h"
#include "core/domain/entity_types.h"
#include "core/domain/stock_movement_types.h"
#include "core/errors.h"
#include "core/json/payload.h"
#include "core/sync/outbox.h"
#include "core/text/iso_time.h"
#include "features/operations/write/write_scope.h"

namespace tavro {

namespace suspended_cart {

namespace {

// Gives decode a single error for bad cart data. Being noreturn, it lets the checks below go on to
// use the value without a branch of their own.
[[noreturn]] void malformed() {
    throw StateError(QStringLiteral("بيانات السلة المعلقة غير صالحة."));
}

// Refuses a missing key, a null, a string and a number written with a fraction such as 1.5, rather
// than converting them.
int64_t requiredInteger(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) malformed();
    return it->get<int64_t>();
}

}  // namespace

// The key names here are the ones decode looks up, so they must change together, and carts already
// stored still use them. Item order is kept.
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

std::vector<SuspendedCartItem> decode(const QString& cartJson) {
    Json cart;
    // Turns the parser's InvalidArgument into the StateError used for bad carts: the fault lies in
    // stored data, not in what the caller passed.
    try {
        cart = parseJson(cartJson);
    } catch (const InvalidArgument&) {
        malformed();
    }
    std::vector<SuspendedCartItem> items;
    // An array is the form encode writes; an empty one gives an empty list, not an error.
    if (cart.is_array()) {
        for (const auto& line : cart) {
            if (!line.is_object()) malformed();
            SuspendedCartItem item;
            const auto product = line.find("product_id");
            if (product == line.end() || !product->is_string()) malformed();
            item.productId = product->get<QString>();
            item.quantityMilli = requiredInteger(line, "quantity_milli");
            item.unitPriceMinor = requiredInteger(line, "unit_price_minor");
            // Discount and notes may be missing or null, and then keep the item's defaults. A
            // value of the wrong type still refuses the whole cart.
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
    // For example {"p1": 2000} becomes one item of product p1 with quantity 2000, its price and
    // other fields left at their defaults.
    for (const auto& [productId, quantity] : cart.items()) {
        if (!quantity.is_number_integer()) malformed();
        items.push_back({.productId = QString::fromStdString(productId),
                         .quantityMilli = quantity.get<int64_t>()});
    }
    return items;
}

}  // namespace suspended_cart

namespace {

// The creation time comes in as text because the callers get it from different places: the clock
// when suspending, the stored row when deleting. The row's id is not in the payload; it is passed
// to write.queue.
Json suspendedPayload(const LocalSuspendedSale& row, const QString& createdAt) {
    Json payload = Json::object();
    payload["label"] = row.label;
    payload["customer_id"] = nullable(row.customerId);
    payload["payment_method"] = row.paymentMethod;
    payload["cart_json"] = row.cartJson;
    payload["created_at"] = createdAt;
    return payload;
}

LocalSuspendedSale suspendedRow(AppDatabase& database, const QString& id) {
    const auto& sales = database.suspendedSales();
    return database.select(sales).where(sales.id.equals(id)).getSingle();
}

}  // namespace

SuspendedSaleService::SuspendedSaleService(WriteContext& context) : context_(context) {}

void SuspendedSaleService::suspendSale(const std::optional<QString>& customerId,
                                       const std::vector<SuspendedCartItem>& items,
                                       const QString& label, const QString& paymentMethod) {
    const auto write = context_.begin({Permission::PosUse});
    if (items.empty()) throw InvalidArgument(QStringLiteral("السلة فارغة."));
    const QString trimmed = label.trimmed();
    // A blank label is replaced by a default one, so the stored row always has a label to show.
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
    write.audit(audit_action::kSuspend, entity_type::kSaleCart, row.id,
                QStringLiteral("تعليق ") + trimmed);
}

// Newest first, by creation time. The carts come back as JSON text, still undecoded, so one
// malformed cart does not stop the list from loading.
std::vector<LocalSuspendedSale> SuspendedSaleService::suspendedSales() {
    auto& database = context_.database();
    const auto& sales = database.suspendedSales();
    return database.select(sales).orderBy({sales.createdAt.desc()}).get();
}

std::vector<SuspendedCartItem> SuspendedSaleService::suspendedItems(const QString& id) {
    return suspended_cart::decode(suspendedRow(context_.database(), id).cartJson);
}

void SuspendedSaleService::deleteSuspendedSale(const QString& id) {
    const auto write = context_.begin();
    auto& database = write.database();
    // The row is read before the delete because the queued payload and the audit text below still
    // need its fields.
    const LocalSuspendedSale row = suspendedRow(database, id);
    const auto& sales = database.suspendedSales();
    database.deleteWhere(sales, sales.id.equals(id));
    write.queue(entity_type::kSuspendedSale, row.id,
                suspendedPayload(row, text::isoText(row.createdAt)), 0,
                QString(outbox_action::kDelete));
    // Recorded as a restore: in the audit trail, removing the row means the cart was taken up
    // again.
    write.audit(audit_action::kRestore, entity_type::kSaleCart, row.id,
                QStringLiteral("استعادة ") + row.label);
}

}  // namespace tavro
