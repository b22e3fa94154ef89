#include "features/operations/system/audit_reads.h"

#include "core/database/search_indexes.h"
#include "features/operations/sql_reads.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tavro {

namespace {

// Rows looked at newest first, through the time index, before a search that matches rarely
// goes over to one pass over the table: each row of the index walk costs a look-up in the
// table, a row of the pass does not.
// Pages grow from the first, which most often holds the whole list already.
constexpr int kFirstPageRows = 128;
constexpr int kLargestPageRows = 2048;
constexpr int kNewestFirstRows = 20000;
constexpr int64_t kPassChunkRows = 50000;
// Candidates of the search index read per trip to the database thread.
constexpr size_t kCandidateChunkRows = 4096;

bool isSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Not QString::fromUcs4, which takes a leading U+FEFF for a byte-order mark and drops it.
QString textOf(std::initializer_list<char32_t> chars) {
    QString out;
    for (const char32_t c : chars) {
        const auto units = QChar::fromUcs4(c);
        out.append(QStringView(units));
    }
    return out;
}

QString lowerOf(char32_t c) {
    return textOf({c}).toLower();
}

// What the case rules of QString::toLower are, per code point, found once by asking Qt: the
// lowering of UTF-8 text without building a QString for each row, and what a search text can
// be found through in SQL.
class CaseTables {
  public:
    static const CaseTables& get() {
        static const CaseTables tables;
        return tables;
    }

    // Appends the lower-case form of `text` to `out`, exactly as QString::toLower writes it
    // (lower-casing maps each code point on its own).
    void appendLower(std::string_view text, std::string& out) const {
        const size_t start = out.size();
        const auto* s = reinterpret_cast<const unsigned char*>(text.data());
        const size_t n = text.size();
        size_t i = 0;
        while (i < n) {
            const unsigned char b = s[i];
            if (b < 0x80) {
                out.push_back(b >= 'A' && b <= 'Z' ? char(b + 32) : char(b));
                ++i;
                continue;
            }
            char32_t c = 0;
            size_t len = 0;
            if (b >= 0xC2 && b <= 0xDF) {
                len = 2;
                c = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                len = 3;
                c = b & 0x0F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                len = 4;
                c = b & 0x07;
            }
            bool valid = len != 0 && i + len <= n;
            for (size_t k = 1; valid && k < len; ++k) {
                valid = (s[i + k] & 0xC0) == 0x80;
                c = (c << 6) | (s[i + k] & 0x3F);
            }
            if (valid) {
                valid = !(len == 3 && (c < 0x800 || isSurrogate(c))) &&
                        !(len == 4 && (c < 0x10000 || c > 0x10FFFF));
            }
            if (!valid) {
                // Not UTF-8: lower what Qt reads of it, as a loaded row would be.
                out.resize(start);
                out += QString::fromUtf8(text.data(), qsizetype(n)).toLower().toStdString();
                return;
            }
            if (c < 0x10000 && bmp_[c] < 0) {
                out.append(text.data() + i, len);
            } else if (c < 0x10000) {
                out += lowered_[size_t(bmp_[c])];
            } else if (QChar::toLower(c) == c) {
                out.append(text.data() + i, len);
            } else {
                out += lowerOf(c).toStdString();
            }
            i += len;
        }
    }

    // What SQL can narrow the rows to for a lower-case search key, keeping every row that
    // matches. A key whose letters nothing else lowers to is found as it is. Otherwise LIKE,
    // which folds only ASCII letters: every letter of the key outside ASCII must then be one
    // that nothing else lowers to, and the few letters outside ASCII that lower to one of the
    // key's ASCII letters are looked for as they are.
    struct Prefilter {
        bool like = false;  // else: the key itself, found with instr
        std::string text;
        std::vector<std::string> alsoContaining;
    };
    std::optional<Prefilter> prefilter(const QString& key) const {
        Prefilter p;
        const auto chars = key.toUcs4();
        for (const char32_t c : chars) {
            if (reachedFromOthers_.count(c) == 0) continue;
            if (c >= 0x80) return std::nullopt;
            p.like = true;
        }
        if (!p.like) {
            p.text = key.toStdString();
            return p;
        }
        for (const char32_t c : chars) {
            if (c == '%' || c == '_' || c == '\\') p.text.push_back('\\');
            p.text += textOf({c}).toStdString();
        }
        p.text = "%" + p.text + "%";
        for (const auto& [text, lower] : toAscii_) {
            if (std::any_of(lower.begin(), lower.end(), [&](char32_t x) {
                    return std::find(chars.begin(), chars.end(), x) != chars.end();
                }))
                p.alsoContaining.push_back(text);
        }
        return p;
    }

