// Backups, the start-up schedule, listing, verification, the integrity check and the restore
// hand-off.
#include "operations_fixture.h"

#include "core/platform/environment.h"
#include "support/temp_profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#endif

namespace tavro::test {
namespace {

const QString kFoldersUnavailable = QStringLiteral("تعذر الوصول إلى مجلدات Windows.");

// Sets an environment variable (or removes it, for none) until the end of the scope.
class ScopedEnv {
  public:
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
    const char* name_;
    QString old_;
    bool had_;
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class BackupTest : public OperationsTest {
  protected:
    QString folder() const {
        return platform::joinPath(qEnvironmentVariable("USERPROFILE"),
                                  QStringLiteral("\\Documents\\Tavro Backups"));
    }
    QString livePath() const { return platform::databaseFilePath(); }
    std::optional<QString> lastBackupAt() {
        return repo->settings().getSetting(QStringLiteral("last_backup_at"));
    }
    void storeLastBackupAt(const QString& value) {
        db->insertOnConflictUpdate(
            db->appSettings(),
            LocalAppSetting{
                .key = QStringLiteral("last_backup_at"), .value = value, .updatedAt = nowUtc()});
    }
    QStringList folderEntries() const {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                        QDir::Name);
    }
    // A value read from a database file without its opening steps.
    static QString settingIn(const QString& path, const QString& key) {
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
    const size_t queuedBefore = outbox().size();

    const QString path = repo->backup().createBackup();

    // 08:15:30 UTC is 10:15:30 in Asia/Jerusalem.
    EXPECT_EQ(path, folder() + QStringLiteral("/tavro-20240310-101530.sqlite"));
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("tavro-20240310-101530.sqlite")});
    // The write still in the live file's log reached the copy.
    EXPECT_EQ(settingIn(path, QStringLiteral("company_name")), QStringLiteral("متجر النور"));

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

TEST_F(BackupTest, TwoBackupsInOneSecondLeaveOneFile) {
    repo->backup().createBackup();
    clock->advanceMicros(700000);
    repo->backup().createBackup();
    EXPECT_EQ(repo->backup().backupFiles().size(), 1u);
    EXPECT_EQ(lastBackupAt(), QStringLiteral("2024-03-10T08:15:30.950Z"));
}

TEST_F(BackupTest, AMissingUserFolderStopsTheBackup) {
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
    EXPECT_FALSE(QDir(folder()).exists());
}

TEST_F(BackupTest, AMissingLiveFileStopsTheBackup) {
    // A repository over a database elsewhere, while APPDATA holds no database file.
    ScopedEnv appData("APPDATA", testRoot() + QStringLiteral("/EmptyAppData"));
    AppDatabase other(
        AppDatabase::directConnection(testRoot() + QStringLiteral("/elsewhere.sqlite")), clock);
    OperationsRepository elsewhere(other, uuid, *auth, clock, RestoreHandOff{shell, [](int) {}});
    try {
        elsewhere.backup().createBackup();
        FAIL() << "backed up a missing file";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("ملف قاعدة البيانات غير موجود."));
    }
    EXPECT_TRUE(other.select(other.appSettings()).get().empty());
}

struct ScheduleCase {
    const char* name;
    std::optional<QString> stored;
    bool backs;
};
TAVRO_PRINT_CASE(ScheduleCase)

class ScheduledBackupTest : public BackupTest,
                            public ::testing::WithParamInterface<ScheduleCase> {};

TEST_P(ScheduledBackupTest, BacksUpWhenNoneIsRecordedItIsUnreadableOr24HoursOld) {
    const auto& c = GetParam();
    if (c.stored) storeLastBackupAt(*c.stored);
    repo->backup().ensureScheduledBackup();
    EXPECT_EQ(repo->backup().backupFiles().size(), c.backs ? 1u : 0u);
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
    const QString newer = folder() + QStringLiteral("/tavro-20230101-000000.sqlite");
    for (const auto& name :
         {older, newer, older + QStringLiteral(".verify-1710058530250000"),
          folder() + QStringLiteral("/notes.txt"), folder() + QStringLiteral("/UPPER.SQLITE")})
        writeAll(name, "x");
    QDir().mkpath(folder() + QStringLiteral("/tavro-folder.sqlite"));
    QFile::link(older, folder() + QStringLiteral("/link.sqlite"));
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1700000000);
    for (const auto& [path, at] : {std::pair{older, base}, std::pair{newer, base.addSecs(60)}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(at, QFileDevice::FileModificationTime));
    }

    EXPECT_EQ(repo->backup().backupFiles(), (QStringList{newer, older}));
    ScopedEnv unset("USERPROFILE", std::nullopt);
    EXPECT_TRUE(repo->backup().backupFiles().isEmpty());
}

struct VerifyCase {
    const char* name;
    // Turns a sound backup's bytes into the file to verify; none removes the file.
    std::function<std::optional<QByteArray>(const QByteArray&)> make;
    bool sound;
};
TAVRO_PRINT_CASE(VerifyCase)

