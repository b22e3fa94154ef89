// Purchase orders: the order and its lines as given, lines of no quantity left out, the outbox
// rows and audit row, the refusals, and the payload read back by the sync applier.
#include "support/operations_fixture.h"

#include "core/domain/party_kinds.h"
#include "core/sync/change_appliers.h"
#include "core/sync/pull.h"
#include "features/operations/trade/purchase_order_service.h"
#include "support/case_names.h"
#include "support/temp_profile.h"

namespace tavro::test {
namespace {

// 2024-03-20 07:00 UTC (09:00 local), as the dialog's date picker gives it.
QDateTime delivery() {
    // Local time makes the conversion visible: the payload must give this moment back in UTC, as
    // 2024-03-20T07:00:00.000Z.
    return QDateTime::fromSecsSinceEpoch(1710918000).toLocalTime();
}

// Shared base of the plain and the parameterized tests below. It reaches the service through the
// repository and reads the tables directly, so the checks do not depend on the service's own
// reading code.
class PurchaseOrderTest : public OperationsTest {
  protected:
    PurchaseOrderService& orders() { return repo->purchaseOrders(); }

    std::vector<LocalPurchaseOrder> orderRows() {
        return db->select(db->purchaseOrders()).orderBy({{QStringLiteral("rowid"), false}}).get();
    }
    // Sorted by `rowid`, that is by insertion, which lets the tests check that lines are stored in
    // the order they were given.
    std::vector<LocalPurchaseOrderItem> itemRows() {
        return db->select(db->purchaseOrderItems())
            .orderBy({{QStringLiteral("rowid"), false}})
            .get();
    }
    // Journal entries and stock movements are included although an order writes neither, so that a
    // refused call which touched them would show up too.
    QString snapshot() {
        return rowsOf(*db, db->purchaseOrders(), db->purchaseOrderItems(), db->journalEntries(),
                      db->stockMovements(), db->auditLogs(), db->syncOutbox());
    }
};

// --- a new order ----------------------------------------------------------------------------

using test::PrintTo;

// One set of optional values with the forms they must take in the row and in the payload.
// `expected` is the delivery date, not an expected result.
struct OrderCase {
    const char* name;
    std::optional<QDateTime> expected;
    const char* notes;
    const char* storedNotes;      // null: absent
    // Inserted into the expected payload as it stands, so a date must bring its own quotes while
    // null has none.
    const char* payloadDelivery;  // the payload's value as JSON text
};

class PurchaseOrderCaseTest : public PurchaseOrderTest,
                              public ::testing::WithParamInterface<OrderCase> {};

// Follows one order through everything it writes: the order row, its lines, the two outbox rows
// and the audit row. Ids are made during the call, so they are read from the stored rows and then
// used to check the links between them.
TEST_P(PurchaseOrderCaseTest, StoresTheDraftWithItsLinesInOrderAndQueuesIt) {
    const auto& c = GetParam();
    // The only permission granted, which shows that it is enough by itself.
    signInWith({Permission::PurchasesManage});
    const QString supplier = insertParty(QString(party_kind::kSupplier));
    const QString sugar = insertProduct();
    const QString rice = insertProduct();

    // Quantities are in thousandths, so 2500 is two and a half units. The second line costs 0 and
    // must still be kept: a line is judged by its quantity, not by its price.
    orders().createPurchaseOrder(
        c.expected,
        {{.productId = sugar, .description = u("سكر"), .quantityMilli = 2500, .unitCostMinor = 450},
         {.productId = rice, .description = u("أرز"), .quantityMilli = 1000, .unitCostMinor = 0}},
        u(c.notes), supplier);

    const auto stored = orderRows();
    // Must be an ASSERT, since the next line reads the first element and would be out of range on
    // an empty result.
    ASSERT_EQ(stored.size(), 1u);
    const auto& o = stored[0];
    // Read after the call and yet equal to the stored times, which holds only because the test
    // clock stands still. The order number is built from the same moment in microseconds:
    // 1710058530250000 is 2024-03-10 08:15:30.250 UTC.
    const QDateTime now = nowUtc();
    // The whole row is compared at once, so a field with a wrong value fails even if no check
    // names it. The id is taken from the row itself and therefore proves nothing here.
    EXPECT_EQ(o,
              (LocalPurchaseOrder{
                  .id = o.id,
                  .organizationId = kOrganizationId,
                  .supplierId = supplier,
                  .orderNumber = u("PO-1710058530250000"),
                  .orderDate = now,
                  .expectedDeliveryDate = c.expected,
                  .status = status::kDraft,
                  .notes = c.storedNotes ? std::optional<QString>(u(c.storedNotes)) : std::nullopt,
                  .version = 0,
                  .syncStatus = status::kPending,
                  .createdAt = now,
                  .updatedAt = now}));

    const auto items = itemRows();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], (LocalPurchaseOrderItem{.id = items[0].id,
                                                .purchaseOrderId = o.id,
                                                .productId = sugar,
                                                .description = u("سكر"),
                                                .quantityMilli = 2500,
                                                .unitCostMinor = 450}));
    EXPECT_EQ(items[1], (LocalPurchaseOrderItem{.id = items[1].id,
                                                .purchaseOrderId = o.id,
                                                .productId = rice,
                                                .description = u("أرز"),
                                                .quantityMilli = 1000,
                                                .unitCostMinor = 0}));
    // The comparisons above take each id from the row under test, so this is the check that the
    // two lines did not get the same one.
    EXPECT_NE(items[0].id, items[1].id);

