/*
 * Loads installation settings from a JSON file and from environment variables, then checks which
 * source wins, which files are refused and how the initial password is dropped. The fixture
 * empties the program folder and clears the variables before each test, because both outlive a
 * single test. A test then writes the file or sets variables before calling
 * InstallationSettings::load, and inspects the returned object or the StateError. The discard
 * tests also look at what is left on disk.
 */
#include "core/platform/installation_settings.h"
#include "core/errors.h"
#include "core/platform/environment.h"
#include "support/settings_file.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tavro {
namespace {

using platform::InstallationSettings;

// Distinctive enough that finding either value in an error message can only mean the file's
// content leaked into it.
const QString kToken = QStringLiteral("device-token-s3cr3t");
const QString kInitial = QStringLiteral("first-Admin-pw");

class InstallationSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A variable already set in the developer's shell would otherwise fill settings that a
        // test expects to be empty.
        test::clearInstallationVariables();
        // The folder is removed so no earlier settings file gets loaded, then recreated because
        // opening a file for writing does not create its parent folders.
        QDir(platform::programDataDir()).removeRecursively();
        QDir().mkpath(platform::programDataDir());
        path = InstallationSettings::defaultFilePath();
    }
    void TearDown() override { test::clearInstallationVariables(); }

    QString path;
};

TEST_F(InstallationSettingsTest, FileLivesInTheProgramFolder) {
    EXPECT_EQ(QFileInfo(path).absolutePath(),
              QFileInfo(platform::programDataDir()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("installation.json"));
}

TEST_F(InstallationSettingsTest, FileValuesComeFirstAndTheEnvironmentFillsWhatItLacks) {
    // Covers three situations at once: the URL and token are in both sources, the device id is
    // present but empty, and the initial password is missing from the file.
    test::writeSettingsFile(path, {{"sync_base_url", QStringLiteral("https://file.example/api/v1")},
                                   {"device_token", kToken},
                                   {"device_id", QString()}});
    qputenv("TAVRO_SYNC_BASE_URL", "https://env.example/api/v1");
    qputenv("TAVRO_DEVICE_ID", "device-from-env");
    qputenv("TAVRO_DEVICE_TOKEN", "token-from-env");
    qputenv("TAVRO_INITIAL_ADMIN_PASSWORD", "initial-from-env");

    const auto s = InstallationSettings::load(path);
    EXPECT_EQ(s->syncBaseUrl(), QStringLiteral("https://file.example/api/v1"));
    EXPECT_EQ(s->deviceToken(), kToken);
    EXPECT_EQ(s->deviceId(),
              QStringLiteral("device-from-env"));  // an empty file value counts as absent
    EXPECT_EQ(s->initialAdminPassword(), QStringLiteral("initial-from-env"));
}

TEST_F(InstallationSettingsTest, WithoutFileOrEnvironmentEverySettingIsEmpty) {
    // SetUp left the folder empty, so this also shows that a missing file is not an error.
    const auto s = InstallationSettings::load(path);
    EXPECT_TRUE(s->syncBaseUrl().isEmpty());
    EXPECT_TRUE(s->deviceId().isEmpty());
    EXPECT_TRUE(s->deviceToken().isEmpty());
    // This setting is an optional, so absence is a missing value rather than an empty string as
    // with the other three.
    EXPECT_FALSE(s->initialAdminPassword().has_value());
}

TEST_F(InstallationSettingsTest, RefusesAFileOthersCanReachWithoutShowingItsSecrets) {
    // Each mode adds a single bit to owner read and write, giving 0604, 0640 and 0620, so each bit
    // has to be enough on its own for a refusal.
    const struct {
        const char* name;
        QFile::Permissions mode;
    } cases[] = {
        {"world readable", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther},
        {"group readable", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup},
        {"group writable", QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeSettingsFile(
            path, {{"device_token", kToken}, {"initial_admin_password", kInitial}}, c.mode);
        try {
            InstallationSettings::load(path);
            // Records the failure without leaving the test, so the remaining modes are still
            // tried.
            ADD_FAILURE() << "loaded";
        } catch (const StateError& e) {
            EXPECT_TRUE(e.message().contains(path));
            EXPECT_TRUE(e.message().contains(QStringLiteral("chmod 600")));
            EXPECT_FALSE(e.message().contains(kToken));
            EXPECT_FALSE(e.message().contains(kInitial));
        }
    }
}

TEST_F(InstallationSettingsTest, RefusesMalformedFilesWithAClearError) {
    // The first two contents carry the token, so an error that quoted the text it could not parse
    // would be caught below. The third is a valid object whose value is a number.
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"not json", "device_token = " + kToken.toUtf8()},
        {"not an object", "[\"" + kToken.toUtf8() + "\"]"},
        {"value not text", "{\"device_token\": 42}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        // Without owner-only permissions the load could be refused for the file's mode, and the
        // malformed content would never be reached.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        try {
            InstallationSettings::load(path);
            ADD_FAILURE() << "loaded";
        } catch (const StateError& e) {
            EXPECT_TRUE(e.message().contains(path));
            EXPECT_FALSE(e.message().contains(kToken));
        }
    }
}

TEST_F(InstallationSettingsTest, DiscardingTheInitialPasswordRewritesOnlyThatKeyOwnerOnly) {
    test::writeSettingsFile(path, {{"sync_base_url", QStringLiteral("https://file.example/api/v1")},
                                   {"device_id", QStringLiteral("POS-1")},
                                   {"device_token", kToken},
                                   {"initial_admin_password", kInitial}});
    const auto s = InstallationSettings::load(path);
    // Stops here if the password was never loaded, since its absence later would then prove
    // nothing.
    ASSERT_EQ(s->initialAdminPassword(), kInitial);

    s->discardInitialAdminPassword();

    EXPECT_FALSE(s->initialAdminPassword().has_value());
    // Reads the file itself, because the object forgetting the password does not show that the
    // stored copy is gone.
    const QJsonObject stored = test::readSettingsFile(path);
    EXPECT_FALSE(stored.contains(QStringLiteral("initial_admin_password")));
    EXPECT_EQ(stored.value(QStringLiteral("device_token")).toString(), kToken);
    EXPECT_EQ(stored.value(QStringLiteral("device_id")).toString(), QStringLiteral("POS-1"));
    EXPECT_EQ(stored.value(QStringLiteral("sync_base_url")).toString(),
              QStringLiteral("https://file.example/api/v1"));
    // Qt may report the current user's rights beside the owner's, so those two bits are masked
    // out. What remains must be exactly 0600; one group or other bit fails the comparison.
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    // No temporary copy is left beside it.
    EXPECT_EQ(QDir(platform::programDataDir()).entryList(QDir::Files),
              QStringList{QStringLiteral("installation.json")});
    // And the rewritten file loads again.
    EXPECT_EQ(InstallationSettings::load(path)->deviceToken(), kToken);
}

TEST_F(InstallationSettingsTest, DiscardingAnEnvironmentPasswordOnlyForgetsIt) {
    qputenv("TAVRO_INITIAL_ADMIN_PASSWORD", kInitial.toUtf8());
    const auto s = InstallationSettings::load(path);
    s->discardInitialAdminPassword();
    EXPECT_FALSE(s->initialAdminPassword().has_value());
    // The password came from the environment and there was no file, so discarding it must not
    // create one.
    EXPECT_FALSE(QFileInfo::exists(path));
}

}  // namespace
}  // namespace tavro
