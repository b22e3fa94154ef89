/*
 * Counts the outbox with one grouped query and spreads the groups over the summary's fields. A
 * status without rows yields no group, so its field keeps its zero.
 */
#include "core/sync/queue_summary.h"

#include "core/domain/statuses.h"

namespace tavro::sync {

QueueSummary queueSummaryOf(AppDatabase& database) {
    QueueSummary summary;
    const auto rows = database.customSelect(
        QStringLiteral("SELECT status, COUNT(*) AS count FROM sync_outbox GROUP BY status"));
    for (const auto& row : rows) {
        const QString status = row.text(QStringLiteral("status"));
        const int64_t count = row.integer(QStringLiteral("count"));
        // Rows with another status are left out of the summary.
        if (status == status::kConflict)
            summary.conflicts = count;
        else if (status == status::kFailed)
            summary.failed = count;
        else if (status == status::kPending)
            summary.pending = count;
    }
    return summary;
}

}  // namespace tavro::sync