    // Nothing is posted and no stock moves.
    EXPECT_TRUE(db->select(db->journalEntries()).get().empty());
    EXPECT_TRUE(db->select(db->stockMovements()).get().empty());

    const auto rows = outbox();
    // Exactly two rows, the order before its audit entry. The supplier and the products inserted
    // above queue nothing, so the indexes below can be fixed.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].entityType, entity_type::kPurchaseOrder);
    EXPECT_EQ(rows[0].entityId, o.id);
    EXPECT_EQ(rows[0].baseVersion, 0);
    EXPECT_EQ(rows[0].action, outbox_action::kUpsert);
    // Compared as text, so the order of the keys and the format of the times count as well as the
    // values. The lines travel inside the order's payload and have no outbox rows of their own.
    // All seven values go into one `arg` call, which fills the places in a single pass, so a
    // percent sign in a value is not taken for a place.
    EXPECT_EQ(rows[0].payloadJson,
              u("{\"organization_id\":\"11111111-1111-4111-8111-111111111111\","
                "\"supplier_id\":\"%1\",\"order_number\":\"PO-1710058530250000\","
                "\"order_date\":\"2024-03-10T08:15:30.250Z\",\"expected_delivery_date\":%2,"
                "\"status\":\"draft\",\"notes\":%3,\"items\":["
                "{\"id\":\"%4\",\"product_id\":\"%5\",\"description\":\"سكر\","
                "\"quantity_milli\":2500,\"unit_cost_minor\":450},"
                "{\"id\":\"%6\",\"product_id\":\"%7\",\"description\":\"أرز\","
                "\"quantity_milli\":1000,\"unit_cost_minor\":0}],"
                "\"updated_at\":\"2024-03-10T08:15:30.250Z\"}")
                  .arg(supplier, u(c.payloadDelivery),
                       c.storedNotes ? QStringLiteral("\"%1\"").arg(u(c.storedNotes))
                                     : QStringLiteral("null"),
                       items[0].id, sugar, items[1].id, rice));
    EXPECT_EQ(rows[1].entityType, entity_type::kAuditLog);

    const auto audit = auditRows();
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].action, u("purchase_order"));
    // The audit entry is filed under the supplier, not under the order; the order appears only by
    // its number in the description.
    EXPECT_EQ(audit[0].entityType, entity_type::kParty);
    EXPECT_EQ(audit[0].entityId, supplier);
    EXPECT_EQ(audit[0].description, u("إنشاء طلب PO-1710058530250000"));
    EXPECT_EQ(audit[0].userName, kClerkName);
    // Ties the second outbox row to this very audit entry, as its type alone would not.
    EXPECT_EQ(rows[1].entityId, audit[0].id);
}

// The first case has spaces around its notes and expects them trimmed. In the second the notes are
// only a space, a tab and a space, so nothing is left after trimming and the column must be null,
// not an empty string.
INSTANTIATE_TEST_SUITE_P(Cases, PurchaseOrderCaseTest,
                         ::testing::Values(OrderCase{"WithADeliveryDateAndNotes", delivery(),
                                                     "  عاجل ", "عاجل",
                                                     "\"2024-03-20T07:00:00.000Z\""},
                                           OrderCase{"WithoutADeliveryDateOrNotes", std::nullopt,
                                                     " \t ", nullptr, "null"}),
                         byName);

