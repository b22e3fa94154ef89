// A new file: the 37 tables exactly as expected, the rows every file starts with, and the
// connection settings of every opening.
#include "core/database/app_database.h"
#include "core/database/search_indexes.h"
#include "core/platform/environment.h"
#include "schema/schema_files.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tavro::test {
namespace {

// 2023-11-14 22:13:20.750 UTC: the fraction must not reach the file.
constexpr int64_t kNowMicros = 1'700'000'000'750'000;
// The microseconds divided by 1,000,000 with the fraction dropped. Rounding .75 would give
// 1700000001, so a stored time also shows which of the two was done.
constexpr int64_t kNowSeconds = 1'700'000'000;

// Reads one statement from each line, passing over blank lines and those that start with "--". If
// the file cannot be opened the list is empty, and the count of 37 asked for by the caller stops
// the test.
QStringList expectedCreateTables() {
    QFile file(QStringLiteral(TAVRO_SOURCE_DIR "/tests/schema/expected_create_tables.sql"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty() && !line.startsWith(QStringLiteral("--")))
            out << line.trimmed();
    return out;
}

// Each row as its values' texts, for readable failures.
std::vector<std::vector<std::string>> texts(const std::vector<std::vector<db::SqlValue>>& rows) {
    std::vector<std::vector<std::string>> out;
    for (const auto& row : rows) {
        out.emplace_back();
        for (const auto& v : row) out.back().push_back(valueText(v));
    }
    return out;
}

// Expected cells are spelled the way valueText spells stored ones, t:'MAIN' for a text and i:1 for
// a number, so they compare directly with what texts() returns.
std::string t(const char* s) {
    return valueText(QString::fromUtf8(s));
}
std::string i(int64_t v) {
    return valueText(v);
}
const std::string kNull = "NULL";
const std::string kOrg = valueText(kOrganizationId);
// The time expected in the created_at and updated_at cells below, "i:1700000000".
const std::string kNow = i(kNowSeconds);

// The process's database, opened on a profile without the program's folder.
class SchemaCreation : public ::testing::Test {
  protected:
    void SetUp() override {
        // Removing the folder before each test makes the opening create a new file instead of
        // finding that of the test before.
        QDir(platform::programDataDir()).removeRecursively();
        // The fixed clock makes the times in the seed rows predictable.
        db_ = std::make_unique<AppDatabase>(AppDatabase::openConnection(),
                                            std::make_shared<FixedClock>(kNowMicros));
        // The database must answer before RawFile opens the same path, since RawFile would itself
        // create a missing file, and that one would be empty.
        ASSERT_EQ(db_->customSelect(QStringLiteral("SELECT 1")).size(), 1u);
        // A second connection, straight to SQLite, reads what really stands in the file.
        file_ = std::make_unique<RawFile>(platform::databaseFilePath());
    }

    std::unique_ptr<AppDatabase> db_;
    std::unique_ptr<RawFile> file_;
};

// The expected texts are compared twice: with the statements the schema generates, and with what
// SQLite recorded when they ran.
TEST_F(SchemaCreation, TablesAreCreatedInSchemaOrderWithTheExpectedTexts) {
    const QStringList expected = expectedCreateTables();
    // The loops below index the expected list and the schema list up to 36, so both sizes are
    // settled first.
    ASSERT_EQ(expected.size(), 37);

    const auto& schemas = AppDatabaseBase::allSchemas();
    ASSERT_EQ(schemas.size(), 37u);
    for (int n = 0; n < 37; ++n)
        EXPECT_EQ(schemas[n]->createTableStatement().toStdString(), expected[n].toStdString())
            << "table " << n + 1;

    // SQLite keeps the text without "IF NOT EXISTS" and the closing ";". The search indexes
    // and their own tables come after the tables.
    auto stored = file_->rows(
        QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT "
                       "LIKE 'figure\\_%' ESCAPE '\\' ORDER BY rowid"));
    // Must come before the resize, which would pad a short result with empty rows, and reading
    // their first cell would then go out of bounds. The rows are in rowid order, so the first 37
    // are the ones created first.
    ASSERT_GE(stored.size(), 37u);
    stored.resize(37);
    ASSERT_EQ(stored.size(), 37u);
    for (int n = 0; n < 37; ++n) {
        QString text = expected[n];
        text.replace(QStringLiteral("CREATE TABLE IF NOT EXISTS "),
                     QStringLiteral("CREATE TABLE "));
        // The line was trimmed when it was read, so its last character is the semicolon.
        text.chop(1);
        EXPECT_EQ(std::get<QString>(stored[n][0]).toStdString(), schemas[n]->name);
        EXPECT_EQ(std::get<QString>(stored[n][1]).toStdString(), text.toStdString())
            << "table " << n + 1;
    }
}

// Sorts the entries of sqlite_master into groups and compares each with what is declared for it,
// in both directions: a missing object fails the test, and so does one that nobody declared.
TEST_F(SchemaCreation, SchemaHoldsOnlyTheTablesKeysAndDeclaredIndexes) {
    std::set<std::string> declared;
    for (const db::TableSchema* table : AppDatabaseBase::allSchemas())
        for (const auto& index : table->indexes) declared.insert(index.name);
    // Both sides of the comparison below follow the same declarations, so a lost index would
    // vanish from both. The fixed count catches that, and also two indexes sharing one name, which
    // the set would merge.
    ASSERT_EQ(declared.size(), 50u);

    // Each search index: its table, the tables SQLite keeps it in, and its triggers.
    std::set<std::pair<std::string, std::string>> declaredSearch;
    for (const db::SearchIndexSchema& index : db::allSearchIndexes()) {
        for (const auto& [type, name] : index.objects())
            declaredSearch.insert({type.toStdString(), name.toStdString()});
        for (const char* part : {"_data", "_idx", "_config"})
            declaredSearch.insert({"table", index.name + std::string(part)});
    }
    // Pinned for the same reason as the index count: the entries come from the declarations that
    // also shape the file.
    ASSERT_EQ(declaredSearch.size(), 7u);
    std::set<std::string> tables;
    for (const db::TableSchema* table : AppDatabaseBase::allSchemas()) tables.insert(table->name);

    std::set<std::string> secondary;
    std::set<std::pair<std::string, std::string>> search;
    // The names starting with sqlite_autoindex_ belong to the indexes SQLite makes by itself for
    // primary and unique keys. In LIKE an underscore stands for any character, hence the escape in
    // the figure_ pattern.
    for (const auto& row : file_->rows(QStringLiteral(
             "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_autoindex_%' AND "
             "name NOT LIKE 'figure\\_%' ESCAPE '\\'"))) {
        const std::string type = std::get<QString>(row[0]).toStdString();
        const std::string name = std::get<QString>(row[1]).toStdString();
        // Declared tables are dropped here, as their texts are checked in the test above. Whatever
        // else is not an index goes into `search`, so an unexpected table, trigger or view shows
        // up as a difference there.
        if (type == "index")
            secondary.insert(name);
        else if (type != "table" || !tables.count(name))
            search.insert({type, name});
    }
    EXPECT_EQ(secondary, declared);
    EXPECT_EQ(search, declaredSearch);
    // These two names are written out because the comparison above would not notice a rename,
    // which changes the declaration and the file together.
    for (const char* index :
         {"idx_journal_entries_source_id_source_type", "idx_audit_logs_entity_type_entity_id"})
        EXPECT_TRUE(secondary.count(index)) << index;

    // Besides them, only the running totals of the figures and the triggers that keep them.
    std::set<std::string> derived;
    for (const auto& row : file_->rows(QStringLiteral(
             "SELECT type, name FROM sqlite_master WHERE name LIKE 'figure\\_%' ESCAPE '\\'")))
        derived.insert(std::get<QString>(row[0]).toStdString() + " " +
                       std::get<QString>(row[1]).toStdString());
    // The list is literal and not taken from a declaration, so a figure table or trigger that is
    // added, renamed or dropped must be changed here as well. Type and name are compared, not the
    // SQL of the triggers.
    EXPECT_EQ(derived, (std::set<std::string>{"table figure_version",
                                              "table figure_stock",
                                              "table figure_product_stock",
                                              "table figure_accounts",
                                              "table figure_account_slots",
                                              "table figure_cost_slots",
                                              "table figure_product_totals",
                                              "table figure_period_entries",
                                              "table figure_period_sale_lines",
                                              "trigger figure_entry_insert",
                                              "trigger figure_entry_delete",
                                              "trigger figure_entry_update",
                                              "trigger figure_product_insert",
                                              "trigger figure_product_delete",
                                              "trigger figure_product_update",
                                              "trigger figure_product_stock_insert",
                                              "trigger figure_product_stock_update",
                                              "trigger figure_product_stock_delete",
                                              "trigger figure_movement_insert",
                                              "trigger figure_movement_delete",
                                              "trigger figure_movement_update",
                                              "trigger figure_journal_line_insert",
                                              "trigger figure_journal_line_delete",
                                              "trigger figure_journal_line_update",
                                              "trigger figure_journal_entry_insert",
                                              "trigger figure_journal_entry_delete",
                                              "trigger figure_journal_entry_update",
                                              "trigger figure_line_insert",
                                              "trigger figure_line_delete",
                                              "trigger figure_line_update",
                                              "trigger figure_document_insert",
                                              "trigger figure_document_delete",
                                              "trigger figure_document_update"}));
}

// Checks the seeded tables row by row and then requires the remaining ones to be empty.
TEST_F(SchemaCreation, NewFileHoldsTheSyncStateAndSeedRowsOnly) {
    // The version number kept in the file header, the same one writeOldFile sets for older files.
    // It rises with each new schema version.
    EXPECT_EQ(file_->integer(QStringLiteral("PRAGMA user_version")), 15);

    // SELECT * follows the order of the columns in the table, so a column added to sync_states
    // changes this expected row.
    EXPECT_EQ(texts(file_->rows(QStringLiteral("SELECT * FROM sync_states"))),
              (std::vector<std::vector<std::string>>{{kOrg, kNull, kNull, kNow}}));
    EXPECT_EQ(texts(file_->rows(QStringLiteral(
                  "SELECT id, organization_id, parent_id, name, is_active, version, sync_status, "
                  "created_at, updated_at, deleted_at FROM categories"))),
              (std::vector<std::vector<std::string>>{{t(kCategoryId), kOrg, kNull, t("عام"), i(1),
                                                      i(0), t("synced"), kNow, kNow, kNull}}));
    // The order by rowid is the order of writing: the piece with 0 decimal places, then the
    // kilogram with 3.
    EXPECT_EQ(
        texts(file_->rows(QStringLiteral(
            "SELECT id, organization_id, name, symbol, decimal_places, created_at, updated_at "
            "FROM units ORDER BY rowid"))),
        (std::vector<std::vector<std::string>>{
            {t(kPieceId), kOrg, t("قطعة"), t("قطعة"), i(0), kNow, kNow},
            {t(kKilogramId), kOrg, t("كيلوغرام"), t("كغم"), i(3), kNow, kNow}}));
    EXPECT_EQ(texts(file_->rows(QStringLiteral("SELECT id, organization_id, code, name, is_active, "
                                               "created_at, updated_at FROM warehouses"))),
              (std::vector<std::vector<std::string>>{
                  {t(kWarehouseId), kOrg, t("MAIN"), t("المخزن الرئيسي"), i(1), kNow, kNow}}));

    // Written parents first, so rowid order is the seed order.
    std::vector<std::vector<std::string>> accounts;
    // The expectation is built from the list that writeOldFile uses too, so new files and written
    // old ones are held to the same accounts. Top accounts have a null parentId, which must be
    // stored as NULL.
    for (const SeedAccount& a : seedAccounts())
        accounts.push_back({t(a.id), kOrg, a.parentId ? t(a.parentId) : kNull, t(a.code), t(a.name),
                            t(a.type), t(a.normalBalance), i(a.postable), i(1), kNow, kNow});
    EXPECT_EQ(
        texts(file_->rows(QStringLiteral(
            "SELECT id, organization_id, parent_id, code, name, account_type, normal_balance, "
            "is_postable, is_system, created_at, updated_at FROM accounts ORDER BY rowid"))),
        accounts);
    // Literal totals, because the comparison above would follow any edit of the shared list: 17
    // accounts, of which 6 are headings and 11 can be posted to.
    EXPECT_EQ(file_->integer(QStringLiteral("SELECT count(*) FROM accounts")), 17);
    EXPECT_EQ(file_->integer(QStringLiteral("SELECT count(*) FROM accounts WHERE is_postable = 1")),
              11);

    // Exactly the tables checked above. A table that gains seed rows needs an entry here and a
    // check of its own rows.
    const std::set<std::string> seeded{"sync_states", "categories", "units", "warehouses",
                                       "accounts"};
    for (const db::TableSchema* table : AppDatabaseBase::allSchemas()) {
        if (seeded.count(table->name)) continue;
        EXPECT_EQ(
            file_->integer(
                QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QString::fromUtf8(table->name))),
            0)
            << table->name;
    }
}

TEST_F(SchemaCreation, OpeningSwitchesOnForeignKeysAndTheWriteAheadLog) {
    // SQLite keeps this setting for each connection and not in the file, so it has to be asked of
    // db_; file_ would only report its own.
    EXPECT_EQ(db_->customSelect(QStringLiteral("PRAGMA foreign_keys"))
                  .at(0)
                  .integer(QStringLiteral("foreign_keys")),
              1);
    // The journal mode is kept in the file, so a second connection sees it.
    EXPECT_EQ(file_->text(QStringLiteral("PRAGMA journal_mode")).toStdString(), "wal");
}

}  // namespace
}  // namespace tavro::test
