#include "core/database/connection.h"

#include "core/errors.h"

#include <QDebug>

#include <sqlite3.h>

#include <chrono>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#include <immintrin.h>
#define TAVRO_CPU_RELAX() _mm_pause()
#else
#define TAVRO_CPU_RELAX() std::this_thread::yield()
#endif

namespace tavro::db {

namespace {

// Statements hop to the worker one by one, so a short spin before sleeping saves two thread
// wake-ups per statement; the bound keeps an idle worker from burning a core.
constexpr auto kSpin = std::chrono::microseconds(50);
// How long queued reruns wait for the next statement of a burst, which would otherwise queue
// behind them; the burst's later writes then fold into the same reruns.
constexpr auto kBurstGap = std::chrono::microseconds(20);

template <class Done>
bool spinUntil(Done done, std::chrono::microseconds bound = kSpin) {
    static const bool worthSpinning = std::thread::hardware_concurrency() > 1;
    if (!worthSpinning) return done();
    const auto until = std::chrono::steady_clock::now() + bound;
    for (int i = 1;; ++i) {
        if (done()) return true;
        TAVRO_CPU_RELAX();
        if (i % 64 == 0 && std::chrono::steady_clock::now() > until) return done();
    }
}

// Past this many cached statements the idle ones are dropped; filters with long IN lists make
// many one-off texts.
constexpr size_t kStatementCacheLimit = 512;

constexpr int kBusyTimeoutMs = 5000;

}  // namespace

Connection::Connection(const QString& path, Access access) {
    // Before SQLite's first use in the process: the statistics would take a global lock for
    // every allocation. Refused harmlessly once SQLite is running.
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)configured;
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &db_,
                        (access == Access::ReadOnly ? SQLITE_OPEN_READONLY
                                                    : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                            SQLITE_OPEN_NOMUTEX,
                        nullptr);
    if (rc != SQLITE_OK) {
        const int code = db_ ? sqlite3_extended_errcode(db_) : rc;
        const QString msg =
            db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SqliteException(code, msg);
    }
    sqlite3_extended_result_codes(db_, 1);
    // Another connection's write (a backup check, a second program) is waited for instead of
    // failing at once with "database is locked".
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // A misspelt column name in double quotes is an error, never a string.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // SQLite falls back to reading when it may not write; every later write would then fail
    // with a raw error, so the opening fails here instead.
    if (access == Access::ReadWrite && sqlite3_db_readonly(db_, "main") == 1) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw StateError(QStringLiteral("The database file %1 cannot be written. Give this user "
                                        "write access to it and to its folder, and start again.")
                             .arg(path));
    }
}

Connection::~Connection() {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
}

void Connection::fail() const {
    throw SqliteException(sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)));
}

void Connection::check(int rc) const {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) fail();
}

void Connection::ensureTransactionAlive() const {
    if (transactionDepth > 0 && sqlite3_get_autocommit(db_))
        throw StateError(QStringLiteral("The transaction was rolled back after an error."));
}

sqlite3_stmt* Connection::prepare(const QString& sql) {
    ensureTransactionAlive();
    sqlite3_stmt* stmt = nullptr;
    if (auto it = byBuffer_.find(sql.constData());
        it != byBuffer_.end() && it->second.size == sql.size())
        stmt = it->second.stmt;
    else if (auto found = statements_.find(sql); found != statements_.end())
        stmt = found->second;
    if (stmt) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return stmt;
    }
    if (statements_.size() >= kStatementCacheLimit) {
        // A statement that is still stepping (an outer query) stays.
        for (auto i = statements_.begin(); i != statements_.end();) {
            if (sqlite3_stmt_busy(i->second)) {
                ++i;
            } else {
                byBuffer_.erase(i->first.constData());
                sqlite3_finalize(i->second);
                i = statements_.erase(i);
            }
        }
    }
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(db_, utf8.constData(), static_cast<int>(utf8.size()),
                           SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        fail();
    if (stmt == nullptr) throw SqliteException(SQLITE_MISUSE, QStringLiteral("empty statement"));
    const QString& key = statements_.emplace(sql, stmt).first->first;
    // A literal or raw-data text has no buffer of its own that the key could keep alive.
    if (key.data_ptr().isMutable()) byBuffer_[key.constData()] = {stmt, key.size()};
    return stmt;
}

