/*
 * Builds database files of earlier schema versions and turns the contents of a file into text that
 * tests can compare. All access goes through RawFile, whose other calls are built on rows().
 * writeOldFile derives the tables of a version from today's schema and adds the seed rows;
 * insertSampleRows can then put one recognisable row into the other tables, and must be given the
 * same version. schemaLines and rowLines reduce a file to sets of lines, with valueText spelling
 * the cells, and difference lists what two such sets do not share.
 */
#include "schema/schema_files.h"

#include "core/errors.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace tavro::test {

namespace {

QString q(const char* name) {
    return QLatin1Char('"') + QString::fromUtf8(name) + QLatin1Char('"');
}

// Resolves column indexes to a quoted list such as "product_id", "supplier_id". The order of the
// key is kept, since it is also the column order of the index SQLite builds for it.
QString keyList(const db::TableSchema& t, const std::vector<int>& columns) {
    QStringList names;
    for (int c : columns) names << q(t.columns[c].name);
    return names.join(QStringLiteral(", "));
}

using Cells = std::vector<std::pair<const char*, db::SqlValue>>;

// Columns that are not in `cells` are left out of the statement and take their default or NULL.
// Names and values are collected together, so each mark is bound to the value of its own column.
void insertRow(RawFile& file, const char* table, const Cells& cells) {
    QStringList names, marks;
    std::vector<db::SqlValue> values;
    for (const auto& [name, value] : cells) {
        names << q(name);
        marks << QStringLiteral("?");
        values.push_back(value);
    }
    file.exec(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(q(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
        values);
}

db::SqlValue text(const char* s) {
    return QString::fromUtf8(s);
}

// The parent table of a reference constraint, or empty.
QString referencedTable(const db::ColumnSchema& c) {
    if (!c.constraint) return {};
    const QString constraint = QString::fromUtf8(c.constraint);
    if (!constraint.startsWith(QStringLiteral("REFERENCES "))) return {};
    // The word after the first space is the table name, so "REFERENCES products (id)" gives
    // "products"; a space has to follow the name.
    return constraint.section(QLatin1Char(' '), 1, 1);
}

// Every "CHECK (...)" clause of a CREATE TABLE text.
QStringList checkClauses(const QString& sql) {
    QStringList out;
    int from = 0;
    for (;;) {
        const int start = sql.indexOf(QStringLiteral("CHECK ("), from);
        if (start < 0) return out;
        int depth = 0;
        // "CHECK (" has its bracket at offset 6, so the scan starts on it and the depth becomes 1
        // at once. For CHECK (a IN (0, 1)) the depth runs 1, 2, 1, 0, and the clause ends at the
        // outer bracket, not at the first closing one.
        int end = start + 6;
        for (; end < sql.size(); ++end) {
            if (sql[end] == QLatin1Char('(')) ++depth;
            if (sql[end] == QLatin1Char(')') && --depth == 0) break;
        }
        out << sql.mid(start, end - start + 1);
        // The search goes on from the closing bracket. If a clause never closed, `end` would be
        // the length of the text and the next search would find nothing, so the loop still ends.
        from = end;
    }
}

}  // namespace

// The order is part of the data: each parent stands above its children, and a new file is expected
// to hold the accounts in this order by rowid. Accounts with postable = false are the ones that
// have children. The list is built once and lives as long as the program, so the reference stays
// valid.
const std::vector<SeedAccount>& seedAccounts() {
    static const std::vector<SeedAccount> accounts{
        {"acc-1", nullptr, "1", "الأصول", "asset", "debit", false},
        {"acc-11", "acc-1", "11", "الأصول المتداولة", "asset", "debit", false},
        {"acc-111", "acc-11", "111", "الصندوق", "asset", "debit", true},
        {"acc-112", "acc-11", "112", "بطاقات قيد التسوية", "asset", "debit", true},
        {"acc-113", "acc-11", "113", "العملاء", "asset", "debit", true},
        {"acc-114", "acc-11", "114", "المخزون", "asset", "debit", true},
        {"acc-115", "acc-11", "115", "شيكات برسم التحصيل", "asset", "debit", true},
        {"acc-116", "acc-11", "116", "الحساب البنكي", "asset", "debit", true},
        {"acc-2", nullptr, "2", "الخصوم", "liability", "credit", false},
        {"acc-21", "acc-2", "21", "الموردون", "liability", "credit", true},
        {"acc-22", "acc-2", "22", "ضريبة مستحقة", "liability", "credit", true},
        {"acc-4", nullptr, "4", "الإيرادات", "revenue", "credit", false},
        {"acc-41", "acc-4", "41", "المبيعات", "revenue", "credit", true},
        {"acc-5", nullptr, "5", "تكلفة المبيعات", "cost_of_sales", "debit", false},
        {"acc-51", "acc-5", "51", "تكلفة البضاعة المباعة", "cost_of_sales", "debit", true},
        {"acc-6", nullptr, "6", "المصروفات", "expense", "debit", false},
        {"acc-61", "acc-6", "61", "مصروفات تشغيلية", "expense", "debit", true},
    };
    return accounts;
}

// ---------------------------------------------------------------------------------------------

RawFile::RawFile(const QString& path) {
    // Opens for reading and writing and creates a missing file, so a wrong path gives an empty
    // database and not an error.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        throw SqliteException(sqlite3_extended_errcode(db_),
                              QString::fromUtf8(sqlite3_errmsg(db_)));
    sqlite3_extended_result_codes(db_, 1);
}

RawFile::~RawFile() {
    // Unlike sqlite3_close, this form does not refuse while a statement is still open; SQLite then
    // postpones the close until the statement is finalized.
    sqlite3_close_v2(db_);
}

std::vector<std::vector<db::SqlValue>> RawFile::rows(const QString& sql,
                                                     const std::vector<db::SqlValue>& params) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    // Only the first statement of the text is prepared, as the position of the rest is not asked
    // for. Each call must therefore carry a single statement.
    if (sqlite3_prepare_v2(db_, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr) !=
        SQLITE_OK)
        throw SqliteException(sqlite3_extended_errcode(db_),
                              QString::fromUtf8(sqlite3_errmsg(db_)));
    for (size_t i = 0; i < params.size(); ++i)
        db::Connection::bindValue(stmt, static_cast<int>(i) + 1, params[i]);
    std::vector<std::vector<db::SqlValue>> out;
    int rc;
    // Runs the statement to its end, which is why exec can use this for statements that return
    // nothing. The loop stops on SQLITE_DONE or on an error, told apart after the statement is
    // released.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::vector<db::SqlValue> row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            row.push_back(db::Connection::columnValue(stmt, i));
        out.push_back(std::move(row));
    }
    // Comes before the check so that a failed step releases its statement too. Finalizing reports
    // the error of the last step again, so the code and message read below are still those of the
    // failure.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw SqliteException(sqlite3_extended_errcode(db_),
                              QString::fromUtf8(sqlite3_errmsg(db_)));
    return out;
}

