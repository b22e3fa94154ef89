// Backups, the start-up schedule, listing, verification, the integrity check and the restore
// hand-off.
#include "support/operations_fixture.h"

#include "core/domain/seeded_ids.h"
#include "core/platform/environment.h"
#include "support/temp_profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <future>

#include <sqlite3.h>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#endif

namespace tavro::test {
namespace {

const QString kFoldersUnavailable = QStringLiteral("تعذر الوصول إلى مجلدات Windows.");

// Sets an environment variable (or removes it, for none) until the end of the scope.
class ScopedEnv {
  public:
    // Remembers the old value and, apart from it, whether there was one: qEnvironmentVariable()
    // gives an empty text for an unset variable as well as for an empty one, and the destructor
    // has to tell them apart to put back the right state.
    ScopedEnv(const char* name, std::optional<QString> value)
        : name_(name), old_(qEnvironmentVariable(name)), had_(qEnvironmentVariableIsSet(name)) {
        if (value)
            qputenv(name, value->toUtf8());
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_.toUtf8());
        else
            qunsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the scope; the tests pass string
    // literals.
    const char* name_;
    QString old_;
    bool had_;
};

// A file that cannot be opened gives empty bytes, just like an empty file, so a comparison of two
// results proves something only when the file is known to exist.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed ASSERT returns from this helper only. The test is marked as failed but runs on in
    // the caller.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class BackupTest : public OperationsTest {
  protected:
    // Worked out from USERPROFILE at each call, so under a ScopedEnv for that variable it names
    // the other folder, and after the scope the usual one again.
    QString folder() const {
        return platform::joinPath(qEnvironmentVariable("USERPROFILE"),
                                  QStringLiteral("\\Documents\\Tavro Backups"));
    }
    QString livePath() const { return platform::databaseFilePath(); }
    std::optional<QString> lastBackupAt() {
        return repo->settings().getSetting(QStringLiteral("last_backup_at"));
    }
    // Writes the row straight into the table, so a test can store any text at all, including one
    // that is no time.
    void storeLastBackupAt(const QString& value) {
        db->insertOnConflictUpdate(
            db->appSettings(),
            LocalAppSetting{
                .key = QStringLiteral("last_backup_at"), .value = value, .updatedAt = nowUtc()});
    }
    // Hidden files are included, so a leftover copy, -wal or -shm file cannot escape a comparison
    // with the expected names. A folder that does not exist gives an empty list.
    QStringList folderEntries() const {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                        QDir::Name);
    }
    // A value read from a database file without its opening steps.
    static QString settingIn(const QString& path, const QString& key) {
        // A raw connection, so reading does not upgrade or otherwise prepare the file under test.
        // A key that is not there leaves the value empty.
        db::Connection c(path);
        QString value;
        c.query(QStringLiteral("SELECT value FROM app_settings WHERE key = ?"), {key},
                [&](sqlite3_stmt* s) {
                    value = db::readText(db::Connection::columnValue(s, 0), "value");
                });
        return value;
    }
};

TEST_F(BackupTest, CreateBackupCopiesTheCheckpointedFileUnderItsLocalTimeName) {
    signInAdmin();
    repo->settings().setSettings({{QStringLiteral("company_name"), QStringLiteral("متجر النور")}});
    // Counted after the settings were saved, so that whatever they queued is not mistaken for the
    // backup's.
    const size_t queuedBefore = outbox().size();

    const QString path = repo->backup().createBackup();

    // 08:15:30 UTC is 10:15:30 in Asia/Jerusalem.
    EXPECT_EQ(path, folder() + QStringLiteral("/tavro-20240310-101530.sqlite"));
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("tavro-20240310-101530.sqlite")});
    // The write still in the live file's log reached the copy.
    EXPECT_EQ(settingIn(path, QStringLiteral("company_name")), QStringLiteral("متجر النور"));

    // The recorded time is UTC with milliseconds, while the file name uses local time to the
    // second. Storing it queues nothing for the sync, as the count below shows.
    EXPECT_EQ(lastBackupAt(), QStringLiteral("2024-03-10T08:15:30.250Z"));
    const auto rows = outbox();
    ASSERT_EQ(rows.size(), queuedBefore + 1);  // only the audit row's
    EXPECT_EQ(rows.back().entityType, entity_type::kAuditLog);
    const auto audit = auditRows().back();
    EXPECT_EQ(audit.action, QStringLiteral("backup"));
    EXPECT_EQ(audit.entityType, entity_type::kDatabase);
    EXPECT_EQ(audit.entityId, std::nullopt);
    EXPECT_EQ(audit.description, QStringLiteral("إنشاء نسخة احتياطية: ") + path);
}

// The clock goes from 30.250 to 30.550 and then 30.950 seconds, so all three backups fall into
// second 30 and want the same name. The later ones take -2 and -3, and the bytes of the first must
// stay as they were.
TEST_F(BackupTest, BackupsInOneSecondGetNumberedNamesAndNoneIsReplaced) {
    const QString first = repo->backup().createBackup();
    const QByteArray firstBytes = readAll(first);
    clock->advanceMicros(300000);
    const QString second = repo->backup().createBackup();
    clock->advanceMicros(400000);
    const QString third = repo->backup().createBackup();

    EXPECT_EQ(first, folder() + QStringLiteral("/tavro-20240310-101530.sqlite"));
    EXPECT_EQ(second, folder() + QStringLiteral("/tavro-20240310-101530-2.sqlite"));
    EXPECT_EQ(third, folder() + QStringLiteral("/tavro-20240310-101530-3.sqlite"));
    EXPECT_EQ(readAll(first), firstBytes);
    // Sorted by name the plain file comes last, because "-" sorts before ".".
    EXPECT_EQ(folderEntries(), (QStringList{QStringLiteral("tavro-20240310-101530-2.sqlite"),
                                            QStringLiteral("tavro-20240310-101530-3.sqlite"),
                                            QStringLiteral("tavro-20240310-101530.sqlite")}));
    EXPECT_EQ(repo->backup().backupFiles().size(), 3u);
    for (const QString& path : {first, second, third})
        EXPECT_TRUE(repo->backup().verifyBackup(path)) << path.toStdString();
    EXPECT_EQ(lastBackupAt(), QStringLiteral("2024-03-10T08:15:30.950Z"));
}

