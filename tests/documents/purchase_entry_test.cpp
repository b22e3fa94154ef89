/*
 * Checks how typed purchase fields become a document line, how lines become totals, and how the
 * payment choice turns those totals into a paid amount. Quantities are held in thousandths and
 * money in hundredths, so "2,5" becomes 2500 and "4.00" becomes 400. The same file covers the text
 * for attachments and the SKU of a quickly added product.
 */
#include "features/documents/purchase_entry.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

namespace tavro::documents {
namespace {

using test::byName;
using test::PrintTo;
using test::u;

LocalProduct product() {
    LocalProduct p;
    p.id = u("prod-1");
    p.name = u("سكر 1 كغم");
    p.taxRateBps = 1700;
    return p;
}

struct LineCase {
    const char* name;
    const char* quantity;
    const char* cost;
    // Empty when the input must be refused; unitPriceMinor is then not compared.
    std::optional<int64_t> quantityMilli;
    int64_t unitPriceMinor;
};

const LineCase kLineCases[] = {
    {"comma_quantity", "2,5", "4.00", 2500, 400},
    {"comma_cost", "1", "3,25", 1000, 325},
    {"zero_quantity", "0", "4", std::nullopt, 0},
    {"negative_cost", "1", "-1", std::nullopt, 0},
    {"empty_cost", "1", "", std::nullopt, 0},
    {"unreadable_quantity", "abc", "1", std::nullopt, 0},
    {"free_goods", "3", "0", 3000, 0},
};

class PurchaseLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(PurchaseLineTest, ReadsTheTypedFields) {
    const auto line = purchaseLine(product(), u(GetParam().quantity), u(GetParam().cost));
    ASSERT_EQ(line.has_value(), GetParam().quantityMilli.has_value());
    // A refused line has no fields to compare, and dereferencing it would be undefined.
    if (!line) return;
    EXPECT_EQ(line->quantityMilli, *GetParam().quantityMilli);
    EXPECT_EQ(line->unitPriceMinor, GetParam().unitPriceMinor);
    EXPECT_EQ(line->taxRateBps, 1700);
    EXPECT_EQ(line->description, u("سكر 1 كغم"));
}

INSTANTIATE_TEST_SUITE_P(Fields, PurchaseLineTest, ::testing::ValuesIn(kLineCases), byName);

TEST(PurchasePayment, FullPaysTheTotalWithTax) {
    // 2.5 × 4.00 = 10.00 with 17 % tax, and 1 × 0.99 with none.
    const std::vector<DocumentItemInput> lines{{u("a"), u("a"), 2500, 400, 1700},
                                               {u("b"), u("b"), 1000, 99, 0}};
    const PurchaseTotals t = purchaseTotals(lines);
    // Tax is 17 % of 1000 alone, so 170; 1000 + 99 + 170 = 1269.
    EXPECT_EQ(std::tie(t.subtotalMinor, t.taxMinor, t.totalMinor),
              std::make_tuple(int64_t(1099), int64_t(170), int64_t(1269)));
    // Full and Credit ignore the typed amount; Partial reads it, and unreadable text counts as 0.
    EXPECT_EQ(purchasePaid(PurchasePayment::Full, t, u("5")), 1269);
    EXPECT_EQ(purchasePaid(PurchasePayment::Partial, t, u("5,5")), 550);
    EXPECT_EQ(purchasePaid(PurchasePayment::Partial, t, u("x")), 0);
    EXPECT_EQ(purchasePaid(PurchasePayment::Credit, t, u("5")), 0);
    EXPECT_EQ(purchaseMethod(PurchasePayment::Partial), u("cash"));
    EXPECT_EQ(purchaseMethod(PurchasePayment::Credit), u("credit"));
}

TEST(PurchaseAttachments, NamesAfterTheLastSeparator) {
    EXPECT_EQ(attachmentNames({}), u("لا توجد مرفقات"));
    // Backslash and slash both separate, and repeated names stay in the order given.
    EXPECT_EQ(attachmentNames(
                  {u("C:\\scans\\a b.pdf"), u("/home/x/فاتورة.png"), u("C:\\scans\\a b.pdf")}),
              u("a b.pdf، فاتورة.png، a b.pdf"));
    EXPECT_EQ(quickProductSku(1735689600000), u("NEW-1735689600000"));
}

}  // namespace
}  // namespace tavro::documents
