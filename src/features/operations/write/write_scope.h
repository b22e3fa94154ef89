#pragma once

#include "core/clock.h"
#include "core/database/app_database.h"
#include "core/json/payload.h"
#include "core/sync/outbox.h"
#include "features/operations/write/write_context.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavro {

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
    int64_t nextNumberMicros() const { return context_.numbers_->next(now_.micros); }

    // Runs `body` in one transaction: all of it is written, or none of it.
    template <class F>
    auto transact(F&& body) const {
        return context_.database_.transaction(std::forward<F>(body));
    }

    // The outbox rule (queueOutboxRow) at this operation's now.
    void queue(const QString& entityType, const QString& entityId, const Json& payload,
               int64_t baseVersion = 0, const QString& action = outbox_action::kUpsert) const;
    // Returns the row written.
    LocalAuditLog audit(AuditAction action, const QString& entityType,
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
