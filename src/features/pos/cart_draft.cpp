/*
 * Translates the cart to and from its two stored forms, the draft's JSON text and the item list of
 * a parked cart. Both forms keep only the product's id, so reading back looks each product up
 * among the active ones and builds the line on its current row. Both readers pass their values
 * through outsideLine, the one place where quantity, price, discount and note are checked. Nothing
 * here touches storage; callers load and save the results.
 */
#include "features/pos/cart_draft.h"

#include "core/json/payload.h"

#include <QHash>

#include <algorithm>

namespace tavro::pos {

namespace {

// "cash" has to stay first: readDraft takes the first entry when a draft names no method.
const QStringList kMethods{QStringLiteral("cash"), QStringLiteral("credit"),
                           QStringLiteral("partial"), QStringLiteral("mixed")};

// A key of the wrong type somewhere in the draft.
struct WrongType {};

// Out-of-range values are pulled to the nearest end instead of being refused: 12000 becomes 10000
// and -50 becomes 0.
int64_t clampedBps(int64_t bps) {
    return std::clamp<int64_t>(bps, 0, 10000);
}

// Used on writing and on reading, so an empty note and a missing one end up the same in either
// direction.
std::optional<QString> noteOf(const std::optional<QString>& note) {
    if (note && note->isEmpty()) return std::nullopt;
    return note;
}

// A line read back from outside: none when its quantity or price cannot stand in a cart.
std::optional<CartLine> outsideLine(const LocalProduct& product, int64_t quantityMilli,
                                    int64_t unitPriceMinor, int64_t discountBps,
                                    const std::optional<QString>& notes) {
    // A price of 0 is allowed, a quantity of 0 is not. The discount never rejects a line, since it
    // is clamped below.
    if (quantityMilli <= 0 || unitPriceMinor < 0) return std::nullopt;
    return CartLine{.product = product,
                    .quantityMilli = quantityMilli,
                    .unitPriceMinor = unitPriceMinor,
                    .discountBps = clampedBps(discountBps),
                    .notes = noteOf(notes)};
}

// The index points into `products`, so that vector must outlive it and stay unchanged. Should an
// id occur twice, the later row wins; looking up an unknown id with value() gives a null pointer.
QHash<QString, const LocalProduct*> byId(const std::vector<LocalProduct>& products) {
    QHash<QString, const LocalProduct*> index;
    index.reserve(static_cast<qsizetype>(products.size()));
    for (const LocalProduct& product : products) index.insert(product.id, &product);
    return index;
}

// The value of `key` when present and not null; WrongType when it is not what `is` accepts.
template <class Is>
const Json* optionalKey(const Json& object, const char* key, Is is) {
    // Absent and null are treated alike. The returned pointer leads into `object` and is valid
    // only as long as that is.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    if (!is(*it)) throw WrongType{};
    return &*it;
}

// Floating-point numbers fail this test even when whole: 5 passes, 5.0 does not.
bool isInteger(const Json& value) {
    return value.is_number_integer();
}
bool isString(const Json& value) {
    return value.is_string();
}

// Here a missing or null key also throws, which makes the whole draft unreadable, not just the
// item.
int64_t requiredInteger(const Json& object, const char* key) {
    const Json* value = optionalKey(object, key, isInteger);
    if (!value) throw WrongType{};
    return value->get<int64_t>();
}

std::optional<QString> optionalString(const Json& object, const char* key) {
    const Json* value = optionalKey(object, key, isString);
    return value ? std::optional<QString>(value->get<QString>()) : std::nullopt;
}

}  // namespace

QString knownPaymentMethod(const QString& method) {
    return kMethods.contains(method) ? method : QStringLiteral("cash");
}

QString draftText(const Cart& cart, const InvoiceValues& invoice) {
    // Saving an emptied cart thus overwrites the earlier draft with a text that readDraft takes as
    // no draft.
    if (cart.isEmpty()) return {};
    Json draft = Json::object();
    draft["customer_id"] = nullable(invoice.customerId);
    draft["payment_method"] = invoice.paymentMethod;
    draft["discount_bps"] = invoice.invoiceDiscountBps;
    draft["notes"] = invoice.notes;
    Json items = Json::array();
    for (const CartLine& line : cart.lines()) {
        Json item = Json::object();
        // Name, sale price and the rest of the row are left out; the price stored below is the
        // line's own, which may differ from the product's.
        item["product_id"] = line.product.id;
        item["quantity_milli"] = line.quantityMilli;
        item["unit_price_minor"] = line.unitPriceMinor;
        item["discount_bps"] = line.discountBps;
        item["notes"] = nullable(noteOf(line.notes));
        items.push_back(std::move(item));
    }
    draft["items"] = std::move(items);
    return toJsonText(draft);
}

DraftReading readDraft(const QString& text, const std::vector<LocalProduct>& activeProducts) {
    // The default reading is Nothing, which tells the caller to leave the cart and the stored text
    // alone.
    if (text.isEmpty()) return {};
    DraftReading unreadable{.kind = DraftReading::Kind::Unreadable};
    Json draft;
    try {
        draft = parseJson(text);
    } catch (...) {
        return unreadable;
    }
    if (!draft.is_object()) return unreadable;
    try {
        RestoredDraft restored;
        const auto products = byId(activeProducts);
        if (const Json* items =
                optionalKey(draft, "items", [](const Json& v) { return v.is_array(); })) {
            for (const Json& item : *items) {
                if (!item.is_object()) throw WrongType{};
                const std::optional<QString> productId = optionalString(item, "product_id");
                const LocalProduct* product = productId ? products.value(*productId) : nullptr;
                // Skipped before the other keys are looked at, so a malformed quantity on an
                // inactive product does no harm. A product_id that is not a string has already
                // thrown by now.
                if (!product) continue;
                const int64_t quantity = requiredInteger(item, "quantity_milli");
                const int64_t price = requiredInteger(item, "unit_price_minor");
                const Json* discount = optionalKey(item, "discount_bps", isInteger);
                const std::optional<QString> notes = optionalString(item, "notes");
                // Bad values and bad types end differently: a quantity of -5 drops this line
                // alone, while a quantity written as the text "5" has already thrown and drops the
                // whole draft.
                if (auto line = outsideLine(*product, quantity, price,
                                            discount ? discount->get<int64_t>() : 0, notes))
                    restored.lines.push_back(std::move(*line));
            }
        }
        const std::optional<QString> customer = optionalString(draft, "customer_id");
        // An empty customer id counts as no customer.
        if (customer && !customer->isEmpty()) restored.customerId = customer;
        restored.paymentMethod =
            knownPaymentMethod(optionalString(draft, "payment_method").value_or(kMethods[0]));
        const Json* discount = optionalKey(draft, "discount_bps", isInteger);
        restored.invoiceDiscountBps = clampedBps(discount ? discount->get<int64_t>() : 0);
        restored.notes = optionalString(draft, "notes").value_or(QString());
        // Checked only after the invoice keys were read, so a wrong type among them is reported as
        // Unreadable even when no line survived.
        if (restored.lines.empty()) return {};
        return {.kind = DraftReading::Kind::Lines, .draft = std::move(restored)};
    } catch (const WrongType&) {
        return unreadable;
    } catch (const nlohmann::json::exception&) {
        // An integer past 64 bits.
        return unreadable;
    }
}

void mergeDraft(Cart& cart, InvoiceValues& invoice, const RestoredDraft& draft) {
    // A line whose amounts would not fit is left out, as the cart refuses it.
    for (const CartLine& line : draft.lines) cart.put(line);
    // The draft's invoice values win even when they are blank: a draft without a customer clears
    // one already chosen.
    invoice.customerId = draft.customerId;
    invoice.paymentMethod = draft.paymentMethod;
    invoice.invoiceDiscountBps = draft.invoiceDiscountBps;
    invoice.notes = draft.notes;
}

std::vector<SuspendedCartItem> suspendedItems(const Cart& cart) {
    std::vector<SuspendedCartItem> items;
    items.reserve(cart.lines().size());
    for (const CartLine& line : cart.lines())
        items.push_back({.productId = line.product.id,
                         .quantityMilli = line.quantityMilli,
                         .unitPriceMinor = line.unitPriceMinor,
                         .discountBps = line.discountBps,
                         .notes = noteOf(line.notes)});
    return items;
}

std::vector<CartLine> takenBackLines(const std::vector<SuspendedCartItem>& items,
                                     const std::vector<LocalProduct>& activeProducts) {
    const auto products = byId(activeProducts);
    std::vector<CartLine> lines;
    for (const SuspendedCartItem& item : items) {
        const LocalProduct* product = products.value(item.productId);
        if (!product) continue;
        // Only an exact 0 is replaced: with a sale price of 1500, a stored 0 gives 1500 and a
        // stored 900 stays 900. A negative price goes on to outsideLine, which drops the item.
        // readDraft has no such substitution and keeps a price of 0.
        const int64_t price =
            item.unitPriceMinor == 0 ? product->salePriceMinor : item.unitPriceMinor;
        if (auto line =
                outsideLine(*product, item.quantityMilli, price, item.discountBps, item.notes))
            lines.push_back(std::move(*line));
    }
    return lines;
}

InvoiceValues afterSuspension(const InvoiceValues& invoice) {
    InvoiceValues next = invoice;
    next.customerId.reset();
    next.invoiceDiscountBps = 0;
    next.receivedMinor = 0;
    return next;
}

QString suspensionLabel(const QTime& time) {
    return QStringLiteral("سلة ") + QString::number(time.hour()) + QLatin1Char(':') +
           QString::number(time.minute());
}

QString suspendedAtText(const QDateTime& createdAt) {
    return createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

}  // namespace tavro::pos