// Covers the edges of the quantity rule: 1, a thousandth of a unit, is kept, while 0 and -1000 are
// dropped without an error because other lines remain.
TEST_F(PurchaseOrderTest, LinesOfNoQuantityAreLeftOutOfTheOrder) {
    signInWith({Permission::PurchasesManage});
    const QString supplier = insertParty(QString(party_kind::kSupplier));
    const QString a = insertProduct();
    const QString b = insertProduct();
    const QString c = insertProduct();

    // Product `b` is given twice, with 0 and with 3000. Only the first of the two is dropped,
    // which shows that the rule works line by line and does not exclude a product.
    orders().createPurchaseOrder(std::nullopt,
                                 {{.productId = a, .description = u("أ"), .quantityMilli = 1},
                                  {.productId = b, .description = u("ب"), .quantityMilli = 0},
                                  {.productId = c, .description = u("ج"), .quantityMilli = -1000},
                                  {.productId = b, .description = u("ب"), .quantityMilli = 3000}},
                                 QString(), supplier);

    std::vector<std::pair<QString, int64_t>> kept;
    for (const auto& item : itemRows()) kept.emplace_back(item.productId, item.quantityMilli);
    // Compared as a sequence, so the kept lines must also stay in the order they were given.
    EXPECT_EQ(kept, (std::vector<std::pair<QString, int64_t>>{{a, 1}, {b, 3000}}));
    // The order is the first row queued. Its payload must hold the same two lines as the table, or
    // another device would receive lines that are not stored here.
    const Json payload = parseJson(outbox().front().payloadJson);
    EXPECT_EQ(payload["items"].size(), 2u);
}

// --- refusals -------------------------------------------------------------------------------

enum class Refused { Authorization, Input, Database };

// One call that must fail, and the kind of error it must end in. The two flags swap in an id that
// no stored row has, to reach the refusals made by the database.
struct OrderRefusal {
    const char* name;
    std::vector<Permission> granted;
    std::vector<int64_t> quantities;  // one line each, of a stored product
    bool unknownProduct;
    bool unknownSupplier;
    Refused kind;
};

class PurchaseOrderRefusalTest : public PurchaseOrderTest,
                                 public ::testing::WithParamInterface<OrderRefusal> {};

// Each case builds its input, takes a snapshot, makes the call and compares again. The error's
// type and, where the service words it, its message are checked as well as the unchanged tables.
TEST_P(PurchaseOrderRefusalTest, RefusesAndWritesNothing) {
    const auto& c = GetParam();
    signInWith(c.granted);
    const QString supplier =
        c.unknownSupplier ? u("party-unknown") : insertParty(QString(party_kind::kSupplier));
    std::vector<PurchaseOrderItemInput> items;
    for (const int64_t quantity : c.quantities)
        items.push_back({.productId = insertProduct(),
                         .description = u("صنف"),
                         .quantityMilli = quantity,
                         .unitCostMinor = 100});
    // Added after the lines of stored products, so that the failure comes once there is an earlier
    // line whose insert has to be undone.
    if (c.unknownProduct)
        items.push_back({.productId = u("product-unknown"),
                         .description = u("صنف"),
                         .quantityMilli = 1000,
                         .unitCostMinor = 100});
    // Taken after the sign-in and the inserts above, so that the setup itself does not count as a
    // change.
    const QString before = snapshot();

    try {
        orders().createPurchaseOrder(delivery(), items, u("ملاحظة"), supplier);
        // Reached only when the call succeeds. It records a failure without throwing, so the
        // snapshot is still compared afterwards.
        ADD_FAILURE() << "no error";
    } catch (const AuthorizationException& e) {
        EXPECT_EQ(c.kind, Refused::Authorization);
        EXPECT_EQ(e.message(), u("لا تملك صلاحية تنفيذ هذه العملية."));
    } catch (const InvalidArgument& e) {
        EXPECT_EQ(c.kind, Refused::Input);
        EXPECT_EQ(e.message(), u("أضف منتجًا واحدًا على الأقل."));
    } catch (const SqliteException&) {
        // Only the type is checked, because the text comes from the database and not from the
        // service.
        EXPECT_EQ(c.kind, Refused::Database);
    }
    // Runs after each of the handled outcomes, so a refusal of the right kind still fails if it
    // leaves a row behind.
    EXPECT_EQ(snapshot(), before);
}

