#pragma once

#include "core/database/app_database.h"
#include "features/operations/trade/document_service.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavro::pos {

// One line of the cart, an immutable value: a change builds a new line.
struct CartLine {
    LocalProduct product;                         // the row given when the line was last added to
    int64_t quantityMilli = 0;                    // above 0 while in the cart
    int64_t unitPriceMinor = 0;                   // before tax and discounts
    int64_t discountBps = 0;                      // line discount
    std::optional<QString> notes = std::nullopt;  // an empty text counts as none

    // round(unit price x (10000 - line discount) / 10000).
    int64_t effectiveUnitPriceMinor() const;
    // round(effective unit price x quantity / 1000).
    int64_t subtotal() const;
    // The line's tax before the invoice discount; shown on the line only.
    int64_t tax() const;
    // subtotal + tax: the amount shown on the line.
    int64_t amountMinor() const;
    // "2.750 كغم" for the kilogram unit, else the whole units alone ("1" for 1500).
    QString quantityLabel() const;
    // The sale's line: the unit price carries the invoice discount, the note follows " — ".
    DocumentItemInput documentItem(int64_t invoiceDiscountBps) const;

    bool operator==(const CartLine&) const = default;
};

// The lines of the sale being prepared: one per product, in the order products were first
// added. Every change that would take an amount of the cart past 64 bits is refused and leaves
// the cart as it was, so no getter meets an overflow.
class Cart {
  public:
    const std::vector<CartLine>& lines() const { return lines_; }
    bool isEmpty() const { return lines_.empty(); }
    int size() const { return static_cast<int>(lines_.size()); }
    const CartLine* find(const QString& productId) const;

    // Adds `quantityMilli` (above 0) of the product: to its line, which keeps its price,
    // discount and note and takes the given row, or as a new line at the product's sale price.
    bool add(const LocalProduct& product, int64_t quantityMilli);
    // One unit (1000 thousandths) more or less; a line that reaches 0 or less is removed.
    bool changeByUnit(const QString& productId, int units);
    // Puts the line in place of its product's line, or appends it.
    bool put(const CartLine& line);
    void clear();

  private:
    // Whether every amount of `lines` fits 64 bits under any invoice discount.
    static bool fits(const std::vector<CartLine>& lines);
    bool commit(std::vector<CartLine> lines);

    std::vector<CartLine> lines_;
    QHash<QString, int> indexById_;
};

// The amounts of the whole cart under an invoice discount (clamped to 0..10000): subtotal, tax
// and total are those the documents service stores for the cart's document items; the discount
// is what the invoice discount takes off the sum of the line subtotals.
struct CartTotals {
    int64_t subtotal = 0;
    int64_t discount = 0;
    int64_t tax = 0;
    int64_t total = 0;
    bool operator==(const CartTotals&) const = default;
};
CartTotals cartTotals(const Cart& cart, int64_t invoiceDiscountBps);

// The document items of the sale, in cart order.
std::vector<DocumentItemInput> documentItems(const Cart& cart, int64_t invoiceDiscountBps);

// Cash handed back: received - total when more than the total was handed over, else 0.
int64_t changeDue(int64_t receivedMinor, int64_t totalMinor);
// What a cash payment entry records as tendered: the received amount when above the total.
int64_t amountTendered(int64_t receivedMinor, int64_t totalMinor);

// The invoice values held beside the lines.
struct InvoiceValues {
    std::optional<QString> customerId = std::nullopt;  // none: a cash sale to nobody named
    QString paymentMethod = QStringLiteral("cash");    // "cash", "credit", "partial", "mixed"
    int64_t invoiceDiscountBps = 0;
    int64_t paidNowMinor = 0;   // mode "partial"
    int64_t receivedMinor = 0;  // mode "cash"
    QString notes = {};
    bool operator==(const InvoiceValues&) const = default;
};

}  // namespace tavro::pos
