#include "core/sync/pull.h"

#include "core/domain/document_types.h"
#include "core/domain/entity_types.h"
#include "core/domain/statuses.h"
#include "core/errors.h"
#include "core/sync/json_keys.h"
#include "core/sync/sync_names.h"

namespace tavro::sync {

bool RemoteChange::isDelete() const {
    return action == action::kDelete;
}

int64_t RemoteChange::version() const {
    return keys::integer(raw, "version");
}

void ChangeAppliers::add(const QString& entityType, ChangeApplier applier) {
    appliers_.insert(entityType, std::move(applier));
}

void ChangeAppliers::add(const QStringList& entityTypes, const ChangeApplier& applier) {
    for (const QString& type : entityTypes) add(type, applier);
}

const ChangeApplier* ChangeAppliers::find(const QString& entityType) const {
    const auto it = appliers_.constFind(entityType);
    return it == appliers_.cend() ? nullptr : &*it;
}

bool isNewerThanLocal(std::optional<int64_t> localVersion, int64_t changeVersion) {
    return !localVersion || changeVersion > *localVersion;
}

bool isArchivableType(const QString& entityType) {
    static const QSet<QString> types{
        entity_type::kProduct,          entity_type::kCategory,   entity_type::kParty,
        document_type::kSale,           document_type::kPurchase, document_type::kSaleReturn,
        document_type::kPurchaseReturn, entity_type::kExpense};
    return types.contains(entityType);
}

db::Value<std::optional<QDateTime>> archivedAt(const RemoteChange& change, const Json& payload,
                                               const QDateTime& now) {
    if (change.isDelete()) return std::optional<QDateTime>(now);
    return keys::optionalDate(payload, "deleted_at");
}

void applyRemoteChange(AppDatabase& db, const ChangeAppliers& appliers, const Json& change) {
    if (!change.is_object())
        throw FormatException(QStringLiteral("A pulled change is not a JSON object."));
    const QString entityType = keys::text(change, "entity_type");
    const QString entityId = keys::text(change, "entity_id");

    // A local change of the entity still waits (or conflicts): the server's copy would
    // overwrite it. The cursor moves past this change all the same.
    const auto& outbox = db.syncOutbox();
    if (db.select(outbox)
            .where(outbox.entityType.equals(entityType) && outbox.entityId.equals(entityId))
            .limit(1)
            .getSingleOrNull())
        return;

    const ChangeApplier* applier = appliers.find(entityType);
    if (!applier) return;
    const Json& payload = keys::object(change, "payload");
    const auto action = change.find("action");
    const RemoteChange remote{entityType, entityId,
                              action != change.end() && action->is_string()
                                  ? QString::fromStdString(action->get<std::string>())
                                  : QString(),
                              change};
    (*applier)(remote, payload);
}

bool applyPullPage(AppDatabase& db, const Clock& clock, const ChangeAppliers& appliers,
                   const Json& page) {
    db.transaction([&] {
        const Json& changes = keys::array(page, "changes");
        const QString nextCursor = keys::text(page, "next_cursor");
        for (const Json& change : changes) applyRemoteChange(db, appliers, change);

        const auto& states = db.syncStates();
        const QDateTime now = clock.nowUtc();
        SyncStatesCompanion position;
        position.pullCursor = std::optional<QString>(nextCursor);
        position.lastPullAt = std::optional<QDateTime>(now);
        position.updatedAt = now;
        if (db.update(states, position, states.organizationId.equals(kOrganizationId)) != 1)
            throw StateError(QStringLiteral("The sync state row is missing."));
    });
    return keys::boolean(page, "has_more");
}

std::optional<QString> storedPullCursor(AppDatabase& db) {
    const auto& states = db.syncStates();
    const auto state =
        db.select(states).where(states.organizationId.equals(kOrganizationId)).getSingleOrNull();
    if (!state) throw StateError(QStringLiteral("The sync state row is missing."));
    return state->pullCursor;
}

}  // namespace tavro::sync
