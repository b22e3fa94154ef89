/*
 * Tests start-up at three levels: AppRuntime inside this process, the parsing of the sync
 * settings, and the real program run as a child. AppRuntime holds its services for the whole
 * process and each can be set just once, so a test that starts it affects those that run after it
 * in the same process; three tests skip themselves when that has happened. Settings reach the
 * runtime through environment variables, which have to be set before initialize is called. The
 * child runs get an environment and a temporary folder of their own, so that causes of failure can
 * be produced one by one.
 */
#include "app/app_runtime.h"
#include "app/app_window.h"
#include "core/auth/auth_service.h"
#include "core/database/app_database.h"
#include "core/errors.h"
#include "core/platform/environment.h"
#include "core/platform/installation_settings.h"
#include "core/sync/sync_engine.h"
#include "features/operations/operations_repository.h"
#include "features/operations/system/backup_service.h"
#include "features/products/product_repository.h"
#include "support/auth_screen_fixture.h"
#include "support/case_names.h"
#include "support/fake_sync_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

namespace tavro::test {
namespace {

using test::byName;
using test::PrintTo;

class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must be in place before initialize, because the administrator is seeded with this
        // password and the tests sign in with it.
        qputenv(platform::InstallationSettings::kInitialAdminPasswordVariable,
                kAdminPassword.toUtf8());
    }
};

TEST_F(StartupTest, InitializeOpensTheDatabaseAndSeedsTheAdministrator) {
    AppRuntime::initialize();
    ASSERT_TRUE(AppRuntime::initialized());
    // The first start makes its backup; no server is configured, so no engine.
    EXPECT_EQ(AppRuntime::operations().backup().backupFiles().size(), 1u);
    EXPECT_NO_THROW(AppRuntime::products());
    EXPECT_FALSE(AppRuntime::hasSync());
    EXPECT_EQ(
        AppRuntime::database().customSelect(QStringLiteral("SELECT id FROM permissions")).size(),
        30u);
    // Signing in proves that the seeded account took the password from the environment; being an
    // initial password, it is marked for change.
    const auto session = AppRuntime::auth().login(QStringLiteral("admin"), kAdminPassword);
    EXPECT_TRUE(session->user.mustChangePassword);
    // The auth service outlives the test, so its session is ended here.
    AppRuntime::auth().logout();
}

TEST_F(StartupTest, ASecondInitializeChangesNoService) {
    AppRuntime::initialize();
    // The addresses are kept to show that the second call leaves the same objects in place; a
    // rebuilt service would also leave references held elsewhere dangling.
    AppDatabase* database = &AppRuntime::database();
    AuthService* auth = &AppRuntime::auth();
    AppRuntime::initialize();
    EXPECT_EQ(&AppRuntime::database(), database);
    EXPECT_EQ(&AppRuntime::auth(), auth);
}

TEST_F(StartupTest, EachServiceIsSetOnce) {
    AppRuntime::initialize();
    try {
        // initialize has already set a database, so handing over another must throw, and the FAIL
        // behind it is reached only if it does not.
        AppRuntime::setDatabase(std::make_unique<AppDatabase>(AppDatabase::openConnection()));
        FAIL() << "set twice";
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Bad state: AppRuntime.database is already set."));
    }
    try {
        // Even a null pointer is refused with the same error: a service once set cannot be cleared
        // either.
        AppRuntime::setAuth(nullptr);
        FAIL() << "set twice";
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Bad state: AppRuntime.auth is already set."));
    }
}

TEST_F(StartupTest, AServiceReadBeforeStartUpIsAnError) {
    if (AppRuntime::initialized()) GTEST_SKIP() << "another test of this process started up";
    try {
        AppRuntime::auth();
        FAIL() << "read before set";
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Bad state: AppRuntime.auth is not set."));
    }
}

