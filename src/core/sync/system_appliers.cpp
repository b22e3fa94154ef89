/*
 * Stores pulled changes of users, roles, warehouses, settings and audit rows in the local tables.
 * registerSystemAppliers binds one function per entity type to the shared context and enters it in
 * the dispatch table of the pull. An applier reads the payload, mostly through a key table, adds
 * the columns the payload does not set, and inserts or updates the row under the change's entity
 * id. Users and roles also have link rows, which are replaced as a whole once the main row is
 * written.
 */
#include "core/domain/entity_types.h"
#include "core/domain/pos_settings.h"
#include "core/sync/applier_support.h"
#include "core/sync/appliers.h"

#include <QSet>

// Users and their roles, roles and their permissions, warehouses, settings and audit rows.
namespace tavro::sync {

namespace {

using namespace keymap;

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
const Fields<Role> kRoleKeys = {
    required("code", &Role::code),
    required("name", &Role::name),
    optional("description", &Role::description),
    orDefault("is_system", &Role::isSystem, false),
    orDefault("is_active", &Role::isActive, true),
};

using Warehouse = WarehousesCompanion;
// The organization and updated_at come from the payload here, whereas applyUser and applyRole set
// kOrganizationId and the local time themselves.
const Fields<Warehouse> kWarehouseKeys = {
    required("organization_id", &Warehouse::organizationId),
    required("code", &Warehouse::code),
    required("name", &Warehouse::name),
    required("is_active", &Warehouse::isActive),
    required("updated_at", &Warehouse::updatedAt),
};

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
    std::vector<QString> out;
    for (const Json& item : items(payload, key)) {
        if (!item.is_string())
            throw FormatException(
                QStringLiteral("The key \"%1\" must hold texts.").arg(QLatin1String(key)));
        out.push_back(QString::fromStdString(item.get<std::string>()));
    }
    return out;
}

template <class Table>
QSet<QString> idsOf(AppDatabase& db, const Table& table) {
    // Reads the whole table once, so a caller can test any number of ids without a query for each.
    QSet<QString> ids;
    for (const auto& row : db.select(table).get()) ids.insert(row.id);
    return ids;
}

void applyUser(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
               const Json& payload) {
    AppDatabase& db = c.db;
    auto row = read(kUserKeys, payload, now);
    // Read before the first write: a non-text item throws while the user's row and links are still
    // as they were.
    const QStringList roleIds = [&] {
        QStringList ids;
        for (const QString& id : texts(payload, "role_ids")) ids << id;
        return ids;
    }();
    row.id = change.entityId;
    row.organizationId = kOrganizationId;
    // Each pulled change of a user sets the count of failed attempts back to zero.
    row.failedAttempts = int64_t{0};
    row.version = change.version();
    row.syncStatus = QString(status::kSynced);
    row.createdAt = now;
    row.updatedAt = now;
    db.insertOnConflictUpdate(db.appUsers(), row);

    const auto& userRoles = db.userRoles();
    // The payload's list is the full set, so the old links go first; otherwise a role taken away
    // at the server would stay here. An empty list leaves the user without roles.
    db.deleteWhere(userRoles, userRoles.userId.equals(change.entityId));
    const QSet<QString> known = idsOf(db, db.roles());
    for (const QString& roleId : roleIds) {
        // A role id with no local row is skipped, so no link points at nothing: of "a" and "b",
        // with only "a" stored, one link is written.
        if (!known.contains(roleId)) continue;
        UserRolesCompanion link;
        link.userId = change.entityId;
        link.roleId = roleId;
        db.insertOnConflictUpdate(userRoles, link);
    }
}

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
    // Replaces the grants the way applyUser replaces roles: with p1 and p2 stored and p2 and p3
    // pulled, p1 goes and p3 comes, provided the permissions table knows p3.
    db.deleteWhere(grants, grants.roleId.equals(change.entityId));
    const QSet<QString> known = idsOf(db, db.permissions());
    for (const QString& permissionId : permissionIds) {
        if (!known.contains(permissionId)) continue;
        RolePermissionsCompanion grant;
        grant.roleId = change.entityId;
        grant.permissionId = permissionId;
        db.insertOnConflictUpdate(grants, grant);
    }
}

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
    const auto it = payload.find("value");
    // An absent key and a JSON null both become the four letters null, so the setting holds a text
    // in either case.
    if (it == payload.end() || it->is_null()) return QStringLiteral("null");
    // Without this branch dump would keep the quotes. The string "true" and the boolean true both
    // end as the text true, the form readSyncPolicy compares with.
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

void applySetting(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                  const Json& payload) {
    // Another till's cart draft or last category is its own.
    if (pos_setting::isTillOwn(change.entityId)) return;
    AppDatabase& db = c.db;
    // The change's entity id serves as the setting's key; a payload without updated_at is stamped
    // with the local time.
    const LocalAppSetting row{change.entityId, settingText(payload),
                              keys::optionalDate(payload, "updated_at").value_or(now)};
    db.insertOnConflictUpdate(db.appSettings(), row);
}

void applyAuditLog(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                   const Json& payload) {
    AppDatabase& db = c.db;
    auto row = read(kAuditLogKeys, payload, now);
    // The id comes from the change, so an audit row pulled twice is updated and not doubled.
    row.id = change.entityId;
    db.insertOnConflictUpdate(db.auditLogs(), row);
}

}  // namespace

void registerSystemAppliers(ChangeAppliers& appliers, const ApplierContext& context) {
    appliers.add(entity_type::kAppUser, bindApplier(context, applyUser));
    appliers.add(entity_type::kRole, bindApplier(context, applyRole));
    appliers.add(entity_type::kWarehouse, bindApplier(context, applyWarehouse));
    appliers.add(entity_type::kAppSetting, bindApplier(context, applySetting));
    appliers.add(entity_type::kAuditLog, bindApplier(context, applyAuditLog));
}

}  // namespace tavro::sync