  private:
    CaseTables() : bmp_(0x10000, -1) {
        auto note = [&](char32_t c, const QString& lower) {
            for (const char32_t x : lower.toUcs4()) {
                if (x != c) reachedFromOthers_.insert(x);
            }
            if (c >= 0x80 &&
                std::any_of(lower.begin(), lower.end(), [](QChar x) { return x.unicode() < 0x80; }))
                toAscii_.emplace_back(textOf({c}).toStdString(), lower.toUcs4());
        };
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (isSurrogate(c)) continue;
            const QString lower = lowerOf(c);
            if (lower.size() == 1 && lower.front().unicode() == c) continue;
            bmp_[c] = int32_t(lowered_.size());
            lowered_.push_back(lower.toStdString());
            note(c, lower);
        }
        for (char32_t c = 0x10000; c <= 0x10FFFF; ++c) {
            if (QChar::toLower(c) != c) note(c, lowerOf(c));
        }
    }

    std::vector<int32_t> bmp_;  // index into lowered_, or -1 when the code point stays
    std::vector<std::string> lowered_;
    std::unordered_set<char32_t> reachedFromOthers_;  // in the lowering of another code point
    // Outside ASCII and lowering to some ASCII letter: the code point and its lowering.
    std::vector<std::pair<std::string, QList<uint>>> toAscii_;
};

// What the search index can be asked for a key. The index folds case as SQLite does, the list
// compares QString::toLower texts: a trigram of the key is asked for only where every row
// whose lower-case text holds it holds it in the index too. That needs, for each letter that
// Qt lowers to another, SQLite's folding to agree; Qt's answer is found per code point, and
// SQLite's by asking a small index in memory, so the check holds for the library that runs.
class IndexFolding {
  public:
    static const IndexFolding& get() {
        static const IndexFolding folding;
        return folding;
    }

    // The index's query for a lower-case key: an AND of its trusted trigrams, or none when
    // the key has none (shorter than three letters, or only letters SQLite folds otherwise).
    std::optional<std::string> query(const QString& key) const {
        if (!usable_ || !QStringView(key).isValidUtf16()) return std::nullopt;
        const auto chars = key.toUcs4();
        const qsizetype n = chars.size();
        std::vector<bool> trusted(size_t(n), true);
        for (qsizetype p = 0; p < n; ++p) {
            const char32_t c = chars[p];
            if (untrusted_.count(c) != 0) trusted[size_t(p)] = false;
            // The first letter of a longer lowering stands for a letter of its own in the
            // index when the rest of that lowering would follow it.
            if (heads_.count(c) != 0 && (p + 1 == n || untrusted_.count(chars[p + 1]) != 0))
                trusted[size_t(p)] = false;
        }
        std::vector<std::string> trigrams;
        for (qsizetype p = 0; p + 3 <= n; ++p) {
            if (!trusted[size_t(p)] || !trusted[size_t(p + 1)] || !trusted[size_t(p + 2)]) continue;
            std::string t =
                textOf({char32_t(chars[p]), char32_t(chars[p + 1]), char32_t(chars[p + 2])})
                    .toStdString();
            if (std::find(trigrams.begin(), trigrams.end(), t) == trigrams.end())
                trigrams.push_back(std::move(t));
        }
        if (trigrams.empty()) return std::nullopt;
        std::string out;
        for (const auto& t : trigrams) {
            if (!out.empty()) out += " AND ";
            out += '"';
            for (const char b : t) {
                if (b == '"') out += '"';
                out += b;
            }
            out += '"';
        }
        return out;
    }

