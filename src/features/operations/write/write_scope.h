#pragma once

#include "core/accounting/business_numbers.h"
#include "core/auth/auth_service.h"
#include "core/auth/permissions.h"
#include "core/clock.h"
#include "core/database/app_database.h"
#include "core/json/payload.h"
#include "core/sync/outbox.h"
#include "core/uuid.h"
#include "features/operations/write/audit_log.h"
#include "features/operations/write/journal_poster.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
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
    BusinessNumbers numbers_;
    JournalPoster poster_;
    AuditLog auditLog_;
};

// One operation as a business rule reads: permission (checked by begin), argument checks, then
// transact() with the rows, the journal, the cash, the outbox and the audit row. Each write
// helper takes the operation's one now. Writes that need no transaction (a setting, a backup)
// call the helpers directly.
//
//     auto write = context.begin({Permission::AccountingManage});
//     if (id.isEmpty()) throw InvalidArgument(...);
//     write.transact([&] {
//         ...rows...;
//         write.postJournal(...);
//         write.queue(...);
//         write.audit(...);
//     });
class WriteScope {
  public:
    const Instant& now() const { return now_; }
    AppDatabase& database() const { return context_.database_; }
    QString newId() const { return context_.uuid_->v4(); }
    // Microseconds for a business number: now, but never the same value twice.
    int64_t nextNumberMicros() const { return context_.numbers_.next(now_.micros); }

    // Runs `body` in one transaction: all of it is written, or none of it.
    template <class F>
    auto transact(F&& body) const {
        return context_.database_.transaction(std::forward<F>(body));
    }

    // The outbox rule (queueOutboxRow) at this operation's now.
    void queue(const QString& entityType, const QString& entityId, const Json& payload,
               int64_t baseVersion = 0, const QString& action = outbox_action::kUpsert) const;
    // Returns the row written.
    LocalAuditLog audit(const QString& action, const QString& entityType,
                        const std::optional<QString>& entityId, const QString& description) const;
    // Returns the entry's id.
    QString postJournal(const JournalPosting& posting) const;
    QString postDocumentJournal(const LocalDocument& document,
                                const std::vector<LocalDocumentLine>& lines) const;

  private:
    friend class WriteContext;
    WriteScope(WriteContext& context, Instant now) : context_(context), now_(now) {}

    WriteContext& context_;
    Instant now_;
};

}  // namespace tavro
