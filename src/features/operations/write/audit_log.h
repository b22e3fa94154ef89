#pragma once

#include "core/auth/auth_service.h"
#include "core/clock.h"
#include "core/database/app_database.h"
#include "core/domain/audit_actions.h"
#include "core/uuid.h"

#include <QString>

#include <optional>

namespace tavro {

// The audit trail every write leaves: one row and its outbox row.
class AuditLog {
  public:
    AuditLog(AppDatabase& database, UuidGenerator& uuid, const AuthService& auth);

    // The row names the signed-in user's display name, or "مدير النظام" when nobody is signed in.
    // Returns the row written.
    LocalAuditLog record(const Instant& now, AuditAction action, const QString& entityType,
                         const std::optional<QString>& entityId, const QString& description);

  private:
    AppDatabase& database_;
    UuidGenerator& uuid_;
    const AuthService& auth_;
};

// Writes `row` as it stands (its id, user and time `at`) with its outbox row: the trail of an
// operation recorded elsewhere, such as a restore that replaced the file holding its row.
void writeAuditRow(AppDatabase& database, UuidGenerator& uuid, const LocalAuditLog& row,
                   const Instant& at);

}  // namespace tavro
