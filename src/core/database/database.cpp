/*
 * Runs typed and free SQL as jobs on the executor's connection and tells watched queries which
 * tables changed. A write made outside a transaction is dispatched at once, while one made inside
 * is collected in pending_ until the outermost transaction ends. Dispatching widens the writes by
 * the delete rules, looks up the watches that read those tables and posts one rerun for each.
 * pending_ has no lock of its own, because it is touched only inside jobs that hold the
 * connection.
 */
#include "core/database/database.h"

#include <sqlite3.h>

#include <algorithm>

namespace tavro::db {

// Works through a list of open updates, so rules chain: with a→b and b→c, a delete in a yields a,
// b and c. Inserts and updates pass through without widening. Rules that form a cycle still end,
// because an update already in the result is skipped.
std::vector<TableUpdate> widenUpdates(std::vector<TableUpdate> work,
                                      const std::vector<DeleteRule>& rules) {
    std::vector<TableUpdate> result;
    auto known = [&](const TableUpdate& u) {
        return std::find(result.begin(), result.end(), u) != result.end();
    };
    while (!work.empty()) {
        TableUpdate u = std::move(work.back());
        work.pop_back();
        if (known(u)) continue;
        result.push_back(u);
        // Any may include a delete, so it cascades too.
        if (u.kind != UpdateKind::Delete && u.kind != UpdateKind::Any) continue;
        for (const auto& rule : rules) {
            if (u.table != QLatin1String(rule.parent)) continue;
            TableUpdate child{QString::fromUtf8(rule.child), UpdateKind::Delete};
            if (!known(child)) work.push_back(std::move(child));
        }
    }
    return result;
}

Database::Database(std::unique_ptr<Executor> executor)
    : executor_(std::move(executor)), watches_(std::make_shared<WatchRegistry>()) {}

// The executor goes first: closing it runs the queued jobs, which may still use the watches and
// the other members.
Database::~Database() {
    executor_->close();
    watches_->detachAll();
}

void Database::close() {
    executor_->close();
}

const std::vector<DeleteRule>& Database::deleteRules() const {
    static const std::vector<DeleteRule> none;
    return none;
}

bool Database::inTransaction() {
    return run([](Connection& c) { return c.transactionDepth > 0; });
}

// The depth picks the command: 0 begins a real transaction, while a body nested once runs at depth
// 1 under the savepoint tavro_1. The whole body is one executor job, so statements it issues on
// this thread run inline.
void Database::runTransaction(const std::function<void()>& body, bool writes) {
    executor_->run([&](Connection& c) {
        const int depth = c.transactionDepth;
        const QString savepoint = QStringLiteral("tavro_%1").arg(depth);
        c.execute(depth > 0 ? QStringLiteral("SAVEPOINT ") + savepoint
                  : writes  ? QStringLiteral("BEGIN IMMEDIATE")
                            : QStringLiteral("BEGIN"));
        // Counted only after the begin succeeded, so a failed begin leaves the depth as it was.
        ++c.transactionDepth;
        try {
            body();
        } catch (...) {
            // Lowered before the rollback statements, so the depth is right even if one of them
            // throws.
            --c.transactionDepth;
            if (depth == 0) {
                // The result is ignored on purpose: the body's error must reach the caller, and
                // SQLite may have ended the transaction already.
                sqlite3_exec(c.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
                dispatch(std::exchange(pending_, {}));
            } else if (!sqlite3_get_autocommit(c.handle())) {
                // ROLLBACK TO undoes the writes but keeps the savepoint open; the RELEASE after it
                // removes it.
                c.execute(QStringLiteral("ROLLBACK TO ") + savepoint);
                c.execute(QStringLiteral("RELEASE ") + savepoint);
            }
            // Otherwise SQLite rolled the whole transaction back itself; the outer levels
            // refuse to go on (Connection::ensureTransactionAlive).
            throw;
        }
        --c.transactionDepth;
        // An inner level leaves pending_ alone, since its writes can still be undone by the outer
        // one.
        if (depth > 0) {
            c.execute(QStringLiteral("RELEASE ") + savepoint);
            return;
        }
        try {
            c.execute(QStringLiteral("COMMIT"));
        } catch (...) {
            // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail.
            sqlite3_exec(c.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            dispatch(std::exchange(pending_, {}));
            throw;
        }
        dispatch(std::exchange(pending_, {}));
    });
}

void Database::notify(Connection& c, const QString& table, UpdateKind kind) {
    if (c.transactionDepth > 0) {
        const TableUpdate update{table, kind};
        if (std::find(pending_.begin(), pending_.end(), update) == pending_.end())
            pending_.push_back(update);
        return;
    }
    if (watches_->empty()) return;
    dispatch({{table, kind}});
}

void Database::notify(Connection& c, std::vector<TableUpdate> updates) {
    if (c.transactionDepth > 0) {
        for (auto& u : updates)
            if (std::find(pending_.begin(), pending_.end(), u) == pending_.end())
                pending_.push_back(std::move(u));
        return;
    }
    dispatch(std::move(updates));
}

// The kinds matter only for the widening; after it, each table is looked up once.
void Database::dispatch(std::vector<TableUpdate> updates) {
    if (updates.empty() || watches_->empty()) return;
    const auto widened = widenUpdates(std::move(updates), deleteRules());
    std::vector<QString> tables;
    for (const auto& u : widened)
        if (std::find(tables.begin(), tables.end(), u.table) == tables.end())
            tables.push_back(u.table);
    for (const auto& state : watches_->readers(tables)) schedule(state);
}

void Database::schedule(const std::shared_ptr<WatchState>& state) {
    {
        // The lock ends before post(), because the direct executor runs the job at once and the
        // job takes this mutex again.
        std::lock_guard lock(state->mutex);
        if (state->queued || !state->target) return;
        state->queued = true;
    }
    std::weak_ptr<WatchState> weak = state;
    executor_->post([weak] {
        auto st = weak.lock();
        if (!st) return;
        {
            std::lock_guard lock(st->mutex);
            // Cleared before the rerun reads, so a write that arrives during it queues another.
            // Three writes before this point share one rerun.
            st->queued = false;
        }
        st->rerun();
    });
}

int64_t Database::insertColumns(const TableInfo& table, const ColumnMap& columns, WriteKind kind) {
    const QString& sql = table.writeSql(columns, kind);
    return run([&](Connection& c) {
        sqlite3_stmt* stmt = c.prepare(sql);
        Bindings bindings(stmt);
        for (size_t i = 0; i < columns.size(); ++i)
            bindings.bind(static_cast<int>(i) + 1, columns[i].value);
        c.stepToEnd(stmt);
        // Read within the same job, before another insert can change it. An upsert that only
        // updated a row does not set it, so the value is meaningful for plain inserts.
        const int64_t rowid = c.lastInsertRowId();
        notify(c, table.actualTableName(), UpdateKind::Insert);
        return rowid;
    });
}

int64_t Database::writeRows(const TableInfo& table, const QString& sql,
                            const std::vector<SqlValue>& params, UpdateKind kind) {
    return run([&](Connection& c) {
        const int64_t changed = c.execute(sql, params);
        if (changed > 0) notify(c, table.actualTableName(), kind);
        return changed;
    });
}

std::vector<ResultRow> Database::customSelect(const QString& sql,
                                              const std::vector<SqlValue>& params) {
    std::vector<ResultRow> rows;
    run([&](Connection& c) {
        // The column names are built at the first row and shared by all rows of the result.
        std::shared_ptr<QStringList> names;
        c.query(sql, params, [&](sqlite3_stmt* stmt) {
            const int n = sqlite3_column_count(stmt);
            if (!names) {
                names = std::make_shared<QStringList>();
                for (int i = 0; i < n; ++i)
                    names->append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
            }
            std::vector<SqlValue> values;
            values.reserve(n);
            for (int i = 0; i < n; ++i) values.push_back(Connection::columnValue(stmt, i));
            rows.emplace_back(names, std::move(values));
        });
    });
    return rows;
}

void Database::customStatement(const QString& sql, const std::vector<SqlValue>& params) {
    run([&](Connection& c) {
        // Free statements may hold several commands or PRAGMAs that return rows.
        if (params.empty() && !sql.trimmed().isEmpty())
            c.executeScript(sql);
        else
            c.execute(sql, params);
    });
}

int64_t Database::customWrite(const QString& sql, const std::vector<SqlValue>& params,
                              std::vector<TableUpdate> updates) {
    return run([&](Connection& c) {
        const int64_t changed = c.execute(sql, params);
        if (changed > 0) notify(c, std::move(updates));
        return changed;
    });
}

// `build` runs on the caller and only records steps, so if it throws, no transaction has begun.
// The steps then run in the order they were added, and one that fails undoes those before it.
void Database::batch(const std::function<void(Batch&)>& build) {
    Batch b(this);
    build(b);
    transaction([&] {
        for (const auto& step : b.steps_) step();
    });
}

}  // namespace tavro::db
