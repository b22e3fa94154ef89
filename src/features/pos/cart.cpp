/*
 * Holds the lines of a sale and works out their prices, taxes and totals in whole minor units,
 * with quantities in thousandths and rates in basis points. Adding a product or changing a
 * quantity builds a changed copy of the lines and passes it to commit(), which takes it only if
 * the amounts fit, so a refused change leaves the cart as it was. Totals are computed from the
 * same document items that documentItems() returns.
 */
#include "features/pos/cart.h"

#include "core/domain/seeded_ids.h"
#include "core/errors.h"
#include "core/text/quantity_text.h"
#include "core/text/rounding.h"
#include "features/operations/trade/document_amounts.h"

#include <algorithm>
#include <limits>

namespace tavro::pos {

namespace {

constexpr int64_t kWhole = 10000;  // basis points of 100 %

int64_t discounted(int64_t amount, int64_t discountBps) {
    return mulDivRound(amount, kWhole - discountBps, kWhole);
}

}  // namespace

int64_t CartLine::effectiveUnitPriceMinor() const {
    return discounted(unitPriceMinor, discountBps);
}

// Rounding happens on the unit price first and again here. A price of 2000 with 1000 bps off is
// 1800, and 1500 thousandths of it make 2700; tax() at 1600 bps then adds 432.
int64_t CartLine::subtotal() const {
    return mulDivRound(effectiveUnitPriceMinor(), quantityMilli, 1000);
}

int64_t CartLine::tax() const {
    return mulDivRound(product.taxRateBps, subtotal(), kWhole);
}

int64_t CartLine::amountMinor() const {
    return subtotal() + tax();
}

QString CartLine::quantityLabel() const {
    if (product.unitId == seeded::kKilogramUnitId)
        return quantityText(quantityMilli) + QStringLiteral(" كغم");
    return QString::number(quantityMilli / 1000);
}

// The two discounts apply one after the other: 2000 less 1000 bps is 1800, and a further 500 bps
// off leaves 1710. The item carries no discount of its own, only the reduced price.
DocumentItemInput CartLine::documentItem(int64_t invoiceDiscountBps) const {
    const bool noted = notes && !notes->isEmpty();
    return {.productId = product.id,
            .description = noted ? product.name + QStringLiteral(" — ") + *notes : product.name,
            .quantityMilli = quantityMilli,
            .unitPriceMinor = discounted(effectiveUnitPriceMinor(), invoiceDiscountBps),
            .taxRateBps = product.taxRateBps};
}

const CartLine* Cart::find(const QString& productId) const {
    const auto at = indexById_.constFind(productId);
    return at == indexById_.constEnd() ? nullptr : &lines_[*at];
}

bool Cart::add(const LocalProduct& product, int64_t quantityMilli) {
    CartLine line{.product = product,
                  .quantityMilli = quantityMilli,
                  .unitPriceMinor = product.salePriceMinor};
    // A product already in the cart keeps its price, discount and notes; only the quantity grows
    // and the product data is renewed.
    if (const CartLine* old = find(product.id)) {
        if (__builtin_add_overflow(old->quantityMilli, quantityMilli, &line.quantityMilli))
            return false;
        line.unitPriceMinor = old->unitPriceMinor;
        line.discountBps = old->discountBps;
        line.notes = old->notes;
    }
    return put(line);
}

// Widening units to 64 bits before the multiplication avoids int overflow. A result of zero or
// less removes the line: 1500 changed by -2 units gives -500.
bool Cart::changeByUnit(const QString& productId, int units) {
    const CartLine* old = find(productId);
    if (!old) return false;
    CartLine line = *old;
    if (__builtin_add_overflow(line.quantityMilli, int64_t{units} * 1000, &line.quantityMilli))
        return false;
    if (line.quantityMilli > 0) return put(line);
    std::vector<CartLine> lines = lines_;
    lines.erase(lines.begin() + indexById_.value(productId));
    return commit(std::move(lines));
}

bool Cart::put(const CartLine& line) {
    std::vector<CartLine> lines = lines_;
    const auto at = indexById_.constFind(line.product.id);
    if (at == indexById_.constEnd())
        lines.push_back(line);
    else
        lines[*at] = line;
    return commit(std::move(lines));
}

void Cart::clear() {
    lines_.clear();
    indexById_.clear();
}

bool Cart::fits(const std::vector<CartLine>& lines) {
    // Under any invoice discount of 0..10000 each document price, subtotal and tax is at most
    // the undiscounted one in size, so bounding the undiscounted amounts bounds them all; half
    // the range leaves room for the discount, a difference of two such sums.
    __int128 bound = 0;
    try {
        for (const CartLine& line : lines) {
            const int64_t subtotal = line.subtotal();
            const int64_t tax = line.tax();
            // Widened before negating, because the lowest int64_t has no positive counterpart in
            // 64 bits.
            bound += subtotal < 0 ? -__int128{subtotal} : __int128{subtotal};
            bound += tax < 0 ? -__int128{tax} : __int128{tax};
        }
    } catch (const InvalidArgument&) {
        return false;
    }
    return bound <= std::numeric_limits<int64_t>::max() / 2;
}

// Positions are renumbered from scratch, since a removal shifts the lines behind it and find()
// trusts these numbers.
bool Cart::commit(std::vector<CartLine> lines) {
    if (!fits(lines)) return false;
    lines_ = std::move(lines);
    indexById_.clear();
    for (int i = 0; i < static_cast<int>(lines_.size()); ++i)
        indexById_.insert(lines_[i].product.id, i);
    return true;
}

std::vector<DocumentItemInput> documentItems(const Cart& cart, int64_t invoiceDiscountBps) {
    // A discount above 10000 would turn prices negative; 12000 is treated as 10000, which gives a
    // price of 0.
    const int64_t discount = std::clamp<int64_t>(invoiceDiscountBps, 0, kWhole);
    std::vector<DocumentItemInput> items;
    items.reserve(cart.lines().size());
    for (const CartLine& line : cart.lines()) items.push_back(line.documentItem(discount));
    return items;
}

// The discount reported is the invoice discount only, as line discounts are already inside the
// line subtotals: 2700 against a document subtotal of 2565 gives 135.
CartTotals cartTotals(const Cart& cart, int64_t invoiceDiscountBps) {
    const DocumentAmounts amounts = documentAmounts(documentItems(cart, invoiceDiscountBps));
    int64_t lineSubtotals = 0;
    for (const CartLine& line : cart.lines()) lineSubtotals += line.subtotal();
    return {.subtotal = amounts.subtotalMinor,
            .discount = lineSubtotals - amounts.subtotalMinor,
            .tax = amounts.taxMinor,
            .total = amounts.totalMinor};
}

int64_t changeDue(int64_t receivedMinor, int64_t totalMinor) {
    return receivedMinor > totalMinor ? receivedMinor - totalMinor : 0;
}

// Never below the total, so that this minus changeDue() equals the total: 5000 received for 3200
// gives 5000 and 1800, while 3000 gives 3200 and 0.
int64_t amountTendered(int64_t receivedMinor, int64_t totalMinor) {
    return receivedMinor > totalMinor ? receivedMinor : totalMinor;
}

}  // namespace tavro::pos
