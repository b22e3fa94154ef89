#pragma once

#include "core/database/app_database.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_engine.h"
#include "core/uuid.h"
#include "support/case_names.h"
#include "support/fake_sync_server.h"
#include "support/qt_printers.h"
#include "support/temp_profile.h"

#include <QFuture>
#include <QString>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace tavro {

inline void PrintTo(SyncEngineStatus s, std::ostream* os) {
    *os << toString(s).toStdString();
}

namespace test {

// 2024-03-10 08:15:30 UTC (10:15:30 in Asia/Jerusalem).
inline constexpr int64_t kStartMicros = 1710058530000000;

// Limits short enough for tests; the health limit stays the real one.
inline SyncApiLimits shortLimits() {
    SyncApiLimits limits;
    limits.idle = std::chrono::milliseconds(400);
    limits.total = std::chrono::milliseconds(1500);
    return limits;
}

// Waits for `future` while running this thread's events; its result or its error.
template <class T>
T await(QFuture<T> future, int timeoutMs = 10000) {
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, timeoutMs));
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

// A fresh database file in this process's APPDATA, with a fixed clock, beside a fake server.
class SyncTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<SyncApi> makeApi(SyncApiLimits limits = shortLimits(), QString baseUrl = {},
                                     QString token = {});
    // An engine over the database and a client of the fake server; timer seconds last 10 ms.
    SyncEngine& makeEngine(SyncApiLimits limits = shortLimits());

    // Queues an outbox row through the writers' rule; returns its operation id.
    QString queue(const QString& entityType, const QString& entityId,
                  const QString& payloadJson = QStringLiteral("{}"), int64_t baseVersion = 0,
                  const QString& action = QStringLiteral("upsert"));
    // The outbox in insertion order.
    std::vector<SyncOperation> outbox();
    std::optional<SyncOperation> outboxRow(const QString& operationId);
    // A row of `table` with the given id and every other required column filled with a
    // placeholder; references are not checked while it is written.
    void insertRow(const QString& table, const QString& id,
                   const QString& syncStatus = QStringLiteral("pending"), int64_t version = 0);
    // sync_status and version of a row, or none.
    std::optional<std::pair<QString, int64_t>> syncStateOf(const QString& table, const QString& id);
    SyncState syncState();

    // Statuses the engine emitted, in order, as seen on this thread.
    std::vector<SyncEngineStatus> statuses;
    std::shared_ptr<FixedClock> clock;
    std::shared_ptr<SequenceUuidGenerator> uuid;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<FakeSyncServer> server;
    std::unique_ptr<SyncEngine> engine;
};

}  // namespace test
}  // namespace tavro
