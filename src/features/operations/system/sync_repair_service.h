#pragma once

#include "core/database/app_database.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace tavro {

class WriteContext;

// Outbox rows that could not be pushed: the list, the retry and the choice in a conflict.
class SyncRepairService {
  public:
    explicit SyncRepairService(WriteContext& context);

    db::Watch<std::vector<SyncOperation>>* watchFailedSync(QObject* parent = nullptr);
    // Without an id every "failed" row, with one that row whatever its status. Needs
    // Permission::SyncManage.
    void retryFailedSync(const std::optional<QString>& operationId = std::nullopt);
    // Needs Permission::SyncManage.
    void resolveConflict(const QString& operationId, bool keepLocal);

  private:
    WriteContext& context_;
};

}  // namespace tavro
