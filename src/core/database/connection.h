#pragma once

#include "core/database/sql_value.h"

#include <QString>
#include <QVarLengthArray>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace tavro::db {

// One open SQLite handle with its prepared-statement cache. Used only on the thread that
// executes its database's statements.
class Connection {
  public:
    enum class Access { ReadWrite, ReadOnly };
    // ReadOnly opens an existing file for reads only (a long check beside the live connection).
    explicit Connection(const QString& path, Access access = Access::ReadWrite);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }

    // A prepared statement for `sql`, reset and with its bindings cleared; prepared once per text.
    sqlite3_stmt* prepare(const QString& sql);
    // The values must live until the statement has run: texts are bound without a copy.
    void bind(sqlite3_stmt* stmt, const std::vector<SqlValue>& params, int first = 1);
    static void bindValue(sqlite3_stmt* stmt, int index, const SqlValue& v);
    static SqlValue columnValue(sqlite3_stmt* stmt, int column);

    // Steps a prepared and bound statement to its end and resets it; throws SQLite's error.
    void stepToEnd(sqlite3_stmt* stmt);
    // Steps to the end; returns the number of changed rows.
    int64_t execute(const QString& sql, const std::vector<SqlValue>& params = {});
    // Runs `sql` and hands each row to `onRow`.
    void query(const QString& sql, const std::vector<SqlValue>& params,
               const std::function<void(sqlite3_stmt*)>& onRow);
    // Runs statement text that may hold several commands, without parameters or caching.
    void executeScript(const QString& sql);
    int64_t lastInsertRowId() const;
    int64_t changes() const;

    [[noreturn]] void fail() const;
    void check(int rc) const;

    // Throws when SQLite has already rolled back the running transaction by itself (an
    // interrupt, an I/O error): the statements that follow would otherwise commit one by one.
    void ensureTransactionAlive() const;

    // Transaction nesting: depth 0 outside any transaction.
    int transactionDepth = 0;

  private:
    struct ByBuffer {
        sqlite3_stmt* stmt;
        qsizetype size;
    };

    sqlite3* db_ = nullptr;
    std::unordered_map<QString, sqlite3_stmt*> statements_;
    // The same cache found by the text's buffer, for texts the table objects keep: no hashing
    // of long statement texts. Only buffers that a key of statements_ holds alive are here, so
    // an address is never reused by another text while it is listed.
    std::unordered_map<const QChar*, ByBuffer> byBuffer_;
};

// The parameters of one run of a statement. Texts are converted to UTF-8 once and kept here
// until the statement has run, so SQLite takes them without a copy of its own.
class Bindings {
  public:
    explicit Bindings(sqlite3_stmt* stmt) : stmt_(stmt) {}
    void bind(int index, const SqlValue& v);
    void bindAll(const std::vector<SqlValue>& params, int first = 1);

  private:
    sqlite3_stmt* stmt_;
    QVarLengthArray<QByteArray, 24> texts_;  // moving one keeps its bytes where they are
};

// The current row of a stepping statement, read by kind without an intermediate value. A
// stored value of another SQLite type goes through the conversions of sql_value.h.
class StatementRow {
  public:
    explicit StatementRow(sqlite3_stmt* stmt) : stmt_(stmt) {}

    QString text(int column, const char* name) const;
    int64_t integer(int column, const char* name) const;
    bool boolean(int column, const char* name) const { return integer(column, name) != 0; }
    QDateTime dateTime(int column, const char* name) const;
    std::optional<QString> nullableText(int column, const char* name) const;
    std::optional<int64_t> nullableInteger(int column, const char* name) const;
    std::optional<bool> nullableBoolean(int column, const char* name) const;
    std::optional<QDateTime> nullableDateTime(int column, const char* name) const;

    bool isNull(int column) const;
    // The stored UTF-8 bytes when the column holds text; null otherwise.
    const char* storedText(int column, qsizetype& size) const;

  private:
    sqlite3_stmt* stmt_;
};

// Where a database's statements run: one background worker, or the calling thread.
class Executor {
  public:
    virtual ~Executor() = default;
    // Runs `job` with the open connection and waits for it; inline on the executing thread.
    // Errors, including a failed opening, reach the caller.
    virtual void run(const std::function<void(Connection&)>& job) = 0;
    // Queues `job` without waiting (watched queries); the job reaches the connection through
    // run(), so a failed opening reaches it as an error. On the worker, posted jobs run in the
    // order they were posted, after the job that posted them, and waiting statements go before
    // them: in a burst of writes the reruns of the watched queries coalesce instead of delaying
    // every write. The direct executor runs them at once.
    virtual void post(std::function<void()> job) = 0;
    virtual bool onExecutingThread() const = 0;
    // Runs what is queued, then refuses every later statement.
    virtual void close() = 0;

    // The opening steps (creation, upgrade, before-open) run once on the new connection.
    std::function<void(Connection&)> onOpen;
};

// Opens on its first statement: `resolvePath` runs on the caller (environment, folder), then
// one worker thread opens the file and runs every statement in arrival order. A failed opening
// is never tried again: every later statement fails with its error.
class WorkerExecutor final : public Executor {
  public:
    explicit WorkerExecutor(std::function<QString()> resolvePath);
    ~WorkerExecutor() override;

    void run(const std::function<void(Connection&)>& job) override;
    void post(std::function<void()> job) override;
    bool onExecutingThread() const override;
    void close() override;

  private:
    struct Call;

    // Both with mutex_ held.
    void startLocked();
    void enqueueLocked(std::function<void()> task);
    void loop();
    void openOnWorker();

    std::function<QString()> resolvePath_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;       // statements, in arrival order
    std::deque<std::function<void()>> background_;  // posted work, when no statement waits
    std::atomic<bool> hasTasks_{false};
    std::atomic<bool> hasStatements_{false};
    bool started_ = false;
    bool stopping_ = false;
    bool sleeping_ = false;
    // A failed opening; written before the worker runs any statement, then only read.
    std::exception_ptr stickyError_;
    QString path_;
    std::unique_ptr<Connection> connection_;
    std::thread worker_;
    std::atomic<std::thread::id> workerId_{};
};

// Runs on the calling thread, one statement at a time (the backup check's copy).
class DirectExecutor final : public Executor {
  public:
    explicit DirectExecutor(QString path) : path_(std::move(path)) {}
    ~DirectExecutor() override;

    void run(const std::function<void(Connection&)>& job) override;
    void post(std::function<void()> job) override;
    bool onExecutingThread() const override;
    void close() override;

  private:
    void open();

    QString path_;
    std::recursive_mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    std::exception_ptr stickyError_;
    std::unique_ptr<Connection> connection_;
    bool closed_ = false;
};

}  // namespace tavro::db
