// Opening the shop's file on the first statement: folder, creation, sticky failures.
#include "data_layer/fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sqlite3.h>

#include <thread>

namespace tavro::test {
namespace {

using namespace std::chrono_literals;

const QString kAppDataUnavailable =
    QStringLiteral("Bad state: Windows APPDATA directory is unavailable.");

QString errorOf(const std::function<void()>& statement) {
    try {
        statement();
    } catch (...) {
        return errorText(std::current_exception());
    }
    return {};
}

// Every file and folder under `root`.
QStringList tree(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    out.sort();
    return out;
}

class Opening : public DataLayerTest {};

TEST_F(Opening, FirstStatementCreatesFolderAndFileAtVersion15WithSeeds) {
    for (const bool folderExists : {false, true}) {
        SCOPED_TRACE(folderExists ? "folder exists" : "no folder");
        db.reset();
        QDir(QFileInfo(databasePath()).absolutePath()).removeRecursively();
        if (folderExists) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(databasePath()).absolutePath()));
        }
        db = std::make_unique<AppDatabase>(AppDatabase::openConnection(), clock);

        const auto rows = db->customSelect(QStringLiteral("SELECT 1"));

        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(std::get<int64_t>(rows.front().at(0)), 1);
        ASSERT_TRUE(QFile::exists(databasePath()));
        EXPECT_EQ(rawInteger(databasePath(), QStringLiteral("PRAGMA user_version")), 15);
        EXPECT_EQ(count(QStringLiteral("units")), 2);
        EXPECT_EQ(count(QStringLiteral("categories")), 1);
        EXPECT_EQ(count(QStringLiteral("warehouses")), 1);
        EXPECT_EQ(count(QStringLiteral("accounts")), 17);
        EXPECT_EQ(count(QStringLiteral("sync_states")), 1);
        EXPECT_EQ(
            db->customSelect(QStringLiteral("PRAGMA foreign_keys")).front().integer("foreign_keys"),
            1);
        EXPECT_EQ(
            db->customSelect(QStringLiteral("PRAGMA journal_mode")).front().text("journal_mode"),
            QStringLiteral("wal"));
    }
}

class MissingAppData : public DataLayerTest, public ::testing::WithParamInterface<bool> {
  protected:
    ~MissingAppData() override { qputenv("APPDATA", appData_); }
    QByteArray appData_ = qgetenv("APPDATA");
};

TEST_P(MissingAppData, EveryStatementFailsAndNoFolderIsMade) {
    const QString root = testRoot();
    const QStringList before = tree(root);
    if (GetParam())
        qputenv("APPDATA", QByteArray());
    else
        qunsetenv("APPDATA");

    EXPECT_EQ(errorOf([&] { db->customSelect(QStringLiteral("SELECT 1")); }), kAppDataUnavailable);
    // Not tried again, even once the variable is back.
    EXPECT_EQ(errorOf([&] { db->select(db->units()).get(); }), kAppDataUnavailable);
    qputenv("APPDATA", appData_);
    EXPECT_EQ(errorOf([&] { db->customStatement(QStringLiteral("PRAGMA user_version")); }),
              kAppDataUnavailable);

    EXPECT_EQ(tree(root), before);
    EXPECT_FALSE(QDir(QStringLiteral("TavroPOS")).exists());
    EXPECT_FALSE(QDir(QStringLiteral("/TavroPOS")).exists());
}

TEST_P(MissingAppData, WatchedQueryReceivesTheError) {
    if (GetParam())
        qputenv("APPDATA", QByteArray());
    else
        qunsetenv("APPDATA");
    QString error;
    auto* watch = db->select(db->units()).watch();
    QObject::connect(watch, &db::WatchBase::failed, [&](const QString& e) { error = e; });

    ASSERT_TRUE(waitUntil([&] { return !error.isEmpty(); }));
    EXPECT_EQ(error, kAppDataUnavailable);
    delete watch;
}

