/*
 * Runs hand-written SQL for a benchmark on a borrowed SQLite connection, preparing each distinct
 * text only once. Derived classes call write or query; both go through bound, which takes the
 * statement from prepare and fills its placeholders from left to right. There is one shared
 * statement per SQL text, so a row callback must not run the text whose rows it is reading. The
 * connection has to outlive the object, whose destructor finalizes the cached statements.
 */
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace tavro::bench {

// The hand-written references' statements: prepared once, kept across calls, bound by groups of
// texts and integers in order.
class RawStatements {
  public:
    explicit RawStatements(sqlite3* db) : db_(db) {}
    ~RawStatements() {
        for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    }
    // A copy would hold the same statement pointers, and both destructors would finalize them.
    RawStatements(const RawStatements&) = delete;
    RawStatements& operator=(const RawStatements&) = delete;

  protected:
    sqlite3_stmt* prepare(const std::string& sql) {
        auto it = cache_.find(sql);
        if (it == cache_.end()) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                                   nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(db_));
            it = cache_.emplace(sql, stmt).first;
        }
        // Done on the way in, so a statement left halfway by its last user starts afresh. A reset
        // keeps the old bindings, hence the second call.
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    // Binds the groups in order: texts, integers, texts, ...
    template <class... Groups>
    sqlite3_stmt* bound(const std::string& sql, const Groups&... groups) {
        sqlite3_stmt* stmt = prepare(sql);
        // Counts on across the groups, from SQLite's first index 1: five texts take 1 to 5 and
        // three integers after them 6 to 8, as in queueOutbox.
        int index = 0;
        auto bindGroup = [&](const auto& group) {
            for (const auto& value : group) {
                ++index;
                // SQLITE_TRANSIENT makes SQLite copy the text, because the cached statement
                // outlives the caller's temporary strings.
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
                    sqlite3_bind_text(stmt, index, value.c_str(), -1, SQLITE_TRANSIENT);
                else
                    sqlite3_bind_int64(stmt, index, value);
            }
        };
        (bindGroup(groups), ...);
        return stmt;
    }
    template <class... Groups>
    void write(const std::string& sql, const Groups&... groups) {
        sqlite3_stmt* stmt = bound(sql, groups...);
        if (sqlite3_step(stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    }
    template <class F>
    void query(const std::string& sql, const std::vector<std::string>& texts, F&& row) {
        sqlite3_stmt* stmt = bound(sql, texts);
        while (sqlite3_step(stmt) == SQLITE_ROW) row(stmt);
    }

    // The outbox rule: the entity's pending or failed row replaced by a new pending one.
    void queueOutbox(const std::string& operationId, const std::string& organizationId,
                     const std::string& type, const std::string& entity, const std::string& payload,
                     int64_t now) {
        write(
            "DELETE FROM sync_outbox WHERE entity_type = ? AND entity_id = ? AND status IN "
            "('pending', 'failed')",
            std::vector<std::string>{type, entity});
        write(
            "INSERT INTO sync_outbox (operation_id, organization_id, entity_type, entity_id, "
            "action, base_version, payload_json, occurred_at, status, attempts, created_at, "
            "updated_at) VALUES (?, ?, ?, ?, 'upsert', 0, ?, ?, 'pending', 0, ?, ?)",
            std::vector<std::string>{operationId, organizationId, type, entity, payload},
            std::vector<int64_t>{now, now, now});
    }

    sqlite3* db_;

  private:
    std::map<std::string, sqlite3_stmt*> cache_;
};

}  // namespace tavro::bench
