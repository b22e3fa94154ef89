/*
 * Builds the SQL texts for a table from its schema, checks rows before they are written, and reads
 * typed columns back from statement rows. The schema part yields the texts that create the table,
 * its columns and its indexes. TableInfo prepares the fixed replace and delete texts once and
 * caches the others under a mutex, so its const methods change shared caches. ColumnReader maps
 * schema columns to result positions, then reuses the last text of a column and the last converted
 * time, since neighbouring rows often repeat them.
 */
#include "core/database/table_info.h"

#include "core/errors.h"

#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace tavro::db {

namespace {
QString q(const char* name) {
    return QLatin1Char('"') + QString::fromUtf8(name) + QLatin1Char('"');
}

// Turns column positions into quoted names in the order given, which is the order the columns take
// in the key or index.
QString keyList(const TableSchema& t, const std::vector<int>& columns) {
    QStringList names;
    for (int c : columns) names << q(t.columns[c].name);
    return names.join(QStringLiteral(", "));
}
}  // namespace

QString TableSchema::columnDefinition(int column) const {
    const ColumnSchema& c = columns[column];
    QString def = q(c.name) + QLatin1Char(' ') + QLatin1String(c.sqlType()) +
                  (c.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    // Default and constraint are inserted as raw SQL, so the schema must hold them already quoted
    // and escaped.
    if (c.defaultSql) def += QStringLiteral(" DEFAULT ") + QString::fromUtf8(c.defaultSql);
    if (c.constraint) def += QLatin1Char(' ') + QString::fromUtf8(c.constraint);
    return def;
}

QString TableSchema::createTableStatement() const {
    QStringList defs;
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) defs << columnDefinition(i);
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + q(name) + QStringLiteral(" (") +
                  defs.join(QStringLiteral(", ")) + QStringLiteral(", PRIMARY KEY (") +
                  keyList(*this, primaryKey) + QLatin1Char(')');
    for (const auto& key : uniqueKeys)
        sql += QStringLiteral(", UNIQUE (") + keyList(*this, key) + QLatin1Char(')');
    return sql + QStringLiteral(");");
}

QString TableSchema::addColumnStatement(int column) const {
    return QStringLiteral("ALTER TABLE ") + q(name) + QStringLiteral(" ADD COLUMN ") +
           columnDefinition(column) + QLatin1Char(';');
}

QStringList TableSchema::createIndexStatements() const {
    QStringList out;
    for (const auto& index : indexes)
        out << QStringLiteral("CREATE INDEX IF NOT EXISTS ") + q(index.name) +
                   QStringLiteral(" ON ") + q(name) + QStringLiteral(" (") +
                   keyList(*this, index.columns) + QStringLiteral(");");
    return out;
}

TableInfo::TableInfo(const TableSchema& schema, const Database* db, QString alias)
    : schema_(&schema), db_(db), alias_(std::move(alias)), name_(QString::fromUtf8(schema.name)) {
    // Cached statement texts are keyed by a bit per written column.
    Q_ASSERT(schema.columns.size() <= 62);
    QStringList names;
    for (const auto& c : schema.columns) names << q(c.name);
    selectAll_ = QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) +
                 QStringLiteral(" FROM ") + q(schema.name);

    QStringList sets, keys;
    std::vector<int> keyOrder;
    for (int i = 0; i < static_cast<int>(schema.columns.size()); ++i) {
        // Splits the columns into those to set and those that find the row, recording positions in
        // the order of the question marks. For columns id, name, qty with key id, the text is SET
        // "name" = ?, "qty" = ? WHERE "id" = ? and the order ends as 1, 2, 0.
        const bool isKey = std::find(schema.primaryKey.begin(), schema.primaryKey.end(), i) !=
                           schema.primaryKey.end();
        (isKey ? keys : sets) << q(schema.columns[i].name) + QStringLiteral(" = ?");
        (isKey ? keyOrder : replaceOrder_).push_back(i);
    }
    if (sets.isEmpty()) {
        // A table of key columns only: setting them to their own values still finds the row.
        sets = keys;
        // The key positions now appear twice, once for SET and once for WHERE, because each
        // question mark needs its own bound value.
        replaceOrder_ = keyOrder;
    }
    replace_ = QStringLiteral("UPDATE ") + q(schema.name) + QStringLiteral(" SET ") +
               sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
               keys.join(QStringLiteral(" AND "));
    // Key values are bound last, matching the WHERE clause at the end of the text.
    replaceOrder_.insert(replaceOrder_.end(), keyOrder.begin(), keyOrder.end());
    // Ends after WHERE on purpose: a condition has to be appended before the text can run.
    delete_ = QStringLiteral("DELETE FROM ") + q(schema.name) + QStringLiteral(" WHERE ");
}