  private:
    IndexFolding() {
        // Qt may read a stored text's bytes otherwise than SQLite does, or a NUL may end it.
        untrusted_ = {0, 0xFFFD};
        std::vector<std::pair<char32_t, char32_t>> single;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            // Outside the first plane every lowering is one letter, as QChar gives it.
            if (isSurrogate(c) || (c >= 0x10000 && QChar::toLower(c) == c)) continue;
            const auto lower = lowerOf(c).toUcs4();
            if (lower.size() == 1) {
                if (char32_t(lower.front()) != c) single.emplace_back(c, char32_t(lower.front()));
                continue;
            }
            heads_.insert(char32_t(lower.front()));
            for (qsizetype i = 1; i < lower.size(); ++i) untrusted_.insert(char32_t(lower[i]));
        }
        usable_ = probe(single);
    }

    // Marks untrusted each lower-case letter that SQLite folds otherwise than a letter Qt
    // lowers to it; false when SQLite cannot answer (no trigram index in this library).
    bool probe(const std::vector<std::pair<char32_t, char32_t>>& single) {
        sqlite3* mem = nullptr;
        struct Close {
            sqlite3*& db;
            ~Close() { sqlite3_close_v2(db); }
        } close{mem};
        if (sqlite3_open_v2(":memory:", &mem, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK)
            return false;
        auto prepare = [&](const char* sql) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(mem, sql, -1, &stmt, nullptr);
            return stmt;
        };
        if (sqlite3_exec(mem,
                         "CREATE VIRTUAL TABLE letters USING fts5(t, tokenize='trigram', "
                         "detail='none'); BEGIN",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        auto thrice = [](char32_t c) { return textOf({c, c, c}).toStdString(); };
        sqlite3_stmt* add = prepare("INSERT INTO letters(rowid, t) VALUES (?, ?)");
        sqlite3_stmt* find = prepare("SELECT rowid FROM letters WHERE letters MATCH ?");
        struct Finalize {
            sqlite3_stmt* a;
            sqlite3_stmt* b;
            ~Finalize() {
                sqlite3_finalize(a);
                sqlite3_finalize(b);
            }
        } finalize{add, find};
        if (!add || !find) return false;
        for (const auto& [c, lower] : single) {
            const std::string text = thrice(c);
            sqlite3_bind_int64(add, 1, int64_t(c));
            sqlite3_bind_text(add, 2, text.data(), int(text.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(add) != SQLITE_DONE) return false;
            sqlite3_reset(add);
        }
        if (sqlite3_exec(mem, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
        std::unordered_map<char32_t, std::unordered_set<int64_t>> foundBy;
        for (const auto& [c, lower] : single) {
            if (foundBy.count(lower) != 0) continue;
            auto& found = foundBy[lower];
            const std::string text = '"' + thrice(lower) + '"';
            sqlite3_bind_text(find, 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
            int rc;
            while ((rc = sqlite3_step(find)) == SQLITE_ROW)
                found.insert(sqlite3_column_int64(find, 0));
            sqlite3_reset(find);
            if (rc != SQLITE_DONE) return false;
        }
        for (const auto& [c, lower] : single)
            if (foundBy[lower].count(int64_t(c)) == 0) untrusted_.insert(lower);
        return true;
    }

    bool usable_ = false;
    std::unordered_set<char32_t> untrusted_;
    std::unordered_set<char32_t> heads_;  // first letters of a lowering longer than one
};

// The search rule on a row's stored UTF-8 texts.
class TextMatcher {
  public:
    explicit TextMatcher(const QString& key) : key_(key.toStdString()) {}

    bool matches(std::string_view description, std::string_view userName) {
        if (key_.empty()) return true;
        return contains(userName) || contains(description);
    }

  private:
    bool contains(std::string_view text) {
        buffer_.clear();
        CaseTables::get().appendLower(text, buffer_);
        return std::string_view(buffer_).find(key_) != std::string_view::npos;
    }

    std::string key_;
    std::string buffer_;
};

std::string_view textAt(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string_view(text, size_t(sqlite3_column_bytes(stmt, column)))
                : std::string_view();
}

// A match with its place in the list's order.
struct Found {
    int64_t createdAt;
    int64_t rowid;
    LocalAuditLog row;
};

bool newerFirst(const Found& a, const Found& b) {
    return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.rowid > b.rowid;
}

}  // namespace

QString auditSearchKey(const QString& search) {
    return search.trimmed().toLower();
}

bool auditRowMatches(const LocalAuditLog& row, const AuditLogFilter& filter) {
    if (filter.action && row.action != *filter.action) return false;
    const QString key = auditSearchKey(filter.search);
    return key.isEmpty() || row.description.toLower().contains(key) ||
           row.userName.toLower().contains(key);
}

std::optional<AuditLogMatches> narrowedMatches(const AuditLogMatches& previous,
                                               const AuditLogFilter& next, int limit) {
    if (!previous.complete) return std::nullopt;
    if (previous.filter.action && previous.filter.action != next.action) return std::nullopt;
    if (!auditSearchKey(next.search).contains(auditSearchKey(previous.filter.search)))
        return std::nullopt;
    AuditLogMatches out{.filter = next, .rows = {}, .complete = true};
    for (const auto& row : previous.rows) {
        if (int(out.rows.size()) == limit) break;
        if (auditRowMatches(row, next)) out.rows.push_back(row);
    }
    return out;
}

AuditReads::AuditReads(ReadContext context) : context_(std::move(context)) {}

AuditLogMatches AuditReads::latestMatches(const AuditLogFilter& filter, int limit,
                                          std::stop_token stop) {
    auto& database = context_.database();
    const auto& logs = database.auditLogs();
    AuditLogMatches out{.filter = filter, .rows = {}, .complete = false};
    if (limit <= 0) return out;

    const QString key = auditSearchKey(filter.search);
    TextMatcher matcher(key);
    const int n = int(logs.columns().size());
    const int descriptionAt = logs.description.index();
    const int userAt = logs.userName.index();
    const int createdAt = logs.createdAt.index();
    const QString columns = sql_reads::columnList(logs, "a");
    const QString actionTerm = filter.action ? QStringLiteral(" AND a.action = ?") : QString();

    // Newest first through the time index (or the action's), a page per trip to the database
    // thread, so that other statements go between the pages.
    const QString pageSql = QStringLiteral("SELECT ") + columns +
                            QStringLiteral(
                                ", a.rowid FROM audit_logs a WHERE a.created_at <= ? AND "
                                "(a.created_at < ? OR a.rowid < ?)") +
                            actionTerm +
                            QStringLiteral(" ORDER BY a.created_at DESC, a.rowid DESC LIMIT ?");
    int64_t cursorTime = std::numeric_limits<int64_t>::max();
    int64_t cursorRow = std::numeric_limits<int64_t>::max();
    int looked = 0;
    int pageRows = kFirstPageRows;
    while (true) {
        if (stop.stop_requested()) return out;
        std::vector<db::SqlValue> params{cursorTime, cursorTime, cursorRow};
        if (filter.action) params.emplace_back(*filter.action);
        params.emplace_back(int64_t(pageRows));
        int read = 0;
        database.run([&](db::Connection& c) {
            const db::ColumnReader reader(logs);
            c.query(pageSql, params, [&](sqlite3_stmt* stmt) {
                if (int(out.rows.size()) == limit) return;
                ++read;
                cursorTime = sqlite3_column_int64(stmt, createdAt);
                cursorRow = sqlite3_column_int64(stmt, n);
                if (matcher.matches(textAt(stmt, descriptionAt), textAt(stmt, userAt)))
                    out.rows.push_back(logs.readRow(db::StatementRow(stmt), reader));
            });
        });
        looked += read;
        if (int(out.rows.size()) == limit) return out;
        if (read < pageRows) {
            out.complete = true;
            return out;
        }
        if (looked >= kNewestFirstRows && !key.isEmpty()) break;
        pageRows = std::min(2 * pageRows, kLargestPageRows);
    }

    const size_t wanted = size_t(limit) - out.rows.size();
    std::vector<Found> found;
    auto keepNewest = [&] {
        std::sort(found.begin(), found.end(), newerFirst);
        if (found.size() > wanted) found.resize(wanted);
    };
    const QString olderTerm = QStringLiteral(
                                  " AND (a.created_at < ? OR (a.created_at = ? AND "
                                  "a.rowid < ?))") +
                              actionTerm;
    auto olderParams = [&] {
        std::vector<db::SqlValue> params{cursorTime, cursorTime, cursorRow};
        if (filter.action) params.emplace_back(*filter.action);
        return params;
    };

    // Rare matches of a key the search index can be asked for: its candidates only, every one
    // checked by the rule. Keys of one or two letters match often and took the walk above.
    if (const auto query = IndexFolding::get().query(key)) {
        const QString index =
            QLatin1Char('"') + QString::fromUtf8(db::auditLogsSearch().name) + QLatin1Char('"');
        std::vector<int64_t> candidates;
        database.run([&](db::Connection& c) {
            c.query(QStringLiteral("SELECT rowid FROM ") + index + QStringLiteral(" WHERE ") +
                        index + QStringLiteral(" MATCH ?"),
                    {QString::fromStdString(*query)}, [&](sqlite3_stmt* stmt) {
                        candidates.push_back(sqlite3_column_int64(stmt, 0));
                    });
        });
        const QString rowSql = QStringLiteral("SELECT ") + columns +
                               QStringLiteral(", a.rowid FROM audit_logs a WHERE a.rowid = ?") +
                               olderTerm;
        std::vector<db::SqlValue> params{int64_t(0)};
        for (auto& p : olderParams()) params.push_back(std::move(p));
        bool more = false;
        for (size_t first = 0; first < candidates.size(); first += kCandidateChunkRows) {
            if (stop.stop_requested()) return out;
            const size_t last = std::min(candidates.size(), first + kCandidateChunkRows);
            database.run([&](db::Connection& c) {
                const db::ColumnReader reader(logs);
                for (size_t i = first; i < last; ++i) {
                    params[0] = candidates[i];
                    c.query(rowSql, params, [&](sqlite3_stmt* stmt) {
                        if (!matcher.matches(textAt(stmt, descriptionAt), textAt(stmt, userAt)))
                            return;
                        found.push_back(Found{sqlite3_column_int64(stmt, createdAt),
                                              sqlite3_column_int64(stmt, n),
                                              logs.readRow(db::StatementRow(stmt), reader)});
                    });
                }
            });
            if (found.size() > wanted) more = true;
            if (found.size() > 4 * wanted + 64) keepNewest();
        }
        keepNewest();
        for (auto& f : found) out.rows.push_back(std::move(f.row));
        out.complete = !more;
        return out;
    }

    // Other rare matches: one pass over the rows older than the cursor in the table's own
    // order, a chunk of row ids per trip, keeping the newest; SQL skips the rows that cannot
    // match when the search key allows it.
    const auto bounds =
        database.customSelect(QStringLiteral("SELECT (SELECT min(rowid) FROM audit_logs) AS low, "
                                             "(SELECT max(rowid) FROM audit_logs) AS high"));
    const auto low =
        bounds.empty() ? std::nullopt : bounds.front().nullableInteger(QStringLiteral("low"));
    const auto high =
        bounds.empty() ? std::nullopt : bounds.front().nullableInteger(QStringLiteral("high"));
    if (!low || !high) {
        out.complete = true;
        return out;
    }
    const int64_t lowest = *low;
    const int64_t highest = *high;
    const auto prefilter = CaseTables::get().prefilter(key);
    QString passSql = QStringLiteral("SELECT ") + columns +
                      QStringLiteral(
                          ", a.rowid FROM audit_logs a NOT INDEXED WHERE a.rowid >= ? "
                          "AND a.rowid <= ? AND (a.created_at < ? OR "
                          "(a.created_at = ? AND a.rowid < ?))") +
                      actionTerm;
    std::vector<db::SqlValue> extra;
    if (prefilter && !prefilter->like) {
        passSql +=
            QStringLiteral(" AND (instr(a.description, ?) > 0 OR instr(a.user_name, ?) > 0)");
        extra.emplace_back(QString::fromStdString(prefilter->text));
        extra.emplace_back(QString::fromStdString(prefilter->text));
    } else if (prefilter) {
        passSql += QStringLiteral(
            " AND (a.description LIKE ? ESCAPE '\\' OR a.user_name LIKE ? ESCAPE '\\'");
        extra.emplace_back(QString::fromStdString(prefilter->text));
        extra.emplace_back(QString::fromStdString(prefilter->text));
        for (const auto& text : prefilter->alsoContaining) {
            passSql +=
                QStringLiteral(" OR instr(a.description, ?) > 0 OR instr(a.user_name, ?) > 0");
            extra.emplace_back(QString::fromStdString(text));
            extra.emplace_back(QString::fromStdString(text));
        }
        passSql += QLatin1Char(')');
    }
    bool more = false;
    for (int64_t top = highest; top >= lowest; top -= kPassChunkRows) {
        if (stop.stop_requested()) return out;
        std::vector<db::SqlValue> params{std::max(lowest, top - kPassChunkRows + 1), top,
                                         cursorTime, cursorTime, cursorRow};
        if (filter.action) params.emplace_back(*filter.action);
        params.insert(params.end(), extra.begin(), extra.end());
        database.run([&](db::Connection& c) {
            const db::ColumnReader reader(logs);
            c.query(passSql, params, [&](sqlite3_stmt* stmt) {
                if (!matcher.matches(textAt(stmt, descriptionAt), textAt(stmt, userAt))) return;
                found.push_back(Found{sqlite3_column_int64(stmt, createdAt),
                                      sqlite3_column_int64(stmt, n),
                                      logs.readRow(db::StatementRow(stmt), reader)});
            });
        });
        if (found.size() > wanted) more = true;
        if (found.size() > 4 * wanted + 64) keepNewest();
    }
    keepNewest();
    for (auto& f : found) out.rows.push_back(std::move(f.row));
    out.complete = !more;
    return out;
}

db::WatchBase* AuditReads::watchChanges(QObject* parent) {
    auto& database = context_.database();
    return database.watch<int64_t>(
        {database.auditLogs().actualTableName()},
        [runs = std::make_shared<std::atomic<int64_t>>(0)] { return runs->fetch_add(1); }, parent);
}

}  // namespace tavro
