// Opening the shop's file on the first statement: folder, creation, sticky failures.
#include "data_layer/fixture.h"
#include "support/case_names.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sqlite3.h>

#include <thread>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tavro::test {
namespace {

using namespace std::chrono_literals;

const QString kAppDataUnavailable =
    QStringLiteral("Bad state: Windows APPDATA directory is unavailable.");

// Gives the text of whatever the statement throws, or a null string when it throws nothing, so
// comparing with QString() asserts success. Catching everything lets one helper serve the
// different exception types.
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
    // Hidden entries are included so that a stray dot file would show up in a comparison too.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    // The iterator promises no order, and two listings are compared element by element.
    out.sort();
    return out;
}

class Opening : public DataLayerTest {};

TEST_F(Opening, FirstStatementCreatesFolderAndFileAtVersion15WithSeeds) {
    for (const bool folderExists : {false, true}) {
        SCOPED_TRACE(folderExists ? "folder exists" : "no folder");
        // Closes the file of the round before, so that the folder is not removed beneath an open
        // connection.
        db.reset();
        QDir(QFileInfo(databasePath()).absolutePath()).removeRecursively();
        if (folderExists) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(databasePath()).absolutePath()));
        }
        db = std::make_unique<AppDatabase>(AppDatabase::openConnection(), clock);

        // This statement triggers the opening; everything checked below is its result.
        const auto rows = db->customSelect(QStringLiteral("SELECT 1"));

        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(std::get<int64_t>(rows.front().at(0)), 1);
        ASSERT_TRUE(QFile::exists(databasePath()));
        // Read through a separate connection, which shows that the version was committed to the
        // file and not just held by the layer's connection.
        EXPECT_EQ(rawInteger(databasePath(), QStringLiteral("PRAGMA user_version")), 15);
        EXPECT_EQ(count(QStringLiteral("units")), 2);
        EXPECT_EQ(count(QStringLiteral("categories")), 1);
        EXPECT_EQ(count(QStringLiteral("warehouses")), 1);
        EXPECT_EQ(count(QStringLiteral("accounts")), 17);
        EXPECT_EQ(count(QStringLiteral("sync_states")), 1);
        // This setting belongs to a connection and is not stored in the file, so it has to be
        // asked through the layer; a raw connection would report its own value.
        EXPECT_EQ(
            db->customSelect(QStringLiteral("PRAGMA foreign_keys")).front().integer("foreign_keys"),
            1);
        EXPECT_EQ(
            db->customSelect(QStringLiteral("PRAGMA journal_mode")).front().text("journal_mode"),
            QStringLiteral("wal"));
    }
}

// The parameter picks how the variable is missing: true sets it to an empty value, false removes
// it.
class MissingAppData : public DataLayerTest, public ::testing::WithParamInterface<bool> {
  protected:
    // Puts the variable back even when an assertion ends the test early, since later tests in the
    // same process build their paths from it.
    ~MissingAppData() override { qputenv("APPDATA", appData_); }
    QByteArray appData_ = qgetenv("APPDATA");
};

TEST_P(MissingAppData, EveryStatementFailsAndNoFolderIsMade) {
    const QString root = testRoot();
    // Taken before the first statement, so that anything the failed opening leaves under the root
    // shows as a difference.
    const QStringList before = tree(root);
    if (GetParam())
        qputenv("APPDATA", QByteArray());
    else
        qunsetenv("APPDATA");

    EXPECT_EQ(errorOf([&] { db->customSelect(QStringLiteral("SELECT 1")); }), kAppDataUnavailable);
    // Not tried again, even once the variable is back.
    EXPECT_EQ(errorOf([&] { db->select(db->units()).get(); }), kAppDataUnavailable);
    // With the variable back an opening could succeed, so a third failure shows that the first
    // result is kept.
    qputenv("APPDATA", appData_);
    EXPECT_EQ(errorOf([&] { db->customStatement(QStringLiteral("PRAGMA user_version")); }),
              kAppDataUnavailable);

    EXPECT_EQ(tree(root), before);
    // An empty base could turn the folder into a relative path under the working directory, or
    // into one at the file system's root. Both lie outside the listing above and are checked by
    // themselves.
    EXPECT_FALSE(QDir(QStringLiteral("TavroPOS")).exists());
    EXPECT_FALSE(QDir(QStringLiteral("/TavroPOS")).exists());
}

