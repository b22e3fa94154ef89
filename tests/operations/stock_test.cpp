// Stock by warehouse: balances, counts, write-offs, transfers and new warehouses, with their
// movements, journal entries, audit rows and outbox rows.
#include "support/operations_fixture.h"

#include "core/domain/stock_movement_types.h"
#include "features/operations/stock/stock_service.h"
#include "support/case_names.h"

#include <QHash>

#include <atomic>
#include <functional>
#include <map>
#include <random>
#include <thread>

namespace tavro::test {
namespace {

// Runs the stock service against a seeded database and checks the rows it leaves: movements,
// journal entries, audit rows and the outbox in its order. Stock is not set as a figure here; it
// is the sum of signed movements per product and warehouse, counted in thousandths, so tests set
// it up by inserting movements. Their ids begin with m-, which tells them from the ones the
// service wrote. Refused operations are checked by a snapshot taken before and after, and the
// balance reads by adding movements up row by row.
const QString kMain = warehouse::kMainId;
const QString kBranch = QStringLiteral("wh-branch");
// 10:15:30 local: the time as a movement read back from the file shows it.
const QString kLocalNow = QStringLiteral("2024-03-10T10:15:30.000");
// The operation's own now.
const QString kUtcNow = QStringLiteral("2024-03-10T08:15:30.250Z");

// The defaults give an ordinary live product at 2.50, so a test names just what differs, as in
// addProduct({.active = false}).
struct ProductSpec {
    QString name = QStringLiteral("سكر");
    int64_t purchasePriceMinor = 250;
    bool active = true;
    // Stored as deletedAt, apart from isActive, so a product can be archived and still marked
    // active.
    bool archived = false;
    bool allowNegativeStock = false;
};

class StockTest : public OperationsTest {
  protected:
    void SetUp() override {
        OperationsTest::SetUp();
        insertWarehouse(kBranch, QStringLiteral("BR"), QStringLiteral("فرع"));
    }

    StockService& stock() { return repo->stock(); }

    QString addProduct(const ProductSpec& spec = {}) {
        // The number makes id and SKU unique; the name is left to repeat, which the generated
        // balances use for ties.
        const QString id = QStringLiteral("p-%1").arg(++products_);
        const QDateTime now = nowUtc();
        db->insert(db->products(),
                   LocalProduct{.id = id,
                                .organizationId = kOrganizationId,
                                .categoryId = std::nullopt,
                                .sku = id,
                                .barcode = std::nullopt,
                                .name = spec.name,
                                .productType = QStringLiteral("stock"),
                                .purchasePriceMinor = spec.purchasePriceMinor,
                                .unitId = std::nullopt,
                                .trackInventory = true,
                                .allowNegativeStock = spec.allowNegativeStock,
                                .imagePath = std::nullopt,
                                .description = std::nullopt,
                                .isActive = spec.active,
                                .syncStatus = status::kSynced,
                                .createdAt = now,
                                .updatedAt = now,
                                .deletedAt = spec.archived ? std::optional(now) : std::nullopt});
        return id;
    }

    void insertWarehouse(const QString& id, const QString& code, const QString& name,
                         bool active = true) {
        db->insert(db->warehouses(), Warehouse{.id = id,
                                               .organizationId = kOrganizationId,
                                               .code = code,
                                               .name = name,
                                               .isActive = active,
                                               .createdAt = nowUtc(),
                                               .updatedAt = nowUtc()});
    }

    // A movement as a document would write it, `secondsAgo` before now.
    void addMovement(const QString& productId, const QString& warehouseId, int64_t quantityMilli,
                     int64_t secondsAgo = 60,
                     const QString& type = stock_movement_type::kPurchaseReceipt) {
        // The m- prefix is relied on twice: writtenMovements leaves such rows out, and the test of
        // the movements' order names them by number.
        const QString id = QStringLiteral("m-%1").arg(++movements_);
        const QDateTime at = nowUtc().addSecs(-secondsAgo);
        // Carries no cost and gets no journal entry, audit or outbox row, so those tables hold
        // just what the operation under test writes.
        db->insert(db->stockMovements(), LocalStockMovement{.id = id,
                                                            .organizationId = kOrganizationId,
                                                            .warehouseId = warehouseId,
                                                            .productId = productId,
                                                            .movementType = type,
                                                            .quantityMilli = quantityMilli,
                                                            .unitCostMinor = 0,
                                                            .sourceType = type,
                                                            .sourceId = id,
                                                            .occurredAt = at,
                                                            .createdAt = at});
    }

    int64_t stockIn(const QString& productId, const QString& warehouseId) {
        int64_t sum = 0;
        for (const auto& m : stock().productMovements(productId))
            if (m.warehouseId == warehouseId) sum += m.quantityMilli;
        return sum;
    }

    // The movements this test's operations wrote (not those it inserted itself).
    std::vector<LocalStockMovement> writtenMovements() {
        std::vector<LocalStockMovement> out;
        for (auto& m :
             db->select(db->stockMovements()).orderBy({{QStringLiteral("rowid"), false}}).get())
            if (!m.id.startsWith(QStringLiteral("m-"))) out.push_back(std::move(m));
        return out;
    }

