#pragma once

#include "core/database/sql_value.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace tavro::db {

// One open SQLite handle with its prepared-statement cache. Used only on the thread that
// executes its database's statements.
class Connection {
public:
    explicit Connection(const QString& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }

    // A prepared statement for `sql`, reset and with its bindings cleared; prepared once per text.
    sqlite3_stmt* prepare(const QString& sql);
    void bind(sqlite3_stmt* stmt, const std::vector<SqlValue>& params, int first = 1);
    static void bindValue(sqlite3_stmt* stmt, int index, const SqlValue& v);
    static SqlValue columnValue(sqlite3_stmt* stmt, int column);

    // Steps to the end; returns the number of changed rows.
    int64_t execute(const QString& sql, const std::vector<SqlValue>& params = {});
    // Runs `sql` and hands each row to `onRow`.
    void query(const QString& sql, const std::vector<SqlValue>& params,
               const std::function<void(sqlite3_stmt*)>& onRow);
    int64_t lastInsertRowId() const;

    [[noreturn]] void fail() const;
    void check(int rc) const;

    // Transaction nesting: depth 0 outside any transaction.
    int transactionDepth = 0;

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<QString, sqlite3_stmt*> statements_;
};

// Where a database's statements run: one background worker, or the calling thread.
class Executor {
public:
    virtual ~Executor() = default;
    // Runs `job` with the open connection and waits for it; inline on the executing thread.
    virtual void run(const std::function<void(Connection&)>& job) = 0;
    // Queues `job` without waiting (watched queries); errors are the job's own business.
    virtual void post(std::function<void(Connection&)> job) = 0;
    virtual bool onExecutingThread() const = 0;
    virtual void close() = 0;

    // The opening steps (creation, upgrade, before-open) run once on the new connection.
    std::function<void(Connection&)> onOpen;
};

// Opens on its first statement: `resolvePath` runs on the caller (environment, folder), then
// one worker thread opens the file and runs every statement in arrival order.
class WorkerExecutor final : public Executor {
public:
    explicit WorkerExecutor(std::function<QString()> resolvePath);
    ~WorkerExecutor() override;

    void run(const std::function<void(Connection&)>& job) override;
    void post(std::function<void(Connection&)> job) override;
    bool onExecutingThread() const override;
    void close() override;

private:
    void start();
    void loop();
    void openOnWorker();

    std::function<QString()> resolvePath_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool started_ = false;
    bool stopping_ = false;
    std::exception_ptr stickyError_;  // a failed opening, given to every later statement
    QString path_;
    std::unique_ptr<Connection> connection_;
    std::thread worker_;
    std::thread::id workerId_;
};

// Runs on the calling thread, one statement at a time (the backup check's copy).
class DirectExecutor final : public Executor {
public:
    explicit DirectExecutor(QString path) : path_(std::move(path)) {}
    ~DirectExecutor() override;

    void run(const std::function<void(Connection&)>& job) override;
    void post(std::function<void(Connection&)> job) override { run(job); }
    bool onExecutingThread() const override;
    void close() override;

private:
    void open();

    QString path_;
    std::recursive_mutex mutex_;
    std::thread::id owner_;
    std::exception_ptr stickyError_;
    std::unique_ptr<Connection> connection_;
    bool closed_ = false;
};

}  // namespace tavro::db