TEST_P(MissingAppData, WatchedQueryReceivesTheError) {
    if (GetParam())
        qputenv("APPDATA", QByteArray());
    else
        qunsetenv("APPDATA");
    QString error;
    // A watch has no caller to throw to, so the opening error arrives through its failed signal
    // and the test waits for the text.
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
        // The original hook is copied out before being replaced and captured by value. Looking it
        // up again inside the new function would find that function and recurse.
        auto open = executor().onOpen;
        executor().onOpen = [this, open](db::Connection& c) {
            // Counted before the pause, so that a test seeing 1 knows the opening has begun and,
            // for about 150 ms, is not finished.
            ++opens;
            std::this_thread::sleep_for(150ms);
            open(c);
        };
    }
    // Written by the thread that opens the database and polled by the test's thread, hence atomic.
    std::atomic<int> opens{0};
};

TEST_F(Opening, StatementsArrivingDuringTheOpeningShareItAndRunAfterIt) {
    SlowOpeningDatabase slow;
    auto units = [&] { return slow.select(slow.units()).get().size(); };
    size_t first = 0, second = 0;
    std::thread a([&] { first = units(); });
    // The second thread starts once the opening is under way, so its statement arrives during the
    // pause instead of racing to begin the opening.
    ASSERT_TRUE(waitUntil([&] { return slow.opens.load() == 1; }));
    std::thread b([&] { second = units(); });
    // Both threads are joined before their results are read, so the plain size_t variables need no
    // lock.
    a.join();
    b.join();

    EXPECT_EQ(slow.opens.load(), 1);
    EXPECT_EQ(first, 2u);  // the seeded units: both ran after the creation step
    EXPECT_EQ(second, 2u);
}

// One way to spoil the file: make writes it at the given path before the database opens, and
// extendedCode is the SQLite result code that the opening must then report.
struct BrokenFileCase {
    const char* name;
    std::function<void(const QString& path)> make;
    int extendedCode;
};

TAVRO_PRINT_CASE(BrokenFileCase)

class BrokenFile : public DataLayerTest, public ::testing::WithParamInterface<BrokenFileCase> {};

TEST_P(BrokenFile, OpeningErrorReachesTheFirstStatementAndEveryLaterOne) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(databasePath()).absolutePath()));
    GetParam().make(databasePath());

    // Stays 0 when nothing is thrown or the exception is of another type with a handler elsewhere;
    // the expected codes are not 0, so a successful opening fails the check below.
    int code = 0;
    try {
        db->customSelect(QStringLiteral("SELECT 1"));
    } catch (const SqliteException& e) {
        code = e.extendedCode();
    }
    // The second and third statements take different routes, a free select and a typed one, and
    // must give the same text, as the opening error is kept.
    const QString again = errorOf([&] { db->customSelect(QStringLiteral("SELECT 1")); });
    const QString third = errorOf([&] { db->select(db->units()).get(); });

    EXPECT_EQ(code, GetParam().extendedCode);
    EXPECT_FALSE(again.isEmpty());
    EXPECT_EQ(third, again);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenFile,
                         ::testing::Values(BrokenFileCase{"NotADatabase",
                                                          [](const QString& path) {
                                                              QFile f(path);
                                                              ASSERT_TRUE(
                                                                  f.open(QIODevice::WriteOnly));
                                                              // The bytes lack the header that a SQLite file
                                                              // begins with, so the file is rejected. An empty
                                                              // file would not do, because SQLite takes that for a
                                                              // new database.
                                                              f.write(QByteArray(4096, 'x'));
                                                          },
                                                          SQLITE_NOTADB}),
                         [](const auto& info) { return info.param.name; });

// A clock that fails once the creation step has made its tables and writes its first row.
class FailingClock final : public Clock {
  public:
    // The exception leaves from inside the creation step, which therefore has to undo the tables
    // it has already made.
    int64_t nowMicros() const override { throw std::runtime_error("the clock failed"); }
};

TEST_F(Opening, FailedCreationLeavesTheFileEmptyAndUnrecorded) {
    db = std::make_unique<AppDatabase>(AppDatabase::openConnection(),
                                       std::make_shared<FailingClock>());

    EXPECT_EQ(errorOf([&] { db->customSelect(QStringLiteral("SELECT 1")); }),
              QStringLiteral("the clock failed"));
    // Closes the failed database first, so that the raw connections below see what was left on
    // disk.
    db.reset();

    // Creating tables is transactional in SQLite. Version 0 together with an empty sqlite_master
    // shows that the tables made before the clock failed were rolled back with the rest.
    EXPECT_EQ(rawInteger(databasePath(), QStringLiteral("PRAGMA user_version")), 0);
    EXPECT_EQ(rawInteger(databasePath(), QStringLiteral("SELECT COUNT(*) FROM sqlite_master")), 0);
    // The next opening creates the schema as if nothing had happened.
    db = std::make_unique<AppDatabase>(AppDatabase::openConnection(), clock);
    // The working clock lets creation run to its end this time; leftovers of the first attempt
    // would have stood in its way.
    EXPECT_EQ(count(QStringLiteral("units")), 2);
}