    std::vector<LocalJournalEntry> entries() {
        return db->select(db->journalEntries()).orderBy({{QStringLiteral("rowid"), false}}).get();
    }

    std::vector<QString> outboxTypes() {
        std::vector<QString> out;
        for (const auto& row : outbox()) out.push_back(row.entityType);
        return out;
    }

    // Every table a stock operation writes, row by row.
    QString snapshot() {
        // Two equal snapshots mean that a refused operation left no row and changed none, even if
        // it had begun to write.
        return rowsOf(*db, db->stockMovements(), db->journalEntries(), db->journalLines(),
                      db->auditLogs(), db->syncOutbox(), db->warehouses(), db->products());
    }

    // The time is a parameter because a count queues the row as read back, in local time, while
    // write-offs and transfers queue their own UTC now.
    QString movementPayload(const LocalStockMovement& m, const QString& occurredAt) {
        // The overload of arg that takes several strings replaces all the places in one pass, so a
        // % in a value is left alone; it takes strings only, hence QString::number. Key order and
        // unquoted numbers matter, as the text is compared whole.
        return QStringLiteral(
                   "{\"organization_id\":\"11111111-1111-4111-8111-111111111111\","
                   "\"warehouse_id\":\"%1\",\"product_id\":\"%2\",\"movement_type\":\"%3\","
                   "\"quantity_milli\":%4,\"unit_cost_minor\":%5,\"source_type\":\"%6\","
                   "\"source_id\":\"%7\",\"occurred_at\":\"%8\"}")
            .arg(m.warehouseId, m.productId, m.movementType, QString::number(m.quantityMilli),
                 QString::number(m.unitCostMinor), m.sourceType, m.sourceId, occurredAt);
    }