void RawFile::exec(const QString& sql, const std::vector<db::SqlValue>& params) {
    rows(sql, params);
}

db::SqlValue RawFile::value(const QString& sql, const std::vector<db::SqlValue>& params) {
    const auto result = rows(sql, params);
    // No row and two rows are both errors; of several columns the first is taken. A NULL passes
    // here, but integer() and text() then throw because the variant holds another type.
    if (result.size() != 1 || result[0].empty())
        throw StateError(QStringLiteral("Expected one value from: ") + sql);
    return result[0][0];
}

int64_t RawFile::integer(const QString& sql, const std::vector<db::SqlValue>& params) {
    return std::get<int64_t>(value(sql, params));
}

QString RawFile::text(const QString& sql, const std::vector<db::SqlValue>& params) {
    return std::get<QString>(value(sql, params));
}

// ---------------------------------------------------------------------------------------------

bool tableExistsAt(const db::TableSchema& table, int version) {
    // The version itself is included: a table with createdIn 3 is there in files of version 3 and
    // later.
    return table.createdIn <= version;
}

bool columnExistsAt(const db::TableSchema& table, int column, int version) {
    // A column that a block adds to an existing table is there from that block on; a table that
    // an upgrade creates has all of today's columns, but no file of a version before the adding
    // block holds the table in its later shape.
    const int addedIn = table.columns[column].addedIn;
    // addedIn 0 marks a column that came with its table. With createdIn 2 and addedIn 7, a column
    // is absent at version 5 and present at 7, while its neighbours with addedIn 0 are there from
    // 2 on.
    return tableExistsAt(table, version) && (addedIn == 0 || addedIn <= version);
}