TEST_F(Opening, AnotherProgramsFileAtVersion0IsRefusedAndLeftAsItWas) {
    // Each schema adds a single entry to sqlite_master, which is the count of 1 expected at the
    // end of a round. The view matters because a check that looked for tables alone would take its
    // file for an empty one.
    const struct {
        const char* name;
        const char* schema;
    } cases[] = {
        {"a table of its own", "CREATE TABLE notes (body TEXT);"},
        {"a table named like one of ours", "CREATE TABLE sync_states (x TEXT);"},
        {"a view only", "CREATE VIEW answer AS SELECT 42;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db.reset();
        QDir(QFileInfo(databasePath()).absolutePath()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(databasePath()).absolutePath()));
        rawExec(databasePath(), QString::fromUtf8(c.schema));
        db = std::make_unique<AppDatabase>(AppDatabase::openConnection(), clock);

        const QString error = errorOf([&] { db->customSelect(QStringLiteral("SELECT 1")); });
        EXPECT_TRUE(error.startsWith(QStringLiteral("Bad state: The file ") + databasePath() +
                                     QStringLiteral(" holds another program's data")))
            << error.toStdString();
        EXPECT_EQ(errorOf([&] { db->select(db->units()).get(); }), error);
        db.reset();
        // The refusal must come before anything is written: the version is still 0 and the one
        // foreign object is still alone.
        EXPECT_EQ(rawInteger(databasePath(), QStringLiteral("PRAGMA user_version")), 0);
        EXPECT_EQ(rawInteger(databasePath(), QStringLiteral("SELECT COUNT(*) FROM sqlite_master")),
                  1);
    }
}

// SQLite can read an unknown name in double quotes as a string. The first query would then return
// the text nmae for both seeded units instead of failing. Queries and schema statements have
// separate switches for this, so the index is a case of its own.
TEST_F(Opening, DoubleQuotedNamesAreNeverTakenAsStrings) {
    const struct {
        const char* name;
        const char* sql;
    } cases[] = {
        {"a misspelt column in a query", R"(SELECT "nmae" FROM units)"},
        {"a misspelt column in a filter", R"(SELECT id FROM units WHERE "nmae" = 'x')"},
        {"a misspelt column in an index", R"(CREATE INDEX units_nmae ON units("nmae"))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(db->customSelect(QString::fromUtf8(c.sql)), SqliteException);
    }
    // A correctly spelt name in double quotes still resolves to its column.
    EXPECT_EQ(db->customSelect(QStringLiteral(R"(SELECT "name" FROM units WHERE id = ?)"),
                               {QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb")})
                  .front()
                  .text(QStringLiteral("name")),
              QStringLiteral("قطعة"));
}

TEST_F(Opening, AWriteWaitsForAnotherConnectionsLockInsteadOfFailing) {
    // Opens and creates the database before the lock is taken, so that the insert below is the
    // write that meets it.
    db->customSelect(QStringLiteral("SELECT 1"));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(databasePath().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE,
                              nullptr),
              SQLITE_OK);
    // Takes the write lock at once, without having to change a row.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread release([&] {
        std::this_thread::sleep_for(300ms);
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });

    // The insert starts while the lock is held and is let through when the other connection
    // commits, after about 300 ms; an empty error text means that it succeeded.
    EXPECT_EQ(
        errorOf([&] { db->insert(db->units(), unit(QStringLiteral("u-w"), QStringLiteral("w"))); }),
        QString());
    // The thread uses the other handle, so it has to end before the handle is closed.
    release.join();
    sqlite3_close_v2(other);
    EXPECT_EQ(count(QStringLiteral("units")), 3);
}