  private:
    int products_ = 0;
    int movements_ = 0;
};

// --- refusals ----------------------------------------------------------------------------------

enum class Refusal { Permission, Input, State, Database };

// What a case starts from: a sugar at 250 with 5.000 in the main warehouse, and the products
// that a stock operation may not move.
struct Stage {
    QString sugar;     // 5000 in the main warehouse
    QString loose;     // allows negative stock, 1000 in the main warehouse
    QString inactive;  // 5000 in the main warehouse
    QString archived;  // 5000 in the main warehouse
};

struct RefusalCase {
    const char* name;
    bool granted;  // inventory.adjust
    // Gets the service and the products at run time, since the table is built before any test has
    // a database or product ids.
    std::function<void(StockService&, const Stage&)> act;
    Refusal refusal;
    // Empty for a permission case too, whose one message is checked in the test itself.
    const char* text;  // the first error's message; empty for a database error
};
using test::PrintTo;

class StockRefusalTest : public StockTest, public ::testing::WithParamInterface<RefusalCase> {};

// Signs in, builds the stage, runs the case and sorts the outcome by exception type. An error of
// the wrong kind fails on its Refusal value, no error fails at ADD_FAILURE, and an exception of
// another type leaves the test body, which GoogleTest reports as a failure.
TEST_P(StockRefusalTest, RefusesWithTheFirstErrorAndWritesNothing) {
    const auto& c = GetParam();
    // A case without the permission still has a signed-in user with other rights, so the refusal
    // comes from this one missing right.
    if (c.granted)
        signInWith({Permission::InventoryAdjust});
    else
        signInWith({Permission::InventoryView, Permission::ProductsManage});
    Stage stage{.sugar = addProduct(),
                .loose = addProduct({.allowNegativeStock = true}),
                .inactive = addProduct({.active = false}),
                .archived = addProduct({.archived = true})};
    for (const auto& id : {stage.sugar, stage.inactive, stage.archived})
        addMovement(id, kMain, 5000);
    addMovement(stage.loose, kMain, 1000);
    const QString before = snapshot();

    try {
        c.act(stock(), stage);
        ADD_FAILURE() << "no error";
    } catch (const AuthorizationException& e) {
        EXPECT_EQ(c.refusal, Refusal::Permission) << e.what();
        EXPECT_EQ(e.message(), QStringLiteral("لا تملك صلاحية تنفيذ هذه العملية."));
    } catch (const InvalidArgument& e) {
        EXPECT_EQ(c.refusal, Refusal::Input) << e.what();
        EXPECT_EQ(e.message(), u(c.text));
    } catch (const StateError& e) {
        EXPECT_EQ(c.refusal, Refusal::State) << e.what();
        EXPECT_EQ(e.message(), u(c.text));
    } catch (const SqliteException& e) {
        // The message is SQLite's own, so just the kind is checked.
        EXPECT_EQ(c.refusal, Refusal::Database) << e.what();
    }
    EXPECT_EQ(snapshot(), before);
}

const QString kNoProduct = QStringLiteral("no-such-product");

// Limits are tried one step past the edge: a count of −1, a quantity of 0, and 5001 from a stock
// of 5000 or 1001 from 1000. The edge itself, counting zero or taking the whole stock, is accepted
// in the tests further down.
const RefusalCase kRefusals[] = {
    // Counts.
    {"AdjustWithoutPermission", false,
     [](StockService& s, const Stage& st) { s.adjustInventory(4000, st.sugar, u("جرد")); },
     Refusal::Permission, ""},
    {"AdjustBelowZero", true,
     [](StockService& s, const Stage& st) { s.adjustInventory(-1, st.sugar, u("جرد")); },
     Refusal::Input, "الكمية الفعلية وسبب التسوية مطلوبان."},
    {"AdjustBlankReason", true,
     [](StockService& s, const Stage& st) { s.adjustInventory(4000, st.sugar, u(" \t ")); },
     Refusal::Input, "الكمية الفعلية وسبب التسوية مطلوبان."},
    // An inactive product is counted like any other (BooksTest); a missing or archived one
    // is not.
    {"AdjustMissingProduct", true,
     [](StockService& s, const Stage&) { s.adjustInventory(4000, kNoProduct, u("جرد")); },
     Refusal::State, "المنتج غير موجود أو مؤرشف."},
    {"AdjustArchivedProduct", true,
     [](StockService& s, const Stage& st) { s.adjustInventory(4000, st.archived, u("جرد")); },
     Refusal::State, "المنتج غير موجود أو مؤرشف."},
    // Write-offs.
    {"WasteWithoutPermission", false,
     [](StockService& s, const Stage& st) { s.recordWaste(st.sugar, 1000, u("تلف"), kMain); },
     Refusal::Permission, ""},
    {"WasteOfZero", true,
     [](StockService& s, const Stage& st) { s.recordWaste(st.sugar, 0, u("تلف"), kMain); },
     Refusal::Input, "الكمية والسبب مطلوبان."},
    {"WasteBlankReason", true,
     [](StockService& s, const Stage& st) { s.recordWaste(st.sugar, 1000, u("  "), kMain); },
     Refusal::Input, "الكمية والسبب مطلوبان."},
    {"WasteMissingProduct", true,
     [](StockService& s, const Stage&) { s.recordWaste(kNoProduct, 1000, u("تلف"), kMain); },
     Refusal::State, "المنتج غير موجود أو غير نشط."},
    {"WasteInactiveProduct", true,
     [](StockService& s, const Stage& st) { s.recordWaste(st.inactive, 1000, u("تلف"), kMain); },
     Refusal::State, "المنتج غير موجود أو غير نشط."},
    {"WasteArchivedProduct", true,
     [](StockService& s, const Stage& st) { s.recordWaste(st.archived, 1000, u("تلف"), kMain); },
     Refusal::State, "المنتج غير موجود أو غير نشط."},
    {"WasteOneUnitMoreThanTheStock", true,
     [](StockService& s, const Stage& st) { s.recordWaste(st.sugar, 5001, u("تلف"), kMain); },
     Refusal::State, "الرصيد غير كافٍ لتسجيل التالف."},
    // Its own stock settings do not let a write-off go below zero.
    {"WasteOfAProductThatMayGoNegative", true,
     [](StockService& s, const Stage& st) { s.recordWaste(st.loose, 1001, u("تلف"), kMain); },
     Refusal::State, "الرصيد غير كافٍ لتسجيل التالف."},
    {"WasteInAWarehouseWithoutTheStock", true,
     [](StockService& s, const Stage& st) { s.recordWaste(st.sugar, 1000, u("تلف"), kBranch); },
     Refusal::State, "الرصيد غير كافٍ لتسجيل التالف."},
    // Transfers.
    {"TransferWithoutPermission", false,
     [](StockService& s, const Stage& st) {
         // Arguments run source, reason, product, quantity, destination. The main warehouse covers
         // this quantity, so the permission alone stands in the way.
         s.transferStock(kMain, u("نقل"), st.sugar, 1000, kBranch);
     },
     Refusal::Permission, ""},
    {"TransferToTheSameWarehouse", true,
     [](StockService& s, const Stage& st) {
         // The stock would suffice, so the refusal comes from source and destination being the
         // same.
         s.transferStock(kMain, u("نقل"), st.sugar, 1000, kMain);
     },
     Refusal::Input, "بيانات التحويل غير صحيحة."},
    {"TransferOfZero", true,
     [](StockService& s, const Stage& st) {
         s.transferStock(kMain, u("نقل"), st.sugar, 0, kBranch);
     },
     Refusal::Input, "بيانات التحويل غير صحيحة."},
    {"TransferMissingProduct", true,
     [](StockService& s, const Stage&) {
         s.transferStock(kMain, u("نقل"), kNoProduct, 1000, kBranch);
     },
     Refusal::State, "المنتج غير موجود أو مؤرشف."},
    {"TransferOneUnitMoreThanTheSource", true,
     [](StockService& s, const Stage& st) {
         s.transferStock(kMain, u("نقل"), st.sugar, 5001, kBranch);
     },
     Refusal::State, "الكمية المتوفرة في مخزن المصدر غير كافية."},
    {"TransferOfAProductThatMayGoNegative", true,
     [](StockService& s, const Stage& st) {
         // The product's leave to go negative does not help in a transfer: 1001 out of 1000 is
         // refused as for any other product.
         s.transferStock(kMain, u("نقل"), st.loose, 1001, kBranch);
     },
     Refusal::State, "الكمية المتوفرة في مخزن المصدر غير كافية."},
    // The destination is not looked up; the file refuses the unknown reference.
    {"TransferToAnUnknownWarehouse", true,
     [](StockService& s, const Stage& st) {
         // The outgoing movement is the first of the two, so the unchanged snapshot also shows
         // that it does not stay behind when the second is refused.
         s.transferStock(kMain, u("نقل"), st.sugar, 1000, u("no-such-warehouse"));
     },
     Refusal::Database, ""},
    // New warehouses.
    {"WarehouseWithoutPermission", false,
     [](StockService& s, const Stage&) { s.createWarehouse(u("W3"), u("مخزن")); },
     Refusal::Permission, ""},
    {"WarehouseBlankCode", true,
     [](StockService& s, const Stage&) { s.createWarehouse(u("  "), u("مخزن")); }, Refusal::Input,
     "رمز المخزن واسمه مطلوبان."},
    {"WarehouseBlankName", true,
     [](StockService& s, const Stage&) { s.createWarehouse(u("W3"), u("\t")); }, Refusal::Input,
     "رمز المخزن واسمه مطلوبان."},
    // The seeded main warehouse's code, given in small letters: the file refuses the second
    // one, and nothing after the insert is written.
    {"WarehouseCodeInUse", true,
     [](StockService& s, const Stage&) { s.createWarehouse(u(" main "), u("مخزن")); },
     Refusal::Database, ""},
};

// byName turns the name field into the test's name, which GoogleTest requires to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StockRefusalTest, ::testing::ValuesIn(kRefusals), byName);

// --- counts ------------------------------------------------------------------------------------

struct AdjustCase {
    const char* name;
    QString warehouse;
    int64_t stockMilli;  // before the count
    int64_t countedMilli;
    int64_t purchasePriceMinor;
    Lines journal;  // none: no entry
};

class AdjustInventoryTest : public StockTest, public ::testing::WithParamInterface<AdjustCase> {};

// One count leads to a movement of counted − stock, an entry for its value if that is not zero, an
// audit row and the outbox rows. The order in the outbox is entry, audit, movement.
TEST_P(AdjustInventoryTest, WritesTheDifferenceItsValueTheAuditAndTheMovementLast) {
    const auto& c = GetParam();
    signInWith({Permission::InventoryAdjust});
    const QString product = addProduct({.purchasePriceMinor = c.purchasePriceMinor});
    if (c.stockMilli != 0) addMovement(product, c.warehouse, c.stockMilli);
    // The 7000 elsewhere must stay out of the sum: a count of 4000 against 5000 is −1000, and with
    // this row included it would be −8000.
    addMovement(product, c.warehouse == kMain ? kBranch : kMain, 7000);  // another warehouse

    stock().adjustInventory(c.countedMilli, product, u("  جرد شهري "), c.warehouse);

    const auto written = writtenMovements();
    ASSERT_EQ(written.size(), 1u);
    const auto& m = written[0];
    // The clock's now, 08:15:30 UTC, without its fraction, as the row holds whole seconds.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1710058530);
    // The generated id is taken from the row itself; what is tested is that sourceId repeats it. A
    // count is its own source, while a write-off and a transfer have an id of their own.
    EXPECT_EQ(m, (LocalStockMovement{.id = m.id,
                                     .organizationId = kOrganizationId,
                                     .warehouseId = c.warehouse,
                                     .productId = product,
                                     .movementType = stock_movement_type::kInventoryAdjustment,
                                     .quantityMilli = c.countedMilli - c.stockMilli,
                                     .unitCostMinor = c.purchasePriceMinor,
                                     .sourceType = stock_movement_type::kInventoryAdjustment,
                                     .sourceId = m.id,
                                     .occurredAt = at,
                                     .createdAt = at}));
    EXPECT_EQ(stockIn(product, c.warehouse), c.countedMilli);

    const auto posted = entries();
    // The audit is queued before the movement here; write-offs and transfers do it the other way
    // round.
    std::vector<QString> expectedOutbox{entity_type::kAuditLog, entity_type::kStockMovement};
    if (c.journal.empty()) {
        EXPECT_TRUE(posted.empty());
    } else {
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].description, u("تسوية مخزون سكر: جرد شهري"));
        EXPECT_EQ(posted[0].sourceType, stock_movement_type::kInventoryAdjustment);
        EXPECT_EQ(posted[0].sourceId, m.id);
        EXPECT_EQ(posted[0].entryDate, at);
        EXPECT_EQ(inputsOf(journalLines(posted[0].id)), c.journal);
        expectedOutbox.insert(expectedOutbox.begin(), QString(entity_type::kJournalEntry));
    }
    EXPECT_EQ(outboxTypes(), expectedOutbox);
    const auto queued = outbox().back();
    EXPECT_EQ(queued.entityId, m.id);
    EXPECT_EQ(queued.baseVersion, 0);
    // Read back from the file before it is queued: local time without a zone.
    EXPECT_EQ(queued.payloadJson, movementPayload(m, kLocalNow));

