#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace tavro::db {

// A trigram index over some text columns of one table, found by substring. It is derived like
// the look-up indexes: made in the before-open step, outside the recorded schema, and kept in
// step by triggers that hold plain SQL, so that every connection to the file keeps it.
struct SearchIndexSchema {
    const char* name;
    const char* table;
    std::vector<const char*> columns;

    // The index's table and triggers, each with its type ("table", "trigger").
    std::vector<std::pair<QString, QString>> objects() const;
    // Creates the index, filled from the rows there are, and its triggers.
    QStringList createStatements() const;
};

// Every search index of the file.
const std::vector<SearchIndexSchema>& allSearchIndexes();

// The audit list's search by a piece of the description or the user name.
const SearchIndexSchema& auditLogsSearch();

}  // namespace tavro::db
