#pragma once

#include "core/database/app_database.h"
#include "core/domain/audit_actions.h"

#include <QObject>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace tavro {

class WriteContext;

// Settings in the order they are written.
using SettingValues = std::vector<std::pair<QString, QString>>;

// The shop's settings and the audit trail.
class SettingsService {
  public:
    explicit SettingsService(WriteContext& context);

    // The stored text, or none when the key was never written.
    std::optional<QString> getSetting(const QString& key);
    // Writes and queues each key in order, then one audit row. Point-of-sale keys ("pos_")
    // need Permission::PosUse, every other key Permission::SettingsManage; all are checked
    // before any write. A till's own keys (pos_setting::isTillOwn) are only written: no
    // outbox row, and no audit row when only such keys were given.
    void setSettings(const SettingValues& values);

    // One audit row (user: the signed-in display name, or "مدير النظام") and its outbox row.
    void audit(AuditAction action, const QString& entityType,
               const std::optional<QString>& entityId, const QString& description);
    // Every audit row, newest first.
    db::Watch<std::vector<LocalAuditLog>>* watchAuditLogs(QObject* parent = nullptr);

  private:
    WriteContext& context_;
};

}  // namespace tavro