    const auto audits = auditRows();
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].action, QStringLiteral("adjust"));
    EXPECT_EQ(audits[0].entityType, entity_type::kInventory);
    EXPECT_EQ(audits[0].entityId, product);
    // Quantities stay in thousandths here, as in 5000 to 4000; the transfer text shows 5.000
    // instead.
    EXPECT_EQ(audits[0].description,
              u("تسوية سكر من %1 إلى %2").arg(c.stockMilli).arg(c.countedMilli));
    EXPECT_EQ(audits[0].userName, kClerkName);
    expectBalanced();
}

// The value is the difference times the price over 1000: 1000 × 250 / 1000 = 250, 3000 × 250 /
// 1000 = 750, 1500 × 333 / 1000 = 499.5, so 500, and 1 × 499 / 1000 = 0.499, so 0. A shortage
// debits expenses and credits inventory; a surplus does the reverse.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdjustInventoryTest,
    ::testing::Values(
        // 5.000 counted as 4.000 at 2.50: a loss of 2.50.
        AdjustCase{"Decrease",
                   kMain,
                   5000,
                   4000,
                   250,
                   {{chart::kOperatingExpenses, 250, 0}, {chart::kInventory, 0, 250}}},
        AdjustCase{"IncreaseInAnotherWarehouse",
                   kBranch,
                   0,
                   3000,
                   250,
                   {{chart::kInventory, 750, 0}, {chart::kOperatingExpenses, 0, 750}}},
        // 1.500 at 3.33 is 4.995, rounded half away from zero.
        AdjustCase{"ValueRoundedHalfAwayFromZero",
                   kMain,
                   2000,
                   500,
                   333,
                   {{chart::kOperatingExpenses, 500, 0}, {chart::kInventory, 0, 500}}},
        AdjustCase{"PriceZeroPostsNothing", kMain, 5000, 4000, 0, {}},
        // A value that rounds to 0 posts nothing either.
        AdjustCase{"ValueBelowHalfAMinorUnit", kMain, 5000, 4999, 499, {}}),
    byName);