void Connection::bindValue(sqlite3_stmt* stmt, int index, const SqlValue& v) {
    switch (v.index()) {
        case 0:
            sqlite3_bind_null(stmt, index);
            break;
        case 1:
            sqlite3_bind_int64(stmt, index, std::get<int64_t>(v));
            break;
        case 2:
            sqlite3_bind_double(stmt, index, std::get<double>(v));
            break;
        case 3: {
            // A UTF-8 file converts the text as it is bound, so nothing is copied first; the
            // value outlives the statement's run in any case.
            const QString& text = std::get<QString>(v);
            sqlite3_bind_text16(stmt, index, text.constData(),
                                static_cast<int>(text.size() * sizeof(QChar)), SQLITE_STATIC);
            break;
        }
        case 4: {
            const QByteArray& b = std::get<QByteArray>(v);
            sqlite3_bind_blob(stmt, index, b.constData(), static_cast<int>(b.size()),
                              SQLITE_TRANSIENT);
            break;
        }
    }
}

void Connection::bind(sqlite3_stmt* stmt, const std::vector<SqlValue>& params, int first) {
    for (size_t i = 0; i < params.size(); ++i)
        bindValue(stmt, first + static_cast<int>(i), params[i]);
}

SqlValue Connection::columnValue(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_INTEGER:
            return static_cast<int64_t>(sqlite3_column_int64(stmt, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, column);
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
            return QByteArray(data, sqlite3_column_bytes(stmt, column));
        }
        default:
            return std::monostate{};
    }
}

void Connection::stepToEnd(sqlite3_stmt* stmt) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        // Read the error before the reset can replace it.
        const SqliteException error(sqlite3_extended_errcode(db_),
                                    QString::fromUtf8(sqlite3_errmsg(db_)));
        sqlite3_reset(stmt);
        throw error;
    }
    sqlite3_reset(stmt);
}

int64_t Connection::execute(const QString& sql, const std::vector<SqlValue>& params) {
    sqlite3_stmt* stmt = prepare(sql);
    Bindings bindings(stmt);
    bindings.bindAll(params);
    stepToEnd(stmt);
    return sqlite3_changes64(db_);
}

void Connection::query(const QString& sql, const std::vector<SqlValue>& params,
                       const std::function<void(sqlite3_stmt*)>& onRow) {
    sqlite3_stmt* stmt = prepare(sql);
    Bindings bindings(stmt);
    bindings.bindAll(params);
    struct Reset {
        sqlite3_stmt* s;
        ~Reset() { sqlite3_reset(s); }
    } reset{stmt};
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) onRow(stmt);
    if (rc != SQLITE_DONE) fail();
}

void Connection::executeScript(const QString& sql) {
    ensureTransactionAlive();
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        sqlite3_free(error);
        fail();
    }
}

int64_t Connection::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(db_);
}
int64_t Connection::changes() const {
    return sqlite3_changes64(db_);
}

// ---------------------------------------------------------------------------------------------

void Bindings::bind(int index, const SqlValue& v) {
    if (v.index() != 3) {
        Connection::bindValue(stmt_, index, v);
        return;
    }
    texts_.push_back(std::get<QString>(v).toUtf8());
    const QByteArray& utf8 = texts_.back();
    sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_STATIC);
}

void Bindings::bindAll(const std::vector<SqlValue>& params, int first) {
    for (size_t i = 0; i < params.size(); ++i) bind(first + static_cast<int>(i), params[i]);
}

// ---------------------------------------------------------------------------------------------

// Each read takes the column's value once: the sqlite3_column_* calls check the statement
// and the error state on every call, which adds up over many rows of many columns.
bool StatementRow::isNull(int column) const {
    return sqlite3_value_type(sqlite3_column_value(stmt_, column)) == SQLITE_NULL;
}