// Joins a statement head and a condition, caching the result only when the condition says its text
// is kept. The cache key is the addresses of the two texts, not their characters, so a head must
// stay in place, unchanged, for as long as its entries are used.
QString TableInfo::filteredSql(const QString& head, const Expr& where) const {
    if (!where.keptText) return head + where.sql;
    std::lock_guard lock(cacheMutex_);
    const auto key = std::make_pair(head.constData(), where.sql.constData());
    auto it = filtered_.find(key);
    // The same address with another length means another text, so the entry is built anew and
    // replaced.
    if (it == filtered_.end() || it->second.where.size() != where.sql.size())
        it = filtered_.insert_or_assign(key, Filtered{where.sql, head + where.sql}).first;
    // Returned as a copy, since a later call may replace the entry once the lock is released.
    return it->second.sql;
}

QString TableInfo::columnList(const QString& alias) const {
    const QString head = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    QStringList names;
    for (const auto& c : schema_->columns) names << head + q(c.name);
    return names.join(QStringLiteral(", "));
}

size_t TableInfo::hash() const {
    return qHashMulti(0, aliasedName(), actualTableName(), reinterpret_cast<quintptr>(db_));
}

// Refuses a row with NULL in a non-null column or, when inserting, without a required column. All
// failures are gathered into one exception, and rowText is called only then, so a good row never
// pays for its description.
void TableInfo::validateIntegrity(const ColumnMap& values, bool isInserting,
                                  const std::function<QString()>& rowText) const {
    static const QString notNullable = QStringLiteral(
        "This column is not nullable and doesn't have a default value. Null fields thus can't be "
        "inserted.");
    static const QString required = QStringLiteral("This value was required, but isn't present");
    // The common case has nothing to refuse: no NULL, and every column there when inserting.
    const bool anyNull = std::any_of(values.begin(), values.end(),
                                     [](const ColumnValue& v) { return isNull(v.value); });
    // Comparing sizes is enough to know that every column is there, provided that no column occurs
    // twice in the values.
    if (!anyNull && (!isInserting || values.size() == schema_->columns.size())) return;
    QString failures;
    size_t next = 0;
    for (int i = 0; i < static_cast<int>(schema_->columns.size()); ++i) {
        const ColumnSchema& c = schema_->columns[i];
        // Walks schema and values side by side, so the values must be in column order. With values
        // for columns 0 and 2, column 1 counts as missing and next stays on the value for 2.
        const bool held = next < values.size() && values[next].index == i;
        if (held) {
            if (isNull(values[next].value) && !c.nullable)
                failures += QStringLiteral("• ") + QString::fromUtf8(c.field) +
                            QStringLiteral(": ") + notNullable + QLatin1Char('\n');
            ++next;
        } else if (isInserting && c.requiredOnInsert()) {
            failures += QStringLiteral("• ") + QString::fromUtf8(c.field) + QStringLiteral(": ") +
                        required + QLatin1Char('\n');
        }
    }
    if (!failures.isEmpty())
        throw InvalidDataException(QStringLiteral("Sorry, ") + rowText() +
                                   QStringLiteral(" cannot be used for that because: \n") +
                                   failures);
}

const QString& TableInfo::writeSql(const ColumnMap& values, WriteKind kind) const {
    return cachedSql(values, kind == WriteKind::Upsert ? Cached::Upsert : Cached::Insert);
}

const QString& TableInfo::updateSql(const ColumnMap& values) const {
    return cachedSql(values, Cached::Update);
}