TEST_F(StockTest, ACountAtTheCurrentStockWritesNothing) {
    signInWith({Permission::InventoryAdjust});
    const QString product = addProduct();
    addMovement(product, kMain, 3000);
    // 3000 − 1000 leaves 2000, the figure then counted, so the difference is zero and even the
    // audit row is left out.
    addMovement(product, kMain, -1000);
    const QString before = snapshot();

    stock().adjustInventory(2000, product, u("جرد"));
    EXPECT_EQ(snapshot(), before);

    // Counting zero for a product that never moved is at its stock too.
    const QString untouched = addProduct();
    // A new snapshot, because adding the product changed one of the tables it covers.
    const QString afterInsert = snapshot();
    stock().adjustInventory(0, untouched, u("جرد"), kBranch);
    EXPECT_EQ(snapshot(), afterInsert);
}

// --- write-offs --------------------------------------------------------------------------------

TEST_F(StockTest, AWriteOffTakesTheStockPostsTheLossAndQueuesBeforeItsAudit) {
    signInWith({Permission::InventoryAdjust});
    const QString product = addProduct();
    // The stock lies in the branch alone, so the write-off must look there and not in the main
    // warehouse.
    addMovement(product, kBranch, 5000);

    stock().recordWaste(product, 1500, u(" كسر "), kBranch);

    const auto written = writtenMovements();
    ASSERT_EQ(written.size(), 1u);
    const auto& m = written[0];
    EXPECT_EQ(m.movementType, stock_movement_type::kWaste);
    EXPECT_EQ(m.sourceType, stock_movement_type::kWaste);
    EXPECT_EQ(m.warehouseId, kBranch);
    EXPECT_EQ(m.quantityMilli, -1500);
    EXPECT_EQ(m.unitCostMinor, 250);
    EXPECT_NE(m.sourceId, m.id);  // the write-off's own id
    EXPECT_EQ(stockIn(product, kBranch), 3500);

    const auto posted = entries();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].description, u("تالف سكر: كسر"));
    EXPECT_EQ(posted[0].sourceType, stock_movement_type::kWaste);
    // Entry and movement share the write-off's id, which is what ties them together.
    EXPECT_EQ(posted[0].sourceId, m.sourceId);
    // 1.500 at 2.50.
    EXPECT_EQ(inputsOf(journalLines(posted[0].id)),
              (Lines{{chart::kOperatingExpenses, 375, 0}, {chart::kInventory, 0, 375}}));

    EXPECT_EQ(outboxTypes(),
              (std::vector<QString>{entity_type::kJournalEntry, entity_type::kStockMovement,
                                    entity_type::kAuditLog}));
    const auto queued = outbox()[1];
    EXPECT_EQ(queued.entityId, m.id);
    // The row as written, at the operation's own now.
    EXPECT_EQ(queued.payloadJson, movementPayload(m, kUtcNow));

    const auto audits = auditRows();
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].action, QStringLiteral("waste"));
    EXPECT_EQ(audits[0].entityType, entity_type::kInventory);
    // The audit points at the movement, where that of a count points at the product and that of a
    // transfer at the shared source id.
    EXPECT_EQ(audits[0].entityId, m.id);
    EXPECT_EQ(audits[0].description, u("تالف سكر: كسر"));
    expectBalanced();
}