// The quantities 0, -1 and 0 must end in the same message as no lines at all: the emptiness check
// has to look at what is left once such lines are dropped, not at the list as given.
INSTANTIATE_TEST_SUITE_P(
    Cases, PurchaseOrderRefusalTest,
    ::testing::Values(
        // The permission comes before the lines.
        OrderRefusal{"WithoutPermission",
                     {Permission::PurchasesView},
                     {},
                     false,
                     false,
                     Refused::Authorization},
        OrderRefusal{"SuppliersManageIsNotEnough",
                     {Permission::SuppliersManage},
                     {1000},
                     false,
                     false,
                     Refused::Authorization},
        OrderRefusal{"NoLines", {Permission::PurchasesManage}, {}, false, false, Refused::Input},
        OrderRefusal{"OnlyLinesOfNoQuantity",
                     {Permission::PurchasesManage},
                     {0, -1, 0},
                     false,
                     false,
                     Refused::Input},
        // The references refuse what names no stored row, and the lines before it go too.
        OrderRefusal{"AnUnknownProduct",
                     {Permission::PurchasesManage},
                     {1000},
                     true,
                     false,
                     Refused::Database},
        OrderRefusal{"AnUnknownSupplier",
                     {Permission::PurchasesManage},
                     {1000},
                     false,
                     true,
                     Refused::Database}),
    byName);

// --- sync -----------------------------------------------------------------------------------

TEST_F(PurchaseOrderTest, ThePayloadReadBackByTheApplierGivesTheSameRows) {
    // Writes an order, removes it, then applies its own queued payload. A field that the payload
    // loses or the applier misreads shows up as a difference from the first rows.
    signInWith({Permission::PurchasesManage});
    const QString supplier = insertParty(QString(party_kind::kSupplier));
    orders().createPurchaseOrder(delivery(),
                                 {{.productId = insertProduct(),
                                   .description = u("سكر"),
                                   .quantityMilli = 2500,
                                   .unitCostMinor = 450},
                                  {.productId = insertProduct(),
                                   .description = u("أرز"),
                                   .quantityMilli = 750,
                                   .unitCostMinor = 1200}},
                                 u("ملاحظة"), supplier);
    // The rows and the outbox entry are copied out now, because the order and its outbox row are
    // deleted below.
    const LocalPurchaseOrder written = orderRows().front();
    const auto writtenItems = itemRows();
    const SyncOperation queued = outbox().front();
    ASSERT_EQ(queued.entityType, entity_type::kPurchaseOrder);

    // As another device would receive it: no local rows and no waiting outbox row.
    const auto& table = db->purchaseOrders();
    // Only the order is deleted; the check that follows confirms that its lines went with it.
    // Without that, lines left over could pass for lines the applier had written.
    db->deleteWhere(table, table.id.equals(written.id));
    ASSERT_TRUE(itemRows().empty());
    const auto& outboxTable = db->syncOutbox();
    // Matches on the order's id, so the audit entry's outbox row, which has another id, stays in
    // place.
    db->deleteWhere(outboxTable, outboxTable.entityId.equals(written.id));
    sync::ChangeAppliers appliers;
    sync::registerChangeAppliers(appliers, {*db, clock, uuid});
    // A page with a single change and nothing to follow. Its version is 1 where the stored order
    // had 0, so the applied row can be told from the one written locally.
    Json page{{"changes", Json::array()}, {"next_cursor", "c1"}, {"has_more", false}};
    page["changes"].push_back({{"entity_type", "purchase_order"},
                               {"entity_id", written.id},
                               {"version", 1},
                               {"action", "upsert"},
                               {"payload", parseJson(queued.payloadJson)}});
    sync::applyPullPage(*db, *clock, appliers, page);

    // Version and sync status are the only differences allowed. The payload carries no creation
    // time, yet the row must match there too, which works because every time in this test is the
    // same moment of the standing clock.
    LocalPurchaseOrder expected = written;
    expected.version = 1;
    expected.syncStatus = status::kSynced;
    EXPECT_EQ(orderRows(), std::vector<LocalPurchaseOrder>{expected});
    // The line ids must match as well: they travel in the payload, so the applier has to keep them
    // and not make new ones.
    EXPECT_EQ(itemRows(), writtenItems);
}

}  // namespace
}  // namespace tavro::test