// Returns the text for a kind of write and a set of columns, building it on first use. The
// reference is used after the lock is released, so entries must not be changed or removed while
// the table is in use.
const QString& TableInfo::cachedSql(const ColumnMap& values, Cached kind) const {
    uint64_t key = static_cast<uint64_t>(kind);
    // Columns 0 and 2 add the bits 1 and 4. The key records which columns are written but not
    // their order, so values must always come in column order or they would be bound to the wrong
    // question marks. The kind's own bits must lie outside the column bits.
    for (const auto& v : values) key |= 1ULL << v.index;
    std::lock_guard lock(cacheMutex_);
    auto it = writes_.find(key);
    if (it != writes_.end()) return it->second;

    auto isKey = [&](int column) {
        return std::find(schema_->primaryKey.begin(), schema_->primaryKey.end(), column) !=
               schema_->primaryKey.end();
    };
    QString sql;
    if (kind == Cached::Update) {
        QStringList sets;
        for (const auto& v : values) sets << q(v.name) + QStringLiteral(" = ?");
        sql = QStringLiteral("UPDATE ") + q(schema_->name) + QStringLiteral(" SET ") +
              sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ");
        // Stops after WHERE; the condition that picks the rows is joined on afterwards.
        return writes_.emplace(key, sql).first->second;
    }
    sql = QStringLiteral("INSERT INTO ") + q(schema_->name);
    if (values.empty()) {
        // SQL allows no empty column list, so a row without values needs this form.
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QStringList names, marks;
        for (const auto& v : values) {
            names << q(v.name);
            marks << QStringLiteral("?");
        }
        sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
               QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    if (kind == Cached::Upsert) {
        // Key columns stay out of the update part: same result, and no scan of child tables.
        QStringList sets;
        // Writing id and name with key id gives ON CONFLICT ("id") DO UPDATE SET "name" =
        // excluded."name", where excluded is the row that could not be inserted.
        for (const auto& v : values)
            if (!isKey(v.index)) sets << q(v.name) + QStringLiteral(" = excluded.") + q(v.name);
        sql += QStringLiteral(" ON CONFLICT (") + keyList(*schema_, schema_->primaryKey) +
               QLatin1Char(')');
        // With only key columns written there is nothing to set, and an empty SET would not parse.
        sql += sets.isEmpty() ? QStringLiteral(" DO NOTHING")
                              : QStringLiteral(" DO UPDATE SET ") + sets.join(QStringLiteral(", "));
    }
    return writes_.emplace(key, sql).first->second;
}

ColumnReader::ColumnReader(const TableInfo& table, int first)
    : schema_(&table.schema()), first_(first) {}

// Finds every schema column in the result by name, once, so that reading rows needs no name
// lookups. With prefix p, column id is looked up as p.id. Positions are stored in schema order,
// and a missing or ambiguous name throws here, before a row is read.
ColumnReader::ColumnReader(const TableInfo& table, sqlite3_stmt* stmt, const QString& prefix)
    : schema_(&table.schema()), byName_(true) {
    const QByteArray head = prefix.isEmpty() ? QByteArray() : prefix.toUtf8() + '.';
    const int count = sqlite3_column_count(stmt);
    for (const ColumnSchema& c : schema_->columns) {
        const QByteArray wanted = head + c.name;
        int found = -1;
        for (int i = 0; i < count; ++i) {
            // Names are compared byte for byte, so case matters.
            if (wanted != sqlite3_column_name(stmt, i)) continue;
            // The scan goes on after a match just to notice a second one, which would leave it
            // open which value is meant.
            if (found >= 0)
                throw StateError(QStringLiteral("The result holds the column %1 twice.")
                                     .arg(QString::fromUtf8(wanted)));
            found = i;
        }
        if (found < 0)
            throw StateError(
                QStringLiteral("The result has no column %1.").arg(QString::fromUtf8(wanted)));
        positions_.push_back(found);
    }
}

namespace {

// Ors all bytes together and tests the top bit of each at the end, since ASCII bytes stay below
// 0x80. Of 11 bytes, 8 go in as one word and 3 singly; memcpy allows any alignment.
bool isAscii(const char* bytes, qsizetype size) {
    uint64_t seen = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        seen |= word;
    }
    for (; i < size; ++i) seen |= static_cast<unsigned char>(bytes[i]);
    return (seen & 0x8080808080808080ULL) == 0;
}

}  // namespace

QString ColumnReader::text(const StatementRow& r, int column) const {
    const int position = at(column);
    qsizetype size = 0;
    const char* bytes = r.storedText(position, size);
    // Without stored text bytes the row's own reader takes over, with the column name for its
    // error.
    if (!bytes) return r.text(position, name(column));
    return sharedText(column, bytes, size);
}

std::optional<QString> ColumnReader::nullableText(const StatementRow& r, int column) const {
    const int position = at(column);
    qsizetype size = 0;
    // Text is tried first, so the usual case skips the NULL test.
    if (const char* bytes = r.storedText(position, size)) return sharedText(column, bytes, size);
    if (r.isNull(position)) return std::nullopt;
    return r.text(position, name(column));
}

// Gives a repeated value as another reference to the QString already built, saving a conversion
// and an allocation. One previous value is kept per column, which pays off where equal values
// follow each other.
QString ColumnReader::sharedText(int column, const char* bytes, qsizetype size) const {
    // Misses in a row after which a column's values are taken as all different.
    constexpr int kGiveUp = 32;
    if (size == 0) return QString::fromUtf8(bytes, size);
    if (texts_.isEmpty()) texts_.resize(static_cast<qsizetype>(schema_->columns.size()));
    Shared& shared = texts_[column];
    // Once reached, the limit holds for this reader's lifetime, because the count is reset only by
    // a hit further down.
    if (shared.misses >= kGiveUp) return QString::fromUtf8(bytes, size);
    // Only ASCII is kept: such bytes equal as Latin-1 convert to exactly the kept string.
    QString& last = shared.last;
    // A kept "Ã©" would equal the two UTF-8 bytes of "é" when those are read as Latin-1, hence the
    // limit to ASCII. After a non-ASCII value the kept text is empty and matches nothing, as size
    // is above 0 here.
    if (last.size() == size && last == QLatin1StringView(bytes, size)) {
        shared.misses = 0;
        return last;
    }
    ++shared.misses;
    QString value = QString::fromUtf8(bytes, size);
    last = isAscii(bytes, size) ? value : QString();
    return value;
}

std::optional<QDateTime> ColumnReader::nullableDateTime(const StatementRow& r, int column) const {
    const auto seconds = nullableInteger(r, column);
    if (!seconds) return std::nullopt;
    return localTime(*seconds);
}

// Converts only when the second differs from the previous call. The reference points at the
// reader's single kept time, so the next call with another second overwrites it.
const QDateTime& ColumnReader::localTime(int64_t seconds) const {
    // The validity test covers the first call, when the remembered second may happen to equal the
    // one asked for.
    if (seconds != seconds_ || !time_.isValid()) {
        seconds_ = seconds;
        time_ = QDateTime::fromSecsSinceEpoch(seconds);
    }
    return time_;
}

}  // namespace tavro::db
