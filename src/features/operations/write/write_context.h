#pragma once

#include "core/accounting/business_numbers.h"
#include "core/auth/auth_service.h"
#include "core/auth/permissions.h"
#include "core/clock.h"
#include "core/database/app_database.h"
#include "core/uuid.h"
#include "features/operations/read_context.h"
#include "features/operations/write/audit_log.h"
#include "features/operations/write/journal_poster.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace tavro {

class WriteScope;

// What every business area writes with: the database, ids, the clock, the signed-in user, the
// journal poster and the audit log. One per OperationsRepository, shared by its areas.
class WriteContext {
  public:
    WriteContext(AppDatabase& database, std::shared_ptr<UuidGenerator> uuid, AuthService& auth,
                 std::shared_ptr<Clock> clock);

    WriteContext(const WriteContext&) = delete;
    WriteContext& operator=(const WriteContext&) = delete;

    AppDatabase& database() const { return database_; }
    const Clock& clock() const { return *clock_; }
    const std::shared_ptr<Clock>& sharedClock() const { return clock_; }
    UuidGenerator& uuid() const { return *uuid_; }
    const AuthService& auth() const { return auth_; }
    // The generator of business numbers, shared with whatever else numbers entries.
    const std::shared_ptr<BusinessNumbers>& sharedNumbers() const { return numbers_; }
    // The same database and clock, for the readers.
    ReadContext reads() const { return ReadContext(database_, clock_); }

    // Starts one operation: every permission in `required` is checked before anything else is
    // done, then now is read once for the whole operation.
    WriteScope begin(std::initializer_list<Permission> required = {});
    WriteScope begin(const std::vector<Permission>& required);

  private:
    friend class WriteScope;

    AppDatabase& database_;
    std::shared_ptr<UuidGenerator> uuid_;
    AuthService& auth_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<BusinessNumbers> numbers_;
    JournalPoster poster_;
    AuditLog auditLog_;
};

}  // namespace tavro