QByteArray withUserVersion(QByteArray bytes, quint32 version) {
    for (int i = 0; i < 4; ++i)
        bytes[60 + i] = static_cast<char>((version >> (8 * (3 - i))) & 0xff);
    return bytes;
}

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
    const QString good = repo->backup().createBackup();
    const auto bytes = c.make(readAll(good));
    const QString path = folder() + QStringLiteral("/candidate.sqlite");
    if (bytes) writeAll(path, *bytes);

    EXPECT_EQ(repo->backup().verifyBackup(path), c.sound);

    QStringList expected{QStringLiteral("tavro-20240310-101530.sqlite")};
    if (bytes) expected.prepend(QStringLiteral("candidate.sqlite"));
    EXPECT_EQ(folderEntries(), expected);  // no copy, no -wal, no -shm
    if (bytes) {
        EXPECT_EQ(readAll(path), *bytes);  // the backup itself is never opened
    }
}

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

TEST_F(BackupTest, AFolderIsNoBackup) {
    QDir().mkpath(folder() + QStringLiteral("/tavro-x.sqlite"));
    EXPECT_FALSE(repo->backup().verifyBackup(folder() + QStringLiteral("/tavro-x.sqlite")));
}

TEST_F(BackupTest, TheLiveDatabaseChecksOk) {
    EXPECT_EQ(repo->backup().checkLocalIntegrity(), QStringLiteral("ok"));
}

// --- restore -------------------------------------------------------------------------------

class RestoreTest : public BackupTest {
  protected:
    const QString exe = QStringLiteral("/opt/tavro/tavro_pos");

    std::vector<LocalAuditLog> auditRowsOnDisk() {
        AppDatabase reopened(AppDatabase::directConnection(livePath()), clock);
        auto rows =
            reopened.select(reopened.auditLogs()).orderBy({{QStringLiteral("rowid"), false}}).get();
        reopened.close();
        return rows;
    }
};

TEST_F(RestoreTest, VerifiesMakesASafetyCopyAuditsHandsOffAndExits) {
    signInAdmin();
    const QString chosen = repo->backup().createBackup();
    clock->advanceSeconds(90);

    repo->backup().scheduleRestore(chosen, exe);

    const QString safety = folder() + QStringLiteral("/tavro-20240310-101700.sqlite");
    EXPECT_EQ(repo->backup().backupFiles().size(), 2u);
    EXPECT_TRUE(QFileInfo::exists(safety));
    ASSERT_EQ(shell->calls().size(), 1u);
    EXPECT_EQ(shell->calls()[0],
              (platform::ShellCall{
                  platform::ShellAction::HandOffRestore,
                  {QString::number(QCoreApplication::applicationPid()), chosen, livePath(), exe}}));
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    // The database was closed before the exit, so no log is left to meet the restored file.
    EXPECT_FALSE(QFileInfo::exists(livePath() + QStringLiteral("-wal")));

    const auto audits = auditRowsOnDisk();
    ASSERT_GE(audits.size(), 3u);
    EXPECT_EQ(audits.back().action, QStringLiteral("restore"));
    EXPECT_EQ(audits.back().entityType, entity_type::kDatabase);
    EXPECT_EQ(audits.back().description, QStringLiteral("جدولة استعادة ") + chosen +
                                             QStringLiteral("؛ النسخة الاحترازية ") + safety);
    EXPECT_EQ(audits[audits.size() - 2].action, QStringLiteral("backup"));
}

TEST_F(RestoreTest, WithoutBackupsManageNothingHappens) {
    signInWith({Permission::SettingsManage, Permission::SyncManage});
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
    EXPECT_EQ(repo->backup().backupFiles(), QStringList{damaged});
    EXPECT_TRUE(shell->calls().empty());
    EXPECT_TRUE(exitCodes.empty());
    EXPECT_EQ(lastBackupAt(), std::nullopt);
}

TEST_F(RestoreTest, AHandOffThatCannotStartKeepsTheProgramRunning) {
    signInAdmin();
    const QString chosen = repo->backup().createBackup();
    clock->advanceSeconds(5);
    shell->failWith(QStringLiteral("powershell.exe cannot be started"));
    EXPECT_THROW(repo->backup().scheduleRestore(chosen, exe), Error);
    EXPECT_TRUE(exitCodes.empty());
    EXPECT_EQ(repo->backup().backupFiles().size(), 2u);  // the safety copy stays
    EXPECT_EQ(auditRows().back().action, QStringLiteral("restore"));
    EXPECT_EQ(repo->backup().checkLocalIntegrity(), QStringLiteral("ok"));  // still open
}

TEST_F(RestoreTest, PathsWithApostrophesTravelUnchanged) {
    signInAdmin();
    ScopedEnv profile("USERPROFILE", testRoot() + QStringLiteral("/O'Brien ‘home’"));
    QDir().mkpath(qEnvironmentVariable("USERPROFILE"));
    const QString chosen = repo->backup().createBackup();
    ASSERT_TRUE(repo->backup().verifyBackup(chosen));
    clock->advanceSeconds(1);
    repo->backup().scheduleRestore(chosen, QStringLiteral("/opt/it's/tavro_pos"));
    ASSERT_EQ(shell->calls().size(), 1u);
    EXPECT_EQ(shell->calls()[0].arguments.mid(1),
              (QStringList{chosen, livePath(), QStringLiteral("/opt/it's/tavro_pos")}));
    EXPECT_EQ(exitCodes, std::vector<int>{0});
}

#ifdef Q_OS_LINUX
TEST_F(BackupTest, ABackupAndItsFolderAreTheUsersAlone) {
    // Left open to others by an older version.
    ASSERT_TRUE(QDir().mkpath(folder()));
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(livePath()).constData(), 0644), 0);

    const QString path = repo->backup().createBackup();

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}
#endif

}  // namespace
}  // namespace tavro::test
