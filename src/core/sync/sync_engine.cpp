#include "core/sync/sync_engine.h"

#include "core/domain/document_types.h"
#include "core/domain/entity_types.h"
#include "core/domain/statuses.h"
#include "core/platform/app_log.h"
#include "core/sync/push.h"
#include "core/sync/sync_names.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPromise>
#include <QTimer>

namespace tavro {

QString toString(SyncEngineStatus status) {
    switch (status) {
        case SyncEngineStatus::idle:
            return QStringLiteral("SyncEngineStatus.idle");
        case SyncEngineStatus::syncing:
            return QStringLiteral("SyncEngineStatus.syncing");
        case SyncEngineStatus::online:
            return QStringLiteral("SyncEngineStatus.online");
        case SyncEngineStatus::offline:
            return QStringLiteral("SyncEngineStatus.offline");
        case SyncEngineStatus::conflict:
            return QStringLiteral("SyncEngineStatus.conflict");
    }
    return {};
}

// The engine's objects on its own thread: the timer and, as a child, the server client.
class SyncEngine::Worker : public QObject {
  public:
    // Replaces the timer; none for `period` zero.
    void arm(std::chrono::milliseconds period, const std::function<void()>& tick) {
        delete timer_;
        timer_ = nullptr;
        if (period.count() <= 0) return;
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, tick);
        timer_->start(period);
    }

  private:
    QTimer* timer_ = nullptr;
};

