#pragma once

#include "core/clock.h"
#include "core/database/app_database.h"
#include "core/json/payload.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The pull step of a sync cycle: one page of the server's changes applied in one transaction
// together with the new cursor, each change skipped or handed to the applier of its type.
namespace tavro::sync {

// One pulled change as the appliers see it.
struct RemoteChange {
    QString entityType;
    QString entityId;
    QString action;  // "delete" is the only action with a meaning
    const Json& raw;

    bool isDelete() const;
    // The change's "version", required by every versioned applier.
    int64_t version() const;
};

// Applies one change of its entity type to the tables. Runs inside the page's transaction on
// the database thread; a throw rolls back the whole page.
using ChangeApplier = std::function<void(const RemoteChange& change, const Json& payload)>;

// The dispatch table from entity type to applier. Appliers are registered before the first
// cycle; a type without one is passed over and the cursor moves past it.
class ChangeAppliers {
  public:
    void add(const QString& entityType, ChangeApplier applier);
    void add(const QStringList& entityTypes, const ChangeApplier& applier);
    const ChangeApplier* find(const QString& entityType) const;

  private:
    QHash<QString, ChangeApplier> appliers_;
};

// Whether a change of a versioned type is newer than the row the device holds (none: the
// entity is new to the device, applied whatever its version).
bool isNewerThanLocal(std::optional<int64_t> localVersion, int64_t changeVersion);

// The types whose rows are archived by a "delete" change.
bool isArchivableType(const QString& entityType);

// The deleted_at an archivable row is saved with, always present: now for a "delete"; for any
// other change the payload's "deleted_at" when it carries a time, else cleared, so a restore
// on one device reaches the others.
db::Value<std::optional<QDateTime>> archivedAt(const RemoteChange& change, const Json& payload,
                                               const QDateTime& now);

// The skip test and the dispatch of one change. The payload is read only for a type that is
// dispatched.
void applyRemoteChange(AppDatabase& db, const ChangeAppliers& appliers, const Json& change);

// Applies one page and stores its "next_cursor" with last_pull_at = now, all in one
// transaction. Returns the page's "has_more", read after the commit.
bool applyPullPage(AppDatabase& db, const Clock& clock, const ChangeAppliers& appliers,
                   const Json& page);

// The stored cursor; throws when the sync-state row is missing.
std::optional<QString> storedPullCursor(AppDatabase& db);

}  // namespace tavro::sync
