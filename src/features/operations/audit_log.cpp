/*
 * Writes each audit event twice: as a row of the local audit log and as an outbox row that carries
 * the same facts as JSON. Both use one id and one instant, so the two records can be matched. No
 * transaction is opened here; a caller that needs both rows or neither has to provide one.
 */
#include "features/operations/audit_log.h"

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

void AuditLog::record(const Instant& now, const QString& action, const QString& entityType,
                      const std::optional<QString>& entityId, const QString& description) {
    const QString id = uuid_.v4();
    const auto session = auth_.session();
    // An event recorded without a session still gets a name, the fixed fallback, in the row and in
    // the payload alike.
    const QString userName = session ? session->user.displayName : kNobodySignedIn;
    database_.insert(database_.auditLogs(), LocalAuditLog{
                                                .id = id,
                                                .action = action,
                                                .entityType = entityType,
                                                .entityId = entityId,
                                                .description = description,
                                                .userName = userName,
                                                .createdAt = now.stored(),
                                            });
    Json payload = Json::object();
    payload["action"] = action;
    payload["entity_type"] = entityType;
    payload["entity_id"] = nullable(entityId);
    payload["description"] = description;
    payload["user_name"] = userName;
    // The payload takes its time as ISO text made from the microseconds, while the local row takes
    // the instant's stored form.
    payload["created_at"] = text::isoUtc(now.micros);
    queueOutboxRow(database_, uuid_, now.stored(), entity_type::kAuditLog, id,
                   outbox_action::kUpsert, 0, toJsonText(payload));
}

}  // namespace tavro
