// Upgrading a file of every older version ends in the schema and rows of a new file, and a file
// of the current (or a newer) version only gets the before-open step.
#include "core/database/app_database.h"
#include "schema/schema_files.h"
#include "support/temp_profile.h"

#include <QDir>

#include <gtest/gtest.h>

#include <map>

namespace tavro::test {
namespace {

// Old files are stamped with the first time and upgrades run at the second, so a row's timestamps
// tell whether an upgrade block wrote it.
constexpr int64_t kOldSeconds = 1'600'000'000;
constexpr int64_t kNewSeconds = 1'700'000'000;

std::shared_ptr<Clock> upgradeClock() {
    // The clock counts microseconds. The extra quarter of a second must not reach the file: the
    // timestamps are compared with kNewSeconds exactly.
    return std::make_shared<FixedClock>(kNewSeconds * 1'000'000 + 250'000);
}

// Constructing the database is not enough, since the first statement is what opens the file and
// runs the upgrade. The handle is gone on return, so the caller can read the file through a
// RawFile.
void open(const QString& path) {
    AppDatabase db(AppDatabase::directConnection(path), upgradeClock());
    db.customSelect(QStringLiteral("SELECT 1"));
}

QString folder() {
    const QString dir = testRoot() + QStringLiteral("/upgrade");
    QDir().mkpath(dir);
    return dir;
}

// These rows are left out when whole tables are compared, because their names and times depend on
// the version the upgrade started from. The test checks them one by one instead.
const std::set<QString>& seedIds() {
    static const std::set<QString> ids = [] {
        std::set<QString> out{QString::fromUtf8(kCategoryId), QString::fromUtf8(kPieceId),
                              QString::fromUtf8(kKilogramId), QString::fromUtf8(kWarehouseId)};
        for (const SeedAccount& a : seedAccounts()) out.insert(QString::fromUtf8(a.id));
        return out;
    }();
    return ids;
}

// What the user changed in the seed rows before the upgrade.
const QString kRenamedCategory = QStringLiteral("عام قديم");
const QString kRenamedKilogram = QStringLiteral("كيلو");
const QString kRenamedWarehouse = QStringLiteral("المستودع");
const QString kRenamedAccount = QStringLiteral("مصاريف التشغيل");

// Each value differs from the seeded one, so that a rewrite can be told from an untouched row:
// piece goes from 0 decimal places to 2, kilogram from 3 to 1. The version checks keep the updates
// away from tables the file does not have yet. The timestamps are not touched and stay at the old
// time.
void changeSeedRows(RawFile& file, int version) {
    if (version >= 3) {
        file.exec(QStringLiteral("UPDATE categories SET name = ?, is_active = 0 WHERE id = ?"),
                  {kRenamedCategory, QString::fromUtf8(kCategoryId)});
        file.exec(QStringLiteral("UPDATE units SET decimal_places = 2 WHERE id = ?"),
                  {QString::fromUtf8(kPieceId)});
        file.exec(QStringLiteral("UPDATE units SET decimal_places = 1, name = ? WHERE id = ?"),
                  {kRenamedKilogram, QString::fromUtf8(kKilogramId)});
        file.exec(QStringLiteral("UPDATE warehouses SET name = ? WHERE id = ?"),
                  {kRenamedWarehouse, QString::fromUtf8(kWarehouseId)});
    }
    if (version >= 10)
        file.exec(QStringLiteral("UPDATE accounts SET name = ? WHERE id = 'acc-61'"),
                  {kRenamedAccount});
}

// The values that rows existing before an added column take; every other added column is NULL.
const std::map<std::pair<std::string, std::string>, db::SqlValue>& addedColumnValues() {
    // Keyed by table and column. The type of a value matters as well as its content, since text
    // and integer columns are both compared through valueText.
    static const std::map<std::pair<std::string, std::string>, db::SqlValue> values{
        {{"products", "purchase_price_minor"}, int64_t{0}},
        {{"products", "track_inventory"}, int64_t{1}},
        {{"products", "allow_negative_stock"}, int64_t{0}},
        {{"products", "is_scale_barcode"}, int64_t{0}},
        {{"products", "minimum_stock_milli"}, int64_t{0}},
        {{"products", "is_active"}, int64_t{1}},
        {{"categories", "version"}, int64_t{0}},
        {{"categories", "sync_status"}, QStringLiteral("synced")},
        {{"parties", "credit_limit_minor"}, int64_t{0}},
        {{"parties", "is_active"}, int64_t{1}},
        {{"document_lines", "unit_cost_snapshot_minor"}, int64_t{0}},
        {{"customer_payments", "status"}, QStringLiteral("posted")},
        {{"received_checks", "return_fee_minor"}, int64_t{0}},
    };
    return values;
}

// How a step left a group of seed rows: written by a block that created their table, written
// again over the rows the file held, or not touched.
enum class Seed { Created, Rewritten, Kept };

struct UpgradeCase {
    int from;
    Seed productReferences;
    Seed accounts;
};

// Read down a column to find the blocks that matter. The product references appear with version 3
// and are written for the last time by block 5, so a file from 4 still has them rewritten and one
// from 5 does not. The accounts appear with version 10 and are last written by block 13. A new
// block that writes seed rows changes the entries of all versions before it.
const UpgradeCase kUpgrades[] = {
    {1, Seed::Created, Seed::Created},   {2, Seed::Created, Seed::Created},
    {3, Seed::Rewritten, Seed::Created}, {4, Seed::Rewritten, Seed::Created},
    {5, Seed::Kept, Seed::Created},      {6, Seed::Kept, Seed::Created},
    {7, Seed::Kept, Seed::Created},      {8, Seed::Kept, Seed::Created},
    {9, Seed::Kept, Seed::Created},      {10, Seed::Kept, Seed::Rewritten},
    {11, Seed::Kept, Seed::Rewritten},   {12, Seed::Kept, Seed::Rewritten},
    {13, Seed::Kept, Seed::Kept},        {14, Seed::Kept, Seed::Kept},
};

// Lets GoogleTest name the starting version in its output instead of dumping the bytes of the
// struct.
void PrintTo(const UpgradeCase& c, std::ostream* os) {
    *os << c.from;
}

class SchemaUpgrade : public ::testing::TestWithParam<UpgradeCase> {};

// Builds an old file with sample rows and user changes, upgrades it, and compares it with a new
// file given the same sample rows. Seed rows, added columns and the sync-state row are then
// checked separately, as their expected values cannot be read off the new file.
TEST_P(SchemaUpgrade, EndsWithTheSchemaAndRowsOfANewFile) {
    const UpgradeCase c = GetParam();
    const QString oldPath = folder() + QStringLiteral("/old.sqlite");
    const QString newPath = folder() + QStringLiteral("/new.sqlite");
    writeOldFile(oldPath, c.from, kOldSeconds);
    {
        RawFile file(oldPath);
        insertSampleRows(file, c.from);
        changeSeedRows(file, c.from);
    }
    open(oldPath);

    // All cases share this path. A file left by the previous case would already hold the sample
    // rows, and inserting them again would repeat their keys.
    QFile::remove(newPath);
    open(newPath);
    RawFile upgraded(oldPath), fresh(newPath);
    // Uses the old version's sample rows on the new schema too. Columns added later are omitted
    // here and take the new file's defaults, which must equal what the upgrade gave to the rows it
    // found.
    insertSampleRows(fresh, c.from);

    EXPECT_EQ(upgraded.integer(QStringLiteral("PRAGMA user_version")), 15);
    EXPECT_EQ(difference(schemaLines(fresh), schemaLines(upgraded)), "");
    for (const db::TableSchema* table : AppDatabaseBase::allSchemas()) {
        // insertSampleRows puts nothing in this table, and its one row has its own checks below.
        if (qstrcmp(table->name, "sync_states") == 0) continue;
        const QString name = QString::fromUtf8(table->name);
        EXPECT_EQ(difference(rowLines(fresh, name, seedIds()), rowLines(upgraded, name, seedIds())),
                  "")
            << table->name;
    }
    EXPECT_TRUE(upgraded.rows(QStringLiteral("PRAGMA foreign_key_check")).empty());

    // Rows older than an added column hold its default.
    for (const db::TableSchema* table : AppDatabaseBase::allSchemas()) {
        // A table created by the upgrade got no sample row in the old file, so there is nothing to
        // look up.
        if (!tableExistsAt(*table, c.from) || qstrcmp(table->name, "sync_states") == 0) continue;
        for (const db::ColumnSchema& column : table->columns) {
            // Zero marks a column that came with its table. Of the others, even those the old
            // version already had were omitted from the sample row, so the default is expected
            // whatever the starting version.
            if (column.addedIn == 0) continue;
            const auto expected = addedColumnValues().find({table->name, column.name});
            // Names cannot be bound as parameters and are put into the text; the key value is
            // bound.
            const QString sql =
                QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE \"%3\" = ?")
                    .arg(QString::fromUtf8(column.name), QString::fromUtf8(table->name),
                         QString::fromUtf8(table->columns[table->primaryKey[0]].name));
            EXPECT_EQ(valueText(upgraded.value(sql, {sampleId(table->name)})),
                      valueText(expected == addedColumnValues().end() ? db::SqlValue{}
                                                                      : expected->second))
                << table->name << "." << column.name;
        }
    }

    // No upgrade block writes the sync-state row.
    EXPECT_EQ(upgraded.integer(QStringLiteral("SELECT count(*) FROM sync_states")), 1);
    // The old time shows that the row is still the one the old file came with.
    EXPECT_EQ(upgraded.integer(QStringLiteral("SELECT updated_at FROM sync_states")), kOldSeconds);

    // A re-run seed rewrites only its own columns: names come back, a deactivated category stays
    // so, piece keeps its decimal places while kilogram's go back to 3.
    const bool refsWritten = c.productReferences != Seed::Kept;
    // The two flags differ just for rewritten rows. From version 1 the rows are created, so
    // nothing of the user's is there to keep. From 3 the category gets its name back but stays
    // inactive, piece keeps 2 places and kilogram returns to 3. From 7 all the changes stay,
    // kilogram's 1 place included.
    const bool refsWereThere = c.productReferences != Seed::Created;
    const int64_t refsTime = refsWritten ? kNewSeconds : kOldSeconds;
    const db::SqlValue category = QString::fromUtf8(kCategoryId);
    EXPECT_EQ(upgraded.text(QStringLiteral("SELECT name FROM categories WHERE id = ?"), {category}),
              refsWritten ? QStringLiteral("عام") : kRenamedCategory);
    EXPECT_EQ(upgraded.integer(QStringLiteral("SELECT is_active FROM categories WHERE id = ?"),
                               {category}),
              refsWereThere ? 0 : 1);
    EXPECT_EQ(
        upgraded.integer(QStringLiteral("SELECT version FROM categories WHERE id = ?"), {category}),
        0);
    EXPECT_EQ(upgraded.text(QStringLiteral("SELECT sync_status FROM categories WHERE id = ?"),
                            {category}),
              QStringLiteral("synced"));
    // A rewrite replaces the creation time as well, so a category first written by the old file
    // carries the upgrade's time after it.
    EXPECT_EQ(upgraded.integer(QStringLiteral("SELECT created_at FROM categories WHERE id = ?"),
                               {category}),
              refsTime);
    EXPECT_EQ(upgraded.integer(QStringLiteral("SELECT decimal_places FROM units WHERE id = ?"),
                               {QString::fromUtf8(kPieceId)}),
              refsWereThere ? 2 : 0);
    EXPECT_EQ(upgraded.integer(QStringLiteral("SELECT decimal_places FROM units WHERE id = ?"),
                               {QString::fromUtf8(kKilogramId)}),
              refsWritten ? 3 : 1);
    EXPECT_EQ(upgraded.text(QStringLiteral("SELECT name FROM units WHERE id = ?"),
                            {QString::fromUtf8(kKilogramId)}),
              refsWritten ? QStringLiteral("كيلوغرام") : kRenamedKilogram);
    EXPECT_EQ(upgraded.text(QStringLiteral("SELECT name FROM warehouses WHERE id = ?"),
                            {QString::fromUtf8(kWarehouseId)}),
              refsWritten ? QStringLiteral("المخزن الرئيسي") : kRenamedWarehouse);
    // Piece and kilogram, with both times equal. The sample unit must not be among them.
    EXPECT_EQ(
        upgraded.integer(
            QStringLiteral("SELECT count(*) FROM units WHERE created_at = ? AND updated_at = ?"),
            {refsTime, refsTime}),
        2);

    // Created and rewritten accounts end alike, because the name and both times are written in
    // either case; just the untouched ones differ.
    const bool accountsWritten = c.accounts != Seed::Kept;
    const int64_t accountsTime = accountsWritten ? kNewSeconds : kOldSeconds;
    EXPECT_EQ(upgraded.text(QStringLiteral("SELECT name FROM accounts WHERE id = 'acc-61'")),
              accountsWritten ? QStringLiteral("مصروفات تشغيلية") : kRenamedAccount);
    // The pattern leaves out the sample account, whose key starts with "id-".
    EXPECT_EQ(upgraded.integer(QStringLiteral("SELECT count(*) FROM accounts WHERE id LIKE 'acc-%' "
                                              "AND created_at = ? AND updated_at = ?"),
                               {accountsTime, accountsTime}),
              17);
}

INSTANTIATE_TEST_SUITE_P(From, SchemaUpgrade, ::testing::ValuesIn(kUpgrades));

// A file that records the current version, or a newer one, runs no creation and no upgrade
// block: a missing table stays missing and a renamed account keeps its name, while the
// before-open step still runs and the file ends at version 15.
class SchemaCurrentVersion : public ::testing::TestWithParam<int> {};

TEST_P(SchemaCurrentVersion, OpeningRunsOnlyTheBeforeOpenStep) {
    const QString path = folder() + QStringLiteral("/current.sqlite");
    QFile::remove(path);
    {
        // Created at the old time, while the second opening runs at the new one, so a seed written
        // again would show in updated_at.
        AppDatabase db(AppDatabase::directConnection(path),
                       std::make_shared<FixedClock>(kOldSeconds * 1'000'000));
        db.customSelect(QStringLiteral("SELECT 1"));
    }
    {
        RawFile file(path);
        // WAL mode is stored in the file and would survive closing, so it is switched off to prove
        // that the next opening turns it on.
        file.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        file.exec(QStringLiteral("UPDATE accounts SET name = ? WHERE id = 'acc-61'"),
                  {kRenamedAccount});
        // The table and the index are dropped for opposite reasons: the table would come back
        // through a creation block, which must not run, and the index through the before-open
        // step, which must.
        file.exec(QStringLiteral("DROP TABLE app_settings"));
        file.exec(QStringLiteral("DROP INDEX idx_products_unit_id"));
        file.exec(QStringLiteral("PRAGMA user_version = %1").arg(GetParam()));
    }
    open(path);

    RawFile file(path);
    // For the case that records 16 this means the number is set back to 15.
    EXPECT_EQ(file.integer(QStringLiteral("PRAGMA user_version")), 15);
    EXPECT_EQ(file.integer(
                  QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'app_settings'")),
              0);
    EXPECT_EQ(file.text(QStringLiteral("SELECT name FROM accounts WHERE id = 'acc-61'")),
              kRenamedAccount);
    EXPECT_EQ(file.integer(QStringLiteral("SELECT count(*) FROM categories WHERE updated_at = ?"),
                           {kOldSeconds}),
              1);
    EXPECT_EQ(file.integer(QStringLiteral(
                  "SELECT count(*) FROM sqlite_master WHERE name = 'idx_products_unit_id'")),
              1);
    EXPECT_EQ(file.text(QStringLiteral("PRAGMA journal_mode")).toStdString(), "wal");
}

INSTANTIATE_TEST_SUITE_P(Recorded, SchemaCurrentVersion, ::testing::Values(15, 16));

}  // namespace
}  // namespace tavro::test