QString createTableAt(const db::TableSchema& table, int version) {
    QStringList defs;
    // Only the columns are filtered by version. The keys below are today's, so a key column must
    // exist in each version for which the table is written.
    for (int i = 0; i < static_cast<int>(table.columns.size()); ++i)
        if (columnExistsAt(table, i, version)) defs << table.columnDefinition(i);
    // The bracket stays open until the unique keys are added. The three texts go into one arg()
    // call, so a percent sign inside a column definition is not taken for a place marker.
    QString sql =
        QStringLiteral("CREATE TABLE %1 (%2, PRIMARY KEY (%3)")
            .arg(q(table.name), defs.join(QStringLiteral(", ")), keyList(table, table.primaryKey));
    for (const auto& key : table.uniqueKeys)
        sql += QStringLiteral(", UNIQUE (%1)").arg(keyList(table, key));
    return sql + QLatin1Char(')');
}

// Replaces any file at `path` with one of the given version: its tables, the version number and
// the rows such a file starts with. `seconds` becomes the time in each seed row.
void writeOldFile(const QString& path, int version, int64_t seconds) {
    QFile::remove(path);
    RawFile file(path);
    // Everything is written in one transaction. If a statement throws, the destructor closes the
    // connection and SQLite rolls back, so no half-built file with a version number remains.
    file.exec(QStringLiteral("BEGIN"));
    for (const db::TableSchema* table : AppDatabaseBase::allSchemas())
        if (tableExistsAt(*table, version)) file.exec(createTableAt(*table, version));
    file.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));

    const db::SqlValue org = kOrganizationId;
    const db::SqlValue at = seconds;
    insertRow(file, "sync_states", {{"organization_id", org}, {"updated_at", at}});
    // Files of versions 1 and 2 get the sync state row only; the category, the units and the
    // warehouse belong to files from version 3 on.
    if (version >= 3) {
        insertRow(file, "categories",
                  {{"id", text(kCategoryId)},
                   {"organization_id", org},
                   {"name", text("عام")},
                   {"created_at", at},
                   {"updated_at", at}});
        insertRow(file, "units",
                  {{"id", text(kPieceId)},
                   {"organization_id", org},
                   {"name", text("قطعة")},
                   {"symbol", text("قطعة")},
                   {"created_at", at},
                   {"updated_at", at}});
        insertRow(file, "units",
                  {{"id", text(kKilogramId)},
                   {"organization_id", org},
                   {"name", text("كيلوغرام")},
                   {"symbol", text("كغم")},
                   {"decimal_places", int64_t{3}},
                   {"created_at", at},
                   {"updated_at", at}});
        insertRow(file, "warehouses",
                  {{"id", text(kWarehouseId)},
                   {"organization_id", org},
                   {"code", text("MAIN")},
                   {"name", text("المخزن الرئيسي")},
                   {"created_at", at},
                   {"updated_at", at}});
    }
    // The accounts are present from version 10, so a file of version 9 gets the earlier seeds
    // without them.
    if (version >= 10) {
        for (const SeedAccount& a : seedAccounts()) {
            Cells cells{{"id", text(a.id)},
                        {"organization_id", org},
                        {"code", text(a.code)},
                        {"name", text(a.name)},
                        {"account_type", text(a.type)},
                        {"normal_balance", text(a.normalBalance)},
                        {"is_postable", int64_t{a.postable}},
                        {"is_system", int64_t{1}},
                        {"created_at", at},
                        {"updated_at", at}};
            // Top accounts leave the column out, which stores NULL. Binding a text made from the
            // null pointer would not be the same.
            if (a.parentId) cells.emplace_back("parent_id", text(a.parentId));
            insertRow(file, "accounts", cells);
        }
    }
    file.exec(QStringLiteral("COMMIT"));
}

