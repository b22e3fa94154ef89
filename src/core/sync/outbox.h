#pragma once

#include "core/clock.h"
#include "core/database/app_database.h"
#include "core/uuid.h"

#include <QDateTime>
#include <QLatin1String>
#include <QString>

namespace tavro {

// The actions of an outbox row.
namespace outbox_action {
inline constexpr QLatin1String kUpsert{"upsert"};
inline constexpr QLatin1String kDelete{"delete"};
}  // namespace outbox_action

// The one outbox rule of every writer: the entity's waiting rows ("pending" or "failed") give
// way to one new "pending" row; a "conflict" row stays. The delete and the insert run in one
// transaction (a savepoint inside the caller's), so two writers never leave two waiting rows.
// `now` is the operation's time (its occurred, created and updated times).
void queueOutboxRow(AppDatabase& db, UuidGenerator& uuid, const QDateTime& now,
                    const QString& entityType, const QString& entityId, const QString& action,
                    int64_t baseVersion, const QString& payloadJson);

// The same, at the clock's now.
void queueOutboxRow(AppDatabase& db, UuidGenerator& uuid, const Clock& clock,
                    const QString& entityType, const QString& entityId, const QString& action,
                    int64_t baseVersion, const QString& payloadJson);

}  // namespace tavro