TEST_F(BackupTest, AMissingUserFolderStopsTheBackup) {
    // Each variable is taken away alone and is back before the next round, so each of them is
    // shown to be needed by itself.
    for (const char* variable : {"USERPROFILE", "APPDATA"}) {
        ScopedEnv unset(variable, std::nullopt);
        try {
            repo->backup().createBackup();
            ADD_FAILURE() << "backed up without " << variable;
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), kFoldersUnavailable);
        }
    }
    EXPECT_EQ(lastBackupAt(), std::nullopt);
    // Asked after both variables are restored, so this is the usual folder: the failed attempts
    // did not even create it.
    EXPECT_FALSE(QDir(folder()).exists());
}

TEST_F(BackupTest, AMissingLiveFileStopsTheBackup) {
    // A repository over a database elsewhere, while APPDATA holds no database file.
    ScopedEnv appData("APPDATA", testRoot() + QStringLiteral("/EmptyAppData"));
    AppDatabase other(
        AppDatabase::directConnection(testRoot() + QStringLiteral("/elsewhere.sqlite")), clock);
    // Its database is open and working, yet the backup goes by the path under APPDATA and not by
    // the connection it was given, so it must stop when no file is there.
    OperationsRepository elsewhere(other, uuid, *auth, clock, RestoreHandOff{shell, [](int) {}});
    try {
        elsewhere.backup().createBackup();
        FAIL() << "backed up a missing file";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("ملف قاعدة البيانات غير موجود."));
    }
    // The settings table is still empty, so no backup time was recorded for the refused backup.
    EXPECT_TRUE(other.select(other.appSettings()).get().empty());
}

struct ScheduleCase {
    const char* name;
    // None means that the setting's row does not exist, which is a different case from an empty
    // text.
    std::optional<QString> stored;
    bool backs;
};
TAVRO_PRINT_CASE(ScheduleCase)

class ScheduledBackupTest : public BackupTest,
                            public ::testing::WithParamInterface<ScheduleCase> {};

// The limit is inclusive: an age of exactly 24 hours is due, one microsecond less is not. A time
// in the future gives a negative age and is not due either, while a text that cannot be read as a
// time counts as no backup.
TEST_P(ScheduledBackupTest, BacksUpWhenNoneIsRecordedItIsUnreadableOr24HoursOld) {
    const auto& c = GetParam();
    if (c.stored) storeLastBackupAt(*c.stored);
    repo->backup().ensureScheduledBackup();
    EXPECT_EQ(repo->backup().backupFiles().size(), c.backs ? 1u : 0u);
    // A backup replaces the stored text with the present time; when none is due the old text must
    // stay exactly as it was.
    EXPECT_EQ(
        lastBackupAt(),
        c.backs ? std::optional<QString>(QStringLiteral("2024-03-10T08:15:30.250Z")) : c.stored);
}

// Now is 2024-03-10T08:15:30.250Z.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScheduledBackupTest,
    ::testing::Values(
        ScheduleCase{"NeverBackedUp", std::nullopt, true},
        ScheduleCase{"EmptyText", QStringLiteral(""), true},
        ScheduleCase{"NotATime", QStringLiteral("yesterday"), true},
        ScheduleCase{"ExactlyADayAgo", QStringLiteral("2024-03-09T08:15:30.250Z"), true},
        ScheduleCase{"AMicrosecondShortOfADay", QStringLiteral("2024-03-09T08:15:30.250001Z"),
                     false},
        ScheduleCase{"AnHourAgo", QStringLiteral("2024-03-10T07:15:30.250Z"), false},
        // Without a zone the text is local time: 10:15 local is 08:15 UTC.
        ScheduleCase{"LocalTextADayAgo", QStringLiteral("2024-03-09T10:15:30.250"), true},
        ScheduleCase{"LocalTextAnHourAgo", QStringLiteral("2024-03-10T09:15:30.250"), false},
        ScheduleCase{"InTheFuture", QStringLiteral("2024-03-12T08:15:30.250Z"), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupTest, BackupFilesListsOnlyPlainSqliteFilesNewestFirst) {
    EXPECT_TRUE(repo->backup().backupFiles().isEmpty());  // no folder yet
    QDir().mkpath(folder());
    const QString older = folder() + QStringLiteral("/tavro-20240101-000000.sqlite");
    // The names contradict the file times on purpose: the file named for 2023 is modified 60
    // seconds after the one named for 2024. Sorting by name would therefore give the wrong order.
    const QString newer = folder() + QStringLiteral("/tavro-20230101-000000.sqlite");
    for (const auto& name :
         {older, newer, older + QStringLiteral(".verify-1710058530250000"),
          folder() + QStringLiteral("/notes.txt"), folder() + QStringLiteral("/UPPER.SQLITE")})
        writeAll(name, "x");
    QDir().mkpath(folder() + QStringLiteral("/tavro-folder.sqlite"));
    // A link to a real backup must not be listed, or the same backup would appear twice.
    QFile::link(older, folder() + QStringLiteral("/link.sqlite"));
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1700000000);
    for (const auto& [path, at] : {std::pair{older, base}, std::pair{newer, base.addSecs(60)}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(at, QFileDevice::FileModificationTime));
    }

    EXPECT_EQ(repo->backup().backupFiles(), (QStringList{newer, older}));
    // Without a user folder the list is just empty, whereas createBackup() throws in the same
    // situation.
    ScopedEnv unset("USERPROFILE", std::nullopt);
    EXPECT_TRUE(repo->backup().backupFiles().isEmpty());
}

struct VerifyCase {
    const char* name;
    // Turns a sound backup's bytes into the file to verify; none removes the file.
    std::function<std::optional<QByteArray>(const QByteArray&)> make;
    // What verifyBackup() must answer. A bad file is an answer of false and not an exception.
    bool sound;
};
TAVRO_PRINT_CASE(VerifyCase)

