#pragma once

#include "core/database/app_database.h"
#include "core/domain/statuses.h"
#include "core/sync/appliers.h"
#include "core/sync/key_map.h"
#include "core/sync/pull.h"

#include <QDateTime>
#include <QString>

#include <optional>

// What the appliers share beyond the key maps: the row of an entity id and the versioned save.
namespace tavro::sync {

template <class Table>
std::optional<typename Table::Row> rowById(AppDatabase& db, const Table& table, const QString& id) {
    return db.select(table).where(table.id.equals(id)).getSingleOrNull();
}

// Saves a versioned row from its key map unless the device holds the same or a later version:
// id, the fixed organization, the change's version, "synced", the found creation time or now.
// `finish(row, found)` sets what the key map does not name. False when passed over.
template <class Table, class Finish>
bool saveVersioned(AppDatabase& db, const Table& table,
                   const keymap::Fields<typename Table::Companion>& fields,
                   const RemoteChange& change, const Json& payload, const QDateTime& now,
                   Finish&& finish) {
    const auto local = rowById(db, table, change.entityId);
    const int64_t version = change.version();
    if (!isNewerThanLocal(local ? std::optional<int64_t>(local->version) : std::nullopt, version))
        return false;
    auto row = keymap::read(fields, payload, now);
    row.id = change.entityId;
    row.organizationId = kOrganizationId;
    row.version = version;
    row.syncStatus = QString(status::kSynced);
    row.createdAt = local ? local->createdAt : now;
    finish(row, local);
    db.insertOnConflictUpdate(table, row);
    return true;
}

using Applier = void (*)(const ApplierContext&, const QDateTime& now, const RemoteChange&,
                         const Json& payload);

// An applier as the dispatch table holds it, taking "now" once per change.
inline ChangeApplier bindApplier(const ApplierContext& context, Applier applier) {
    return [context, applier](const RemoteChange& change, const Json& payload) {
        applier(context, context.clock->nowUtc(), change, payload);
    };
}

}  // namespace tavro::sync
