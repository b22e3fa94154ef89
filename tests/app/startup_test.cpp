#include "app/app_runtime.h"
#include "core/auth/auth_service.h"
#include "core/database/app_database.h"
#include "core/errors.h"
#include "core/platform/environment.h"
#include "core/platform/installation_settings.h"
#include "support/auth_screen_fixture.h"
#include "support/case_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace tavro::test {
namespace {

using test::byName;
using test::PrintTo;

class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qputenv(platform::InstallationSettings::kInitialAdminPasswordVariable,
                kAdminPassword.toUtf8());
    }
};

TEST_F(StartupTest, InitializeOpensTheDatabaseAndSeedsTheAdministrator) {
    AppRuntime::initialize();
    ASSERT_TRUE(AppRuntime::initialized());
    EXPECT_EQ(
        AppRuntime::database().customSelect(QStringLiteral("SELECT id FROM permissions")).size(),
        30u);
    const auto session = AppRuntime::auth().login(QStringLiteral("admin"), kAdminPassword);
    EXPECT_TRUE(session->user.mustChangePassword);
    AppRuntime::auth().logout();
}

TEST_F(StartupTest, ASecondInitializeChangesNoService) {
    AppRuntime::initialize();
    AppDatabase* database = &AppRuntime::database();
    AuthService* auth = &AppRuntime::auth();
    AppRuntime::initialize();
    EXPECT_EQ(&AppRuntime::database(), database);
    EXPECT_EQ(&AppRuntime::auth(), auth);
}

TEST_F(StartupTest, EachServiceIsSetOnce) {
    AppRuntime::initialize();
    try {
        AppRuntime::setDatabase(std::make_unique<AppDatabase>(AppDatabase::openConnection()));
        FAIL() << "set twice";
    } catch (const StateError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Bad state: AppRuntime.database is already set."));
    }
    try {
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
    ASSERT_TRUE(QDir().mkpath(platform::programDataDir()));
    const QString record = platform::programDataDir() + QStringLiteral("/pending_restore.json");
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("{\"id\":\"restore-row\",\"created_at\":\"2024-03-10T08:17:00.250Z\","
                              "\"user_name\":\"مدير النظام\",\"description\":\"جدولة استعادة x\"}")
                   .toUtf8());
    file.close();

    AppRuntime::initialize();

    const auto rows = AppRuntime::database().customSelect(
        QStringLiteral("SELECT action, user_name, description FROM audit_logs WHERE id = ?"),
        {QStringLiteral("restore-row")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text(QStringLiteral("action")), QStringLiteral("restore"));
    EXPECT_EQ(rows[0].text(QStringLiteral("user_name")), QStringLiteral("مدير النظام"));
    EXPECT_EQ(rows[0].text(QStringLiteral("description")), QStringLiteral("جدولة استعادة x"));
    EXPECT_EQ(AppRuntime::database()
                  .customSelect(QStringLiteral("SELECT 1 FROM sync_outbox WHERE entity_id = ?"),
                                {QStringLiteral("restore-row")})
                  .size(),
              1u);
    EXPECT_FALSE(QFileInfo::exists(record));
}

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
    if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "tavro_pos is not built";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("USERPROFILE"), folder.path());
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
    ASSERT_TRUE(process.waitForFinished(30000)) << "the program kept running";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(process.exitCode(), 0);
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(errors.contains(QString::fromUtf8(GetParam().stderrContains)))
        << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Causes, FailedStartTest,
                         ::testing::Values(FailedStart{"NoAppData", false, true,
                                                       "Windows APPDATA directory is unavailable."},
                                           FailedStart{"NoInitialAdminPassword", true, false,
                                                       "TAVRO_INITIAL_ADMIN_PASSWORD"}),
                         byName);

}  // namespace
}  // namespace tavro::test
