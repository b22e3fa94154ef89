#pragma once

#include "core/clock.h"
#include "core/database/app_database.h"
#include "core/uuid.h"

#include <QString>

namespace tavro {

// The one outbox rule of every writer: the entity's waiting rows ("pending" or "failed") give
// way to one new "pending" row; a "conflict" row stays. The delete and the insert run in one
// transaction (a savepoint inside the caller's), so two writers never leave two waiting rows.
void queueOutboxRow(AppDatabase& db, UuidGenerator& uuid, const Clock& clock,
                    const QString& entityType, const QString& entityId, const QString& action,
                    int64_t baseVersion, const QString& payloadJson);

}  // namespace tavro