namespace {

QFuture<void> finishedFuture() {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

}  // namespace

SyncEngine::SyncEngine(AppDatabase& database, std::unique_ptr<SyncApi> api,
                       std::shared_ptr<Clock> clock, Options options)
    : database_(database),
      clock_(std::move(clock)),
      options_(options),
      worker_(new Worker),
      api_(api.release()) {
    thread_.setObjectName(QStringLiteral("sync engine"));
    api_->setParent(worker_);
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

SyncEngine::~SyncEngine() {
    // Ends a waiting request too: the cycle unwinds before the thread stops.
    thread_.quit();
    thread_.wait();
}

void SyncEngine::start(std::chrono::seconds interval, bool enabled, bool syncOnStart,
                       bool retryFailed) {
    configure(interval, enabled, syncOnStart, retryFailed);
    if (enabled && syncOnStart) syncNow();
}

void SyncEngine::configure(std::chrono::seconds interval, bool enabled, bool syncOnStart,
                           bool retryFailed) {
    const auto clamped = std::clamp(interval, kMinimumInterval, kMaximumInterval);
    interval_ = clamped.count();
    enabled_ = enabled;
    syncOnStart_ = syncOnStart;
    retryFailed_ = retryFailed;
    const auto period =
        enabled ? options_.secondLength * clamped.count() : std::chrono::milliseconds(0);
    QMetaObject::invokeMethod(worker_,
                              [this, period] { worker_->arm(period, [this] { syncNow(); }); });
}

QFuture<void> SyncEngine::syncNow(bool manual) {
    if (!enabled_ && !manual) return finishedFuture();
    // Tested and set before anything waits: two calls never run two cycles.
    bool idle = false;
    if (!running_.compare_exchange_strong(idle, true)) return finishedFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    QMetaObject::invokeMethod(
        worker_,
        [this, promise] {
            runCycle();
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

void SyncEngine::emitStatus(SyncEngineStatus status) {
    status_ = static_cast<int>(status);
    Q_EMIT statusStream(status);
}

void SyncEngine::runCycle() {
    emitStatus(SyncEngineStatus::syncing);
    // Cleared on every way out, before the last status, so a listener may start the next
    // cycle at once.
    auto finish = [this](SyncEngineStatus status) {
        running_ = false;
        emitStatus(status);
    };
    QString step = QStringLiteral("health check");
    try {
        if (!await(api_->health())) return finish(SyncEngineStatus::offline);
        step = QStringLiteral("push");
        const bool pushed = push();
        step = QStringLiteral("pull");
        pull();
        step = QStringLiteral("conflict check");
        const auto& outbox = database_.syncOutbox();
        const bool conflict = database_.select(outbox)
                                  .where(outbox.status.equals(status::kConflict))
                                  .limit(1)
                                  .getSingleOrNull()
                                  .has_value();
        // A row the server refused is a failure of the cycle, though the rest went on.
        if (!pushed) return finish(SyncEngineStatus::offline);
        finish(conflict ? SyncEngineStatus::conflict : SyncEngineStatus::online);
    } catch (...) {
        platform::appendLogLine(api_->redact(QStringLiteral("Sync cycle failed at the %1: %2")
                                                 .arg(step, errorText(std::current_exception()))));
        finish(SyncEngineStatus::offline);
    }
}

void SyncEngine::send(const std::vector<SyncOperation>& rows) {
    Json operations = Json::array();
    for (const SyncOperation& row : rows) operations.push_back(sync::operationObject(row));
    const Json answer = await(api_->push(operations));
    sync::applyPushResults(database_, *clock_, rows, answer);
}

bool SyncEngine::push() {
    const auto batch = sync::selectPushBatch(database_, clock_->nowUtc(), retryFailed_);
    if (batch.empty()) return true;
    // One row the server answers with an error status (too large, refused) must not hold up
    // the others: the batch is sent again row by row, and a row refused alone counts an
    // attempt towards "failed". Any other failure ends the cycle as before.
    const auto refuseAlone = [&](const SyncOperation& row, const std::exception_ptr& error) {
        const auto status = errorStatusOf(error);
        if (!status) std::rethrow_exception(error);
        sync::countAttempt(database_, *clock_, row.operationId,
                           QStringLiteral("http_status:%1").arg(*status));
        platform::appendLogLine(api_->redact(
            QStringLiteral("Push of operation %1 (%2 %3) refused: %4")
                .arg(row.operationId, row.entityType, row.entityId, errorText(error))));
    };
    try {
        send(batch);
        return true;
    } catch (...) {
        if (batch.size() == 1) {
            refuseAlone(batch.front(), std::current_exception());
            return false;
        }
        if (!errorStatusOf(std::current_exception())) throw;
    }
    bool allTaken = true;
    for (const SyncOperation& row : batch) {
        try {
            send({row});
        } catch (...) {
            refuseAlone(row, std::current_exception());
            allTaken = false;
        }
    }
    return allTaken;
}

void SyncEngine::pull() {
    std::optional<QString> cursor = sync::storedPullCursor(database_);
    // A server whose cursor comes back to one of this cycle's, or never ends, must not keep the
    // cycle running: it stops and fails, and the next one starts from the stored cursor.
    QSet<QByteArray> seen;
    const auto digest = [](const QString& text) {
        return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    };
    if (cursor) seen.insert(digest(*cursor));
    for (int pages = 1;; ++pages) {
        const Json page = await(api_->pull(cursor));
        const bool more = sync::applyPullPage(database_, *clock_, appliers_, page);
        cursor = sync::storedPullCursor(database_);
        if (!more) return;
        if (pages >= sync::kMaxPagesPerCycle)
            throw StateError(QStringLiteral("The sync server had more after %1 pages; the pull "
                                            "goes on in the next cycle.")
                                 .arg(pages));
        const QByteArray key = digest(cursor.value_or(QString()));
        if (seen.contains(key))
            throw StateError(QStringLiteral("The sync server's next cursor repeats one of this "
                                            "cycle after %1 pages; the pull stops.")
                                 .arg(pages));
        seen.insert(key);
    }
}

QueueSummary SyncEngine::queueSummary() {
    return sync::queueSummaryOf(database_);
}

template <class T>
T SyncEngine::await(QFuture<T> future) {
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished()) loop.exec();
    }
    // The thread is stopping and its event loops return at once.
    if (!future.isFinished()) throw StateError(QStringLiteral("The sync engine is stopping."));
    return future.result();
}

}  // namespace tavro
