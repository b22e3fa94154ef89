#include "core/database/table_info.h"

#include "core/errors.h"

#include <QHash>

namespace tavro::db {

namespace {
QString q(const char* name) { return QLatin1Char('"') + QString::fromUtf8(name) + QLatin1Char('"'); }

QString columnList(const TableSchema& t, const std::vector<int>& columns) {
    QStringList names;
    for (int c : columns) names << q(t.columns[c].name);
    return names.join(QStringLiteral(", "));
}
}  // namespace

QString TableSchema::columnDefinition(int column) const {
    const ColumnSchema& c = columns[column];
    QString def = q(c.name) + QLatin1Char(' ') + QLatin1String(c.sqlType()) +
                  (c.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    if (c.defaultSql) def += QStringLiteral(" DEFAULT ") + QString::fromUtf8(c.defaultSql);
    if (c.constraint) def += QLatin1Char(' ') + QString::fromUtf8(c.constraint);
    return def;
}

QString TableSchema::createTableStatement() const {
    QStringList defs;
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) defs << columnDefinition(i);
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + q(name) + QStringLiteral(" (") +
                  defs.join(QStringLiteral(", ")) + QStringLiteral(", PRIMARY KEY (") +
                  columnList(*this, primaryKey) + QLatin1Char(')');
    for (const auto& key : uniqueKeys)
        sql += QStringLiteral(", UNIQUE (") + columnList(*this, key) + QLatin1Char(')');
    return sql + QStringLiteral(");");
}

QString TableSchema::addColumnStatement(int column) const {
    return QStringLiteral("ALTER TABLE ") + q(name) + QStringLiteral(" ADD COLUMN ") +
           columnDefinition(column) + QLatin1Char(';');
}

QStringList TableSchema::createIndexStatements() const {
    QStringList out;
    for (const auto& index : indexes)
        out << QStringLiteral("CREATE INDEX IF NOT EXISTS ") + q(index.name) + QStringLiteral(" ON ") +
                   q(name) + QStringLiteral(" (") + columnList(*this, index.columns) + QStringLiteral(");");
    return out;
}

int TableSchema::columnIndex(const char* column) const {
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        if (qstrcmp(columns[i].name, column) == 0) return i;
    return -1;
}

size_t TableInfo::hash() const {
    return qHashMulti(0, aliasedName(), actualTableName(), reinterpret_cast<quintptr>(db_));
}

void TableInfo::validateIntegrity(const ColumnMap& values, bool isInserting,
                                  const std::function<QString()>& rowText) const {
    static const QString notNullable = QStringLiteral(
        "This column is not nullable and doesn't have a default value. Null fields thus can't be "
        "inserted.");
    static const QString required = QStringLiteral("This value was required, but isn't present");
    QString failures;
    size_t next = 0;
    for (int i = 0; i < static_cast<int>(schema_->columns.size()); ++i) {
        const ColumnSchema& c = schema_->columns[i];
        const bool held = next < values.size() && values[next].index == i;
        if (held) {
            if (isNull(values[next].value) && !c.nullable)
                failures += QStringLiteral("• ") + QString::fromUtf8(c.field) + QStringLiteral(": ") +
                            notNullable + QLatin1Char('\n');
            ++next;
        } else if (isInserting && c.requiredOnInsert()) {
            failures += QStringLiteral("• ") + QString::fromUtf8(c.field) + QStringLiteral(": ") +
                        required + QLatin1Char('\n');
        }
    }
    if (!failures.isEmpty())
        throw InvalidDataException(QStringLiteral("Sorry, ") + rowText() +
                                   QStringLiteral(" cannot be used for that because: \n") + failures);
}

const QString& TableInfo::selectAllSql() const {
    std::lock_guard lock(cacheMutex_);
    if (selectAll_.isEmpty()) {
        QStringList names;
        for (const auto& c : schema_->columns) names << q(c.name);
        selectAll_ = QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) +
                     QStringLiteral(" FROM ") + q(schema_->name);
    }
    return selectAll_;
}

const QString& TableInfo::writeSql(const ColumnMap& values, WriteKind kind) const {
    uint64_t key = kind == WriteKind::Upsert ? 1ULL << 63 : 0;
    for (const auto& v : values) key |= 1ULL << v.index;
    std::lock_guard lock(cacheMutex_);
    auto it = writes_.find(key);
    if (it != writes_.end()) return it->second;

    QString sql = QStringLiteral("INSERT INTO ") + q(schema_->name);
    if (values.empty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QStringList names, marks;
        for (const auto& v : values) {
            names << q(v.name);
            marks << QStringLiteral("?");
        }
        sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
               marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    if (kind == WriteKind::Upsert) {
        // Key columns stay out of the update part: same result, and no scan of child tables.
        QStringList sets;
        for (const auto& v : values) {
            bool isKey = false;
            for (int k : schema_->primaryKey) isKey |= k == v.index;
            if (!isKey) sets << q(v.name) + QStringLiteral(" = excluded.") + q(v.name);
        }
        sql += QStringLiteral(" ON CONFLICT (") + columnList(*schema_, schema_->primaryKey) +
               QLatin1Char(')');
        sql += sets.isEmpty() ? QStringLiteral(" DO NOTHING")
                              : QStringLiteral(" DO UPDATE SET ") + sets.join(QStringLiteral(", "));
    }
    return writes_.emplace(key, sql).first->second;
}

const QString& TableInfo::replaceSql() const {
    std::lock_guard lock(cacheMutex_);
    if (replace_.isEmpty()) {
        QStringList sets, keys;
        for (int i = 0; i < static_cast<int>(schema_->columns.size()); ++i) {
            bool isKey = false;
            for (int k : schema_->primaryKey) isKey |= k == i;
            (isKey ? keys : sets) << q(schema_->columns[i].name) + QStringLiteral(" = ?");
        }
        replace_ = QStringLiteral("UPDATE ") + q(schema_->name) + QStringLiteral(" SET ") +
                   sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
                   keys.join(QStringLiteral(" AND "));
    }
    return replace_;
}

}  // namespace tavro::db
