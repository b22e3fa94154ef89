#include "core/database/search_indexes.h"

#include <QStringList>

namespace tavro::db {

namespace {
QString q(const char* name) {
    return QLatin1Char('"') + QString::fromUtf8(name) + QLatin1Char('"');
}
}  // namespace

std::vector<std::pair<QString, QString>> SearchIndexSchema::objects() const {
    const QString index = QString::fromUtf8(name);
    return {{QStringLiteral("table"), index},
            {QStringLiteral("trigger"), index + QStringLiteral("_insert")},
            {QStringLiteral("trigger"), index + QStringLiteral("_delete")},
            {QStringLiteral("trigger"), index + QStringLiteral("_update")}};
}

// The index holds no copy of the texts: they are read from the indexed table. Positions are
// left out (detail none), so a search asks for rows holding all of a key's trigrams and the
// caller checks each; that keeps the index at a fraction of the texts' size. Case is folded
// as SQLite folds it.
QStringList SearchIndexSchema::createStatements() const {
    const QString index = q(name);
    const QString indexed = q(table);
    QStringList names, newValues, oldValues, changed;
    for (const char* column : columns) {
        names << q(column);
        newValues << QStringLiteral("new.") + q(column);
        oldValues << QStringLiteral("old.") + q(column);
        changed << QStringLiteral("old.") + q(column) + QStringLiteral(" IS NOT new.") + q(column);
    }
    const QString list = names.join(QStringLiteral(", "));
    const QString add = QStringLiteral("INSERT INTO ") + index + QStringLiteral("(rowid, ") + list +
                        QStringLiteral(") VALUES (new.rowid, ") +
                        newValues.join(QStringLiteral(", ")) + QStringLiteral(");");
    // An index without its own copy forgets a row only through the texts it was given.
    const QString remove = QStringLiteral("INSERT INTO ") + index + QLatin1Char('(') + index +
                           QStringLiteral(", rowid, ") + list +
                           QStringLiteral(") VALUES ('delete', old.rowid, ") +
                           oldValues.join(QStringLiteral(", ")) + QStringLiteral(");");
    const auto named = objects();
    auto trigger = [&](int i, const QString& when, const QString& body) {
        return QStringLiteral("CREATE TRIGGER \"") + named[i].second + QStringLiteral("\" ") +
               when + QStringLiteral(" BEGIN ") + body + QStringLiteral(" END;");
    };
    return {
        QStringLiteral("CREATE VIRTUAL TABLE ") + index + QStringLiteral(" USING fts5(") + list +
            QStringLiteral(", content='") + QString::fromUtf8(table) +
            QStringLiteral("', tokenize='trigram', detail='none', columnsize=0);"),
        QStringLiteral("INSERT INTO ") + index + QLatin1Char('(') + index +
            QStringLiteral(") VALUES ('rebuild');"),
        trigger(1, QStringLiteral("AFTER INSERT ON ") + indexed, add),
        trigger(2, QStringLiteral("AFTER DELETE ON ") + indexed, remove),
        // Any column: a changed rowid moves the row's entry too. Texts that stay (a sync that
        // applies the same row again) cost nothing.
        trigger(3,
                QStringLiteral("AFTER UPDATE ON ") + indexed +
                    QStringLiteral(" WHEN old.rowid IS NOT new.rowid OR ") +
                    changed.join(QStringLiteral(" OR ")),
                remove + QLatin1Char(' ') + add),
    };
}

const SearchIndexSchema& auditLogsSearch() {
    static const SearchIndexSchema index{
        "audit_logs_search", "audit_logs", {"description", "user_name"}};
    return index;
}

const std::vector<SearchIndexSchema>& allSearchIndexes() {
    static const std::vector<SearchIndexSchema> all{auditLogsSearch()};
    return all;
}

}  // namespace tavro::db
