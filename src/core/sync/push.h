#pragma once

#include "core/clock.h"
#include "core/database/app_database.h"
#include "core/json/payload.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The push step of a sync cycle: the oldest waiting outbox rows as operation objects, and the
// server's results applied row by row.
namespace tavro::sync {

inline constexpr int kPushBatchSize = 10;
// Unanswered or answered with an unknown word this often, a row stops holding up the push: it
// becomes "failed" and waits a growing back-off before it is sent again.
inline constexpr int64_t kAttemptsBeforeFailed = 5;

// Rows "pending" (or "failed" too with `retryFailed`) whose retry_after is absent or due,
// oldest first and in insertion order within a second, at most kPushBatchSize.
std::vector<SyncOperation> selectPushBatch(AppDatabase& db, const QDateTime& now, bool retryFailed);

// The wire form of one row: its keys in protocol order, the payload as a nested object.
Json operationObject(const SyncOperation& row);

// Applies every result of a push answer in order, each in its own transaction, then counts
// an attempt for the batch rows the server left out. Only results for an operation of `batch`
// are applied, each once; the rest are logged and ignored. Throws when the answer has no
// "results" array, or at the first result that cannot be applied (the ones before it stay
// applied).
void applyPushResults(AppDatabase& db, const Clock& clock, const std::vector<SyncOperation>& batch,
                      const Json& answer);

// One result object for the row `sent`. When that row was replaced by a newer edit while in
// flight, an accepted version is still recorded for the entity and becomes the base version
// of its waiting row, so the newer edit is not refused as a conflict.
void applyPushResult(AppDatabase& db, const Clock& clock, const SyncOperation& sent,
                     const Json& result);

// One more attempt of a row the server did not take; at kAttemptsBeforeFailed the row becomes
// "failed" with `why` and waits its back-off. A row in conflict, or gone, is left alone.
void countAttempt(AppDatabase& db, const Clock& clock, const QString& operationId,
                  const QString& why);

// Sets the sync status (and, when given, the version) of the entity's row, for the entity
// types that carry one; other types are left alone. Returns whether the type has a table.
bool markEntity(AppDatabase& db, const QString& entityType, const QString& entityId,
                const QString& status, std::optional<int64_t> version = std::nullopt);

// The table markEntity writes for `entityType`, or none.
std::optional<QString> markedTable(const QString& entityType);

// Minutes a row waits after its attempt number `attempts` (at least kAttemptsBeforeFailed):
// 2, 4, 8 ... at most 60.
int64_t backOffMinutes(int64_t attempts);

}  // namespace tavro::sync
