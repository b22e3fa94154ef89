#pragma once

#include "features/operations/trade/suspended_sale_service.h"
#include "features/pos/cart.h"

#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>
#include <vector>

// The cart kept apart from the screen: the automatic draft's text and its reading back, the
// parked (suspended) carts' lines both ways, and their labels. The draft and the parked carts
// also arrive from other tills through sync, so every line read back is outside input: a
// quantity of 0 or less or a negative price is skipped, discounts are held to 0..10000 and an
// unknown payment mode reads as "cash".
namespace tavro::pos {

// The draft of the cart: compact JSON with its keys in a fixed order, or the empty text when
// the cart has no line. The amounts typed for cash and partial payments are not kept.
QString draftText(const Cart& cart, const InvoiceValues& invoice);

// What a stored draft gives back.
struct RestoredDraft {
    std::vector<CartLine> lines = {};  // in draft order
    std::optional<QString> customerId = std::nullopt;
    QString paymentMethod = QStringLiteral("cash");
    int64_t invoiceDiscountBps = 0;
    QString notes = {};
};
struct DraftReading {
    enum class Kind {
        Nothing,     // no draft, or none of its lines could be built: leave everything
        Unreadable,  // no JSON object, or a key of the wrong type: the draft is dropped
        Lines,       // `draft` holds at least one line
    };
    Kind kind = Kind::Nothing;
    RestoredDraft draft = {};
};
// Reads a stored draft against the products that are active now; items of other products are
// skipped.
DraftReading readDraft(const QString& text, const std::vector<LocalProduct>& activeProducts);
// Puts the draft's lines into the cart (a product already there has its line replaced in
// place, the others follow in draft order) and takes its customer, mode, invoice discount and
// notes; the amounts typed stay.
void mergeDraft(Cart& cart, InvoiceValues& invoice, const RestoredDraft& draft);

// One parked line per cart line, in cart order.
std::vector<SuspendedCartItem> suspendedItems(const Cart& cart);
// The lines of a parked cart taken back: items of products no longer active are dropped, a
// price of 0 becomes the product's current sale price.
std::vector<CartLine> takenBackLines(const std::vector<SuspendedCartItem>& items,
                                     const std::vector<LocalProduct>& activeProducts);
// After a suspension the next cart starts without customer, invoice discount or received
// amount; the mode, the amount paid now and the notes stay.
InvoiceValues afterSuspension(const InvoiceValues& invoice);

// "سلة " and the hour and minute without leading zeros: "سلة 9:5" at 09:05.
QString suspensionLabel(const QTime& time);
// When a cart was parked, in local time to the millisecond: "2026-03-03 09:05:07.042".
QString suspendedAtText(const QDateTime& createdAt);

// The mode as given when it is one of the four, else "cash".
QString knownPaymentMethod(const QString& method);

}  // namespace tavro::pos
