#pragma once

#include "core/database/connection.h"
#include "core/database/expression.h"
#include "core/database/sql_value.h"

#include <QString>
#include <QVarLengthArray>

#include <functional>
#include <map>
#include <mutex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace tavro::db {

class Database;

enum class ColumnKind { Text, Integer, Boolean, DateTime };

struct ColumnSchema {
    const char* name;   // SQL name
    const char* field;  // field name
    ColumnKind kind;
    bool nullable;
    const char* defaultSql;  // literal, or nullptr when there is no default
    const char* constraint;  // constraint text, or nullptr
    // Upgrade block that adds the column, 0 when created with the table. The block adds it to
    // files whose table existed before the upgrade ran; a table the same run creates has it.
    int addedIn;

    bool requiredOnInsert() const { return !nullable && defaultSql == nullptr; }
    const char* sqlType() const { return kind == ColumnKind::Text ? "TEXT" : "INTEGER"; }
};

struct IndexSchema {
    const char* name;
    std::vector<int> columns;
};

// The static description of one table, as the table definitions give it.
struct TableSchema {
    const char* name;
    int createdIn;  // upgrade block that creates the table
    std::vector<ColumnSchema> columns;
    std::vector<int> primaryKey;
    std::vector<std::vector<int>> uniqueKeys;
    std::vector<IndexSchema> indexes;

    QString columnDefinition(int column) const;
    QString createTableStatement() const;
    QString addColumnStatement(int column) const;
    QStringList createIndexStatements() const;
};

enum class WriteKind { Insert, Upsert };

// Base of every generated table object.
class TableInfo {
  public:
    TableInfo(const TableSchema& schema, const Database* db, QString alias);
    virtual ~TableInfo() = default;

    const TableSchema& schema() const { return *schema_; }
    const QString& actualTableName() const { return name_; }
    const QString& aliasedName() const { return alias_.isEmpty() ? name_ : alias_; }
    const std::vector<ColumnSchema>& columns() const { return schema_->columns; }
    const std::vector<int>& primaryKey() const { return schema_->primaryKey; }
    const std::vector<std::vector<int>>& uniqueKeys() const { return schema_->uniqueKeys; }
    const Database* attachedDatabase() const { return db_; }

    bool operator==(const TableInfo& o) const {
        return typeid(*this) == typeid(o) && aliasedName() == o.aliasedName() && db_ == o.db_;
    }
    size_t hash() const;

    // Throws InvalidDataException when a column of `columns` (omitNulls set) breaks the
    // required-on-insert rule; `rowText` is the row's text form for the message.
    void validateIntegrity(const ColumnMap& columns, bool isInserting,
                           const std::function<QString()>& rowText) const;

    // The quoted column names in column order, each after "alias." when an alias is given: the
    // select list that a ColumnReader from a first position reads.
    QString columnList(const QString& alias = {}) const;

    // Statement texts, built once per table or once per set of written columns.
    const QString& selectAllSql() const { return selectAll_; }
    const QString& writeSql(const ColumnMap& columns, WriteKind kind) const;
    // "UPDATE ... SET" the columns of `columns`, ending in " WHERE " for the caller's filter.
    const QString& updateSql(const ColumnMap& columns) const;
    // "DELETE FROM ... WHERE ", for the caller's filter.
    const QString& deleteSql() const { return delete_; }
    // `head` followed by the filter's text. Kept when the filter's text is (Expr::keptText).
    QString filteredSql(const QString& head, const Expr& where) const;
    // Sets every column but the key, found by the key; the parameters go in replaceOrder().
    const QString& replaceSql() const { return replace_; }
    const std::vector<int>& replaceOrder() const { return replaceOrder_; }

  private:
    enum class Cached : uint64_t { Insert = 0, Upsert = 1ULL << 62, Update = 1ULL << 63 };
    const QString& cachedSql(const ColumnMap& columns, Cached kind) const;

    const TableSchema* schema_;
    const Database* db_;
    QString alias_;
    QString name_;
    QString selectAll_;
    QString replace_;
    QString delete_;
    std::vector<int> replaceOrder_;
    mutable std::mutex cacheMutex_;
    mutable std::unordered_map<uint64_t, QString> writes_;
    struct Filtered {
        QString where;  // holds the filter's buffer, so that its address is not reused
        QString sql;
    };
    mutable std::map<std::pair<const QChar*, const QChar*>, Filtered> filtered_;
};

// Reads one table's columns from the rows of a statement, wherever its select put them: one
// after another from a first position (columnList(), alone or beside other tables' columns),
// or found by name. Made once per statement and used for each row, on one thread.
class ColumnReader {
  public:
    explicit ColumnReader(const TableInfo& table, int first = 0);
    // Each column under "prefix.name", or under its own name without a prefix. A column that
    // the result lacks, or holds twice, is a StateError.
    ColumnReader(const TableInfo& table, sqlite3_stmt* stmt, const QString& prefix = {});

    // The position in the result of the table's column `column`.
    int at(int column) const { return byName_ ? positions_[column] : first_ + column; }

    QString text(const StatementRow& r, int column) const;
    int64_t integer(const StatementRow& r, int column) const {
        return r.integer(at(column), name(column));
    }
    bool boolean(const StatementRow& r, int column) const {
        return r.boolean(at(column), name(column));
    }
    QDateTime dateTime(const StatementRow& r, int column) const {
        return localTime(integer(r, column));
    }
    std::optional<QString> nullableText(const StatementRow& r, int column) const;
    std::optional<int64_t> nullableInteger(const StatementRow& r, int column) const {
        return r.nullableInteger(at(column), name(column));
    }
    std::optional<bool> nullableBoolean(const StatementRow& r, int column) const {
        return r.nullableBoolean(at(column), name(column));
    }
    std::optional<QDateTime> nullableDateTime(const StatementRow& r, int column) const;

  private:
    const char* name(int column) const { return schema_->columns[column].name; }
    // Each distinct second converted once: a row's times are mostly the same second, and every
    // conversion asks the C library for the zone.
    const QDateTime& localTime(int64_t seconds) const;
    QString sharedText(int column, const char* bytes, qsizetype size) const;

    const TableSchema* schema_;
    int first_ = 0;
    bool byName_ = false;
    std::vector<int> positions_;  // found by name
    mutable int64_t seconds_ = 0;
    mutable QDateTime time_;
    // Each text column's last value: a column that repeats row after row (a type, a status,
    // the organisation) hands out one shared string instead of a new one per row. A column
    // whose values keep changing (an id, a number) stops being compared after a run of misses.
    struct Shared {
        QString last;
        int misses = 0;
    };
    mutable QVarLengthArray<Shared, 24> texts_;
};

}  // namespace tavro::db
