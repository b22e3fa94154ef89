/*
 * Serves the settings page's outbox counts: a summary taken on demand, and a watch whose value
 * stays zero because only its signal is used.
 */
#include "features/operations/system/outbox_reads.h"

namespace tavro {

OutboxReads::OutboxReads(ReadContext context) : context_(std::move(context)) {}

QueueSummary OutboxReads::queueSummary() {
    return sync::queueSummaryOf(context_.database());
}

db::WatchBase* OutboxReads::watchChanges(QObject* parent) {
    auto& database = context_.database();
    return database.watch<int64_t>(
        {database.syncOutbox().actualTableName()}, [] { return int64_t{0}; }, parent);
}

}  // namespace tavro
