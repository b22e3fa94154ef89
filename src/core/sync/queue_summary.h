#pragma once

#include "core/database/app_database.h"

#include <cstdint>

namespace tavro {

// Outbox rows by status.
struct QueueSummary {
    int64_t conflicts = 0;
    int64_t failed = 0;
    int64_t pending = 0;
    bool operator==(const QueueSummary&) const = default;
};

namespace sync {

// Counts the outbox rows in conflict, failed and pending. It needs no sync engine: the rows
// wait in the outbox whether or not a server is set up.
QueueSummary queueSummaryOf(AppDatabase& database);

}  // namespace sync
}  // namespace tavro
