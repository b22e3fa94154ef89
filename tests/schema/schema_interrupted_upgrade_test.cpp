// An upgrade that fails half-way leaves the file exactly as it was, poisons the database object
// that tried it, and runs again in full on the next opening.
#include "core/database/app_database.h"
#include "core/platform/environment.h"
#include "schema/schema_files.h"
#include "support/case_names.h"
#include "support/temp_profile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace tavro::test {
namespace {

constexpr int64_t kOldSeconds = 1'600'000'000;
const QString kRenamedAccount = QStringLiteral("مصاريف التشغيل");

struct ConnectionCase {
    const char* name;
    std::function<std::unique_ptr<db::Executor>(const QString&)> make;
};

// The worker maker ignores the path it is given, so the test has to put its file at
// platform::databaseFilePath() for both connections to open the same one.
const ConnectionCase kConnections[] = {
    {"Worker", [](const QString&) { return AppDatabase::openConnection(); }},
    {"Direct", [](const QString& path) { return AppDatabase::directConnection(path); }},
};

TAVRO_PRINT_CASE(ConnectionCase)

std::set<std::string> everything(RawFile& file) {
    std::set<std::string> out = schemaLines(file);
    for (const auto& row :
         file.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        for (const auto& line : rowLines(file, std::get<QString>(row[0]))) out.insert(line);
    // The version lives in the file header and not in sqlite_master, so it gets a line of its own;
    // without it a failed upgrade that moved nothing but the number would go unseen.
    out.insert("user_version " +
               std::to_string(file.integer(QStringLiteral("PRAGMA user_version"))));
    return out;
}

SqliteException failureOf(const std::function<void()>& statement) {
    try {
        statement();
    } catch (const SqliteException& e) {
        return e;
    }
    // Code 0 stands for a statement that did not throw, so the caller's comparison with the
    // expected code fails instead. Exceptions of other types pass through.
    return SqliteException(0, QStringLiteral("no error"));
}

class SchemaInterruptedUpgrade : public ::testing::TestWithParam<ConnectionCase> {};

TEST_P(SchemaInterruptedUpgrade, LeavesTheFileAsItWasUntilTheObstacleIsGone) {
    QDir(platform::programDataDir()).removeRecursively();
    QDir().mkpath(platform::programDataDir());
    const QString path = platform::databaseFilePath();
    const auto clock = std::make_shared<FixedClock>(int64_t{1'700'000'000'000'000});

    // Block 13 creates tables and rewrites the accounts, block 14 adds columns and then fails
    // on a name that an index of the file already holds.
    writeOldFile(path, 12, kOldSeconds);
    std::set<std::string> before;
    {
        RawFile file(path);
        insertSampleRows(file, 12);
        // The upgrade's rewrite of the accounts brings the seeded name back, so this name shows
        // below whether block 13 was undone and, at the end, whether it ran again.
        file.exec(QStringLiteral("UPDATE accounts SET name = ? WHERE id = 'acc-61'"),
                  {kRenamedAccount});
        file.exec(
            QStringLiteral("CREATE INDEX \"customer_installments\" ON \"parties\" (\"code\")"));
        // Taken last, so that the snapshot includes the renamed account and the blocking index.
        before = everything(file);
    }

    {
        // The constructor stays outside failureOf: the file is opened and upgraded by the first
        // statement, which is therefore the one that throws.
        AppDatabase db(GetParam().make(path), clock);
        const SqliteException first =
            failureOf([&] { db.customSelect(QStringLiteral("SELECT 1")); });
        EXPECT_EQ(first.extendedCode(), 1);
        EXPECT_EQ(first.message(),
                  QStringLiteral("there is already an index named customer_installments"));

        const SqliteException read = failureOf([&] { db.select(db.units()).get(); });
        // Had this statement reached the file, the file would be marked as upgraded without being
        // so, and the snapshot comparison below would show the changed user_version.
        const SqliteException write =
            failureOf([&] { db.customStatement(QStringLiteral("PRAGMA user_version = 15")); });
        for (const SqliteException& later : {read, write}) {
            EXPECT_EQ(later.extendedCode(), first.extendedCode());
            EXPECT_EQ(later.message(), first.message());
        }
    }
    {
        RawFile file(path);
        EXPECT_EQ(difference(before, everything(file)), "");
        file.exec(QStringLiteral("DROP INDEX \"customer_installments\""));
    }

    {
        // Needs a new object, as the one that failed keeps answering with its first error.
        AppDatabase db(GetParam().make(path), clock);
        EXPECT_NO_THROW(db.customSelect(QStringLiteral("SELECT 1")));
    }
    const QString newPath = testRoot() + QStringLiteral("/new.sqlite");
    // A leftover file would be opened as it is and would not show the schema that creation gives.
    QFile::remove(newPath);
    {
        AppDatabase db(AppDatabase::directConnection(newPath), clock);
        db.customSelect(QStringLiteral("SELECT 1"));
    }
    RawFile upgraded(path), fresh(newPath);
    EXPECT_EQ(upgraded.integer(QStringLiteral("PRAGMA user_version")), 15);
    EXPECT_EQ(difference(schemaLines(fresh), schemaLines(upgraded)), "");
    EXPECT_EQ(upgraded.text(QStringLiteral("SELECT name FROM accounts WHERE id = 'acc-61'")),
              QStringLiteral("مصروفات تشغيلية"));
}

INSTANTIATE_TEST_SUITE_P(Over, SchemaInterruptedUpgrade, ::testing::ValuesIn(kConnections));

}  // namespace
}  // namespace tavro::test
