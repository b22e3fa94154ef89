#pragma once

#include "core/database/app_database.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tavro::sql_reads {

// The table's columns over `alias`, in the order the table code reads them.
inline QString columnList(const db::TableInfo& table, const char* alias) {
    QStringList names;
    for (const auto& column : table.columns())
        names << QLatin1String(alias) + QLatin1Char('.') + db::quoted(column.name);
    return names.join(QStringLiteral(", "));
}

// Runs `sql`, whose first columns are `table`'s, and hands each row with its reader to `each`.
template <class Table, class F>
void forEachRow(AppDatabase& database, const Table& table, const QString& sql,
                const std::vector<db::SqlValue>& params, F&& each) {
    database.run([&](db::Connection& c) {
        const db::ColumnReader columns(table);
        c.query(sql, params, [&](sqlite3_stmt* stmt) {
            const db::StatementRow row(stmt);
            each(table.readRow(row, columns), row);
        });
    });
}

// The rows of `sql`, whose columns are exactly `table`'s.
template <class Table>
auto rowsOf(AppDatabase& database, const Table& table, const QString& sql,
            const std::vector<db::SqlValue>& params) {
    std::vector<std::decay_t<decltype(table.readRow(std::declval<const db::StatementRow&>()))>> out;
    forEachRow(database, table, sql, params,
               [&](auto row, const db::StatementRow&) { out.push_back(std::move(row)); });
    return out;
}

}  // namespace tavro::sql_reads