QByteArray withUserVersion(QByteArray bytes, quint32 version) {
    // SQLite keeps user_version in bytes 60 to 63 of the file, highest byte first. Version 16
    // becomes 0, 0, 0, 16: the shifts are 24, 16, 8 and 0 bits. The array must hold at least 64
    // bytes; it is passed by value, so the caller's backup is not changed.
    for (int i = 0; i < 4; ++i)
        bytes[60 + i] = static_cast<char>((version >> (8 * (3 - i))) & 0xff);
    return bytes;
}

// A healthy SQLite file without the program's tables, to show that being a readable database is
// not enough. The inner scope closes the connection before the bytes are read, and the file is
// removed so that only its bytes remain.
QByteArray unrelatedSqliteFile() {
    const QString path = testRoot() + QStringLiteral("/unrelated.sqlite");
    {
        db::Connection c(path);
        c.execute(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)"));
        c.execute(QStringLiteral("INSERT INTO notes (body) VALUES ('hello')"));
    }
    const QByteArray bytes = readAll(path);
    QFile::remove(path);
    return bytes;
}

class VerifyBackupTest : public BackupTest, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(VerifyBackupTest, TellsASoundBackupFromAnythingElseAndLeavesNoCopy) {
    const auto& c = GetParam();
    // Every case starts from a real backup, so a file that is only slightly wrong differs from a
    // sound one in just the one respect under test.
    const QString good = repo->backup().createBackup();
    const auto bytes = c.make(readAll(good));
    const QString path = folder() + QStringLiteral("/candidate.sqlite");
    if (bytes) writeAll(path, *bytes);

    EXPECT_EQ(repo->backup().verifyBackup(path), c.sound);

    // The whole folder is compared, not only the answer. "candidate" goes in front because the
    // entries come sorted by name.
    QStringList expected{QStringLiteral("tavro-20240310-101530.sqlite")};
    if (bytes) expected.prepend(QStringLiteral("candidate.sqlite"));
    EXPECT_EQ(folderEntries(), expected);  // no copy, no -wal, no -shm
    if (bytes) {
        EXPECT_EQ(readAll(path), *bytes);  // the backup itself is never opened
    }
}

// The damaged files range from nothing to nearly right. The cut at half plus 100 bytes cannot fall
// on a page boundary, and 100 bytes are exactly SQLite's file header without any page content.
// Version 16 has to stay above the program's own schema version, or "NewerSchema" stops testing
// what it says.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerifyBackupTest,
    ::testing::Values(
        VerifyCase{"Sound", [](const QByteArray& b) { return std::optional(b); }, true},
        VerifyCase{"Missing", [](const QByteArray&) { return std::optional<QByteArray>(); }, false},
        VerifyCase{"Empty", [](const QByteArray&) { return std::optional(QByteArray()); }, false},
        VerifyCase{"TextFile",
                   [](const QByteArray&) { return std::optional(QByteArray("not a database\n")); },
                   false},
        VerifyCase{"Zeroed",
                   [](const QByteArray& b) { return std::optional(QByteArray(b.size(), '\0')); },
                   false},
        VerifyCase{"Truncated",
                   [](const QByteArray& b) { return std::optional(b.left(b.size() / 2 + 100)); },
                   false},
        VerifyCase{"HeaderOnly", [](const QByteArray& b) { return std::optional(b.left(100)); },
                   false},
        VerifyCase{"UnrelatedSqlite",
                   [](const QByteArray&) { return std::optional(unrelatedSqliteFile()); }, false},
        VerifyCase{"NewerSchema",
                   [](const QByteArray& b) { return std::optional(withUserVersion(b, 16)); },
                   false},
        VerifyCase{"NoSchemaVersion",
                   [](const QByteArray& b) { return std::optional(withUserVersion(b, 0)); },
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// The folder's name fits a backup in every way, so the check has to look at what the entry is.
TEST_F(BackupTest, AFolderIsNoBackup) {
    QDir().mkpath(folder() + QStringLiteral("/tavro-x.sqlite"));
    EXPECT_FALSE(repo->backup().verifyBackup(folder() + QStringLiteral("/tavro-x.sqlite")));
}

#ifdef Q_OS_LINUX
// Caps the size of any file this process writes, until the end of the scope: a write past the
// cap ends the process with SIGXFSZ or, with that signal ignored, fails as on a full disk.
class FileSizeCap {
  public:
    FileSizeCap(qint64 bytes, bool killed) {
        // The default action of SIGXFSZ also dumps core, so core files are switched off first.
        // This limit is not put back at the end of the scope.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // Ignored, the signal lets the write return an error that the program can handle; with the
        // default action the process dies in the middle of the write. The old handler is kept for
        // the destructor.
        old_ = std::signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &limit_);
        rlimit capped = limit_;
        // Only the soft limit is lowered. The hard one stays, because a process without privileges
        // could not raise it again at the end of the scope.
        capped.rlim_cur = static_cast<rlim_t>(bytes);
        ::setrlimit(RLIMIT_FSIZE, &capped);
    }
    // The limit goes back before the signal does, so at no point is the cap in force with the old
    // signal action.
    ~FileSizeCap() {
        ::setrlimit(RLIMIT_FSIZE, &limit_);
        std::signal(SIGXFSZ, old_);
    }

  private:
    rlimit limit_{};
    void (*old_)(int) = nullptr;
};

// These carry the parent's folders and the kind of interruption to the child. The first is also
// the sign of being the child: without it BackupChild skips itself, as it does in an ordinary run
// of all tests.
const char* const kChildAppData = "BACKUP_CHILD_APPDATA";
const char* const kChildProfile = "BACKUP_CHILD_USERPROFILE";
const char* const kChildKilled = "BACKUP_CHILD_KILLED";

// The backup of AnInterruptedBackupIsNeverListed, run again in a child with one test selected:
// its copy is cut off at half the live file, by a kill or by a full disk.
TEST(BackupChild, BacksUpUnderAFileSizeCap) {
    const QByteArray appData = qgetenv(kChildAppData);
    if (appData.isEmpty()) GTEST_SKIP() << "the backup of AnInterruptedBackupIsNeverListed";
    // Put in place before anything asks for the database or backup path, so that the child works
    // on the parent's live file and backup folder.
    qputenv("APPDATA", appData);
    qputenv("USERPROFILE", qgetenv(kChildProfile));
    const auto clock = std::make_shared<FixedClock>(kStartMicros);
    const auto uuid = std::make_shared<SequenceUuidGenerator>();
    AppDatabase db(AppDatabase::openConnection(), clock);
    // Uses the database once before the cap is set, so that anything its first use writes is not
    // what gets cut off.
    db.customSelect(QStringLiteral("SELECT 1"));
    AuthService auth(db, uuid, clock, platform::InstallationSettings::load());
    OperationsRepository repo(db, uuid, auth, clock,
                              RestoreHandOff{std::make_shared<platform::RecordingShell>(), {}});
    // Half the live file's size: the copy is sure to reach the cap, and by then a good part of it
    // has been written. In the disk-full case createBackup() throws, which makes this test fail
    // and the child exit with a code other than 0.
    const FileSizeCap cap(QFileInfo(platform::databaseFilePath()).size() / 2,
                          qgetenv(kChildKilled) == "1");
    repo.backup().createBackup();
}

struct InterruptCase {
    const char* name;
    bool killed;
};
TAVRO_PRINT_CASE(InterruptCase)

class InterruptedBackupTest : public BackupTest,
                              public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(InterruptedBackupTest, AnInterruptedBackupIsNeverListed) {
    // A live file of some megabytes, wholly in its main file.
    for (int i = 0; i < 64; ++i)
        db->insertOnConflictUpdate(db->appSettings(),
                                   LocalAppSetting{.key = QStringLiteral("filler-%1").arg(i),
                                                   .value = QString(65536, QLatin1Char('x')),
                                                   .updatedAt = nowUtc()});
    // Moves everything from the log into the main file and empties the log. The 64 values of 65536
    // characters, 4194304 in all, then count in the main file's size, from which the child derives
    // its cap.
    db->customSelect(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    ASSERT_GT(QFileInfo(livePath()).size(), 4000000);

    const QString childTemp = testRoot() + QStringLiteral("/child-tmp");
    ASSERT_TRUE(QDir().mkpath(childTemp));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kChildAppData), qEnvironmentVariable("APPDATA"));
    env.insert(QLatin1String(kChildProfile), qEnvironmentVariable("USERPROFILE"));
    // Anything but "1" means the disk-full case, so an empty value is enough.
    env.insert(QLatin1String(kChildKilled), GetParam().killed ? QStringLiteral("1") : QString());
    env.insert(QStringLiteral("TMPDIR"), childTemp);  // the child's own profile lands here
    child.setProcessEnvironment(env);
    // Starts this same test program again with a filter for the one child test. A separate process
    // is needed because the cap and the signal apply to a process as a whole and would end the
    // parent too.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=BackupChild.BacksUpUnderAFileSizeCap")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    if (GetParam().killed) {
        // Ended by a signal, the child had no chance to clean up, so the folder's contents are not
        // checked in this case. What counts is that a leftover is not listed as a backup, which is
        // checked below for both cases.
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << output.toStdString();
    } else {
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(child.exitCode(), 0);
        EXPECT_TRUE(output.contains(QStringLiteral("Cannot copy"))) << output.toStdString();
        EXPECT_EQ(folderEntries(), QStringList{});  // the cut-off copy is removed
    }

    EXPECT_TRUE(repo->backup().backupFiles().isEmpty()) << folderEntries().join(' ').toStdString();
    // The child worked on this same database, so a time recorded too early would be seen here and
    // would put off the next scheduled backup.
    EXPECT_EQ(lastBackupAt(), std::nullopt);
    // The next backup is whole.
    EXPECT_TRUE(repo->backup().verifyBackup(repo->backup().createBackup()));
}