// Two edges at once: taking exactly the stock on hand is allowed, and 2.000 at price 0 is worth 0,
// so neither an entry nor its outbox row is written.
TEST_F(StockTest, AWriteOffOfTheWholeStockAtPriceZeroWritesNoEntry) {
    signInWith({Permission::InventoryAdjust});
    const QString product = addProduct({.purchasePriceMinor = 0});
    addMovement(product, kMain, 2000);

    stock().recordWaste(product, 2000, u("انتهاء الصلاحية"), kMain);

    EXPECT_EQ(stockIn(product, kMain), 0);
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(outboxTypes(),
              (std::vector<QString>{entity_type::kStockMovement, entity_type::kAuditLog}));
    EXPECT_EQ(auditRows().size(), 1u);
}

// A clock that runs `onRead` at its first reading: the moment the operation begins.
class HookedClock final : public Clock {
  public:
    HookedClock(int64_t micros, std::function<void()> onRead)
        : micros_(micros), onRead_(std::move(onRead)) {}
    int64_t nowMicros() const override {
        // The hook is taken out of the member before it runs. It therefore runs once, and a
        // reading of this clock from inside it would find nothing to call.
        if (onRead_) std::exchange(onRead_, nullptr)();
        return micros_;
    }

  private:
    int64_t micros_;
    // mutable because nowMicros is const, yet has to empty it.
    mutable std::function<void()> onRead_;
};

// Plays a race in one thread: the hook writes the sale at the moment the write-off first reads the
// clock. All 5000 are there when recordWaste is called and 3000 when the stock is checked. If the
// balance had been read before the clock, 5000 would go out and leave −2000.
TEST_F(StockTest, ASaleCommittedAfterAWriteOffBeganCountsInItsBalance) {
    signInWith({Permission::InventoryAdjust});
    const QString product = addProduct();
    addMovement(product, kMain, 5000);
    OperationsRepository racing(*db, uuid, *auth, std::make_shared<HookedClock>(kStartMicros, [&] {
        addMovement(product, kMain, -2000, 0, stock_movement_type::kSaleIssue);
    }));

    try {
        racing.stock().recordWaste(product, 5000, u("تلف"), kMain);
        ADD_FAILURE() << "the write-off took stock the sale had already taken";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), u("الرصيد غير كافٍ لتسجيل التالف."));
    }
    EXPECT_EQ(stockIn(product, kMain), 3000);
    // The sale has an m- id, so an empty list means the write-off stored nothing.
    EXPECT_TRUE(writtenMovements().empty());
    EXPECT_TRUE(outbox().empty());
}

// Three threads try 30 write-offs and one tries 10 sales, each of 1000, against a stock of 20000.
// Forty attempts for twenty places mean that some must be refused, and how the twenty split
// between waste and sales is left open.
TEST_F(StockTest, WriteOffsAndSalesFromManyThreadsNeverTakeTheStockBelowZero) {
    signInAdmin();
    const QString product = addProduct();
    addMovement(product, kMain, 20000);

    std::atomic<int> wasted = 0;
    std::atomic<int> sold = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                // StateError is the expected answer once the stock is gone. Any other exception
                // would leave the thread function and end the whole program through
                // std::terminate.
                try {
                    stock().recordWaste(product, 1000, u("تلف"), kMain);
                    ++wasted;
                } catch (const StateError&) {
                }
            }
        });
    // A sale checks its stock inside its own transaction as well.
    threads.emplace_back([&] {
        for (int i = 0; i < 10; ++i) {
            // Check and insert have to share one transaction. Apart, this thread could see the
            // last 1000, a write-off could take it, and the sale would still go through and leave
            // −1000.
            const bool issued = db->transaction([&] {
                if (stockIn(product, kMain) < 1000) return false;
                // addMovement raises a plain int counter, so no other thread may call it
                // meanwhile; the write-off threads go through the service and do not.
                addMovement(product, kMain, -1000, 0, stock_movement_type::kSaleIssue);
                return true;
            });
            if (issued) ++sold;
        }
    });
    for (auto& t : threads) t.join();

    // 20 whatever the split: fewer would mean a refusal with stock left, more would mean stock
    // taken twice.
    EXPECT_EQ(wasted + sold, 20);
    EXPECT_EQ(stockIn(product, kMain), 0);
    expectBalanced();
}

// --- transfers ---------------------------------------------------------------------------------

