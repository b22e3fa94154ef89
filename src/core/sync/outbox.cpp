#include "core/sync/outbox.h"

namespace tavro {

void queueOutboxRow(AppDatabase& db, UuidGenerator& uuid, const Clock& clock,
                    const QString& entityType, const QString& entityId, const QString& action,
                    int64_t baseVersion, const QString& payloadJson) {
    const auto& outbox = db.syncOutbox();
    db.transaction([&] {
        db.deleteWhere(
            outbox, outbox.entityType.equals(entityType) && outbox.entityId.equals(entityId) &&
                        outbox.status.isIn({QStringLiteral("pending"), QStringLiteral("failed")}));
        const QDateTime now = clock.nowUtc();
        db.insert(outbox,
                  SyncOutboxCompanion::insert(uuid.v4(), kOrganizationId, entityType, entityId,
                                              action, baseVersion, payloadJson, now, now, now));
    });
}

}  // namespace tavro
