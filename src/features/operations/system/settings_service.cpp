/*
 * Reads and writes settings as key and text, and appends to and watches the audit trail. Reads go
 * straight to the database; writes first open a write scope through the context. One instant from
 * that scope stamps the stored row and its outbox payload, so the two agree.
 */
#include "features/operations/system/settings_service.h"

#include "core/domain/audit_actions.h"
#include "core/domain/entity_types.h"
#include "core/domain/pos_settings.h"
#include "core/text/iso_time.h"
#include "features/operations/write/write_scope.h"

namespace tavro {

SettingsService::SettingsService(WriteContext& context) : context_(context) {}

std::optional<QString> SettingsService::getSetting(const QString& key) {
    auto& database = context_.database();
    const auto& settings = database.appSettings();
    const auto row = database.select(settings).where(settings.key.equals(key)).getSingleOrNull();
    if (!row) return std::nullopt;
    return row->value;
}

void SettingsService::setSettings(const SettingValues& values) {
    // Holds one entry per key, repeats included. A "pos_" key given together with any other key
    // therefore asks for both permissions, and lacking either one stops the whole call.
    std::vector<Permission> required;
    for (const auto& [key, value] : values)
        required.push_back(key.startsWith(QLatin1String("pos_")) ? Permission::PosUse
                                                                 : Permission::SettingsManage);
    const auto write = context_.begin(required);

    auto& database = write.database();
    const QDateTime now = write.now().stored();
    // Decides on the audit row. It starts true for an empty list, so a call without values is
    // still audited; otherwise the first key that is not a till's own sets it.
    bool shared = values.empty();
    for (const auto& [key, value] : values) {
        database.insertOnConflictUpdate(
            database.appSettings(), LocalAppSetting{.key = key, .value = value, .updatedAt = now});
        if (pos_setting::isTillOwn(key)) continue;
        shared = true;
        Json payload = Json::object();
        payload["key"] = key;
        payload["value"] = value;
        payload["updated_at"] = text::isoUtc(write.now().micros);
        write.queue(entity_type::kAppSetting, key, payload, write.now().millis());
    }
    if (shared)
        write.audit(audit_action::kUpdate, entity_type::kSettings, std::nullopt,
                    QStringLiteral("تحديث إعدادات المنشأة والطباعة"));
}

void SettingsService::audit(AuditAction action, const QString& entityType,
                            const std::optional<QString>& entityId, const QString& description) {
    context_.begin().audit(action, entityType, entityId, description);
}

db::Watch<std::vector<LocalAuditLog>>* SettingsService::watchAuditLogs(QObject* parent) {
    auto& database = context_.database();
    const auto& logs = database.auditLogs();
    // The rowid settles the order of rows that share a creation time.
    return database.select(logs)
        .orderBy({logs.createdAt.desc(), {QStringLiteral("rowid"), true}})
        .watch(parent);
}

}  // namespace tavro
