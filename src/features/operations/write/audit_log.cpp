/*
 * Builds audit rows and stores each one next to the outbox row that carries it. record() fills a
 * row from the current session and the operation's time, then passes it to writeAuditRow(), which
 * also takes rows finished elsewhere. No transaction is opened here, so the two inserts belong
 * together only when the caller has opened one.
 */
#include "features/operations/write/audit_log.h"

#include "core/domain/entity_types.h"
#include "core/json/payload.h"
#include "core/sync/outbox.h"
#include "core/text/iso_time.h"

namespace tavro {

namespace {

const QString kNobodySignedIn = QStringLiteral("مدير النظام");

}  // namespace

AuditLog::AuditLog(AppDatabase& database, UuidGenerator& uuid, const AuthService& auth)
    : database_(database), uuid_(uuid), auth_(auth) {}

LocalAuditLog AuditLog::record(const Instant& now, AuditAction action, const QString& entityType,
                               const std::optional<QString>& entityId, const QString& description) {
    // The display name is copied into the row as text, so a later rename does not change who an
    // old row names.
    const auto session = auth_.session();
    LocalAuditLog row{
        .id = uuid_.v4(),
        .action = action,
        .entityType = entityType,
        .entityId = entityId,
        .description = description,
        .userName = session ? session->user.displayName : kNobodySignedIn,
        .createdAt = now.stored(),
    };
    writeAuditRow(database_, uuid_, row, now);
    return row;
}

void writeAuditRow(AppDatabase& database, UuidGenerator& uuid, const LocalAuditLog& row,
                   const Instant& at) {
    LocalAuditLog stored = row;
    // `at` replaces whatever createdAt the row came with, so the table, the payload and the outbox
    // row agree on one time.
    stored.createdAt = at.stored();
    database.insert(database.auditLogs(), stored);
    Json payload = Json::object();
    payload["action"] = row.action;
    payload["entity_type"] = row.entityType;
    payload["entity_id"] = nullable(row.entityId);
    payload["description"] = row.description;
    payload["user_name"] = row.userName;
    payload["created_at"] = text::isoUtc(at.micros);
    queueOutboxRow(database, uuid, at.stored(), entity_type::kAuditLog, row.id,
                   outbox_action::kUpsert, 0, toJsonText(payload));
}

}  // namespace tavro
