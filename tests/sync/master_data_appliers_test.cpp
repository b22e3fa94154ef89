/*
 * Feeds pulled changes of products, parties, users, roles, settings, warehouses and audit logs
 * through the appliers and reads the local tables back. Each test first stores the rows that a
 * payload refers to, then pulls a page of changes, then checks the stored columns and child rows.
 * The main rules are that references to unknown rows are dropped, that what a payload leaves out
 * falls back to a default or to the stored value, and that child lists are replaced as a whole.
 * Products are applied by version while users are not. A malformed change is left out without
 * stopping its page.
 */
#include "applier_fixture.h"

namespace tavro::test {
namespace {

// Adds small payload builders and readers, so that a test spells out just the values it is about.
class MasterDataAppliersTest : public AppliersTest {
  protected:
    // Holds no more than the basic keys, so a test can see what the applier fills in for the rest.
    static Json product(const char* sku, Json barcodes = Json::array()) {
        return {{"sku", sku},
                {"name", "Tea"},
                {"sale_price_minor", 1500},
                {"barcodes", std::move(barcodes)}};
    }
    static Json barcode(const char* id, const char* text) {
        return {{"id", id}, {"barcode", text}, {"is_primary", true}};
    }
    LocalProduct productRow(const QString& id) {
        const auto& t = db->products();
        return db->select(t).where(t.id.equals(id)).getSingle();
    }
    std::vector<QString> barcodesOf(const QString& productId) {
        const auto& t = db->productBarcodes();
        std::vector<QString> out;
        for (const auto& b : db->select(t).where(t.productId.equals(productId)).get())
            out.push_back(b.barcode);
        // The query asks for no order, so the texts are sorted to compare with a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(MasterDataAppliersTest, NewProductTakesDefaultsAndItsChildren) {
    // The supplier and the warehouse must be stored before the pull, since the product's children
    // refer to them.
    insertRow(QStringLiteral("parties"), QStringLiteral("sup-1"));
    insertRow(QStringLiteral("warehouses"), QStringLiteral("wh-1"));
    Json payload = product("T-1", {barcode("b1", "111"), barcode("b2", "222")});
    // Two links, of which the second names a supplier that is not stored; it must be dropped
    // without losing the product or the first link.
    payload["suppliers"] = {{{"id", "l1"},
                             {"supplier_id", "sup-1"},
                             {"last_purchase_price_minor", 900},
                             {"is_primary", true}},
                            {{"id", "l2"},
                             {"supplier_id", "not-here"},
                             {"last_purchase_price_minor", 800},
                             {"is_primary", false}}};
    payload["stock_movements"] = {{{"id", "m1"},
                                   {"warehouse_id", "wh-1"},
                                   {"movement_type", "opening"},
                                   {"source_type", "product"},
                                   {"source_id", "p1"},
                                   {"quantity_milli", 5000},
                                   {"unit_cost_minor", 900},
                                   {"occurred_at", "2024-03-01T10:00:00"}}};
    pull({change("product", "p1", 2, payload)});

    const auto row = productRow(QStringLiteral("p1"));
    // From here on, the type, the flags and the image path are values the payload did not give.
    EXPECT_EQ(row.productType, QStringLiteral("stock"));
    EXPECT_TRUE(row.trackInventory);
    EXPECT_TRUE(row.isActive);
    EXPECT_FALSE(row.allowNegativeStock);
    EXPECT_EQ(row.imagePath, std::nullopt);
    EXPECT_EQ(row.version, 2);
    EXPECT_EQ(row.syncStatus, QStringLiteral("synced"));
    EXPECT_EQ(row.organizationId, kOrganizationId);
    // The payload carries no times, so both come from the device's clock.
    EXPECT_EQ(row.createdAt, clock->nowUtc());
    EXPECT_EQ(row.updatedAt, clock->nowUtc());
    EXPECT_EQ(row.deletedAt, std::nullopt);
    EXPECT_EQ(barcodesOf(QStringLiteral("p1")),
              (std::vector<QString>{QStringLiteral("111"), QStringLiteral("222")}));
    const auto links = db->select(db->productSuppliers()).get();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].supplierId, QStringLiteral("sup-1"));
    const auto movements = db->select(db->stockMovements()).get();
    ASSERT_EQ(movements.size(), 1u);
    // The movement in the payload has no product_id of its own; the stored row belongs to the
    // product that the change is about.
    EXPECT_EQ(movements[0].productId, QStringLiteral("p1"));
    EXPECT_EQ(movements[0].quantityMilli, 5000);
}

TEST_F(MasterDataAppliersTest, ProductVersionsDecideAndAbsentValuesStayAsStored) {
    Json first = product("T-1", {barcode("b1", "111")});
    first["barcode"] = "999";
    first["description"] = "Green";
    pull({change("product", "p1", 3, first)});
    // Set directly in the table, as a value that belongs to this device and that no payload here
    // contains.
    db->customStatement(QStringLiteral("UPDATE products SET image_path = 'tea.png'"));

    // The same version again changes nothing, its barcodes included.
    Json same = product("T-2", {barcode("b9", "333")});
    // Version 3 meets stored version 3, so the change is skipped as a whole. Barcode b9 would show
    // up if the children were applied without the version check.
    pull({change("product", "p1", 3, same)});
    EXPECT_EQ(productRow(QStringLiteral("p1")).sku, QStringLiteral("T-1"));
    EXPECT_EQ(barcodesOf(QStringLiteral("p1")), std::vector<QString>{QStringLiteral("111")});

    // A later version: null and absent values leave the columns, the image path is the device's.
    Json later = product("T-2", {barcode("b9", "333")});
    // Covers both ways of saying nothing: barcode is null, and description is not there at all.
    later["barcode"] = nullptr;
    pull({change("product", "p1", 4, later)});
    const auto row = productRow(QStringLiteral("p1"));
    EXPECT_EQ(row.sku, QStringLiteral("T-2"));
    EXPECT_EQ(row.barcode, QStringLiteral("999"));
    EXPECT_EQ(row.description, QStringLiteral("Green"));
    EXPECT_EQ(row.imagePath, QStringLiteral("tea.png"));
    EXPECT_EQ(row.version, 4);
    // Unlike the columns, the barcode list is replaced: 111 is gone although the payload never
    // mentions it.
    EXPECT_EQ(barcodesOf(QStringLiteral("p1")), std::vector<QString>{QStringLiteral("333")});
}

TEST_F(MasterDataAppliersTest, DeleteArchivesAndStillReplacesChildren) {
    pull({change("product", "p1", 1, product("T-1", {barcode("b1", "111")}))});
    // Moves the clock on, so that deletedAt can be told apart from the time the product was
    // created.
    clock->advanceSeconds(30);
    // The product is already stored and the party is not. Deleting an unknown party still writes
    // its row, archived from the start, with defaults for the columns the payload lacks.
    pull({change("product", "p1", 5, product("T-1", {barcode("b2", "222")}), "delete"),
          change("party", "c1", 1, {{"kind", "customer"}, {"code", "C1"}, {"name", "Ali"}},
                 "delete")});
    EXPECT_EQ(productRow(QStringLiteral("p1")).deletedAt, clock->nowUtc());
    EXPECT_EQ(barcodesOf(QStringLiteral("p1")), std::vector<QString>{QStringLiteral("222")});
    const auto party = db->select(db->parties()).getSingle();
    EXPECT_EQ(party.deletedAt, clock->nowUtc());
    EXPECT_EQ(party.creditLimitMinor, 0);
    EXPECT_TRUE(party.isActive);
}

// A payload that cannot be applied to the given entity type, and the table where its row must not
// appear.
struct FailingCase {
    const char* name;
    const char* type;
    Json payload;
    const char* table;
};
TAVRO_PRINT_CASE(FailingCase)

class MasterDataFailureTest : public MasterDataAppliersTest,
                              public ::testing::WithParamInterface<FailingCase> {};

// A missing or mistyped required key leaves the change out: the rest of its page is written,
// the cursor moves on, and an audit row names the change.
TEST_P(MasterDataFailureTest, LeavesTheChangeOut) {
    const auto& c = GetParam();
    const QString table = QString::fromLatin1(c.table);
    // A good change shares the page with the bad one, which shows that the failure does not undo
    // what was written beside it.
    pull({change("category", "ok", 1, {{"name", "Fine"}, {"is_active", true}}),
          change(c.type, "x1", 1, c.payload)});
    EXPECT_FALSE(holds(table, QStringLiteral("x1")));
    EXPECT_TRUE(holds(QStringLiteral("categories"), QStringLiteral("ok")));
    // The list names x1 and nothing else, so the good change was not reported as left out.
    EXPECT_EQ(leftOut(), std::vector<QString>{QStringLiteral("x1")});
    // The cursor passes the bad change; otherwise each later pull would bring the same page again.
    EXPECT_EQ(syncState().pullCursor, QStringLiteral("c1"));
}

// Each payload has one fault: a required key is absent, or its value has the wrong form, as with a
// price given as the text "1" or a date given as a word.
INSTANTIATE_TEST_SUITE_P(
    RequiredKeys, MasterDataFailureTest,
    ::testing::Values(
        FailingCase{"CategoryWithoutIsActive", "category", {{"name", "Tea"}}, "categories"},
        FailingCase{
            "ProductWithoutSku", "product", {{"name", "Tea"}, {"sale_price_minor", 1}}, "products"},
        FailingCase{"ProductPriceAsText",
                    "product",
                    {{"sku", "S"}, {"name", "Tea"}, {"sale_price_minor", "1"}},
                    "products"},
        FailingCase{"PartyWithoutCode", "party", {{"kind", "customer"}, {"name", "A"}}, "parties"},
        FailingCase{"WarehouseWithoutUpdatedAt",
                    "warehouse",
                    {{"organization_id", "org"}, {"code", "W"}, {"name", "W"}, {"is_active", true}},
                    "warehouses"},
        FailingCase{"WarehouseWithBadDate",
                    "warehouse",
                    {{"organization_id", "org"},
                     {"code", "W"},
                     {"name", "W"},
                     {"is_active", true},
                     {"updated_at", "yesterday"}},
                    "warehouses"},
        FailingCase{"AuditLogWithoutUser",
                    "audit_log",
                    {{"action", "a"},
                     {"entity_type", "party"},
                     {"description", "d"},
                     {"created_at", "2024-03-01T10:00:00"}},
                    "audit_logs"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MasterDataAppliersTest, UserKeepsStoredFlagsAndKnownRoles) {
    // Of the two roles the user lists, this is the one that exists here; r-unknown must be dropped
    // without an error.
    insertRow(QStringLiteral("roles"), QStringLiteral("r1"));
    const Json user{{"username", "sara"},
                    {"display_name", "Sara"},
                    {"password_hash", "h"},
                    {"password_salt", "s"},
                    {"role_ids", {"r1", "r-unknown"}}};
    pull({change("app_user", "u1", 1, user)});
    auto row = db->select(db->appUsers()).getSingle();
    EXPECT_TRUE(row.mustChangePassword);  // a new user takes the column default
    EXPECT_TRUE(row.isActive);
    EXPECT_EQ(row.version, 1);
    const auto roles = db->select(db->userRoles()).get();
    ASSERT_EQ(roles.size(), 1u);
    EXPECT_EQ(roles[0].roleId, QStringLiteral("r1"));

    // Locked out after failed sign-ins, then the forced change was done here.
    db->customStatement(
        QStringLiteral("UPDATE app_users SET failed_attempts = 5, locked_until = 1710060000, "
                       "must_change_password = 0"));
    Json again = user;
    // An empty list is an instruction and not an absent value: it takes the stored role away.
    again["role_ids"] = Json::array();
    pull({change("app_user", "u1", 1, again)});  // users apply whatever the version
    row = db->select(db->appUsers()).getSingle();
    // The payload does not name the flag, so the 0 stored on this device stays and the user is not
    // asked again.
    EXPECT_FALSE(row.mustChangePassword);
    // The count of failed sign-ins goes from 5 back to 0, while the time of the lock is kept.
    EXPECT_EQ(row.failedAttempts, 0);
    EXPECT_EQ(row.lockedUntil, QDateTime::fromSecsSinceEpoch(1710060000));
    EXPECT_TRUE(db->select(db->userRoles()).get().empty());

    // When the payload does name the flag, it wins over the stored value.
    again["must_change_password"] = true;
    pull({change("app_user", "u1", 2, again)});
    EXPECT_TRUE(db->select(db->appUsers()).getSingle().mustChangePassword);
}

TEST_F(MasterDataAppliersTest, RoleGrantsOnlyKnownPermissions) {
    // The permission perm-a is known but not listed, perm-x is listed but not known, and perm-b is
    // both; so perm-b alone may be granted.
    insertRow(QStringLiteral("permissions"), QStringLiteral("perm-a"));
    insertRow(QStringLiteral("permissions"), QStringLiteral("perm-b"));
    pull({change(
        "role", "r1", 7,
        {{"code", "CASH"}, {"name", "Cashier"}, {"permission_ids", {"perm-b", "perm-x"}}})});
    const auto role = db->select(db->roles()).getSingle();
    EXPECT_EQ(role.version, 7);
    EXPECT_FALSE(role.isSystem);
    EXPECT_TRUE(role.isActive);
    const auto grants = db->select(db->rolePermissions()).get();
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].permissionId, QStringLiteral("perm-b"));
}

TEST_F(MasterDataAppliersTest, SettingValuesAreStoredAsText) {
    struct Case {
        const char* key;
        Json value;
        const char* stored;
    };
    // Numbers, booleans and null are stored in their JSON spelling, while a text is stored without
    // quotes: 30 becomes "30" and null becomes the word "null".
    const std::vector<Case> cases{{"interval", 30, "30"},
                                  {"name", "Tavro", "Tavro"},
                                  {"enabled", true, "true"},
                                  {"missing", nullptr, "null"}};
    std::vector<Json> changes;
    for (const auto& c : cases)
        changes.push_back(change("app_setting", QString::fromLatin1(c.key), 0,
                                 {{"key", "ignored"}, {"value", c.value}}));
    pull(changes);
    for (const auto& c : cases) {
        const auto& t = db->appSettings();
        // Looks the row up by the change's entity id. Every payload says "ignored" as its key, so
        // a row stored under the payload's key would not be found.
        const auto row = db->select(t).where(t.key.equals(QString::fromLatin1(c.key))).getSingle();
        EXPECT_EQ(row.value, QString::fromLatin1(c.stored)) << c.key;
        EXPECT_EQ(row.updatedAt, clock->nowUtc());
    }
}

// A till's cart draft and last category are its own: another till's never replace them.
TEST_F(MasterDataAppliersTest, AnotherTillsDraftAndLastCategoryAreNotApplied) {
    // The device's own draft is there first, so that an overwrite would show.
    db->insertOnConflictUpdate(
        db->appSettings(),
        LocalAppSetting{QStringLiteral("pos_auto_draft"), QStringLiteral("mine"), clock->nowUtc()});
    // The third setting is an ordinary one in the same page; its arrival proves that the page was
    // applied and that the other two were passed over by their key.
    pull({change("app_setting", "pos_auto_draft", 0, {{"value", "theirs"}}),
          change("app_setting", "pos_last_category", 0, {{"value", "c9"}}),
          change("app_setting", "pos_favorites", 0, {{"value", "p1"}})});
    const auto& t = db->appSettings();
    // Gives none when there is no row, which keeps a setting that was never written apart from one
    // with an empty value.
    const auto value = [&](const char* key) {
        const auto row =
            db->select(t).where(t.key.equals(QString::fromLatin1(key))).getSingleOrNull();
        return row ? std::optional<QString>(row->value) : std::nullopt;
    };
    EXPECT_EQ(value("pos_auto_draft"), QStringLiteral("mine"));
    // This device had no last category, and the foreign one must not create it either.
    EXPECT_EQ(value("pos_last_category"), std::nullopt);
    EXPECT_EQ(value("pos_favorites"), QStringLiteral("p1"));
}

TEST_F(MasterDataAppliersTest, WarehouseAndAuditLogAreSavedById) {
    pull({change("warehouse", "w1", 0,
                 {{"organization_id", "org-2"},
                  {"code", "MAIN"},
                  {"name", "Main"},
                  {"is_active", true},
                  {"updated_at", "2024-03-01T10:00:00Z"}}),
          change("audit_log", "a1", 0,
                 {{"action", "create"},
                  {"entity_type", "party"},
                  {"entity_id", "c1"},
                  {"description", "d"},
                  {"user_name", "sara"},
                  {"created_at", "2024-03-01T10:00:00Z"}})});
    const auto& warehouses = db->warehouses();
    const auto warehouse =
        db->select(warehouses).where(warehouses.id.equals(QStringLiteral("w1"))).getSingle();
    EXPECT_EQ(warehouse.organizationId, QStringLiteral("org-2"));
    // The warehouse payload has updated_at but no created_at, so the first is taken from the
    // payload and the second from the device's clock.
    EXPECT_EQ(warehouse.createdAt, clock->nowUtc());
    // These seconds are 2024-03-01T10:00:00 UTC, the time the payload gives with a Z.
    EXPECT_EQ(warehouse.updatedAt, QDateTime::fromSecsSinceEpoch(1709287200));
    const auto log = db->select(db->auditLogs()).getSingle();
    // The row takes its id from the change, a1; the c1 inside the payload is the record the entry
    // is about and goes to its own column.
    EXPECT_EQ(log.id, QStringLiteral("a1"));
    EXPECT_EQ(log.entityId, QStringLiteral("c1"));
}

}  // namespace
}  // namespace tavro::test