INSTANTIATE_TEST_SUITE_P(Cases, InterruptedBackupTest,
                         ::testing::Values(InterruptCase{"Killed", true},
                                           InterruptCase{"DiskFull", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether /proc/locks lists a lock of this process on the file at `path`.
bool holdsLockOn(const QString& path) {
    struct stat info {};
    // A file that cannot be looked up counts as not locked.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return false;
    const QString pid = QString::number(QCoreApplication::applicationPid());
    // The colon belongs to the search text: without it inode 12 would also match a line that ends
    // in 112. Only the inode is compared, not the device numbers in front of it.
    const QString inode = QStringLiteral(":%1").arg(info.st_ino);
    for (const QString& line :
         QString::fromLatin1(readAll(QStringLiteral("/proc/locks"))).split(QLatin1Char('\n'))) {
        // The columns are padded with blanks, which simplified() reduces to one. A process still
        // waiting for a lock has "->" in second place, so its line fails the test for "POSIX" and
        // does not count as holding one.
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        // "1: POSIX ADVISORY READ <pid> <major>:<minor>:<inode> <start> <end>"
        if (fields.size() >= 6 && fields[1] == QLatin1String("POSIX") && fields[4] == pid &&
            fields[5].endsWith(inode))
            return true;
    }
    return false;
}

// POSIX locks belong to the process and not to the file handle: closing any handle on a file drops
// all locks the process has on it, SQLite's included. A backup that simply opened, copied and
// closed the live file would lose them without any error, so the lock is looked up before and
// after.
TEST_F(BackupTest, TheProgramStillHoldsItsLockOnTheLiveFileAfterABackup) {
    signInAdmin();
    repo->settings().setSettings({{QStringLiteral("company_name"), QStringLiteral("قبل")}});
    ASSERT_TRUE(holdsLockOn(livePath()));
    repo->backup().createBackup();
    EXPECT_TRUE(holdsLockOn(livePath()));

    // An outside reader that comes and goes takes itself for the last user only when the lock
    // is gone: it would then delete the log this program still writes into.
    repo->settings().setSettings({{QStringLiteral("company_name"), QStringLiteral("متجر الأمل")}});
    // A real second process, since a reader inside this one would not meet its own process's
    // locks. When the last user of a database closes it, SQLite moves the log into the main file
    // and deletes the log.
    QProcess reader;
    reader.start(QStringLiteral("sqlite3"),
                 {livePath(), QStringLiteral("SELECT COUNT(*) FROM app_settings;")});
    ASSERT_TRUE(reader.waitForFinished(30000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(livePath() + QStringLiteral("-wal")));
    // One more write after the reader has gone, then a close. Both this value and the one from
    // before the reader must be in the main file, so neither was lost with a deleted log.
    repo->settings().setSettings({{QStringLiteral("tax_number"), QStringLiteral("123")}});
    db->close();
    EXPECT_EQ(settingIn(livePath(), QStringLiteral("company_name")), QStringLiteral("متجر الأمل"));
    EXPECT_EQ(settingIn(livePath(), QStringLiteral("tax_number")), QStringLiteral("123"));
}

#endif

TEST_F(BackupTest, ABackupTakenWhileAnotherConnectionReadsIsWhole) {
    // Another connection in the middle of a read: the log cannot be checkpointed past it.
    sqlite3* reader = nullptr;
    // BEGIN alone takes no snapshot; the SELECT does, and it is held until the COMMIT. The rows
    // written next stay in the log beyond that point, so a copy of the main file alone could lack
    // them.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(livePath()).constData(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM app_settings;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    for (int i = 0; i < 33; ++i)
        db->insertOnConflictUpdate(db->appSettings(),
                                   LocalAppSetting{.key = QStringLiteral("row-%1").arg(i),
                                                   .value = QString(2000, QLatin1Char('x')),
                                                   .updatedAt = nowUtc()});
    const QString path = repo->backup().createBackup();
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);

    EXPECT_TRUE(repo->backup().verifyBackup(path));
    // The first and the last of the 33 rows must both be in the backup at their full length.
    for (int i : {0, 32})
        EXPECT_EQ(settingIn(path, QStringLiteral("row-%1").arg(i)).size(), 2000) << i;
}

TEST_F(BackupTest, TheIntegrityCheckRunsBesideAWorkingDatabase) {
    // The live connection is busy inside a transaction for as long as the check may take.
    db->transaction([&] {
        db->insertOnConflictUpdate(db->appSettings(), LocalAppSetting{.key = QStringLiteral("busy"),
                                                                      .value = QStringLiteral("1"),
                                                                      .updatedAt = nowUtc()});
        // The check runs on another thread while this one waits inside the transaction. If it
        // needed the live connection, each would wait for the other; the 20 seconds turn such a
        // standstill into a failed expectation.
        auto check =
            std::async(std::launch::async, [&] { return repo->backup().checkLocalIntegrity(); });
        ASSERT_EQ(check.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(check.get(), QStringLiteral("ok"));
    });
}

// A sqlite3 client's REPLACE deletes the replaced row without a delete trigger, so the figure
// tables count it still.
struct DriftCase {
    const char* name;
    const char* replace;  // ?1 the product id, ?2 an account id
    // The figure tables the check must report as rebuilt, in this order; empty when nothing has
    // drifted.
    QStringList drifted;
};
TAVRO_PRINT_CASE(DriftCase)

class FigureDriftTest : public BackupTest, public ::testing::WithParamInterface<DriftCase> {};

TEST_P(FigureDriftTest, TheIntegrityCheckFindsDriftedFiguresAndRebuildsThem) {
    const QString product = insertProduct();
    const QString entry = postJournal(JournalPosting{
        .description = QStringLiteral("drift"),
        .lines = {{QString(chart::kCashBox), 500, 0}, {QString(chart::kSales), 0, 500}},
        .sourceId = QStringLiteral("drift"),
        .sourceType = QStringLiteral("test")});
    // Run once before the outside client writes, so that the figure tables and what keeps them up
    // to date are in place and count the client's rows.
    EXPECT_TRUE(repo->backup().checkIntegrity().rebuiltFigures.isEmpty());  // the tables exist
    sqlite3* client = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(livePath()).constData(), &client), SQLITE_OK);
    // sqlite3_exec() takes no bound values, so the placeholders are replaced by quoted text: ?1 is
    // the product, ?2 the journal entry from postJournal() and ?W the main warehouse.
    const auto run = [&](const QString& sql) {
        QString text = sql;
        text.replace(QLatin1String("?1"), QLatin1Char('\'') + product + QLatin1Char('\''))
            .replace(QLatin1String("?2"), QLatin1Char('\'') + entry + QLatin1Char('\''))
            .replace(QLatin1String("?W"),
                     QLatin1Char('\'') + seeded::kMainWarehouseId + QLatin1Char('\''));
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(client, text.toUtf8().constData(), nullptr, nullptr, &error),
                  SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
    };
    // This insert alone is counted correctly, which the case "Nothing" proves. In "StockMovement"
    // the row is then replaced by one of 2000: the figure holds 5000 + 2000 = 7000 while the table
    // holds 2000, since SQLite by default fires no delete trigger for a replaced row.
    run(QStringLiteral("INSERT INTO stock_movements VALUES ('m-drift', '%1', ?W, ?1, 'in', 5000, "
                       "100, 'test', 'x', 0, 0)")
            .arg(kOrganizationId));
    run(QString::fromLatin1(GetParam().replace));
    sqlite3_close(client);

    const IntegrityReport report = repo->backup().checkIntegrity();
    EXPECT_EQ(report.integrity, QStringLiteral("ok"));
    EXPECT_EQ(report.rebuiltFigures, GetParam().drifted);
    // A second check finds nothing more, so the first did not only report the drift but also
    // repaired it.
    EXPECT_TRUE(repo->backup().checkIntegrity().rebuiltFigures.isEmpty());
    expectBooksBalance(*db);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FigureDriftTest,
    ::testing::Values(
        DriftCase{"StockMovement",
                  "INSERT OR REPLACE INTO stock_movements SELECT id, organization_id, "
                  "warehouse_id, product_id, movement_type, 2000, unit_cost_minor, source_type, "
                  "source_id, occurred_at, created_at FROM stock_movements WHERE id = 'm-drift'",
                  {"figure_stock", "figure_product_stock"}},
        DriftCase{"JournalLine",
                  "INSERT OR REPLACE INTO journal_lines SELECT id, journal_entry_id, line_number, "
                  "account_id, party_id, description, debit_minor, credit_minor FROM "
                  "journal_lines WHERE journal_entry_id = ?2",
                  {"figure_accounts"}},
        DriftCase{"Nothing", "SELECT 1", {}}),
    [](const auto& info) { return std::string(info.param.name); });

#ifdef Q_OS_LINUX
// A copy that fails for lack of room says nothing about the backup itself, so verifyBackup() must
// throw here and not answer false. The same backup passes once the cap is gone.
TEST_F(BackupTest, AFailedVerificationCopyLeavesNothingBehind) {
    const QString good = repo->backup().createBackup();
    const QString temp = testRoot() + QStringLiteral("/verify-tmp");
    ASSERT_TRUE(QDir().mkpath(temp));
    ScopedEnv tmp("TMPDIR", temp);
    {
        // The signal is ignored here, so the write fails with an error and the process lives on to
        // clean up. The inner scope lifts the cap before the later checks.
        const FileSizeCap cap(QFileInfo(good).size() / 2, false);
        EXPECT_THROW(repo->backup().verifyBackup(good), Error);
    }
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("tavro-20240310-101530.sqlite")});
    EXPECT_TRUE(QDir(temp).isEmpty());
    EXPECT_TRUE(repo->backup().verifyBackup(good));
    EXPECT_TRUE(QDir(temp).isEmpty());
}
#endif

