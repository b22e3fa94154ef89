#pragma once

#include "core/database/app_database.h"
#include "core/sync/queue_summary.h"
#include "features/operations/read_context.h"

#include <QObject>

namespace tavro {

// The outbox as the settings page counts it: its rows waiting, failed and in conflict, whether
// or not a sync server is set up.
class OutboxReads {
  public:
    explicit OutboxReads(ReadContext context);

    QueueSummary queueSummary();
    // Emits `changed` at once and after every write to the outbox, for a screen to count again.
    db::WatchBase* watchChanges(QObject* parent = nullptr);

  private:
    ReadContext context_;
};

}  // namespace tavro
