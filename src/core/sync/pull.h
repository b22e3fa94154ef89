#pragma once

#include "core/clock.h"
#include "core/database/app_database.h"
#include "core/json/payload.h"
#include "core/sync/page_files.h"
#include "core/uuid.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The pull step of a sync cycle: one page of the server's changes applied in one transaction
// together with the new cursor, each change skipped or handed to the applier of its type.
namespace tavro::sync {

// Pages one cycle fetches at most; the pull goes on from the stored cursor in the next cycle.
inline constexpr int kMaxPagesPerCycle = 1000;

// The audit action of a pulled change that could not be applied and was left out.
inline const QString kLeftOutAuditAction = QStringLiteral("sync_skip");

// One pulled change as the appliers see it.
struct RemoteChange {
    QString entityType;
    QString entityId;
    QString action;  // "delete" is the only action with a meaning
    const Json& raw;
    // Where the change's files go so that they share its page's fate; none outside a pull.
    PageFiles* files = nullptr;

    bool isDelete() const;
    // The change's "version", required by every versioned applier.
    int64_t version() const;
};

// Applies one change of its entity type to the tables. Runs inside the page's transaction on
// the database thread. An applier refuses a change by throwing (a missing key, a bound it
// breaks, a reference the device does not hold): the change is then left out of its page,
// written to the log and recorded by an audit row, and the rest of the page still applies.
using ChangeApplier = std::function<void(const RemoteChange& change, const Json& payload)>;

// The dispatch table from entity type to applier. Appliers are registered before the first
// cycle; a type without one is passed over and the cursor moves past it.
class ChangeAppliers {
  public:
    void add(const QString& entityType, ChangeApplier applier);
    void add(const QStringList& entityTypes, const ChangeApplier& applier);
    const ChangeApplier* find(const QString& entityType) const;

    // The files of the page being applied.
    PageFiles& files() const { return *files_; }
    // Makes the ids of the audit rows of changes left out; random unless set.
    void setUuid(std::shared_ptr<UuidGenerator> uuid) { uuid_ = std::move(uuid); }
    UuidGenerator& uuid() const { return *uuid_; }

  private:
    QHash<QString, ChangeApplier> appliers_;
    std::shared_ptr<PageFiles> files_ = std::make_shared<PageFiles>();
    std::shared_ptr<UuidGenerator> uuid_ = UuidGenerator::random();
};

// Whether a change of a versioned type is newer than the row the device holds (none: the
// entity is new to the device, applied whatever its version).
bool isNewerThanLocal(std::optional<int64_t> localVersion, int64_t changeVersion);

// The types whose rows are archived by a "delete" change.
bool isArchivableType(const QString& entityType);

// The deleted_at an archivable row is saved with: now for a "delete"; for any other change the
// payload's "deleted_at" only when the key is there (a time archives, null restores), so a
// payload that never carries the key (documents, expenses) leaves the stored mark alone. An
// unreadable time leaves it alone too.
db::Value<std::optional<QDateTime>> archivedAt(const RemoteChange& change, const Json& payload,
                                               const QDateTime& now);

// The skip test and the dispatch of one change. The payload is read only for a type that is
// dispatched.
void applyRemoteChange(AppDatabase& db, const ChangeAppliers& appliers, const Json& change);

// Applies one page and stores its "next_cursor" with last_pull_at = now, all in one
// transaction, references checked at its commit so that the order inside the page does not
// matter. When the page still fails, its changes are applied again one by one, each in a
// savepoint of one transaction with the cursor; a change that fails alone is left out
// (logged whole but for secrets and file bytes, and audited) and the rest is kept. Returns the
// page's "has_more", read after the commit.
bool applyPullPage(AppDatabase& db, const Clock& clock, const ChangeAppliers& appliers,
                   const Json& page);

// The stored cursor; throws when the sync-state row is missing.
std::optional<QString> storedPullCursor(AppDatabase& db);

}  // namespace tavro::sync