TEST_F(BackupTest, ASoundBackupInADeepFolderVerifies) {
    // Grows in parts of 60 letters, since one folder name may not exceed 255 bytes on the usual
    // Linux file systems while a whole path may be much longer.
    QString deep = testRoot();
    while (deep.size() < 600) deep += QLatin1Char('/') + QString(60, QLatin1Char('d'));
    ScopedEnv profile("USERPROFILE", deep);
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString path = repo->backup().createBackup();
    // 512 bytes is the longest path SQLite's Unix file layer takes by default, so the backup could
    // not be opened where it lies. The length is asserted so that the test cannot pass with a
    // short path by accident.
    ASSERT_GT(QFile::encodeName(path).size(), 512);
    EXPECT_TRUE(repo->backup().verifyBackup(path));
}

TEST_F(BackupTest, TheLiveDatabaseChecksOk) {
    EXPECT_EQ(repo->backup().checkLocalIntegrity(), QStringLiteral("ok"));
}

// --- restore -------------------------------------------------------------------------------

class RestoreTest : public BackupTest {
  protected:
    // Need not exist: the recording shell only notes it.
    const QString exe = QStringLiteral("/opt/tavro/tavro_pos");

    // Opens the file anew because scheduleRestore() has closed the fixture's connection by the
    // time these rows are wanted. Sorted by rowid, so back() is the row written last.
    std::vector<LocalAuditLog> auditRowsOnDisk() {
        AppDatabase reopened(AppDatabase::directConnection(livePath()), clock);
        auto rows =
            reopened.select(reopened.auditLogs()).orderBy({{QStringLiteral("rowid"), false}}).get();
        reopened.close();
        return rows;
    }
    // The outbox row queued for the audit row `id` in the file at `path`.
    std::vector<SyncOperation> auditOutboxOnDisk(const QString& path, const QString& id) {
        AppDatabase reopened(AppDatabase::directConnection(path), clock);
        const auto& rows = reopened.syncOutbox();
        auto found = reopened.select(rows).where(rows.entityId.equals(id)).get();
        reopened.close();
        return found;
    }
    static QString pendingRestoreFile() {
        return platform::programDataDir() + QStringLiteral("/pending_restore.json");
    }
    // Writes the restore's record into the file at `path`, as the next start does.
    void startOn(const QString& path) {
        AppDatabase started(AppDatabase::directConnection(path), clock);
        // Runs a first statement, so the database is in use before the pending record is written
        // into it.
        started.customSelect(QStringLiteral("SELECT 1"));
        recordPendingRestore(started, *uuid);
        started.close();
    }
    // A backup of the signed-in shop, shaped by `sql` (run without the opening steps).
    QString backupWith(const QStringList& sql) {
        // The statements change the finished backup and not the live database, so the shop that
        // does the restoring keeps its administrator.
        const QString path = repo->backup().createBackup();
        db::Connection c(path);
        for (const QString& statement : sql) c.execute(statement);
        return path;
    }
};

