/*
 * Lists outbox rows that failed or are in conflict and gets them moving again. A retry makes rows
 * pending as they are; a conflict ends either with the local change moved onto the server's
 * version or with that change dropped and the pull restarted. Both actions need
 * Permission::SyncManage, but only the conflict choice leaves an audit row.
 */
#include "features/operations/system/sync_repair_service.h"

#include "core/domain/audit_actions.h"
#include "core/domain/entity_types.h"
#include "core/domain/statuses.h"
#include "features/operations/write/write_scope.h"

namespace tavro {

SyncRepairService::SyncRepairService(WriteContext& context) : context_(context) {}

db::Watch<std::vector<SyncOperation>>* SyncRepairService::watchFailedSync(QObject* parent) {
    auto& database = context_.database();
    const auto& outbox = database.syncOutbox();
    return database.select(outbox)
        .where(outbox.status.isIn({status::kFailed, status::kConflict}))
        .orderBy({outbox.updatedAt.desc(), {QStringLiteral("rowid"), true}})
        .watch(parent);
}

void SyncRepairService::retryFailedSync(const std::optional<QString>& operationId) {
    const auto write = context_.begin({Permission::SyncManage});
    auto& database = write.database();
    const auto& outbox = database.syncOutbox();
    const QDateTime now = write.now().stored();
    SyncOutboxCompanion retry;
    retry.status = QString(status::kPending);
    // Due from this moment, so an earlier waiting time no longer holds the row back.
    retry.retryAfter = std::optional<QDateTime>(now);
    retry.lastError = std::optional<QString>();
    retry.updatedAt = now;
    database.update(outbox, retry,
                    operationId ? outbox.operationId.equals(*operationId)
                                : outbox.status.equals(status::kFailed));
}

void SyncRepairService::resolveConflict(const QString& operationId, bool keepLocal) {
    const auto write = context_.begin({Permission::SyncManage});
    auto& database = write.database();
    const auto& outbox = database.syncOutbox();
    const auto row =
        database.select(outbox).where(outbox.operationId.equals(operationId)).getSingle();
    // A row already retried or resolved is left as it is, without an audit row.
    if (row.status != status::kConflict) return;

    if (keepLocal) {
        // The push stores "server_version_conflict:<version>".
        const QString error = row.lastError.value_or(QString());
        bool ok = false;
        // Takes the digits after the last colon: "server_version_conflict:7" gives 7. Without a
        // colon lastIndexOf is -1, so the whole text is parsed; a missing or non-numeric version
        // throws before anything is written.
        const int64_t serverVersion =
            error.mid(error.lastIndexOf(QLatin1Char(':')) + 1).trimmed().toLongLong(&ok);
        if (!ok) throw StateError(QStringLiteral("تعذر تحديد إصدار الخادم."));
        SyncOutboxCompanion resolved;
        resolved.baseVersion = serverVersion;
        resolved.status = QString(status::kPending);
        resolved.lastError = std::optional<QString>();
        resolved.updatedAt = write.now().stored();
        // The status is tested again in the update itself, so a row that left the conflict state
        // since it was read is not overwritten.
        database.update(
            outbox, resolved,
            outbox.operationId.equals(operationId) && outbox.status.equals(status::kConflict));
    } else {
        database.deleteWhere(outbox, outbox.operationId.equals(operationId));
        // The next pull starts over and brings the server's copy.
        const auto& states = database.syncStates();
        SyncStatesCompanion reset;
        reset.pullCursor = std::optional<QString>();
        reset.updatedAt = write.now().stored();
        database.update(states, reset, states.organizationId.equals(kOrganizationId));
    }

    // Works after the deletion too, because the row was read beforehand. The audit names the
    // entity in conflict, not the outbox operation.
    write.audit(
        audit_action::kResolve, entity_type::kSyncConflict, row.entityId,
        keepLocal ? QStringLiteral("اعتماد النسخة المحلية") : QStringLiteral("اعتماد نسخة الخادم"));
}

}  // namespace tavro