#ifdef Q_OS_LINUX
// As root a file's mode stops no write: this thread, and the database worker it starts, give
// up the override for as long as the object lives.
class WithoutFileOverride {
  public:
    // Linux keeps capabilities per thread, and a new thread inherits those of its creator. An
    // object of this class therefore has to exist before the database worker starts.
    WithoutFileOverride() {
        // Another user has no such override to lose; active_ stays false and the destructor does
        // nothing.
        if (::geteuid() != 0) return;
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        // This version of the interface splits the capability sets over two 32-bit words, hence
        // the arrays of two.
        __user_cap_data_struct reduced[2]{};
        active_ = ::syscall(SYS_capget, &header_, saved_) == 0;
        reduced[0] = saved_[0];
        reduced[1] = saved_[1];
        // Clears just the effective bit. The permitted set keeps the capability, which is what
        // allows the destructor to take it up again.
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        active_ = active_ && ::syscall(SYS_capset, &header_, reduced) == 0;
        EXPECT_TRUE(active_) << "cannot give up the file override";
    }
    ~WithoutFileOverride() {
        if (active_) ::syscall(SYS_capset, &header_, saved_);
    }

  private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

TEST_F(Opening, AFileThatCannotBeWrittenFailsTheOpeningNamingIt) {
    // Creates the file while it can still be written, so that the next opening meets an existing
    // file and not a missing one.
    db->customSelect(QStringLiteral("SELECT 1"));
    db.reset();
    ASSERT_TRUE(QFile::setPermissions(databasePath(), QFileDevice::ReadOwner));

    QString error;
    {
        const WithoutFileOverride withoutOverride;
        db = std::make_unique<AppDatabase>(AppDatabase::openConnection(), clock);
        error = errorOf([&] { db->customSelect(QStringLiteral("SELECT 1")); });
        // The database is closed inside the scope, before the override returns.
        db.reset();
    }
    // Write access is given back before the comparison, so no read-only file stays behind whatever
    // the message was.
    QFile::setPermissions(databasePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(error, QStringLiteral("Bad state: The database file ") + databasePath() +
                         QStringLiteral(" cannot be written. Give this user write access to it "
                                        "and to its folder, and start again."));
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    // The mask drops the file type and keeps the permission bits: a regular file with st_mode
    // 0100600 gives 0600. After a failed stat the zeroed struct gives 0.
    return st.st_mode & 07777;
}

TEST_F(Opening, TheFolderAndTheDatabaseFilesAreTheUsersAlone) {
    const QString folder = QFileInfo(databasePath()).absolutePath();
    // The order matters: the first round creates the files, and the second loosens the modes of
    // what that round left.
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "made open by an older version" : "new");
        db.reset();
        if (older) {
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
            // The closing removed the -wal and -shm; an older version left them behind.
            for (const char* suffix : {"", "-wal", "-shm"}) {
                const QString path = databasePath() + QLatin1String(suffix);
                // Opening for reading and writing creates the file when it is missing, which puts
                // back empty -wal and -shm files beside the database.
                ASSERT_TRUE(QFile(path).open(QIODevice::ReadWrite));
                ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
            }
        } else {
            QDir(folder).removeRecursively();
        }
        db = std::make_unique<AppDatabase>(AppDatabase::openConnection(), clock);
        // A write brings the -wal and -shm files into being. The ids differ between rounds because
        // the second one keeps the first one's rows, and a repeated id would be refused.
        db->insert(db->units(), unit(older ? QStringLiteral("u-o") : QStringLiteral("u-n"),
                                     QStringLiteral("x")));

        EXPECT_EQ(modeOf(folder), 0700u);
        // Checked while the database is still open, since closing the last connection removes the
        // two side files.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            SCOPED_TRACE(suffix);
            EXPECT_EQ(modeOf(databasePath() + QLatin1String(suffix)), 0600u);
        }
    }
}
#endif

TEST_F(Opening, FileRecordingVersion16OpensUnchangedAndThenRecords15) {
    // The marker row shows later whether the file was kept or built anew.
    db->insert(db->units(), unit(QStringLiteral("u-16"), QStringLiteral("marker")));
    db.reset();
    // Set through a raw connection after the layer has closed the file, so the next opening finds
    // a version one above its own.
    rawExec(databasePath(), QStringLiteral("PRAGMA user_version = 16;"));
    const QString objects = QStringLiteral("SELECT COUNT(*) FROM sqlite_master");
    const int64_t objectsBefore = rawInteger(databasePath(), objects);

    db = std::make_unique<AppDatabase>(AppDatabase::openConnection(), clock);
    db->customSelect(QStringLiteral("SELECT 1"));

    EXPECT_EQ(rawInteger(databasePath(), QStringLiteral("PRAGMA user_version")), 15);
    EXPECT_EQ(rawInteger(databasePath(), objects), objectsBefore);
    // The two seeded units and the marker: nothing was lost, and the seeds were not written a
    // second time.
    EXPECT_EQ(count(QStringLiteral("units")), 3);
}

}  // namespace
}  // namespace tavro::test
