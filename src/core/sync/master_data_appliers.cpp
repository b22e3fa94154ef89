/*
 * Writes pulled products, categories, parties, users, roles, warehouses, settings and audit
 * entries into the local database. Except for settings, the payload is read through a table of
 * keys, and the applier adds what comes from the change itself, such as the entity id. Products,
 * categories and parties are saved through saveVersioned; the others are written straight with an
 * insert that updates on conflict. Rows that hang on a product, user or role are written after
 * their owner.
 */
#include "core/domain/entity_types.h"
#include "core/domain/pos_settings.h"
#include "core/sync/applier_support.h"
#include "core/sync/appliers.h"

#include <QSet>

namespace tavro::sync {

namespace {

using namespace keymap;

using Product = ProductsCompanion;
// The product's id is not among the keys, since it comes from the change. An absent optional key
// leaves its column out of the save, while an absent orDefault key writes its fallback: a payload
// without "track_inventory" sets it to true whatever the device had. Choose between the two with
// that in mind when adding a key.
const Fields<Product> kProductKeys = {
    optional("category_id", &Product::categoryId),
    required("sku", &Product::sku),
    optional("barcode", &Product::barcode),
    required("name", &Product::name),
    orDefault("product_type", &Product::productType, QStringLiteral("stock")),
    required("sale_price_minor", &Product::salePriceMinor),
    orDefault("purchase_price_minor", &Product::purchasePriceMinor, 0),
    orDefault("tax_rate_bps", &Product::taxRateBps, 0),
    optional("unit_id", &Product::unitId),
    orDefault("track_inventory", &Product::trackInventory, true),
    orDefault("allow_negative_stock", &Product::allowNegativeStock, false),
    orDefault("is_scale_barcode", &Product::isScaleBarcode, false),
    orDefault("minimum_stock_milli", &Product::minimumStockMilli, 0),
    optional("description", &Product::description),
    orDefault("is_active", &Product::isActive, true),
    dateOrNow("updated_at", &Product::updatedAt),
};

using Barcode = ProductBarcodesCompanion;
// Has no product id or creation time, which applyProduct fills in. An item lacking one of these
// keys fails the whole product.
const Fields<Barcode> kBarcodeKeys = {
    required("id", &Barcode::id),
    required("barcode", &Barcode::barcode),
    required("is_primary", &Barcode::isPrimary),
};

using Movement = StockMovementsCompanion;
// The time is required and read strictly here: a movement with an unreadable "occurred_at" throws
// rather than being dated now.
const Fields<Movement> kProductMovementKeys = {
    required("id", &Movement::id),
    required("warehouse_id", &Movement::warehouseId),
    required("movement_type", &Movement::movementType),
    required("source_type", &Movement::sourceType),
    required("source_id", &Movement::sourceId),
    required("quantity_milli", &Movement::quantityMilli),
    required("unit_cost_minor", &Movement::unitCostMinor),
    required("occurred_at", &Movement::occurredAt),
};

using SupplierLink = ProductSuppliersCompanion;
// The stored links are deleted before these are written, so an absent "supplier_sku" has no
// earlier value to keep.
const Fields<SupplierLink> kSupplierLinkKeys = {
    required("id", &SupplierLink::id),
    required("supplier_id", &SupplierLink::supplierId),
    required("last_purchase_price_minor", &SupplierLink::lastPurchasePriceMinor),
    required("is_primary", &SupplierLink::isPrimary),
    optional("supplier_sku", &SupplierLink::supplierSku),
};

using Category = CategoriesCompanion;
// Unlike a product or a party, a category without "is_active" is refused instead of being taken as
// active.
const Fields<Category> kCategoryKeys = {
    optional("parent_id", &Category::parentId),
    required("name", &Category::name),
    required("is_active", &Category::isActive),
    dateOrNow("updated_at", &Category::updatedAt),
};

using Party = PartiesCompanion;
// An absent credit limit is written as 0 over the stored one, whereas absent contact details leave
// their columns out of the save.
const Fields<Party> kPartyKeys = {
    required("kind", &Party::kind),
    required("code", &Party::code),
    required("name", &Party::name),
    optional("phone", &Party::phone),
    optional("contact_name", &Party::contactName),
    optional("address", &Party::address),
    optional("tax_number", &Party::taxNumber),
    optional("notes", &Party::notes),
    orDefault("credit_limit_minor", &Party::creditLimitMinor, 0),
    orDefault("is_active", &Party::isActive, true),
    dateOrNow("updated_at", &Party::updatedAt),
};

using User = AppUsersCompanion;
// "must_change_password" absent keeps the stored flag (a new user takes the column default),
// so a pull never silently drops a forced password change.
const Fields<User> kUserKeys = {
    required("username", &User::username),
    required("display_name", &User::displayName),
    required("password_hash", &User::passwordHash),
    required("password_salt", &User::passwordSalt),
    orDefault("is_active", &User::isActive, true),
    optional("must_change_password", &User::mustChangePassword),
};

using Role = RolesCompanion;
// An absent "description" leaves its column out, but an absent "is_system" or "is_active" writes
// false or true.
const Fields<Role> kRoleKeys = {
    required("code", &Role::code),
    required("name", &Role::name),
    optional("description", &Role::description),
    orDefault("is_system", &Role::isSystem, false),
    orDefault("is_active", &Role::isActive, true),
};

using Warehouse = WarehousesCompanion;
// "updated_at" goes through the strict date reader, so a missing or unreadable time throws, where
// the products, categories and parties above fall back to now.
const Fields<Warehouse> kWarehouseKeys = {
    required("organization_id", &Warehouse::organizationId),
    required("code", &Warehouse::code),
    required("name", &Warehouse::name),
    required("is_active", &Warehouse::isActive),
    required("updated_at", &Warehouse::updatedAt),
};

// Reads into a full row instead of a companion, so an absent "entity_id" leaves that field as the
// new row has it. The entry's own time is required, so an old action is never dated by the pull.
const Fields<LocalAuditLog> kAuditLogKeys = {
    required("action", &LocalAuditLog::action),
    required("entity_type", &LocalAuditLog::entityType),
    required("description", &LocalAuditLog::description),
    required("user_name", &LocalAuditLog::userName),
    optional("entity_id", &LocalAuditLog::entityId),
    required("created_at", &LocalAuditLog::createdAt),
};

// The texts of an optional array of texts; a non-text item fails like a mistyped key.
std::vector<QString> texts(const Json& payload, const char* key) {
    // An absent or null array gives an empty list, which the callers take as no roles or no
    // permissions.
    std::vector<QString> out;
    for (const Json& item : items(payload, key)) {
        if (!item.is_string())
            throw FormatException(
                QStringLiteral("The key \"%1\" must hold texts.").arg(QLatin1String(key)));
        out.push_back(QString::fromStdString(item.get<std::string>()));
    }
    return out;
}

// Loads the whole table once, so that the loops over links can test each id without a query of
// their own.
template <class Table>
QSet<QString> idsOf(AppDatabase& db, const Table& table) {
    QSet<QString> ids;
    for (const auto& row : db.select(table).get()) ids.insert(row.id);
    return ids;
}

// The product row goes first and decides whether the rest is written. Barcodes and supplier links
// are then replaced as whole sets, while stock movements are only added or updated.
void applyProduct(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                  const Json& payload) {
    AppDatabase& db = c.db;
    const bool saved = saveVersioned(db, db.products(), kProductKeys, change, payload, now,
                                     [&](Product& row, const std::optional<LocalProduct>& local) {
                                         // Images do not travel: the device's own file stays.
                                         row.imagePath = local ? local->imagePath : std::nullopt;
                                         row.deletedAt = archivedAt(change, payload, now);
                                     });
    // When the product row was not saved, its barcodes, movements and supplier links stay
    // untouched too, so they keep matching the row that is stored.
    if (!saved) return;
    const QString& id = change.entityId;

    // Every barcode is read before the delete below, so a malformed item throws while the stored
    // barcodes are still in place.
    std::vector<Barcode> barcodes;
    for (const Json& item : items(payload, "barcodes")) {
        auto barcode = read(kBarcodeKeys, item, now);
        barcode.productId = id;
        barcode.createdAt = now;
        barcodes.push_back(std::move(barcode));
    }
    const auto& barcodeTable = db.productBarcodes();
    // The payload's list is the full set: a barcode missing from it is removed, and an absent or
    // empty "barcodes" leaves the product with none.
    db.deleteWhere(barcodeTable, barcodeTable.productId.equals(id));
    db.batch([&](db::Batch& batch) { batch.insertAll(barcodeTable, barcodes); });

    // Nothing is deleted here, so a stored movement that the payload does not list stays. With A
    // and B stored and only A sent, A is updated and B is kept.
    for (const Json& item : items(payload, "stock_movements")) {
        auto movement = read(kProductMovementKeys, item, now);
        movement.organizationId = kOrganizationId;
        movement.productId = id;
        movement.createdAt = now;
        db.insertOnConflictUpdate(db.stockMovements(), movement);
    }

    const auto& links = db.productSuppliers();
    // As with barcodes, links not in the payload go away; an absent "suppliers" removes them all.
    db.deleteWhere(links, links.productId.equals(id));
    const auto& parties = db.parties();
    for (const Json& item : items(payload, "suppliers")) {
        auto link = read(kSupplierLinkKeys, item, now);
        // A link to a supplier this device does not have is skipped without failing the product.
        // Applying the product again once the supplier is stored adds the link.
        if (!db.select(parties)
                 .where(parties.id.equals(link.supplierId.value()))
                 .limit(1)
                 .getSingleOrNull())
            continue;
        link.productId = id;
        link.createdAt = now;
        link.updatedAt = now;
        db.insertOnConflictUpdate(links, link);
    }
}

// The result of saveVersioned is not needed, as no further rows depend on the category being
// saved. The deletion time is set in the callback so that it belongs to the same save.
void applyCategory(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                   const Json& payload) {
    AppDatabase& db = c.db;
    saveVersioned(
        db, db.categories(), kCategoryKeys, change, payload, now,
        [&](Category& row, const auto&) { row.deletedAt = archivedAt(change, payload, now); });
}

// Customers and suppliers share this path, with the required "kind" stored as it came. Like a
// category, a party has no rows of its own to follow the save.
void applyParty(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                const Json& payload) {
    AppDatabase& db = c.db;
    saveVersioned(db, db.parties(), kPartyKeys, change, payload, now, [&](Party& row, const auto&) {
        row.deletedAt = archivedAt(change, payload, now);
    });
}

// Writes the user row directly, without saveVersioned and its report of whether the row was saved,
// so the role links are always replaced after it.
void applyUser(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
               const Json& payload) {
    AppDatabase& db = c.db;
    auto row = read(kUserKeys, payload, now);
    // The role ids are read before the first write, so a mistyped "role_ids" throws with both the
    // user and the links untouched.
    const QStringList roleIds = [&] {
        QStringList ids;
        for (const QString& id : texts(payload, "role_ids")) ids << id;
        return ids;
    }();
    row.id = change.entityId;
    row.organizationId = kOrganizationId;
    // Set on every applied change, so an existing user's count also goes back to zero.
    row.failedAttempts = int64_t{0};
    row.version = change.version();
    row.syncStatus = QString(status::kSynced);
    row.createdAt = now;
    row.updatedAt = now;
    db.insertOnConflictUpdate(db.appUsers(), row);

    const auto& userRoles = db.userRoles();
    // Roles the payload no longer lists are taken away; an absent or empty "role_ids" leaves the
    // user with none.
    db.deleteWhere(userRoles, userRoles.userId.equals(change.entityId));
    const QSet<QString> known = idsOf(db, db.roles());
    for (const QString& roleId : roleIds) {
        // Skips roles this device does not have: with "a" and "b" sent and only "a" stored, one
        // link is written. A role that arrives later does not add the link by itself; the user
        // must be applied again.
        if (!known.contains(roleId)) continue;
        UserRolesCompanion link;
        link.userId = change.entityId;
        link.roleId = roleId;
        db.insertOnConflictUpdate(userRoles, link);
    }
}

// Follows the same steps as applyUser, with permissions in place of roles: read everything, write
// the role, then replace its grants.
void applyRole(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
               const Json& payload) {
    AppDatabase& db = c.db;
    auto row = read(kRoleKeys, payload, now);
    const std::vector<QString> permissionIds = texts(payload, "permission_ids");
    row.id = change.entityId;
    row.organizationId = kOrganizationId;
    row.version = change.version();
    row.syncStatus = QString(status::kSynced);
    row.createdAt = now;
    row.updatedAt = now;
    db.insertOnConflictUpdate(db.roles(), row);

    const auto& grants = db.rolePermissions();
    // The payload's list replaces the grants, so a permission left out of it is withdrawn from the
    // role.
    db.deleteWhere(grants, grants.roleId.equals(change.entityId));
    const QSet<QString> known = idsOf(db, db.permissions());
    for (const QString& permissionId : permissionIds) {
        // Applying a role creates no permissions; an id that is not in the local permissions table
        // is passed over.
        if (!known.contains(permissionId)) continue;
        RolePermissionsCompanion grant;
        grant.roleId = change.entityId;
        grant.permissionId = permissionId;
        db.insertOnConflictUpdate(grants, grant);
    }
}

// The organization comes from the payload here, while users and roles are given kOrganizationId.
// No version or sync status is set on the row.
void applyWarehouse(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                    const Json& payload) {
    AppDatabase& db = c.db;
    auto row = read(kWarehouseKeys, payload, now);
    row.id = change.entityId;
    row.createdAt = now;
    db.insertOnConflictUpdate(db.warehouses(), row);
}

// A setting's value is stored as text: a JSON string as it is, anything else as its JSON text.
QString settingText(const Json& payload) {
    // The text "dark" is stored without its quotes, true as true and [1,2] as [1,2]; an absent
    // value and a null one both become the word null.
    const auto it = payload.find("value");
    if (it == payload.end() || it->is_null()) return QStringLiteral("null");
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

void applySetting(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                  const Json& payload) {
    // Another till's cart draft or last category is its own.
    if (pos_setting::isTillOwn(change.entityId)) return;
    AppDatabase& db = c.db;
    // The change's entity id serves as the setting's key. The row is complete, so value and time
    // are both written, and an unreadable "updated_at" becomes now rather than failing the change.
    const LocalAppSetting row{change.entityId, settingText(payload),
                              keys::optionalDate(payload, "updated_at").value_or(now)};
    db.insertOnConflictUpdate(db.appSettings(), row);
}

// The row takes its id from the change, so the same entry pulled twice keeps one identity.
void applyAuditLog(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                   const Json& payload) {
    AppDatabase& db = c.db;
    auto row = read(kAuditLogKeys, payload, now);
    row.id = change.entityId;
    db.insertOnConflictUpdate(db.auditLogs(), row);
}

}  // namespace

// The apply functions share one signature so that bindApplier can tie each to the context. A new
// entity type needs its key table, its apply function and a line here.
void registerMasterDataAppliers(ChangeAppliers& appliers, const ApplierContext& context) {
    appliers.add(entity_type::kProduct, bindApplier(context, applyProduct));
    appliers.add(entity_type::kCategory, bindApplier(context, applyCategory));
    appliers.add(entity_type::kParty, bindApplier(context, applyParty));
    appliers.add(entity_type::kAppUser, bindApplier(context, applyUser));
    appliers.add(entity_type::kRole, bindApplier(context, applyRole));
    appliers.add(entity_type::kWarehouse, bindApplier(context, applyWarehouse));
    appliers.add(entity_type::kAppSetting, bindApplier(context, applySetting));
    appliers.add(entity_type::kAuditLog, bindApplier(context, applyAuditLog));
}

void registerChangeAppliers(ChangeAppliers& appliers, const ApplierContext& context) {
    appliers.setUuid(context.uuid);
    registerMasterDataAppliers(appliers, context);
    registerDocumentAppliers(appliers, context);
    registerReceivableAppliers(appliers, context);
}

}  // namespace tavro::sync
