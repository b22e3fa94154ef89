/*
 * Sells carts through the documents service on a real database and compares the stored sums with
 * those cartTotals gave for the same cart. Products are written first, a cart is built from them,
 * and documentItems turns its lines and the invoice discount into the items of the sale. The two
 * sides must agree to the last minor unit, because a cash sale without a customer is refused when
 * it is paid below its stored total.
 */
#include "support/documents_fixture.h"

#include "core/domain/seeded_ids.h"
#include "features/pos/cart.h"

#include <random>

namespace tavro::test {
namespace {

using pos::Cart;
using pos::CartLine;
using pos::cartTotals;
using pos::documentItems;

// Sales of carts stored by the documents service: what the cart shows is what is stored.
class CartSaleTest : public DocumentsTest {
  protected:
    // The row is inserted with the fixture's defaults, changed, and then read back, so the cart
    // works with the stored product. The values bind to the question marks by position, with the
    // id last.
    LocalProduct product(int64_t salePriceMinor, int64_t taxRateBps, bool kilogram) {
        const QString id = insertProduct();
        db->customStatement(
            QStringLiteral("UPDATE products SET sale_price_minor = ?, tax_rate_bps = ?, "
                           "unit_id = ? WHERE id = ?"),
            {salePriceMinor, taxRateBps,
             QString(kilogram ? seeded::kKilogramUnitId : seeded::kPieceUnitId), id});
        const auto& products = db->products();
        return db->select(products).where(products.id.equals(id)).getSingle();
    }
    // A cash sale without a customer paid with the cart's total, as the checkout makes it.
    QString sellInCash(const Cart& cart, int64_t invoiceDiscountBps, int64_t paidMinor) {
        DocumentExtras extras;
        // One payment covers the whole amount, and tendered equals amount, so no change is due.
        extras.payments.push_back({.method = QStringLiteral("cash"),
                                   .amountMinor = paidMinor,
                                   .tenderedMinor = paidMinor});
        return repo->documents().createDocument(documentItems(cart, invoiceDiscountBps), QString(),
                                                paidMinor, std::nullopt, QStringLiteral("cash"),
                                                document_type::kSale, extras);
    }
};

// With the line's own sums the cart would ask 3100 for a sale stored at 3101, which the
// service refuses without a customer.
TEST_F(CartSaleTest, TheWorkedExampleIsStoredFullyPaidAtTheCartsTotal) {
    signInAdmin();
    Cart cart;
    ASSERT_TRUE(cart.add(product(1250, 1600, true), 2500));
    // This is a copy, so the discount reaches the cart only through put, which replaces the
    // product's line.
    CartLine line = cart.lines().front();
    line.discountBps = 1000;
    ASSERT_TRUE(cart.put(line));
    // Both discounts go into the unit price first: 1250 less 10 and 5 percent is 1068.75, stored
    // as 1069. Then 2.5 times 1069 is 2672.5, stored as 2673, and its 16 percent tax is 427.68,
    // stored as 428, which makes 3101.
    const auto totals = cartTotals(cart, 500);
    ASSERT_EQ(totals.total, 3101);

    try {
        sellInCash(cart, 500, 3100);
        FAIL() << "a sale paid below its stored total needs a customer";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("يجب اختيار عميل عند البيع الجزئي أو الآجل."));
    }

    const LocalDocument stored = document(sellInCash(cart, 500, totals.total));
    EXPECT_EQ(stored.subtotalMinor, 2673);
    EXPECT_EQ(stored.taxMinor, 428);
    EXPECT_EQ(stored.totalMinor, 3101);
    EXPECT_EQ(stored.paidMinor, 3101);
    EXPECT_EQ(stored.dueDate, std::nullopt);
    const auto lines = repo->documentReads().documentLines(stored.id);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].unitPriceMinor, 1069);
    EXPECT_EQ(lines[0].lineTotalMinor, 3101);
}

TEST_F(CartSaleTest, GeneratedCartsAreStoredAtTheirTotals) {
    signInAdmin();
    for (unsigned seed = 1; seed <= 8; ++seed) {
        // The seed is fixed and printed on failure, so a failing cart can be built again with the
        // same compiler and library. Others may draw differently, since the order of evaluating
        // arguments is unspecified.
        std::mt19937 random(seed);
        const auto pick = [&](int64_t low, int64_t high) {
            return std::uniform_int_distribution<int64_t>(low, high)(random);
        };
        const int64_t taxRates[] = {0, 500, 1600, 1700};
        // Zero stands twice to make lines without a discount more common, and 10000 gives the
        // goods away.
        const int64_t discounts[] = {0, 0, 333, 500, 1250, 10000};
        Cart cart;
        const int64_t lineCount = pick(1, 8);
        for (int64_t i = 0; i < lineCount; ++i) {
            ASSERT_TRUE(cart.add(product(pick(0, 250000), taxRates[pick(0, 3)], pick(0, 1) == 1),
                                 pick(1, 25000)));
            CartLine line = cart.lines().back();
            line.discountBps = discounts[pick(0, 5)];
            ASSERT_TRUE(cart.put(line));
        }
        const int64_t invoiceDiscount = discounts[pick(0, 5)];
        const auto totals = cartTotals(cart, invoiceDiscount);
        if (totals.total == 0) continue;  // a sale of nothing to pay needs no payment entry

        const LocalDocument stored = document(sellInCash(cart, invoiceDiscount, totals.total));
        EXPECT_EQ(stored.subtotalMinor, totals.subtotal) << "seed " << seed;
        EXPECT_EQ(stored.taxMinor, totals.tax) << "seed " << seed;
        EXPECT_EQ(stored.totalMinor, totals.total) << "seed " << seed;
        EXPECT_EQ(stored.paidMinor, stored.totalMinor) << "seed " << seed;
        int64_t lineSubtotals = 0;
        // The cart's discount is the gap between the summed line subtotals and the stored
        // subtotal, so rounding differences fall into it too.
        for (const CartLine& line : cart.lines()) lineSubtotals += line.subtotal();
        EXPECT_EQ(totals.discount, lineSubtotals - stored.subtotalMinor) << "seed " << seed;
    }
}

}  // namespace
}  // namespace tavro::test
