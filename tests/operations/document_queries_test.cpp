/*
 * Checks how parked sale carts are turned into JSON and back, stored, listed and deleted, and what
 * the document queries return for stock, products and live lists. The JSON test works on strings
 * alone. The two fixture tests sign in first, write through the repository's services and then
 * read back through the queries, the audit rows or the outbox. Both move the fixture's clock
 * between two writes, because the lists are expected newest first and equal times would leave that
 * order open.
 */
#include "support/documents_fixture.h"

#include "support/temp_profile.h"

namespace tavro::test {
namespace {

// The helpers fetch the service from the fixture's repo on each call, so they keep no state and
// work only once the fixture has set repo.
class DocumentQueryTest : public DocumentsTest {
  protected:
    DocumentReads& queries() { return repo->documentReads(); }
    SuspendedSaleService& carts() { return repo->suspendedSales(); }
};

// An empty vector and no value differ here: "[]" decodes to a cart without items, while a case
// without a value has to throw.
struct CartCase {
    const char* name;
    QString json;
    std::optional<std::vector<SuspendedCartItem>> items;  // none: refused
};
TAVRO_PRINT_CASE(CartCase)

TEST(SuspendedCartJson, DecodesBothFormsAndRefusesAnythingElse) {
    // The array form needs a price. A missing or null discount reads as 0, missing or null notes
    // as no value. The legacy object maps a product to its quantity and knows no price, so its
    // items get price 0. Values of the wrong JSON type are refused and not converted: the text "1"
    // is no quantity.
    const std::vector<CartCase> cases = {
        {"array with every key",
         R"([{"product_id":"p1","quantity_milli":1500,"unit_price_minor":250,"discount_bps":100,"notes":"بلا سكر"}])",
         std::vector<SuspendedCartItem>{
             {QStringLiteral("p1"), 1500, 250, 100, QStringLiteral("بلا سكر")}}},
        {"array without discount and notes",
         R"([{"product_id":"p1","quantity_milli":1000,"unit_price_minor":5}])",
         std::vector<SuspendedCartItem>{{QStringLiteral("p1"), 1000, 5, 0, std::nullopt}}},
        {"array with null discount and notes",
         R"([{"product_id":"p1","quantity_milli":1000,"unit_price_minor":5,"discount_bps":null,"notes":null}])",
         std::vector<SuspendedCartItem>{{QStringLiteral("p1"), 1000, 5, 0, std::nullopt}}},
        {"legacy object", R"({"p1":2000,"p2":500})",
         std::vector<SuspendedCartItem>{{QStringLiteral("p1"), 2000, 0, 0, std::nullopt},
                                        {QStringLiteral("p2"), 500, 0, 0, std::nullopt}}},
        {"empty array", "[]", std::vector<SuspendedCartItem>{}},
        {"missing price", R"([{"product_id":"p1","quantity_milli":1000}])", std::nullopt},
        {"missing product", R"([{"quantity_milli":1000,"unit_price_minor":5}])", std::nullopt},
        {"quantity as text", R"([{"product_id":"p1","quantity_milli":"1","unit_price_minor":5}])",
         std::nullopt},
        {"discount as text",
         R"([{"product_id":"p1","quantity_milli":1,"unit_price_minor":5,"discount_bps":"x"}])",
         std::nullopt},
        {"notes as number",
         R"([{"product_id":"p1","quantity_milli":1,"unit_price_minor":5,"notes":3}])",
         std::nullopt},
        {"array of numbers", "[1,2]", std::nullopt},
        {"legacy object with a text quantity", R"({"p1":"2"})", std::nullopt},
        {"a number", "5", std::nullopt},
        {"no json", "{oops", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.items) {
            EXPECT_EQ(suspended_cart::decode(c.json), *c.items);
        } else {
            // Broken JSON and readable JSON of the wrong shape end in the same StateError, so a
            // caller has one type to catch.
            EXPECT_THROW(suspended_cart::decode(c.json), StateError);
        }
    }
    const std::vector<SuspendedCartItem> items = {
        {QStringLiteral("p1"), 1500, 250, 100, QStringLiteral("n")},
        {QStringLiteral("p2"), 1000, 5, 0, std::nullopt}};
    // Compared as a whole, so the key order counts. The encoder writes out the discount of 0 and
    // the null notes, although the decoder would accept both as missing.
    EXPECT_EQ(suspended_cart::encode(items),
              QStringLiteral("[{\"product_id\":\"p1\",\"quantity_milli\":1500,\"unit_price_minor\":"
                             "250,\"discount_bps\":100,\"notes\":\"n\"},{\"product_id\":\"p2\","
                             "\"quantity_milli\":1000,\"unit_price_minor\":5,\"discount_bps\":0,"
                             "\"notes\":null}]"));
    EXPECT_EQ(suspended_cart::decode(suspended_cart::encode(items)), items);
}

TEST_F(DocumentQueryTest, ACartIsParkedListedTakenBackAndOnlyItsDeleteIsSent) {
    signInAdmin();  // parking a cart needs "pos.use"
    // A cart without items is refused, even with a label and a payment method.
    EXPECT_THROW(carts().suspendSale(std::nullopt, {}, QStringLiteral("x"), QStringLiteral("cash")),
                 InvalidArgument);
    const std::vector<SuspendedCartItem> items = {
        {QStringLiteral("p1"), 2000, 300, 0, std::nullopt}};
    // A label of blanks only: the list shows the default label for it.
    carts().suspendSale(std::nullopt, items, QStringLiteral("   "), QStringLiteral("partial"));
    // Sets the two carts 5 seconds apart, so the later one must come first in the list.
    clock->advanceSeconds(5);
    const QString buyer = customer();
    carts().suspendSale(buyer, items, QStringLiteral(" طاولة 3 "), QStringLiteral("cash"));
    const auto parked = carts().suspendedSales();
    ASSERT_EQ(parked.size(), 2u);
    EXPECT_EQ(parked[0].label, QStringLiteral("طاولة 3"));
    EXPECT_EQ(parked[1].label, QStringLiteral("سلة معلقة"));
    EXPECT_EQ(parked[1].paymentMethod, QStringLiteral("partial"));
    EXPECT_EQ(carts().suspendedItems(parked[1].id), items);
    const auto audits = auditRows();
    // The text ends in a space because the audit row of the first cart takes the trimmed label,
    // which is empty, and not the default label.
    EXPECT_EQ(audits[audits.size() - 2].description, QStringLiteral("تعليق "));
    EXPECT_EQ(audits.back().entityType, QStringLiteral("sale_cart"));
    const auto upsert = outbox();
    const auto& row = upsert[upsert.size() - 2];
    EXPECT_EQ(row.entityType, QStringLiteral("suspended_sale"));
    // cart_json is the encoded cart as a string inside the payload, hence the doubled escapes.
    // created_at is UTC with milliseconds: 08:15:30.250 plus the 5 seconds.
    EXPECT_EQ(
        row.payloadJson,
        QStringLiteral("{\"label\":\"طاولة 3\",\"customer_id\":\"%1\",\"payment_method\":"
                       "\"cash\",\"cart_json\":\"[{\\\"product_id\\\":\\\"p1\\\",\\\"quantity_"
                       "milli\\\":2000,\\\"unit_price_minor\\\":300,\\\"discount_bps\\\":0,"
                       "\\\"notes\\\":null}]\",\"created_at\":\"2024-03-10T08:15:35.250Z\"}")
            .arg(buyer));

    // Taking a cart back is a delete. The audit text below speaks of restoring it, and a second
    // attempt on the same id throws instead of passing silently.
    carts().deleteSuspendedSale(parked[0].id);
    EXPECT_EQ(carts().suspendedSales().size(), 1u);
    EXPECT_THROW(carts().suspendedItems(parked[0].id), StateError);
    EXPECT_THROW(carts().deleteSuspendedSale(parked[0].id), StateError);
    EXPECT_EQ(auditRows().back().description, QStringLiteral("استعادة طاولة 3"));
    // From here on this counter hides the carts() helper, so calls to the service have to stay
    // above it.
    int carts = 0;
    for (const auto& op : outbox()) {
        // One row must remain for this id, the delete. The pending upsert seen earlier gives way
        // to it.
        if (op.entityId != parked[0].id) continue;
        ++carts;
        EXPECT_EQ(op.action, QStringLiteral("delete"));
        // The delete writes created_at in another form than the upsert: two hours ahead, with no
        // zone mark and no fraction, 10:15:35.000 against 08:15:35.250Z.
        EXPECT_TRUE(
            op.payloadJson.endsWith(QStringLiteral("\"created_at\":\"2024-03-10T10:15:35.000\"}")))
            << op.payloadJson.toStdString();
    }
    EXPECT_EQ(carts, 1);
}

TEST_F(DocumentQueryTest, ReadsOfDocumentsStockAndProducts) {
    signInAdmin();
    const QString p = product();
    const QString idle = product();
    // Direct SQL sets the states under test: one product is inactive, the other is archived
    // through deleted_at. The active list has to leave out both.
    db->customStatement(
        QStringLiteral("UPDATE products SET name = 'ب', is_active = 0 WHERE id = ?"), {idle});
    db->customStatement(QStringLiteral("UPDATE products SET name = 'أ' WHERE id = ?"), {p});
    const QString archived = product();
    db->customStatement(
        QStringLiteral("UPDATE products SET name = 'ت', deleted_at = created_at WHERE id = ?"),
        {archived});
    receive(p, 5000, 100);
    receive(p, 7000, 100, warehouse2());
    const QString first = sale({item(p, 1000, 100)}, 100);
    clock->advanceSeconds(10);
    const QString second = sale({item(p, 1000, 100)}, 100);
    repo->returns().returnDocument(first);

    // 5000 received, less 1000 for each of the two sales, plus 1000 from the return of the first,
    // makes 4000.
    EXPECT_EQ(queries().productStockMap().value(p), 4000);  // the other warehouse is left out
    std::vector<QString> active;
    for (const auto& product : queries().getActiveProducts()) active.push_back(product.id);
    EXPECT_EQ(std::count(active.begin(), active.end(), p), 1);
    EXPECT_EQ(std::count(active.begin(), active.end(), idle), 0);
    EXPECT_EQ(std::count(active.begin(), active.end(), archived), 0);

    // The unique_ptr takes ownership of the raw pointer and ends the watch with the test. The
    // value arrives later, so ready() is awaited before the first read.
    std::unique_ptr<db::Watch<std::vector<LocalDocument>>> watch(
        queries().watchDocuments(QStringLiteral("sale")));
    ASSERT_TRUE(waitUntil([&] { return watch->ready(); }));
    ASSERT_EQ(watch->value().size(), 2u);  // returns are listed under their own type
    EXPECT_EQ(watch->value()[0].id, second);
    EXPECT_EQ(watch->value()[1].id, first);
    // The watch has to notice this change by itself. customWrite therefore names the table and the
    // kind of change, which the customStatement calls above do not.
    db->customWrite(QStringLiteral("UPDATE documents SET deleted_at = created_at WHERE id = ?"),
                    {second}, {{QStringLiteral("documents"), db::UpdateKind::Update}});
    ASSERT_TRUE(waitUntil([&] { return watch->value().size() == 1; }));
    EXPECT_EQ(watch->value()[0].id, first);

    // An unknown id is an error and not an empty document.
    EXPECT_THROW(queries().documentById(QStringLiteral("none")), StateError);
    EXPECT_EQ(queries().documentById(first).id, first);
}

}  // namespace
}  // namespace tavro::test