TEST_F(StartupTest, AStartAfterARestoreWritesTheRestoresAuditRowIntoTheRestoredFile) {
    if (AppRuntime::initialized()) GTEST_SKIP() << "another test of this process started up";
    // On a fresh profile the folder does not exist yet, and the record must be written before
    // initialize creates it.
    ASSERT_TRUE(QDir().mkpath(platform::programDataDir()));
    const QString record = platform::programDataDir() + QStringLiteral("/pending_restore.json");
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Stands for what a restore leaves behind for the next start: the id, time, user and
    // description of an audit row that could not go into the file being replaced.
    file.write(QStringLiteral("{\"id\":\"restore-row\",\"created_at\":\"2024-03-10T08:17:00.250Z\","
                              "\"user_name\":\"مدير النظام\",\"description\":\"جدولة استعادة x\"}")
                   .toUtf8());
    // Closed before the start so that the contents are flushed and the record can be read and
    // removed.
    file.close();

    AppRuntime::initialize();

    const auto rows = AppRuntime::database().customSelect(
        QStringLiteral("SELECT action, user_name, description FROM audit_logs WHERE id = ?"),
        {QStringLiteral("restore-row")});
    // The row is found by the id from the record, so it is this row and not one written by the
    // start-up itself.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text(QStringLiteral("action")), QStringLiteral("restore"));
    EXPECT_EQ(rows[0].text(QStringLiteral("user_name")), QStringLiteral("مدير النظام"));
    EXPECT_EQ(rows[0].text(QStringLiteral("description")), QStringLiteral("جدولة استعادة x"));
    // The audit row must also be queued once in the outbox, or the server would not learn of the
    // restore.
    EXPECT_EQ(AppRuntime::database()
                  .customSelect(QStringLiteral("SELECT 1 FROM sync_outbox WHERE entity_id = ?"),
                                {QStringLiteral("restore-row")})
                  .size(),
              1u);
    // The record is removed once used; if it stayed, the next start would process it again.
    EXPECT_FALSE(QFileInfo::exists(record));
}

// With a server configured the engine gets every applier and runs its first cycle at start.
TEST_F(StartupTest, AConfiguredServerIsSyncedAtStart) {
    FakeSyncServer server;
    // Address, device id and token go into the environment before initialize, since a call after
    // the first leaves the services as they are.
    qputenv(platform::InstallationSettings::kSyncBaseUrlVariable, server.baseUrl().toUtf8());
    qputenv(platform::InstallationSettings::kDeviceIdVariable, FakeSyncServer::kDeviceId.toUtf8());
    qputenv(platform::InstallationSettings::kDeviceTokenVariable,
            FakeSyncServer::kDeviceToken.toUtf8());
    AppRuntime::initialize();
    ASSERT_TRUE(AppRuntime::hasSync());
    SyncEngine& engine = AppRuntime::sync();
    EXPECT_TRUE(engine.enabled());
    EXPECT_EQ(engine.interval(), std::chrono::seconds(60));
    // The start-up backup's audit row reaches the server, and the pull follows.
    const auto pathsSeen = [&] {
        QSet<QByteArray> paths;
        for (const auto& request : server.requests()) paths.insert(request.path());
        return paths;
    };
    // The cycle runs through the event loop, so the test waits for both requests instead of
    // checking straight after initialize.
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto paths = pathsSeen();
            return paths.contains("/api/v1/sync/push") && paths.contains("/api/v1/sync/pull");
        },
        10000));
    try {
        // The engine is guarded like the other services, though it exists only when a server is
        // configured.
        AppRuntime::setSync(nullptr);
        FAIL() << "set twice";
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Bad state: AppRuntime.sync is already set."));
    }
}

// The whole first start on a fresh profile against a server: the database and its
// administrator, the start-up backup among the user's documents, one sync cycle, and the window
// on its sign-in page.
TEST_F(StartupTest, AFreshProfileStartsUpToTheSignInWindow) {
    if (AppRuntime::initialized()) GTEST_SKIP() << "another test of this process started up";
    // Makes sure that the profile is really fresh; an existing database would make the checks
    // below prove nothing about the first start.
    ASSERT_FALSE(QFileInfo::exists(platform::databaseFilePath()));
    FakeSyncServer server;
    qputenv(platform::InstallationSettings::kSyncBaseUrlVariable, server.baseUrl().toUtf8());
    qputenv(platform::InstallationSettings::kDeviceIdVariable, FakeSyncServer::kDeviceId.toUtf8());
    qputenv(platform::InstallationSettings::kDeviceTokenVariable,
            FakeSyncServer::kDeviceToken.toUtf8());

    AppRuntime::initialize();

    EXPECT_TRUE(QFileInfo(platform::databaseFilePath()).isFile());
    // Signing in straight through the service shows that the seeding worked before the window
    // comes into play.
    const auto session = AppRuntime::auth().login(QStringLiteral("admin"), kAdminPassword);
    EXPECT_EQ(session->user.username, QStringLiteral("admin"));
    // The window must start without a session.
    AppRuntime::auth().logout();
    const QDir backups(*platform::userProfileDir() + QStringLiteral("/Documents/Tavro Backups"));
    const QStringList files = backups.entryList({QStringLiteral("tavro-*.sqlite")}, QDir::Files);
    // Exactly one backup is expected; on failure the names found are printed.
    ASSERT_EQ(files.size(), 1) << files.join(u',').toStdString();
    EXPECT_GT(QFileInfo(backups.filePath(files[0])).size(), 0);

    // Built from the runtime's own services, as opposed to values made up for the test.
    app::AccountingApp window(AppRuntime::auth(), app::FrameServices::fromRuntime());
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_NE(window.page(), nullptr);
    EXPECT_EQ(window.page()->objectName(), QStringLiteral("loginPage"));

    // The first cycle runs beside the window: health, push, pull.
    QStringList paths;
    // The list is rebuilt on each poll and keeps the order of arrival. The pull is waited for
    // because it ends the cycle, so health and push must be in the list by then.
    EXPECT_TRUE(waitUntil(
        [&] {
            paths.clear();
            for (const auto& request : server.requests())
                paths << QString::fromLatin1(request.path());
            return paths.contains(QStringLiteral("/api/v1/sync/pull"));
        },
        10000));
    ASSERT_FALSE(paths.isEmpty());
    EXPECT_EQ(paths.first(), QStringLiteral("/api/v1/health"));
    EXPECT_TRUE(paths.contains(QStringLiteral("/api/v1/sync/push")))
        << paths.join(u' ').toStdString();
    // Environment variables outlive the test within the process, so the server settings are taken
    // out again; the fake server is gone after this test.
    for (const char* name : {platform::InstallationSettings::kSyncBaseUrlVariable,
                             platform::InstallationSettings::kDeviceIdVariable,
                             platform::InstallationSettings::kDeviceTokenVariable})
        qunsetenv(name);
}

