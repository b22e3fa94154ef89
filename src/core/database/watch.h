#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tavro::db {

class WatchRegistry;

// What the database knows of one watched query.
struct WatchState {
    std::vector<QString> tables;  // the tables the query reads
    std::function<void()> rerun;  // runs the query on the database thread and delivers
    std::mutex mutex;
    QObject* target = nullptr;  // null once the watcher is gone
    bool queued = false;        // a run is waiting; guarded by mutex
};

// A watched query: emits changed() with the first result and after every write to a table it
// reads; results arrive on the thread that owns the object.
class WatchBase : public QObject {
    Q_OBJECT
  public:
    explicit WatchBase(QObject* parent) : QObject(parent) {}
    ~WatchBase() override;

    void attach(std::weak_ptr<WatchRegistry> registry, std::shared_ptr<WatchState> state);

  Q_SIGNALS:
    void changed();
    void failed(const QString& message);

  private:
    std::weak_ptr<WatchRegistry> registry_;
    std::shared_ptr<WatchState> state_;
};

template <class T>
class Watch final : public WatchBase {
  public:
    explicit Watch(QObject* parent) : WatchBase(parent) {}

    // The latest result; empty until the first run has arrived.
    const std::optional<T>& current() const { return value_; }
    bool ready() const { return value_.has_value(); }
    const T& value() const { return *value_; }

    void deliver(std::shared_ptr<T> value) {
        value_ = std::move(*value);
        Q_EMIT changed();
    }

  private:
    std::optional<T> value_;
};

// The open watched queries of one database.
class WatchRegistry {
  public:
    void add(std::shared_ptr<WatchState> state);
    void remove(const std::shared_ptr<WatchState>& state);
    // The watchers that read any of `tables`.
    std::vector<std::shared_ptr<WatchState>> readers(const std::vector<QString>& tables);
    void detachAll();
    // No watcher open: a write need not work out whom to tell.
    bool empty() const { return count_.load(std::memory_order_acquire) == 0; }

  private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<WatchState>> states_;
    std::atomic<size_t> count_{0};
};

}  // namespace tavro::db
