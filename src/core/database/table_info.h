#pragma once

#include "core/database/sql_value.h"

#include <QString>

#include <functional>
#include <mutex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace tavro::db {

class Database;

enum class ColumnKind { Text, Integer, Boolean, DateTime };

struct ColumnSchema {
    const char* name;        // SQL name
    const char* field;       // field name
    ColumnKind kind;
    bool nullable;
    const char* defaultSql;  // literal, or nullptr when there is no default
    const char* constraint;  // constraint text, or nullptr
    int addedIn;             // upgrade block that adds the column, 0 when created with the table
    int addedIfFrom;         // that block adds it only from this recorded version on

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
    int position;   // place in the schema list
    int createdIn;  // upgrade block that creates the table
    std::vector<ColumnSchema> columns;
    std::vector<int> primaryKey;
    std::vector<std::vector<int>> uniqueKeys;
    std::vector<IndexSchema> indexes;

    QString columnDefinition(int column) const;
    QString createTableStatement() const;
    QString addColumnStatement(int column) const;
    QStringList createIndexStatements() const;
    int columnIndex(const char* name) const;
};

enum class WriteKind { Insert, Upsert };

// Base of every generated table object.
class TableInfo {
public:
    TableInfo(const TableSchema& schema, const Database* db, QString alias)
        : schema_(&schema), db_(db), alias_(std::move(alias)) {}
    virtual ~TableInfo() = default;

    const TableSchema& schema() const { return *schema_; }
    QString actualTableName() const { return QString::fromUtf8(schema_->name); }
    QString aliasedName() const { return alias_.isEmpty() ? actualTableName() : alias_; }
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

    // Statement texts, built once per set of written columns.
    const QString& selectAllSql() const;
    const QString& writeSql(const ColumnMap& columns, WriteKind kind) const;
    const QString& replaceSql() const;

private:
    const TableSchema* schema_;
    const Database* db_;
    QString alias_;
    mutable std::mutex cacheMutex_;
    mutable QString selectAll_;
    mutable QString replace_;
    mutable std::unordered_map<uint64_t, QString> writes_;
};

}  // namespace tavro::db