INSTANTIATE_TEST_SUITE_P(Cases, MissingAppData, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Empty" : "Unset"; });

// Counts the openings and makes each one slow, so that statements arrive during it.
class SlowOpeningDatabase : public AppDatabase {
  public:
    SlowOpeningDatabase() : AppDatabase(openConnection()) {
        auto open = executor().onOpen;
        executor().onOpen = [this, open](db::Connection& c) {
            ++opens;
            std::this_thread::sleep_for(150ms);
            open(c);
        };
    }
    std::atomic<int> opens{0};
};

TEST_F(Opening, StatementsArrivingDuringTheOpeningShareItAndRunAfterIt) {
    SlowOpeningDatabase slow;
    auto units = [&] { return slow.select(slow.units()).get().size(); };
    size_t first = 0, second = 0;
    std::thread a([&] { first = units(); });
    ASSERT_TRUE(waitUntil([&] { return slow.opens.load() == 1; }));
    std::thread b([&] { second = units(); });
    a.join();
    b.join();

    EXPECT_EQ(slow.opens.load(), 1);
    EXPECT_EQ(first, 2u);  // the seeded units: both ran after the creation step
    EXPECT_EQ(second, 2u);
}

struct BrokenFileCase {
    const char* name;
    std::function<void(const QString& path)> make;
    int extendedCode;
};

void PrintTo(const BrokenFileCase& c, std::ostream* os) {
    *os << c.name;
}

class BrokenFile : public DataLayerTest, public ::testing::WithParamInterface<BrokenFileCase> {};

TEST_P(BrokenFile, OpeningErrorReachesTheFirstStatementAndEveryLaterOne) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(databasePath()).absolutePath()));
    GetParam().make(databasePath());

    int code = 0;
    try {
        db->customSelect(QStringLiteral("SELECT 1"));
    } catch (const SqliteException& e) {
        code = e.extendedCode();
    }
    const QString again = errorOf([&] { db->customSelect(QStringLiteral("SELECT 1")); });
    const QString third = errorOf([&] { db->select(db->units()).get(); });

    EXPECT_EQ(code, GetParam().extendedCode);
    EXPECT_FALSE(again.isEmpty());
    EXPECT_EQ(third, again);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenFile,
    ::testing::Values(BrokenFileCase{"NotADatabase",
                                     [](const QString& path) {
                                         QFile f(path);
                                         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                                         f.write(QByteArray(4096, 'x'));
                                     },
                                     SQLITE_NOTADB},
                      // The creation step meets a table of the same name with other columns.
                      BrokenFileCase{"CreationStepFails",
                                     [](const QString& path) {
                                         rawExec(path, QStringLiteral(
                                                           "CREATE TABLE sync_states (x TEXT);"));
                                     },
                                     SQLITE_ERROR}),
    [](const auto& info) { return info.param.name; });

TEST_F(Opening, FailedCreationLeavesTheFileUnrecorded) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(databasePath()).absolutePath()));
    rawExec(databasePath(), QStringLiteral("CREATE TABLE sync_states (x TEXT);"));

    EXPECT_THROW(db->customSelect(QStringLiteral("SELECT 1")), SqliteException);
    db.reset();

    EXPECT_EQ(rawInteger(databasePath(), QStringLiteral("PRAGMA user_version")), 0);
    EXPECT_EQ(rawInteger(databasePath(), QStringLiteral("SELECT COUNT(*) FROM sqlite_master")), 1);
}

TEST_F(Opening, FileRecordingVersion16OpensUnchangedAndThenRecords15) {
    db->insert(db->units(), unit(QStringLiteral("u-16"), QStringLiteral("marker")));
    db.reset();
    rawExec(databasePath(), QStringLiteral("PRAGMA user_version = 16;"));
    const QString objects = QStringLiteral("SELECT COUNT(*) FROM sqlite_master");
    const int64_t objectsBefore = rawInteger(databasePath(), objects);

    db = std::make_unique<AppDatabase>(AppDatabase::openConnection(), clock);
    db->customSelect(QStringLiteral("SELECT 1"));

    EXPECT_EQ(rawInteger(databasePath(), QStringLiteral("PRAGMA user_version")), 15);
    EXPECT_EQ(rawInteger(databasePath(), objects), objectsBefore);
    EXPECT_EQ(count(QStringLiteral("units")), 3);
}

}  // namespace
}  // namespace tavro::test
