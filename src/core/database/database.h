#pragma once

#include "core/database/connection.h"
#include "core/database/expression.h"
#include "core/database/sql_value.h"
#include "core/database/table_info.h"
#include "core/database/watch.h"
#include "core/errors.h"

#include <QMetaObject>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace tavro::db {

enum class UpdateKind { Insert, Update, Delete, Any };

struct TableUpdate {
    QString table;
    UpdateKind kind;
    bool operator==(const TableUpdate&) const = default;
};

// A reference with ON DELETE CASCADE: a delete in `parent` also counts as one in `child`.
struct DeleteRule {
    const char* parent;
    const char* child;
};

// The tables a set of writes touched, widened by the delete rules.
std::vector<TableUpdate> widenUpdates(std::vector<TableUpdate> updates,
                                      const std::vector<DeleteRule>& rules);

class Database;
template <class Table>
class SelectQuery;

// Plain inserts given together, run in one transaction.
class Batch {
  public:
    template <class Table, class R>
    void insert(const Table& table, R row);
    template <class Table, class R>
    void insertOnConflictUpdate(const Table& table, R row);
    template <class Table, class R>
    void insertAll(const Table& table, const std::vector<R>& rows) {
        for (const auto& r : rows) insert(table, r);
    }

  private:
    friend class Database;
    explicit Batch(Database* db) : db_(db) {}
    Database* db_;
    std::vector<std::function<void()>> steps_;
};

// The typed SQL layer over one connection. Every method is synchronous and safe from any
// thread: on the database thread it runs inline, elsewhere it is queued there and awaited.
class Database {
  public:
    explicit Database(std::unique_ptr<Executor> executor);
    virtual ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs `job` on the database thread and returns its result.
    template <class F>
    auto run(F&& job) -> std::invoke_result_t<F, Connection&>;

    // Runs `body` with the database thread to itself; its writes take effect together, or not
    // at all when it throws (the error passes on). A transaction begun inside another is a
    // savepoint: its failure undoes only its own writes, and the outer body decides whether to
    // go on; nothing is committed before the outermost transaction ends.
    //
    // It takes the write lock at its start (BEGIN IMMEDIATE), so another process's writer is
    // waited for by the busy timeout instead of failing the upgrade to write at once.
    template <class F>
    auto transaction(F&& body) -> std::invoke_result_t<F>;
    // A transaction that only reads: begun deferred, so it never waits for another writer. A
    // write inside it is still possible, but may then fail at once with "database is locked".
    template <class F>
    auto readTransaction(F&& body) -> std::invoke_result_t<F>;
    bool inTransaction();

    template <class Table>
    SelectQuery<Table> select(const Table& table);

    template <class Table, class R>
    int64_t insert(const Table& table, const R& row);
    template <class Table, class R>
    void insertOnConflictUpdate(const Table& table, const R& row);
    template <class Table>
    bool replace(const Table& table, const typename Table::Row& row);
    // Writes the present fields of `row` into the rows `where` selects; returns the count.
    template <class Table>
    int64_t update(const Table& table, const typename Table::Companion& row, const Expr& where);
    template <class Table>
    int64_t deleteWhere(const Table& table, const Expr& where);

    void batch(const std::function<void(Batch&)>& build);

    std::vector<ResultRow> customSelect(const QString& sql,
                                        const std::vector<SqlValue>& params = {});
    // A free statement; tells no watcher.
    void customStatement(const QString& sql, const std::vector<SqlValue>& params = {});
    // A free write that tells the watchers of `updates` when it changed rows.
    int64_t customWrite(const QString& sql, const std::vector<SqlValue>& params,
                        std::vector<TableUpdate> updates);

    // A watched query over `tables`; `query` runs on the database thread, first at once and
    // again after every notified write to one of them. The reruns are coalesced: one that is
    // already queued takes in later writes, and statements waiting on the worker go first.
    template <class T>
    Watch<T>* watch(std::vector<QString> tables, std::function<T()> query,
                    QObject* parent = nullptr);

    void close();
    bool onDatabaseThread() const { return executor_->onExecutingThread(); }

    // Records writes for the watchers: at once, or when the running transaction ends.
    void notify(Connection& c, std::vector<TableUpdate> updates);
    void notify(Connection& c, const QString& table, UpdateKind kind);

    virtual const std::vector<DeleteRule>& deleteRules() const;

    // Where the statements run; watched queries queue their runs on it.
    Executor& executor() { return *executor_; }

