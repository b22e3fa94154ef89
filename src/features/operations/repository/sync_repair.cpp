/*
 * Repairs outbox rows that are stuck in "failed" or "conflict". The watch lists both kinds, a
 * retry turns rows back to "pending", and a conflict is resolved towards one side. Keeping the
 * local copy requeues the row on top of the server's version, while taking the server's copy drops
 * the row and clears the pull cursor. Both writing methods check "sync.manage" before they touch
 * the outbox.
 */
#include "features/operations/repository/operations_repository.h"

namespace tavro {

db::Watch<std::vector<SyncOperation>>* OperationsRepository::watchFailedSync(QObject* parent) {
    const auto& outbox = database_.syncOutbox();
    return database_.select(outbox)
        .where(outbox.status.isIn({QStringLiteral("failed"), QStringLiteral("conflict")}))
        .orderBy({outbox.updatedAt.desc(), {QStringLiteral("rowid"), true}})
        .watch(parent);
}

// The rows are changed in place and keep their operation id. The retry time is set to now, so no
// earlier waiting time is left on them, and the old error text is cleared.
void OperationsRepository::retryFailedSync(const std::optional<QString>& operationId) {
    require(QStringLiteral("sync.manage"));
    const auto& outbox = database_.syncOutbox();
    const QDateTime now = clock_->nowUtc();
    SyncOutboxCompanion retry;
    retry.status = QStringLiteral("pending");
    retry.retryAfter = std::optional<QDateTime>(now);
    retry.lastError = std::optional<QString>();
    retry.updatedAt = now;
    database_.update(outbox, retry,
                     operationId ? outbox.operationId.equals(*operationId)
                                 : outbox.status.equals(QStringLiteral("failed")));
}

void OperationsRepository::resolveConflict(const QString& operationId, bool keepLocal) {
    require(QStringLiteral("sync.manage"));
    const auto& outbox = database_.syncOutbox();
    const auto row =
        database_.select(outbox).where(outbox.operationId.equals(operationId)).getSingle();
    // A row that has already left "conflict" ends the call here, without a write or an audit row.
    if (row.status != QLatin1String("conflict")) return;

    if (keepLocal) {
        // The push stores "server_version_conflict:<version>".
        const QString error = row.lastError.value_or(QString());
        bool ok = false;
        // Takes the text after the last colon: "server_version_conflict:7" gives 7. Without a
        // colon lastIndexOf is -1, so the whole text is parsed, and an absent error fails as an
        // empty string.
        const int64_t serverVersion =
            error.mid(error.lastIndexOf(QLatin1Char(':')) + 1).trimmed().toLongLong(&ok);
        if (!ok) throw StateError(QStringLiteral("تعذر تحديد إصدار الخادم."));
        SyncOutboxCompanion resolved;
        resolved.baseVersion = serverVersion;
        resolved.status = QStringLiteral("pending");
        resolved.lastError = std::optional<QString>();
        resolved.updatedAt = clock_->nowUtc();
        // The status is tested again in the update, so a row that left "conflict" after the read
        // above keeps its new state.
        database_.update(outbox, resolved,
                         outbox.operationId.equals(operationId) &&
                             outbox.status.equals(QStringLiteral("conflict")));
    } else {
        database_.deleteWhere(outbox, outbox.operationId.equals(operationId));
        // The next pull starts over and brings the server's copy.
        const auto& states = database_.syncStates();
        SyncStatesCompanion reset;
        reset.pullCursor = std::optional<QString>();
        reset.updatedAt = clock_->nowUtc();
        database_.update(states, reset, states.organizationId.equals(kOrganizationId));
    }

    audit(
        QStringLiteral("resolve"), QStringLiteral("sync_conflict"), row.entityId,
        keepLocal ? QStringLiteral("اعتماد النسخة المحلية") : QStringLiteral("اعتماد نسخة الخادم"));
}

}  // namespace tavro