const char* StatementRow::storedText(int column, qsizetype& size) const {
    sqlite3_value* v = sqlite3_column_value(stmt_, column);
    if (sqlite3_value_type(v) != SQLITE_TEXT) return nullptr;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    size = sqlite3_value_bytes(v);
    return text;
}

QString StatementRow::text(int column, const char* name) const {
    qsizetype size = 0;
    if (const char* bytes = storedText(column, size)) return QString::fromUtf8(bytes, size);
    return readText(Connection::columnValue(stmt_, column), name);
}

int64_t StatementRow::integer(int column, const char* name) const {
    sqlite3_value* v = sqlite3_column_value(stmt_, column);
    if (sqlite3_value_type(v) == SQLITE_INTEGER) return sqlite3_value_int64(v);
    return readInteger(Connection::columnValue(stmt_, column), name);
}

QDateTime StatementRow::dateTime(int column, const char* name) const {
    return QDateTime::fromSecsSinceEpoch(integer(column, name));
}

std::optional<QString> StatementRow::nullableText(int column, const char* name) const {
    if (isNull(column)) return std::nullopt;
    return text(column, name);
}
std::optional<int64_t> StatementRow::nullableInteger(int column, const char* name) const {
    sqlite3_value* v = sqlite3_column_value(stmt_, column);
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            return sqlite3_value_int64(v);
        case SQLITE_NULL:
            return std::nullopt;
        default:
            return readInteger(Connection::columnValue(stmt_, column), name);
    }
}
std::optional<bool> StatementRow::nullableBoolean(int column, const char* name) const {
    if (isNull(column)) return std::nullopt;
    return boolean(column, name);
}
std::optional<QDateTime> StatementRow::nullableDateTime(int column, const char* name) const {
    if (isNull(column)) return std::nullopt;
    return dateTime(column, name);
}

// ---------------------------------------------------------------------------------------------

// A caller waiting for its job on the worker: it spins briefly, then sleeps.
struct WorkerExecutor::Call {
    explicit Call(const std::function<void(Connection&)>& j) : job(&j) {}
    const std::function<void(Connection&)>* job;
    std::atomic<bool> done{false};
    std::mutex m;
    std::condition_variable cv;
    bool sleeping = false;  // guarded by m
    std::exception_ptr error;

    void finish(std::exception_ptr e) {
        error = std::move(e);
        std::lock_guard lock(m);
        done.store(true, std::memory_order_release);
        if (sleeping) cv.notify_one();
    }
    void wait() {
        auto isDone = [this] { return done.load(std::memory_order_acquire); };
        if (!spinUntil(isDone)) {
            std::unique_lock lock(m);
            sleeping = true;
            cv.wait(lock, isDone);
            return;
        }
        // finish() may still hold the mutex that dies with this call.
        std::lock_guard lock(m);
    }
};

WorkerExecutor::WorkerExecutor(std::function<QString()> resolvePath)
    : resolvePath_(std::move(resolvePath)) {}

WorkerExecutor::~WorkerExecutor() {
    close();
}

void WorkerExecutor::close() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        // Also before the first statement: a closed database never opens.
        stopping_ = true;
        if (!worker_.joinable()) return;
    }
    wake_.notify_all();
    if (std::this_thread::get_id() == workerId_.load()) {
        worker_.detach();
        return;
    }
    worker_.join();
    connection_.reset();
}

bool WorkerExecutor::onExecutingThread() const {
    return std::this_thread::get_id() == workerId_.load(std::memory_order_relaxed);
}

void WorkerExecutor::startLocked() {
    // Environment and folder first, on the caller: a failure here is remembered and the
    // opening is never tried again.
    started_ = true;
    try {
        path_ = resolvePath_();
    } catch (...) {
        stickyError_ = std::current_exception();
        return;
    }
    // The opening goes first; statements queue behind it.
    tasks_.emplace_front([this] { openOnWorker(); });
    hasTasks_.store(true, std::memory_order_release);
    hasStatements_.store(true, std::memory_order_release);
    worker_ = std::thread([this] { loop(); });
    workerId_.store(worker_.get_id());
}

