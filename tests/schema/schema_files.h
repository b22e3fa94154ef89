#pragma once

#include "core/database/app_database.h"
#include "support/qt_printers.h"

#include <QString>

#include <set>
#include <string>
#include <vector>

#include <ostream>

struct sqlite3;

namespace tavro::test {

inline constexpr const char* kCategoryId = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
inline constexpr const char* kPieceId = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
inline constexpr const char* kKilogramId = "dddddddd-dddd-4ddd-8ddd-dddddddddddd";
inline constexpr const char* kWarehouseId = "cccccccc-cccc-4ccc-8ccc-cccccccccccc";

struct SeedAccount {
    const char* id;
    const char* parentId;  // nullptr for a top-level group
    const char* code;
    const char* name;
    const char* type;
    const char* normalBalance;
    bool postable;
};
// The chart of accounts every file starts with, parents first.
const std::vector<SeedAccount>& seedAccounts();

// A plain SQLite handle, for shaping and reading files beside AppDatabase. Foreign keys stay
// off, as on any fresh connection.
class RawFile {
  public:
    explicit RawFile(const QString& path);
    ~RawFile();
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    void exec(const QString& sql, const std::vector<db::SqlValue>& params = {});
    std::vector<std::vector<db::SqlValue>> rows(const QString& sql,
                                                const std::vector<db::SqlValue>& params = {});
    db::SqlValue value(const QString& sql, const std::vector<db::SqlValue>& params = {});
    int64_t integer(const QString& sql, const std::vector<db::SqlValue>& params = {});
    QString text(const QString& sql, const std::vector<db::SqlValue>& params = {});

  private:
    sqlite3* db_ = nullptr;
};

// What a file of an older version holds, read off today's definitions: a table from the
// version whose block created it, a column from the block that added it (or with its table).
bool tableExistsAt(const db::TableSchema& table, int version);
bool columnExistsAt(const db::TableSchema& table, int column, int version);
QString createTableAt(const db::TableSchema& table, int version);

// A file as the program of `version` left it: the tables and columns of that version, the
// version in the header, the sync-state row and the seed rows of that version, all written at
// `seconds`.
void writeOldFile(const QString& path, int version, int64_t seconds);

// One row in every table of `version` except `sync_states`, with every column the table had
// from the start and no column a later block added, so those take their defaults. Each row's
// key is "id-" + its table and each reference names the parent table's row.
void insertSampleRows(RawFile& file, int version);
QString sampleId(const char* table);

// The schema as SQLite reports it, one line per column, reference, check and index, so that
// two files compare regardless of column order.
std::set<std::string> schemaLines(RawFile& file);
// The rows of `table`, one line each with the columns sorted by name; rows whose `id` is in
// `skipIds` are left out.
std::set<std::string> rowLines(RawFile& file, const QString& table,
                               const std::set<QString>& skipIds = {});

// Prints the lines only one side holds.
std::string difference(const std::set<std::string>& expected, const std::set<std::string>& actual);

std::string valueText(const db::SqlValue& v);

}  // namespace tavro::test
