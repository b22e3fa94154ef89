#include "core/sync/outbox.h"

#include "core/domain/statuses.h"

namespace tavro {

void queueOutboxRow(AppDatabase& db, UuidGenerator& uuid, const QDateTime& now,
                    const QString& entityType, const QString& entityId, const QString& action,
                    int64_t baseVersion, const QString& payloadJson) {
    const auto& outbox = db.syncOutbox();
    db.transaction([&] {
        db.deleteWhere(outbox, outbox.entityType.equals(entityType) &&
                                   outbox.entityId.equals(entityId) &&
                                   outbox.status.isIn({status::kPending, status::kFailed}));
        db.insert(outbox,
                  SyncOutboxCompanion::insert(uuid.v4(), kOrganizationId, entityType, entityId,
                                              action, baseVersion, payloadJson, now, now, now));
    });
}

void queueOutboxRow(AppDatabase& db, UuidGenerator& uuid, const Clock& clock,
                    const QString& entityType, const QString& entityId, const QString& action,
                    int64_t baseVersion, const QString& payloadJson) {
    queueOutboxRow(db, uuid, clock.nowUtc(), entityType, entityId, action, baseVersion,
                   payloadJson);
}

}  // namespace tavro
