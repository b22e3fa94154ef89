#pragma once

#include "core/clock.h"
#include "core/database/app_database.h"
#include "core/sync/pull.h"
#include "core/sync/queue_summary.h"
#include "core/sync/sync_api.h"

#include <QFuture>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace tavro {

// How the last cycle went. The engine emits all but `idle`, the readers' starting value.
enum class SyncEngineStatus { idle, syncing, online, offline, conflict };

// "SyncEngineStatus." followed by the member's name.
QString toString(SyncEngineStatus status);

struct SyncEngineOptions {
    // The length of one second of the timer's period; tests shorten it.
    std::chrono::milliseconds secondLength{1000};
};

// Keeps the local database and the sync server in step: one cycle at a time (health check,
// one push batch, every pull page), started by its periodic timer, once at start and on
// demand. It runs on a thread of its own with its own connection; every public method is
// safe from any thread. Its only link to the writers is the outbox table.
class SyncEngine : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::seconds kMinimumInterval{15};
    static constexpr std::chrono::seconds kMaximumInterval{86400};

    using Options = SyncEngineOptions;

    SyncEngine(AppDatabase& database, std::unique_ptr<SyncApi> api,
               std::shared_ptr<Clock> clock = Clock::system(), Options options = {});
    ~SyncEngine() override;

    // The dispatch table of pulled changes; register every applier before the first cycle.
    sync::ChangeAppliers& appliers() { return appliers_; }

    // configure, then one cycle (not awaited) when `enabled` and `syncOnStart` both hold.
    void start(std::chrono::seconds interval, bool enabled, bool syncOnStart, bool retryFailed);
    // Stores the policy (the interval clamped to 15..86400 seconds) and replaces the timer:
    // none when disabled, else one that ticks every interval. A running cycle goes on.
    void configure(std::chrono::seconds interval, bool enabled, bool syncOnStart, bool retryFailed);

    // One cycle, unless sync is disabled and `manual` unset, or a cycle already runs: then it
    // returns at once. The future ends with the cycle; it never fails.
    QFuture<void> syncNow(bool manual = false);

    // Counts of the outbox rows in conflict, failed and pending.
    QueueSummary queueSummary();

    SyncEngineStatus status() const { return static_cast<SyncEngineStatus>(status_.load()); }
    bool enabled() const { return enabled_; }
    bool syncOnStart() const { return syncOnStart_; }
    bool retryFailed() const { return retryFailed_; }
    std::chrono::seconds interval() const { return std::chrono::seconds(interval_.load()); }

  Q_SIGNALS:
    // syncing when a cycle begins, then exactly one of offline, online or conflict.
    void statusStream(tavro::SyncEngineStatus status);

  private:
    class Worker;

    // On the engine thread.
    void runCycle();
    // False when a row was refused by the server (the others still went).
    bool push();
    void send(const std::vector<SyncOperation>& rows);
    void pull();
    void emitStatus(SyncEngineStatus status);
    // Runs the engine thread's events until `future` ends.
    template <class T>
    T await(QFuture<T> future);

    AppDatabase& database_;
    std::shared_ptr<Clock> clock_;
    Options options_;
    sync::ChangeAppliers appliers_;
    QThread thread_;
    Worker* worker_;  // lives on thread_, deleted when it ends
    SyncApi* api_;    // the worker's child

    std::atomic<bool> running_{false};
    std::atomic<int> status_{static_cast<int>(SyncEngineStatus::idle)};
    std::atomic<bool> enabled_{true};
    std::atomic<bool> syncOnStart_{true};
    std::atomic<bool> retryFailed_{true};
    std::atomic<int64_t> interval_{kMinimumInterval.count()};
};

}  // namespace tavro