TEST_F(RestoreTest, VerifiesMakesASafetyCopyAuditsHandsOffAndExits) {
    signInAdmin();
    const QString chosen = repo->backup().createBackup();
    // Moves local time from 10:15:30 to 10:17:00, which gives the safety copy its own name and
    // tells the two backups apart.
    clock->advanceSeconds(90);

    repo->backup().scheduleRestore(chosen, exe);

    const QString safety = folder() + QStringLiteral("/tavro-20240310-101700.sqlite");
    EXPECT_EQ(repo->backup().backupFiles().size(), 2u);
    EXPECT_TRUE(QFileInfo::exists(safety));
    ASSERT_EQ(shell->calls().size(), 1u);
    // The arguments are compared as a whole because their order is part of the hand-off: process
    // id, chosen backup, live file, program, error log.
    EXPECT_EQ(shell->calls()[0],
              (platform::ShellCall{
                  platform::ShellAction::HandOffRestore,
                  {QString::number(QCoreApplication::applicationPid()), chosen, livePath(), exe,
                   platform::programDataDir() + QStringLiteral("/tavro_pos.stderr.log")}}));
    // The fixture records the exit code in place of ending the process, which is what lets the
    // test look at the state left behind.
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    // The database was closed before the exit, so no log is left to meet the restored file.
    EXPECT_FALSE(QFileInfo::exists(livePath() + QStringLiteral("-wal")));

    const auto audits = auditRowsOnDisk();
    // One row for the chosen backup, one for the safety copy and one for the restore, in that
    // order, so the restore's row can name a safety copy that already exists.
    ASSERT_GE(audits.size(), 3u);
    EXPECT_EQ(audits.back().action, QStringLiteral("restore"));
    EXPECT_EQ(audits.back().entityType, entity_type::kDatabase);
    EXPECT_EQ(audits.back().description, QStringLiteral("جدولة استعادة ") + chosen +
                                             QStringLiteral("؛ النسخة الاحترازية ") + safety);
    EXPECT_EQ(audits[audits.size() - 2].action, QStringLiteral("backup"));

    // The restore's row is also kept beside the database, for the restored file.
    QFile record(pendingRestoreFile());
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QJsonObject pending = QJsonDocument::fromJson(record.readAll()).object();
    EXPECT_EQ(pending.value(QStringLiteral("id")).toString(), audits.back().id);
    EXPECT_EQ(pending.value(QStringLiteral("created_at")).toString(),
              QStringLiteral("2024-03-10T08:17:00.250Z"));
    EXPECT_EQ(pending.value(QStringLiteral("user_name")).toString(), audits.back().userName);
    EXPECT_EQ(pending.value(QStringLiteral("description")).toString(), audits.back().description);
#ifdef Q_OS_LINUX
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(pendingRestoreFile()).constData(), &st), 0);
    // The mask 07777 keeps the special bits as well, so the mode must be exactly read and write
    // for the owner. The record holds a user's name and file paths.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