TEST_F(StockTest, ATransferOfTheWholeSourceStockMovesItUnderOneSourceId) {
    signInWith({Permission::InventoryAdjust});
    const QString product = addProduct();
    addMovement(product, kMain, 5000);
    addMovement(product, kBranch, 1000);

    stock().transferStock(kMain, u(" للفرع "), product, 5000, kBranch);

    EXPECT_EQ(stockIn(product, kMain), 0);
    EXPECT_EQ(stockIn(product, kBranch), 6000);
    const auto written = writtenMovements();
    ASSERT_EQ(written.size(), 2u);
    const auto& out = written[0];
    const auto& in = written[1];
    EXPECT_EQ(out.movementType, stock_movement_type::kTransferOut);
    EXPECT_EQ(out.warehouseId, kMain);
    EXPECT_EQ(out.quantityMilli, -5000);
    EXPECT_EQ(in.movementType, stock_movement_type::kTransferIn);
    EXPECT_EQ(in.warehouseId, kBranch);
    EXPECT_EQ(in.quantityMilli, 5000);
    for (const auto& m : written) {
        EXPECT_EQ(m.sourceType, stock_source::kStockTransfer);
        EXPECT_EQ(m.unitCostMinor, 250);
    }
    // One id made for the transfer joins the two rows, and it is neither row's own.
    EXPECT_EQ(out.sourceId, in.sourceId);
    EXPECT_NE(out.sourceId, out.id);
    EXPECT_NE(out.sourceId, in.id);

    // Quantity moves between warehouses but its value stays in the one inventory account, so
    // nothing is posted.
    EXPECT_TRUE(entries().empty());
    const auto queued = outbox();
    EXPECT_EQ(outboxTypes(),
              (std::vector<QString>{entity_type::kStockMovement, entity_type::kStockMovement,
                                    entity_type::kAuditLog}));
    EXPECT_EQ(queued[0].payloadJson, movementPayload(out, kUtcNow));
    EXPECT_EQ(queued[1].payloadJson, movementPayload(in, kUtcNow));

    const auto audits = auditRows();
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].action, QStringLiteral("transfer"));
    EXPECT_EQ(audits[0].entityType, entity_type::kInventory);
    EXPECT_EQ(audits[0].entityId, out.sourceId);
    EXPECT_EQ(audits[0].description, u("تحويل 5.000 من سكر: للفرع"));
}

TEST_F(StockTest, TheTransferTextShowsTheQuantityWithThreeDecimals) {
    signInWith({Permission::InventoryAdjust});
    const QString product = addProduct();
    addMovement(product, kMain, 20000);
    // 1 checks the padding (0.001), 1500 the kept zeros (1.500) and 12034 a whole part of two
    // digits. Together they take 13535 of the 20000, so none is refused.
    for (const int64_t quantity : {1, 1500, 12034})
        stock().transferStock(kMain, u("x"), product, quantity, kBranch);

    std::vector<QString> texts;
    for (const auto& a : auditRows()) texts.push_back(a.description);
    EXPECT_EQ(texts, (std::vector<QString>{u("تحويل 0.001 من سكر: x"), u("تحويل 1.500 من سكر: x"),
                                           u("تحويل 12.034 من سكر: x")}));
}

// --- warehouses --------------------------------------------------------------------------------

TEST_F(StockTest, ANewWarehouseIsStoredTrimmedInCapitalsListedQueuedAndAudited) {
    signInWith({Permission::InventoryAdjust});
    // Closed from the start, so the list below must leave it out.
    insertWarehouse(QStringLiteral("wh-closed"), QStringLiteral("OLD"), u("أرشيف"), false);

    // Spaces are cut from both values, and the code is put in capitals: w3-a is stored as W3-A.
    stock().createWarehouse(u("  w3-a "), u(" مستودع الشمال "));

    const auto listed = stock().getWarehouses();
    std::vector<QString> names;
    for (const auto& w : listed) names.push_back(w.name);
    // Active ones only, by name.
    EXPECT_EQ(names, (std::vector<QString>{u("المخزن الرئيسي"), u("فرع"), u("مستودع الشمال")}));
    const auto created = std::find_if(listed.begin(), listed.end(),
                                      [](const Warehouse& w) { return w.code == u("W3-A"); });
    // The iterator is read right below, so a missing warehouse has to end the test here.
    ASSERT_NE(created, listed.end());
    EXPECT_TRUE(created->isActive);
    EXPECT_EQ(created->organizationId, kOrganizationId);
    EXPECT_EQ(created->createdAt, nowUtc());
    EXPECT_EQ(created->updatedAt, nowUtc());

    const auto queued = outbox();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].entityType, entity_type::kWarehouse);
    EXPECT_EQ(queued[0].entityId, created->id);
    EXPECT_EQ(queued[0].baseVersion, 0);
    // Compared as text, so key order counts. updated_at keeps the milliseconds of the operation's
    // now.
    EXPECT_EQ(queued[0].payloadJson,
              u("{\"organization_id\":\"11111111-1111-4111-8111-111111111111\",\"code\":\"W3-A\","
                "\"name\":\"مستودع الشمال\",\"is_active\":true,"
                "\"updated_at\":\"2024-03-10T08:15:30.250Z\"}"));
    EXPECT_EQ(queued[1].entityType, entity_type::kAuditLog);

    const auto audits = auditRows();
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].action, QStringLiteral("create"));
    EXPECT_EQ(audits[0].entityType, entity_type::kWarehouse);
    EXPECT_EQ(audits[0].entityId, created->id);
    EXPECT_EQ(audits[0].description, u("إضافة مخزن مستودع الشمال"));
}

// --- reads -------------------------------------------------------------------------------------

