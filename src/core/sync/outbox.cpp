#include "core/sync/outbox.h"

#include "core/domain/statuses.h"

namespace tavro {

void queueOutboxRow(AppDatabase& db, UuidGenerator& uuid, const QDateTime& now,
                    const QString& entityType, const QString& entityId, const QString& action,
                    int64_t baseVersion, const QString& payloadJson) {
    const auto& outbox = db.syncOutbox();
    db.transaction([&] {
        const auto waiting =
            db.select(outbox)
                .where(outbox.entityType.equals(entityType) && outbox.entityId.equals(entityId) &&
                       outbox.status.isIn({status::kPending, status::kFailed}))
                .orderBy({outbox.createdAt.asc(), {QStringLiteral("rowid"), false}})
                .get();
        if (waiting.empty()) {
            db.insert(outbox,
                      SyncOutboxCompanion::insert(uuid.v4(), kOrganizationId, entityType, entityId,
                                                  action, baseVersion, payloadJson, now, now, now));
            return;
        }
        // The oldest waiting row is rewritten in place, keeping its rowid and created_at: the
        // record keeps its place ahead of whatever was queued after it (a sale of a customer
        // whose phone is corrected afterwards still leaves after the customer).
        const QString& kept = waiting.front().operationId;
        for (size_t i = 1; i < waiting.size(); ++i)
            db.deleteWhere(outbox, outbox.operationId.equals(waiting[i].operationId));
        SyncOutboxCompanion row;
        row.operationId = uuid.v4();  // a result for the replaced row must find nothing
        row.action = action;
        row.baseVersion = baseVersion;
        row.payloadJson = payloadJson;
        row.occurredAt = now;
        row.updatedAt = now;
        row.status = QString(status::kPending);
        row.attempts = int64_t{0};
        row.retryAfter = std::optional<QDateTime>();
        row.lastError = std::optional<QString>();
        db.update(outbox, row, outbox.operationId.equals(kept));
    });
}

void queueOutboxRow(AppDatabase& db, UuidGenerator& uuid, const Clock& clock,
                    const QString& entityType, const QString& entityId, const QString& action,
                    int64_t baseVersion, const QString& payloadJson) {
    queueOutboxRow(db, uuid, clock.nowUtc(), entityType, entityId, action, baseVersion,
                   payloadJson);
}

}  // namespace tavro