#endif
}

TEST_F(RestoreTest, TheRestoredFileGetsTheRestoresAuditRowAtTheNextStart) {
    signInAdmin();
    const QString chosen = repo->backup().createBackup();
    clock->advanceSeconds(90);
    repo->backup().scheduleRestore(chosen, exe);
    const LocalAuditLog restoreRow = auditRowsOnDisk().back();
    // Kept for comparison: what the next start queues must be the same operation and not a new one
    // with a later time.
    const auto queued = auditOutboxOnDisk(livePath(), restoreRow.id);
    ASSERT_EQ(queued.size(), 1u);

    // The hand-off: the chosen backup replaces the live file.
    ASSERT_TRUE(QFile::remove(livePath()));
    // QFile::copy() does not overwrite, hence the removal before it. The chosen backup is older
    // than the restore's row, so the copied file starts without it.
    ASSERT_TRUE(QFile::copy(chosen, livePath()));
    ASSERT_TRUE(auditOutboxOnDisk(livePath(), restoreRow.id).empty());
    startOn(livePath());

    EXPECT_EQ(auditRowsOnDisk().back(), restoreRow);
    const auto requeued = auditOutboxOnDisk(livePath(), restoreRow.id);
    ASSERT_EQ(requeued.size(), 1u);
    EXPECT_EQ(requeued[0].entityType, entity_type::kAuditLog);
    EXPECT_EQ(requeued[0].payloadJson, queued[0].payloadJson);
    EXPECT_EQ(requeued[0].occurredAt, queued[0].occurredAt);
    EXPECT_EQ(requeued[0].status, QStringLiteral("pending"));
    EXPECT_FALSE(QFileInfo::exists(pendingRestoreFile()));

    // Later starts write nothing more.
    const size_t rows = auditRowsOnDisk().size();
    // The record beside the database was deleted at the first start, so a second start has nothing
    // to write.
    startOn(livePath());
    EXPECT_EQ(auditRowsOnDisk().size(), rows);
}

// If the live file was not replaced it already holds the restore's row. The start must recognise
// the row by its id, add neither an audit row nor a second outbox row, and still delete the
// record.
TEST_F(RestoreTest, AHandOffThatCopiedNothingGetsNoSecondRow) {
    signInAdmin();
    const QString chosen = repo->backup().createBackup();
    clock->advanceSeconds(90);
    repo->backup().scheduleRestore(chosen, exe);
    const size_t rows = auditRowsOnDisk().size();
    const QString id = auditRowsOnDisk().back().id;

    startOn(livePath());  // the old file, which holds the row already

    EXPECT_EQ(auditRowsOnDisk().size(), rows);
    EXPECT_EQ(auditOutboxOnDisk(livePath(), id).size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(pendingRestoreFile()));
}

// The clock is left alone on purpose. The safety copy then wants the very name of the chosen
// backup and must take -2; overwriting would destroy the file about to be restored.
TEST_F(RestoreTest, ASafetyBackupInTheSameSecondKeepsTheChosenOne) {
    signInAdmin();
    const QString chosen = repo->backup().createBackup();
    const QByteArray chosenBytes = readAll(chosen);

    repo->backup().scheduleRestore(chosen, exe);

    EXPECT_EQ(readAll(chosen), chosenBytes);
    const QString safety = folder() + QStringLiteral("/tavro-20240310-101530-2.sqlite");
    EXPECT_TRUE(QFileInfo::exists(safety));
    ASSERT_EQ(shell->calls().size(), 1u);
    EXPECT_EQ(shell->calls()[0].arguments.at(1), chosen);
    EXPECT_EQ(auditRowsOnDisk().back().description, QStringLiteral("جدولة استعادة ") + chosen +
                                                        QStringLiteral("؛ النسخة الاحترازية ") +
                                                        safety);
}

TEST_F(RestoreTest, WithoutBackupsManageNothingHappens) {
    signInWith({Permission::SettingsManage, Permission::SyncManage});
    // These permissions are enough to make a backup but not to restore one. The single file
    // counted below shows that the refusal comes before the safety copy.
    const QString chosen = repo->backup().createBackup();
    EXPECT_THROW(repo->backup().scheduleRestore(chosen, exe), AuthorizationException);
    EXPECT_EQ(repo->backup().backupFiles().size(), 1u);
    EXPECT_TRUE(shell->calls().empty());
    EXPECT_TRUE(exitCodes.empty());
}