TEST_F(StockTest, BalancesListEveryLiveProductByNameInAllOrOneWarehouse) {
    // Inserted in another order than the names sort in, so the expected lists show the sorting.
    const QString tea = addProduct({.name = u("شاي")});
    const QString rice = addProduct({.name = u("أرز")});
    // Has no movements; it must appear with 0 and not drop out of the list.
    const QString idle = addProduct({.name = u("بن")});
    addProduct({.name = u("تمر"), .active = false});
    addProduct({.name = u("ثوم"), .archived = true});
    addMovement(tea, kMain, 4000);
    addMovement(tea, kBranch, 1500);
    // Tea now stands at 4000 − 500 = 3500 in the main warehouse and 1500 in the branch, 5000 in
    // all.
    addMovement(tea, kMain, -500);
    addMovement(rice, kBranch, 2000);

    auto figures = [](const std::vector<InventoryBalance>& balances) {
        std::vector<std::pair<QString, int64_t>> out;
        for (const auto& b : balances) out.push_back({b.product.id, b.quantityMilli});
        return out;
    };
    using Figures = std::vector<std::pair<QString, int64_t>>;
    EXPECT_EQ(figures(stock().inventoryBalances()),
              (Figures{{rice, 2000}, {idle, 0}, {tea, 5000}}));
    // Choosing a warehouse filters the movements, not the products: rice has stock in the branch
    // alone and is still listed here with 0.
    EXPECT_EQ(figures(stock().inventoryBalances(kMain)),
              (Figures{{rice, 0}, {idle, 0}, {tea, 3500}}));
    EXPECT_EQ(figures(stock().inventoryBalances(kBranch)),
              (Figures{{rice, 2000}, {idle, 0}, {tea, 1500}}));
    EXPECT_EQ(stock().inventoryBalances().front().product.name, u("أرز"));
}

TEST_F(StockTest, BalancesEqualTheSumOfEveryMovementOnGeneratedData) {
    std::vector<QString> warehouses{kMain, kBranch, QStringLiteral("wh-3")};
    insertWarehouse(warehouses[2], QStringLiteral("W3"), u("ثالث"));
    // The rows of earlier seeds stay in the database, so the later rounds cover 120 and then 180
    // products.
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        std::vector<QString> ids;
        // 60 products share 25 possible names, so some names repeat; about one in six is inactive
        // and one in eight archived, and those must not be listed.
        for (int i = 0; i < 60; ++i)
            ids.push_back(addProduct({.name = QStringLiteral("صنف %1").arg(pick(25)),  // ties too
                                      .active = pick(6) != 0,
                                      .archived = pick(8) == 0}));
        // One transaction for the 600 inserts, as SQLite would otherwise commit each alone.
        // Quantities run from −8000 to 12000, so a balance may well be negative and must be
        // reported as it is.
        db->transaction([&] {
            for (int i = 0; i < 600; ++i)
                addMovement(ids[pick(ids.size())], warehouses[pick(3)], pick(20001) - 8000,
                            pick(1000));
        });

        // The rule row by row: the live products by name, then each one's movements added up.
        const auto& products = db->products();
        const auto live = db->select(products)
                              .where(products.isActive.equals(true) && products.deletedAt.isNull())
                              .get();
        std::vector<LocalProduct> byName(live.begin(), live.end());
        // Stable, so products of equal name keep the order in which they were read, and the
        // service has to return ties in that order too. Names are compared by character code, not
        // by the rules of a language.
        std::stable_sort(byName.begin(), byName.end(),
                         [](const auto& a, const auto& b) { return a.name < b.name; });
        const auto movements = db->select(db->stockMovements()).get();
        // No warehouse means all of them; an unknown one must give every live product with 0, not
        // an empty list or an error.
        std::vector<std::optional<QString>> choices{std::nullopt, kMain, kBranch, warehouses[2],
                                                    QStringLiteral("wh-none")};
        for (const auto& choice : choices) {
            std::vector<InventoryBalance> expected;
            for (const auto& p : byName) {
                int64_t sum = 0;
                for (const auto& m : movements)
                    if (m.productId == p.id && (!choice || m.warehouseId == *choice))
                        sum += m.quantityMilli;
                expected.push_back({p, sum});
            }
            EXPECT_EQ(stock().inventoryBalances(choice), expected)
                << "seed " << seed << " warehouse " << choice.value_or(u("all")).toStdString();
        }
    }
}

TEST_F(StockTest, AProductsMovementsComeLatestFirstFromEveryWarehouse) {
    const QString product = addProduct();
    const QString other = addProduct();
    addMovement(product, kMain, 1000, 300);    // m-1
    addMovement(product, kBranch, 2000, 100);  // m-2
    addMovement(other, kMain, 5000, 50);       // m-3
    addMovement(product, kMain, -500, 100);    // m-4: same time as m-2, stored later
    addMovement(product, kBranch, 700, 200);   // m-5

    std::vector<QString> ids;
    for (const auto& m : stock().productMovements(product)) ids.push_back(m.id);
    // From latest to oldest: 100, 100, 200 and 300 seconds ago. Of the two at 100, the one stored
    // later comes first; m-3 belongs to the other product.
    EXPECT_EQ(ids, (std::vector<QString>{u("m-4"), u("m-2"), u("m-5"), u("m-1")}));
    // An unknown product gives an empty list, no error.
    EXPECT_TRUE(stock().productMovements(u("no-such-product")).empty());
}

}  // namespace
}  // namespace tavro::test