// One set of stored settings and the policy that must come out of it. A key missing from the map
// stands for a setting that was not stored.
struct PolicyCase {
    const char* name;
    std::map<QString, QString> stored;
    SyncPolicy expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it the case
// would appear as raw bytes.
void PrintTo(const PolicyCase& c, std::ostream* os) {
    *os << c.name;
}

class SyncPolicyTest : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(SyncPolicyTest, ReadsTheFourKeys) {
    QStringList asked;
    // Stands in for the settings table and notes each key asked for. A missing key gives nullopt,
    // which is not the same as a stored empty text.
    const SyncPolicy policy = readSyncPolicy([&](const QString& key) -> std::optional<QString> {
        asked << key;
        const auto found = GetParam().stored.find(key);
        if (found == GetParam().stored.end()) return std::nullopt;
        return found->second;
    });
    EXPECT_EQ(policy.interval, GetParam().expected.interval);
    EXPECT_EQ(policy.enabled, GetParam().expected.enabled);
    EXPECT_EQ(policy.syncOnStart, GetParam().expected.syncOnStart);
    EXPECT_EQ(policy.retryFailed, GetParam().expected.retryFailed);
    // The comparison covers order and number too, so a fifth key or a second reading of one would
    // fail.
    EXPECT_EQ(asked,
              (QStringList{QStringLiteral("sync_interval_seconds"), QStringLiteral("sync_enabled"),
                           QStringLiteral("sync_on_start"), QStringLiteral("sync_retry_failed")}));
}

// Leaves the flags at the defaults of SyncPolicy, which is what their missing keys must give.
SyncPolicy interval(int64_t seconds) {
    SyncPolicy p;
    p.interval = std::chrono::seconds(seconds);
    return p;
}
std::map<QString, QString> intervalText(const char* text) {
    return {{QStringLiteral("sync_interval_seconds"), QString::fromUtf8(text)}};
}

// Texts that are no whole number give the default of 60 seconds: "abc", "90.5", the empty text and
// 99999999999999999999, which is too large for 64 bits. Whole numbers are held between 15 and
// 86400: 5 and -30 become 15, 100000 becomes 86400, and "+900" is read as 900. The flags in the
// last case show that neither "TRUE" nor "yes" counts as on.
INSTANTIATE_TEST_SUITE_P(
    Keys, SyncPolicyTest,
    ::testing::Values(PolicyCase{"Absent", {}, interval(60)},
                      PolicyCase{"NotANumber", intervalText("abc"), interval(60)},
                      PolicyCase{"Fraction", intervalText("90.5"), interval(60)},
                      PolicyCase{"Empty", intervalText(""), interval(60)},
                      PolicyCase{"Overflow", intervalText("99999999999999999999"), interval(60)},
                      PolicyCase{"BelowMinimum", intervalText("5"), interval(15)},
                      PolicyCase{"Negative", intervalText("-30"), interval(15)},
                      PolicyCase{"AboveMaximum", intervalText("100000"), interval(86400)},
                      PolicyCase{"InRange", intervalText("900"), interval(900)},
                      PolicyCase{"Signed", intervalText("+900"), interval(900)},
                      PolicyCase{"UpperCaseTrueIsOff",
                                 {{QStringLiteral("sync_enabled"), QStringLiteral("TRUE")},
                                  {QStringLiteral("sync_on_start"), QStringLiteral("false")},
                                  {QStringLiteral("sync_retry_failed"), QStringLiteral("yes")}},
                                 SyncPolicy{std::chrono::seconds(60), false, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// Says which of the two needed variables the child gets, and a text that its error output must
// contain.
struct FailedStart {
    const char* name;
    bool withAppData;
    bool withAdminPassword;
    const char* stderrContains;
};

class FailedStartTest : public ::testing::TestWithParam<FailedStart> {};

// The real program: a failed start-up prints its error and ends without a window.
TEST_P(FailedStartTest, PrintsTheErrorAndExitsNonZero) {
    const QString program = QStringLiteral(TAVRO_TEST_BINARY_DIR "/tavro_pos");
    // The program is a build target of its own, so its absence skips the test instead of failing
    // it.
    if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "tavro_pos is not built";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program start on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Points the profile at a temporary folder, which is deleted with the QTemporaryDir.
    env.insert(QStringLiteral("USERPROFILE"), folder.path());
    // The child's environment begins as a copy of this process's, so both variables are removed
    // first and put back only where the case wants them; an inherited value would hide the cause
    // under test.
    env.remove(QStringLiteral("APPDATA"));
    env.remove(QString::fromLatin1(platform::InstallationSettings::kInitialAdminPasswordVariable));
    if (GetParam().withAppData) env.insert(QStringLiteral("APPDATA"), folder.path());
    if (GetParam().withAdminPassword)
        env.insert(
            QString::fromLatin1(platform::InstallationSettings::kInitialAdminPasswordVariable),
            kAdminPassword);

    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, {});
    // A start that succeeds would stay in the event loop, so running into these 30 seconds counts
    // as a failure.
    ASSERT_TRUE(process.waitForFinished(30000)) << "the program kept running";
    // Rules out a crash, after which the exit code would not mean anything.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(process.exitCode(), 0);
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(errors.contains(QString::fromUtf8(GetParam().stderrContains)))
        << errors.toStdString();
}

// Each case takes away one variable and keeps the other, so the error printed can be traced to
// that one cause.
INSTANTIATE_TEST_SUITE_P(Causes, FailedStartTest,
                         ::testing::Values(FailedStart{"NoAppData", false, true,
                                                       "Windows APPDATA directory is unavailable."},
                                           FailedStart{"NoInitialAdminPassword", true, false,
                                                       "TAVRO_INITIAL_ADMIN_PASSWORD"}),
                         byName);

// A start-up backup that cannot be written (no USERPROFILE) no longer stops the program: the
// error is told and the window stays up.
TEST(FailedBackupStartTest, TellsTheErrorAndKeepsRunning) {
    const QString program = QStringLiteral(TAVRO_TEST_BINARY_DIR "/tavro_pos");
    if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "tavro_pos is not built";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("APPDATA"), folder.path());
    // The database folder and the password are there, so the backup's target folder is what the
    // program lacks.
    env.remove(QStringLiteral("USERPROFILE"));
    env.insert(QString::fromLatin1(platform::InstallationSettings::kInitialAdminPasswordVariable),
               kAdminPassword);

    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, {});
    QString errors;
    const QString expected = QStringLiteral("تعذر الوصول إلى مجلدات Windows.");
    // Polls at most 300 times for up to 100 ms, about 30 seconds in all, and stops early once the
    // text is seen or the program has ended. Output is gathered across rounds because it may come
    // in pieces.
    for (int i = 0;
         i < 300 && !errors.contains(expected) && process.state() != QProcess::NotRunning; ++i) {
        process.waitForReadyRead(100);
        errors += QString::fromUtf8(process.readAllStandardError());
    }
    EXPECT_TRUE(errors.contains(expected)) << errors.toStdString();
    // Here false is the good result: the program is still running half a second after the error
    // was told.
    EXPECT_FALSE(process.waitForFinished(500)) << "the program ended: " << errors.toStdString();
    EXPECT_EQ(process.state(), QProcess::Running);
    // The program would not end by itself. Waiting after the kill lets it go before the QProcess
    // and the temporary folder are destroyed.
    process.kill();
    process.waitForFinished(5000);
}

}  // namespace
}  // namespace tavro::test