void WorkerExecutor::openOnWorker() {
    try {
        connection_ = std::make_unique<Connection>(path_);
        if (onOpen) onOpen(*connection_);
    } catch (...) {
        std::lock_guard lock(mutex_);
        stickyError_ = std::current_exception();
    }
}

void WorkerExecutor::enqueueLocked(std::function<void()> task) {
    tasks_.push_back(std::move(task));
    hasTasks_.store(true, std::memory_order_release);
    hasStatements_.store(true, std::memory_order_release);
    if (sleeping_) wake_.notify_one();
}

void WorkerExecutor::loop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            auto idle = [this] { return tasks_.empty() && background_.empty(); };
            if (idle() && !stopping_) {
                lock.unlock();
                spinUntil([this] { return hasTasks_.load(std::memory_order_acquire); });
                lock.lock();
            }
            if (idle() && !stopping_) {
                sleeping_ = true;
                wake_.wait(lock, [&] { return stopping_ || !idle(); });
                sleeping_ = false;
            }
            if (idle()) return;
            if (tasks_.empty() && !stopping_) {
                lock.unlock();
                spinUntil([this] { return hasStatements_.load(std::memory_order_acquire); },
                          kBurstGap);
                lock.lock();
            }
            auto& queue = tasks_.empty() ? background_ : tasks_;
            task = std::move(queue.front());
            queue.pop_front();
            hasTasks_.store(!idle(), std::memory_order_release);
            hasStatements_.store(!tasks_.empty(), std::memory_order_release);
        }
        try {
            task();
        } catch (const std::exception& e) {
            // Posted work has no caller to report to; the watched queries report their own.
            qWarning("A queued database job failed: %s", e.what());
        } catch (...) {
            qWarning("A queued database job failed.");
        }
    }
}

void WorkerExecutor::run(const std::function<void(Connection&)>& job) {
    if (onExecutingThread()) {
        if (stickyError_) std::rethrow_exception(stickyError_);
        job(*connection_);
        return;
    }
    Call call(job);
    {
        std::lock_guard lock(mutex_);
        if (stopping_) throw StateError(QStringLiteral("The database is closed."));
        if (!started_) startLocked();
        if (stickyError_ && !worker_.joinable()) std::rethrow_exception(stickyError_);
        // Two pointers: the task fits in std::function without an allocation of its own.
        enqueueLocked([this, &call] {
            std::exception_ptr error = stickyError_;
            if (!error) {
                try {
                    (*call.job)(*connection_);
                } catch (...) {
                    error = std::current_exception();
                }
            }
            call.finish(std::move(error));
        });
    }
    call.wait();
    if (call.error) std::rethrow_exception(call.error);
}

void WorkerExecutor::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        if (!started_) startLocked();
        if (worker_.joinable()) {
            background_.push_back(std::move(job));
            hasTasks_.store(true, std::memory_order_release);
            if (sleeping_) wake_.notify_one();
            return;
        }
    }
    // The opening failed before a worker existed: the job meets that error at once.
    job();
}

// ---------------------------------------------------------------------------------------------

DirectExecutor::~DirectExecutor() {
    close();
}

bool DirectExecutor::onExecutingThread() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void DirectExecutor::open() {
    connection_ = std::make_unique<Connection>(path_);
    try {
        if (onOpen) onOpen(*connection_);
    } catch (...) {
        connection_.reset();
        throw;
    }
}

void DirectExecutor::run(const std::function<void(Connection&)>& job) {
    std::lock_guard lock(mutex_);
    const auto previous = owner_.load();
    owner_.store(std::this_thread::get_id());
    struct Restore {
        DirectExecutor* self;
        std::thread::id previous;
        ~Restore() { self->owner_.store(previous); }
    } restore{this, previous};
    if (stickyError_) std::rethrow_exception(stickyError_);
    if (closed_) throw StateError(QStringLiteral("The database is closed."));
    if (!connection_) {
        try {
            open();
        } catch (...) {
            stickyError_ = std::current_exception();
            throw;
        }
    }
    job(*connection_);
}

void DirectExecutor::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
    }
    job();
}

void DirectExecutor::close() {
    std::lock_guard lock(mutex_);
    connection_.reset();
    closed_ = true;
}

}  // namespace tavro::db
