#include "core/database/connection.h"

#include "core/errors.h"

#include <sqlite3.h>

namespace tavro::db {

Connection::Connection(const QString& path) {
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        const int code = db_ ? sqlite3_extended_errcode(db_) : rc;
        const QString msg = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SqliteException(code, msg);
    }
    sqlite3_extended_result_codes(db_, 1);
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

sqlite3_stmt* Connection::prepare(const QString& sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    // Filters with long IN lists make many one-off texts; keep the cache bounded.
    if (statements_.size() > 512) {
        for (auto& [text, stmt] : statements_) sqlite3_finalize(stmt);
        statements_.clear();
    }
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(db_, utf8.constData(), static_cast<int>(utf8.size()),
                           SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        fail();
    if (stmt == nullptr) throw SqliteException(SQLITE_MISUSE, QStringLiteral("empty statement"));
    statements_.emplace(sql, stmt);
    return stmt;
}

void Connection::bindValue(sqlite3_stmt* stmt, int index, const SqlValue& v) {
    switch (v.index()) {
        case 0: sqlite3_bind_null(stmt, index); break;
        case 1: sqlite3_bind_int64(stmt, index, std::get<int64_t>(v)); break;
        case 2: sqlite3_bind_double(stmt, index, std::get<double>(v)); break;
        case 3: {
            const QByteArray utf8 = std::get<QString>(v).toUtf8();
            sqlite3_bind_text(stmt, index, utf8.constData(), static_cast<int>(utf8.size()),
                              SQLITE_TRANSIENT);
            break;
        }
        case 4: {
            const QByteArray& b = std::get<QByteArray>(v);
            sqlite3_bind_blob(stmt, index, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            break;
        }
    }
}

void Connection::bind(sqlite3_stmt* stmt, const std::vector<SqlValue>& params, int first) {
    for (size_t i = 0; i < params.size(); ++i) bindValue(stmt, first + static_cast<int>(i), params[i]);
}

SqlValue Connection::columnValue(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_INTEGER: return static_cast<int64_t>(sqlite3_column_int64(stmt, column));
        case SQLITE_FLOAT: return sqlite3_column_double(stmt, column);
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
            return QByteArray(data, sqlite3_column_bytes(stmt, column));
        }
        default: return std::monostate{};
    }
}

int64_t Connection::execute(const QString& sql, const std::vector<SqlValue>& params) {
    sqlite3_stmt* stmt = prepare(sql);
    bind(stmt, params);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        sqlite3_reset(stmt);
        fail();
    }
    sqlite3_reset(stmt);
    return sqlite3_changes64(db_);
}

void Connection::query(const QString& sql, const std::vector<SqlValue>& params,
                       const std::function<void(sqlite3_stmt*)>& onRow) {
    sqlite3_stmt* stmt = prepare(sql);
    bind(stmt, params);
    struct Reset {
        sqlite3_stmt* s;
        ~Reset() { sqlite3_reset(s); }
    } reset{stmt};
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) onRow(stmt);
    if (rc != SQLITE_DONE) fail();
}

int64_t Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

// ---------------------------------------------------------------------------------------------

WorkerExecutor::WorkerExecutor(std::function<QString()> resolvePath)
    : resolvePath_(std::move(resolvePath)) {}

WorkerExecutor::~WorkerExecutor() { close(); }

void WorkerExecutor::close() {
    {
        std::lock_guard lock(mutex_);
        if (!started_ || stopping_) return;
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        if (std::this_thread::get_id() == workerId_)
            worker_.detach();
        else
            worker_.join();
    }
}

bool WorkerExecutor::onExecutingThread() const { return std::this_thread::get_id() == workerId_; }

void WorkerExecutor::start() {
    // Called with mutex_ held. Environment and folder first, on the caller: a failure here is
    // remembered and the opening is never tried again.
    started_ = true;
    try {
        path_ = resolvePath_();
    } catch (...) {
        stickyError_ = std::current_exception();
        return;
    }
    worker_ = std::thread([this] { loop(); });
    workerId_ = worker_.get_id();
    tasks_.emplace_front([this] { openOnWorker(); });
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

void WorkerExecutor::loop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

void WorkerExecutor::run(const std::function<void(Connection&)>& job) {
    if (onExecutingThread()) {
        job(*connection_);
        return;
    }
    struct Call {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::exception_ptr error;
    } call;
    {
        std::lock_guard lock(mutex_);
        if (!started_) start();
        if (stickyError_ && !worker_.joinable()) std::rethrow_exception(stickyError_);
        if (stopping_) throw StateError(QStringLiteral("The database is closed."));
        tasks_.emplace_back([this, &job, &call] {
            std::exception_ptr error;
            {
                std::unique_lock lock(mutex_);
                error = stickyError_;
            }
            if (!error) {
                try {
                    job(*connection_);
                } catch (...) {
                    error = std::current_exception();
                }
            }
            std::lock_guard done(call.m);
            call.error = error;
            call.done = true;
            call.cv.notify_one();
        });
    }
    wake_.notify_one();
    std::unique_lock lock(call.m);
    call.cv.wait(lock, [&] { return call.done; });
    if (call.error) std::rethrow_exception(call.error);
}

void WorkerExecutor::post(std::function<void(Connection&)> job) {
    if (onExecutingThread()) {
        // Keep arrival order: run after the current work.
        std::lock_guard lock(mutex_);
        tasks_.emplace_back([this, job = std::move(job)] {
            if (!stickyError_) job(*connection_);
        });
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (!started_) start();
        if (stopping_ || (stickyError_ && !worker_.joinable())) return;
        tasks_.emplace_back([this, job = std::move(job)] {
            bool failed;
            {
                std::lock_guard lock(mutex_);
                failed = static_cast<bool>(stickyError_);
            }
            if (!failed) job(*connection_);
        });
    }
    wake_.notify_one();
}

// ---------------------------------------------------------------------------------------------

DirectExecutor::~DirectExecutor() { close(); }

bool DirectExecutor::onExecutingThread() const { return owner_ == std::this_thread::get_id(); }

void DirectExecutor::open() {
    connection_ = std::make_unique<Connection>(path_);
    try {
        if (onOpen) onOpen(*connection_);
    } catch (...) {
        stickyError_ = std::current_exception();
        connection_.reset();
        throw;
    }
}

void DirectExecutor::run(const std::function<void(Connection&)>& job) {
    std::lock_guard lock(mutex_);
    const auto previous = owner_;
    owner_ = std::this_thread::get_id();
    struct Restore {
        DirectExecutor* self;
        std::thread::id previous;
        ~Restore() { self->owner_ = previous; }
    } restore{this, previous};
    if (stickyError_) std::rethrow_exception(stickyError_);
    if (closed_) throw StateError(QStringLiteral("The database is closed."));
    if (!connection_) {
        try {
            open();
        } catch (...) {
            if (!stickyError_) stickyError_ = std::current_exception();
            throw;
        }
    }
    job(*connection_);
}

void DirectExecutor::close() {
    std::lock_guard lock(mutex_);
    connection_.reset();
    closed_ = true;
}

}  // namespace tavro::db