  private:
    void runTransaction(const std::function<void()>& body, bool writes);
    void dispatch(std::vector<TableUpdate> updates);
    void schedule(const std::shared_ptr<WatchState>& state);
    void validate(const TableInfo& table, const ColumnMap& columns, bool inserting,
                  const std::function<QString()>& text) const {
        table.validateIntegrity(columns, inserting, text);
    }
    int64_t insertColumns(const TableInfo& table, const ColumnMap& columns, WriteKind kind);
    // An update or delete: tells the watchers of `table` when it changed rows.
    int64_t writeRows(const TableInfo& table, const QString& sql,
                      const std::vector<SqlValue>& params, UpdateKind kind);

    std::unique_ptr<Executor> executor_;
    std::shared_ptr<WatchRegistry> watches_;
    std::vector<TableUpdate> pending_;  // writes of the running transaction
};

template <class Table>
class SelectQuery {
  public:
    using Row = typename Table::Row;

    SelectQuery(Database* db, const Table* table) : db_(db), table_(table) {}

    SelectQuery where(const Expr& e) const {
        SelectQuery q = *this;
        q.where_ = q.where_ ? std::optional<Expr>(*q.where_ && e) : std::optional<Expr>(e);
        return q;
    }
    SelectQuery orderBy(std::vector<OrderingTerm> terms) const {
        SelectQuery q = *this;
        q.order_.insert(q.order_.end(), terms.begin(), terms.end());
        return q;
    }
    SelectQuery limit(int64_t count, std::optional<int64_t> offset = std::nullopt) const {
        SelectQuery q = *this;
        q.limit_ = count;
        q.offset_ = offset;
        return q;
    }

    std::vector<Row> get() const {
        std::vector<SqlValue> params;
        const QString sql = text(params);
        std::vector<Row> out;
        db_->run([&](Connection& c) {
            const ColumnReader columns(*table_);
            c.query(sql, params, [&](sqlite3_stmt* stmt) {
                out.emplace_back(Read{table_, StatementRow(stmt), &columns});
            });
        });
        return out;
    }
    // Exactly one row; a state error when there is none or several.
    Row getSingle() const {
        auto rows = atMostTwo().get();
        if (rows.size() != 1)
            throw StateError(rows.empty()
                                 ? QStringLiteral("Expected exactly one result, but found none.")
                                 : QStringLiteral("Expected exactly one result, but found more."));
        return std::move(rows.front());
    }
    // At most one row; a state error when there are several.
    std::optional<Row> getSingleOrNull() const {
        auto rows = atMostTwo().get();
        if (rows.size() > 1)
            throw StateError(QStringLiteral("Expected at most one result, but found more."));
        if (rows.empty()) return std::nullopt;
        return std::move(rows.front());
    }

    Watch<std::vector<Row>>* watch(QObject* parent = nullptr) const {
        SelectQuery q = *this;
        return db_->watch<std::vector<Row>>(
            {table_->actualTableName()}, [q] { return q.get(); }, parent);
    }

  private:
    // Reads the row straight into the result's storage: no temporary row to move in.
    struct Read {
        const Table* table;
        StatementRow row;
        const ColumnReader* columns;
        operator Row() const { return table->readRow(row, *columns); }  // NOLINT
    };

    // Two rows tell "one" from "several"; a smaller limit of the caller's stays.
    SelectQuery atMostTwo() const {
        SelectQuery q = *this;
        q.limit_ = limit_ ? std::min<int64_t>(*limit_, 2) : 2;
        return q;
    }

    QString text(std::vector<SqlValue>& params) const {
        const QString& select = table_->selectAllSql();
        if (!where_ && order_.empty() && !limit_) return select;
        QString sql;
        sql.reserve(select.size() + (where_ ? where_->sql.size() + 7 : 0) + 32 * order_.size() +
                    24);
        sql += select;
        if (where_) {
            sql += QLatin1String(" WHERE ");
            sql += where_->sql;
            params = where_->params;
        }
        for (size_t i = 0; i < order_.size(); ++i) {
            sql += i == 0 ? QLatin1String(" ORDER BY ") : QLatin1String(", ");
            sql += order_[i].column;
            sql += order_[i].descending ? QLatin1String(" DESC") : QLatin1String(" ASC");
        }
        if (limit_) {
            sql += QLatin1String(" LIMIT ?");
            params.push_back(*limit_);
            if (offset_) {
                sql += QLatin1String(" OFFSET ?");
                params.push_back(*offset_);
            }
        }
        return sql;
    }

    Database* db_;
    const Table* table_;
    std::optional<Expr> where_;
    std::vector<OrderingTerm> order_;
    std::optional<int64_t> limit_;
    std::optional<int64_t> offset_;
};

// ---------------------------------------------------------------------------------------------