// Each table has one fixed id, such as "id-products". A reference can therefore name its parent's
// sample row without looking it up, whichever of the two is written first.
QString sampleId(const char* table) {
    return QStringLiteral("id-") + QString::fromUtf8(table);
}

// Writes one row to each table of the version, with values that can be recognised later.
// sync_states is passed over because writeOldFile has already given it its row.
void insertSampleRows(RawFile& file, int version) {
    for (const db::TableSchema* table : AppDatabaseBase::allSchemas()) {
        if (!tableExistsAt(*table, version) || qstrcmp(table->name, "sync_states") == 0) continue;
        const auto& key = table->primaryKey;
        Cells cells;
        for (int i = 0; i < static_cast<int>(table->columns.size()); ++i) {
            const db::ColumnSchema& c = table->columns[i];
            // Columns added by an upgrade are left out even when the version already has them, so
            // they hold their default there.
            if (c.addedIn != 0) continue;
            const QString parent = referencedTable(c);
            db::SqlValue v;
            // The order of the cases matters: a key column that is also a reference must hold the
            // parent's id, and a text column in the key needs the fixed id, not the general text.
            // A table that refers to itself gets a row that names itself.
            if (!parent.isEmpty())
                v = sampleId(parent.toUtf8().constData());
            else if (std::find(key.begin(), key.end(), i) != key.end())
                v = sampleId(table->name);
            else if (c.kind == db::ColumnKind::Text)
                v = QString::fromUtf8(table->name) + QLatin1Char('.') + QString::fromUtf8(c.name);
            else if (c.kind == db::ColumnKind::Boolean)
                v = int64_t{qstrcmp(c.defaultSql, "1") == 0 ? 0 : 1};  // not the default
            else if (c.kind == db::ColumnKind::DateTime)
                v = int64_t{1'600'000'000 + i};
            else
                v = int64_t{7};
            cells.emplace_back(c.name, v);
        }
        insertRow(file, table->name, cells);
    }
}

// ---------------------------------------------------------------------------------------------

std::string valueText(const db::SqlValue& v) {
    // The cases follow the order of the variant's types: null, integer, double, text, bytes. If
    // that order changes, std::get throws. The prefix keeps the type visible, so i:1 and t:'1'
    // stay different.
    switch (v.index()) {
        case 0:
            return "NULL";
        case 1:
            return "i:" + std::to_string(std::get<int64_t>(v));
        case 2:
            return "r:" + std::to_string(std::get<double>(v));
        case 3:
            return "t:'" + std::get<QString>(v).toStdString() + "'";
        default:
            return "b:" + std::get<QByteArray>(v).toHex().toStdString();
    }
}

// Describes the schema as a set of lines, so two files compare equal even if their objects were
// created in a different order.
std::set<std::string> schemaLines(RawFile& file) {
    std::set<std::string> out;
    // Entries may have no SQL text, as the indexes SQLite makes for keys do; they are read as an
    // empty string.
    auto str = [](const db::SqlValue& v) {
        return db::isNull(v) ? QString() : std::get<QString>(v);
    };
    for (const auto& entry :
         file.rows(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"))) {
        const QString type = str(entry[0]), name = str(entry[1]), table = str(entry[2]);
        const std::string t = table.toStdString();
        if (type == QStringLiteral("table")) {
            out.insert("table " + t);
            // The column's position, c[0], is left out on purpose of the comparison: a column
            // added to an existing table stands last there, but may stand elsewhere in a new file.
            // pk gives the place within the primary key, 0 for none.
            for (const auto& c :
                 file.rows(QStringLiteral("PRAGMA table_info(%1)").arg(q(t.c_str()))))
                out.insert("column " + t + "." + valueText(c[1]) + " type=" + valueText(c[2]) +
                           " notnull=" + valueText(c[3]) + " default=" + valueText(c[4]) +
                           " pk=" + valueText(c[5]));
            for (const auto& f :
                 file.rows(QStringLiteral("PRAGMA foreign_key_list(%1)").arg(q(t.c_str()))))
                out.insert("reference " + t + "." + valueText(f[3]) + " -> " + valueText(f[2]) +
                           "(" + valueText(f[4]) + ") on update " + valueText(f[5]) +
                           " on delete " + valueText(f[6]));
            for (const QString& check : checkClauses(str(entry[3])))
                out.insert("check " + t + " " + check.toStdString());
        } else if (type == QStringLiteral("index")) {
            QStringList columns;
            for (const auto& c : file.rows(
                     QStringLiteral("PRAGMA index_info(%1)").arg(q(name.toUtf8().constData()))))
                columns << str(c[2]);
            // Whether an index is unique is told only by the list of its table, so the entry is
            // looked up there by name. A result of -1 in a line means that it was not found.
            int64_t unique = -1;
            for (const auto& i :
                 file.rows(QStringLiteral("PRAGMA index_list(%1)").arg(q(t.c_str()))))
                if (str(i[1]) == name) unique = std::get<int64_t>(i[2]);
            out.insert("index " + t + " " + name.toStdString() + " (" +
                       columns.join(QStringLiteral(", ")).toStdString() +
                       ") unique=" + std::to_string(unique));
        } else {
            // Triggers and views are compared by name only; a change in their SQL does not show.
            out.insert(type.toStdString() + " " + name.toStdString());
        }
    }
    return out;
}

// Gives one line for each row of the table, except those whose id is in skipIds.
std::set<std::string> rowLines(RawFile& file, const QString& table,
                               const std::set<QString>& skipIds) {
    std::vector<QString> names;
    for (const auto& c :
         file.rows(QStringLiteral("PRAGMA table_info(%1)").arg(q(table.toUtf8().constData()))))
        names.push_back(std::get<QString>(c[1]));
    std::set<std::string> out;
    for (const auto& row :
         file.rows(QStringLiteral("SELECT * FROM %1").arg(q(table.toUtf8().constData())))) {
        // The map sorts the cells by column name, so the line does not depend on the column order,
        // which can differ between an upgraded file and a new one.
        std::map<QString, std::string> cells;
        for (size_t i = 0; i < names.size(); ++i) cells[names[i]] = valueText(row[i]);
        const auto id = std::find(names.begin(), names.end(), QStringLiteral("id"));
        // Only a table with an "id" column can have rows skipped, and that id must be a text, or
        // std::get throws.
        if (id != names.end() && skipIds.count(std::get<QString>(row[id - names.begin()])))
            continue;
        std::string line = table.toStdString();
        // Appended piece by piece: GCC 12 at -O3 sees a false overlap (-Werror=restrict) in
        // " " + text.
        for (const auto& [name, value] : cells)
            line.append(1, ' ').append(name.toStdString()).append(1, '=').append(value);
        out.insert(line);
    }
    return out;
}

// An empty result means that the sets are equal, so tests compare it with "" and a failure prints
// the lines on each side that the other lacks.
std::string difference(const std::set<std::string>& expected, const std::set<std::string>& actual) {
    std::ostringstream out;
    for (const auto& line : expected)
        if (!actual.count(line)) out << "  missing: " << line << "\n";
    for (const auto& line : actual)
        if (!expected.count(line)) out << "  extra:   " << line << "\n";
    return out.str();
}

}  // namespace tavro::test