TEST_F(RestoreTest, ADamagedBackupIsRefusedBeforeTheSafetyCopy) {
    signInAdmin();
    QDir().mkpath(folder());
    const QString damaged = folder() + QStringLiteral("/tavro-20240101-000000.sqlite");
    writeAll(damaged, "this is not a database");
    try {
        repo->backup().scheduleRestore(damaged, exe);
        FAIL() << "restored a damaged file";
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Bad state: النسخة المحددة تالفة أو غير صالحة."));
    }
    // The damaged file itself is still listed, since backupFiles() goes by name and kind and not
    // by content. No second file means that no safety copy was made.
    EXPECT_EQ(repo->backup().backupFiles(), QStringList{damaged});
    EXPECT_TRUE(shell->calls().empty());
    EXPECT_TRUE(exitCodes.empty());
    EXPECT_EQ(lastBackupAt(), std::nullopt);
}

TEST_F(RestoreTest, AHandOffThatCannotStartKeepsTheProgramRunning) {
    signInAdmin();
    const QString chosen = repo->backup().createBackup();
    clock->advanceSeconds(5);
    // The failure comes at the hand-off, after the safety copy and the audit row, so both stay.
    // The database may only be closed once the hand-off has started; otherwise the program would
    // run on without it.
    shell->failWith(QStringLiteral("powershell.exe cannot be started"));
    EXPECT_THROW(repo->backup().scheduleRestore(chosen, exe), Error);
    EXPECT_TRUE(exitCodes.empty());
    EXPECT_EQ(repo->backup().backupFiles().size(), 2u);  // the safety copy stays
    EXPECT_EQ(auditRows().back().action, QStringLiteral("restore"));
    EXPECT_EQ(repo->backup().checkLocalIntegrity(), QStringLiteral("ok"));  // still open
    EXPECT_FALSE(QFileInfo::exists(pendingRestoreFile()));  // the row is in this file
}

struct AdminlessCase {
    const char* name;
    // Run in order on the backup file to take its administrator away.
    QStringList sql;
};
TAVRO_PRINT_CASE(AdminlessCase)

class AdminlessRestoreTest : public RestoreTest,
                             public ::testing::WithParamInterface<AdminlessCase> {};

TEST_P(AdminlessRestoreTest, IsRefusedAndChangesNothing) {
    signInAdmin();
    const QString chosen = backupWith(GetParam().sql);
    // Read after the chosen backup was made, because that backup sets the time itself; only a
    // further, unwanted one would change it.
    const auto lastBefore = lastBackupAt();
    clock->advanceSeconds(5);
    try {
        repo->backup().scheduleRestore(chosen, exe);
        FAIL() << "restored a file nobody could manage";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("النسخة المحددة لا تحتوي على حساب مدير نشط."));
    }
    EXPECT_EQ(repo->backup().backupFiles(), QStringList{chosen});
    EXPECT_EQ(lastBackupAt(), lastBefore);
    EXPECT_EQ(auditRows().back().action, QStringLiteral("backup"));
    EXPECT_TRUE(shell->calls().empty());
    EXPECT_TRUE(exitCodes.empty());
    EXPECT_FALSE(QFileInfo::exists(pendingRestoreFile()));
    EXPECT_TRUE(repo->backup().verifyBackup(chosen));  // sound, only not restorable
}

// Each case breaks one link of the chain a manager needs: an active account that is not deleted,
// an active role, and the right users.manage. In the first case the tables that link others are
// dropped before those they refer to, and the lowered version makes the file look like an older
// one.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdminlessRestoreTest,
    ::testing::Values(
        // A file of the version before accounts: upgraded, it has none.
        AdminlessCase{
            "OlderVersionWithoutAccounts",
            {QStringLiteral("DROP TABLE role_permissions"), QStringLiteral("DROP TABLE user_roles"),
             QStringLiteral("DROP TABLE permissions"), QStringLiteral("DROP TABLE roles"),
             QStringLiteral("DROP TABLE app_users"), QStringLiteral("PRAGMA user_version = 14")}},
        AdminlessCase{"AdministratorInactive",
                      {QStringLiteral("UPDATE app_users SET is_active = 0")}},
        AdminlessCase{"AdministratorDeleted",
                      {QStringLiteral("UPDATE app_users SET deleted_at = '2024-01-01 00:00:00'")}},
        AdminlessCase{"AdministratorRoleInactive",
                      {QStringLiteral("UPDATE roles SET is_active = 0")}},
        AdminlessCase{
            "UsersManageTakenAway",
            {QStringLiteral("DELETE FROM role_permissions WHERE permission_id IN "
                            "(SELECT id FROM permissions WHERE code = 'users.manage')")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RestoreTest, PathsWithApostrophesTravelUnchanged) {
    signInAdmin();
    // Has straight and curly apostrophes, because PowerShell accepts both kinds as quotation
    // marks. The folder is created first, as a backup is expected to find the user's own folder
    // there.
    ScopedEnv profile("USERPROFILE", testRoot() + QStringLiteral("/O'Brien ‘home’"));
    QDir().mkpath(qEnvironmentVariable("USERPROFILE"));
    const QString chosen = repo->backup().createBackup();
    ASSERT_TRUE(repo->backup().verifyBackup(chosen));
    clock->advanceSeconds(1);
    repo->backup().scheduleRestore(chosen, QStringLiteral("/opt/it's/tavro_pos"));
    ASSERT_EQ(shell->calls().size(), 1u);
    // The process id is left out by mid(1); every path must arrive exactly as given, with nothing
    // escaped or doubled.
    EXPECT_EQ(shell->calls()[0].arguments.mid(1),
              (QStringList{chosen, livePath(), QStringLiteral("/opt/it's/tavro_pos"),
                           platform::programDataDir() + QStringLiteral("/tavro_pos.stderr.log")}));
    EXPECT_EQ(exitCodes, std::vector<int>{0});
}

#ifdef Q_OS_LINUX
TEST_F(BackupTest, ABackupAndItsFolderAreTheUsersAlone) {
    // Left open to others by an older version.
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Both start out readable by others: the folder to show that an existing one is tightened too,
    // and the live file because a copy often takes over the permissions of its source.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(livePath()).constData(), 0644), 0);

    const QString path = repo->backup().createBackup();

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The owner alone may read and write the backup, and below, the owner alone may enter the
    // folder.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}
#endif

}  // namespace
}  // namespace tavro::test