template <class F>
auto Database::run(F&& job) -> std::invoke_result_t<F, Connection&> {
    using R = std::invoke_result_t<F, Connection&>;
    if constexpr (std::is_void_v<R>) {
        executor_->run([&](Connection& c) { job(c); });
    } else {
        std::optional<R> result;
        executor_->run([&](Connection& c) { result.emplace(job(c)); });
        return std::move(*result);
    }
}

template <class F>
auto Database::transaction(F&& body) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
        runTransaction([&] { body(); }, true);
    } else {
        std::optional<R> result;
        runTransaction([&] { result.emplace(body()); }, true);
        return std::move(*result);
    }
}

template <class F>
auto Database::readTransaction(F&& body) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
        runTransaction([&] { body(); }, false);
    } else {
        std::optional<R> result;
        runTransaction([&] { result.emplace(body()); }, false);
        return std::move(*result);
    }
}

template <class Table>
SelectQuery<Table> Database::select(const Table& table) {
    return SelectQuery<Table>(this, &table);
}

namespace detail {
template <class Table, class R>
ColumnMap columnsOf(const R& row) {
    if constexpr (std::is_same_v<R, typename Table::Row>)
        return row.toColumns(true);
    else
        return row.toColumns();
}
}  // namespace detail

template <class Table, class R>
int64_t Database::insert(const Table& table, const R& row) {
    const ColumnMap columns = detail::columnsOf<Table>(row);
    validate(table, columns, true, [&] { return row.toString(); });
    return insertColumns(table, columns, WriteKind::Insert);
}

template <class Table, class R>
void Database::insertOnConflictUpdate(const Table& table, const R& row) {
    const ColumnMap columns = detail::columnsOf<Table>(row);
    validate(table, columns, true, [&] { return row.toString(); });
    insertColumns(table, columns, WriteKind::Upsert);
}

template <class Table>
bool Database::replace(const Table& table, const typename Table::Row& row) {
    // Every column is in the map (omitNulls unset), so the column index is the map index.
    ColumnMap columns = row.toColumns(false);
    validate(table, columns, true, [&] { return row.toString(); });
    std::vector<SqlValue> params;
    params.reserve(table.replaceOrder().size());
    for (int i : table.replaceOrder()) params.push_back(columns[i].value);
    return writeRows(table, table.replaceSql(), params, UpdateKind::Update) > 0;
}

template <class Table>
int64_t Database::update(const Table& table, const typename Table::Companion& row,
                         const Expr& where) {
    ColumnMap columns = row.toColumns();
    validate(table, columns, false, [&] { return row.toString(); });
    if (columns.empty()) return 0;
    const QString sql = table.filteredSql(table.updateSql(columns), where);
    std::vector<SqlValue> params;
    params.reserve(columns.size() + where.params.size());
    for (auto& c : columns) params.push_back(std::move(c.value));
    params.insert(params.end(), where.params.begin(), where.params.end());
    return writeRows(table, sql, params, UpdateKind::Update);
}

template <class Table>
int64_t Database::deleteWhere(const Table& table, const Expr& where) {
    return writeRows(table, table.filteredSql(table.deleteSql(), where), where.params,
                     UpdateKind::Delete);
}

template <class T>
Watch<T>* Database::watch(std::vector<QString> tables, std::function<T()> query, QObject* parent) {
    auto* target = new Watch<T>(parent);
    auto state = std::make_shared<WatchState>();
    state->tables = std::move(tables);
    state->target = target;
    std::weak_ptr<WatchState> weak = state;
    state->rerun = [weak, query = std::move(query)] {
        auto st = weak.lock();
        if (!st) return;
        {
            std::lock_guard lock(st->mutex);
            if (!st->target) return;
        }
        std::shared_ptr<T> result;
        QString error;
        try {
            result = std::make_shared<T>(query());
        } catch (...) {
            error = errorText(std::current_exception());
        }
        std::lock_guard lock(st->mutex);
        auto* w = static_cast<Watch<T>*>(st->target);
        if (!w) return;
        QMetaObject::invokeMethod(
            w,
            [w, result, error] {
                if (result)
                    w->deliver(result);
                else
                    Q_EMIT w->failed(error);
            },
            Qt::QueuedConnection);
    };
    target->attach(watches_, state);
    watches_->add(state);
    schedule(state);
    return target;
}

template <class Table, class R>
void Batch::insert(const Table& table, R row) {
    steps_.push_back([db = db_, &table, row = std::move(row)] { db->insert(table, row); });
}

template <class Table, class R>
void Batch::insertOnConflictUpdate(const Table& table, R row) {
    steps_.push_back(
        [db = db_, &table, row = std::move(row)] { db->insertOnConflictUpdate(table, row); });
}

}  // namespace tavro::db
