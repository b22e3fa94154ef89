/*
 * Checks what a first start writes into a new database, and that the initial password does not
 * stay in the settings file afterwards. The SeedingTest cases begin with a database that the
 * fixture has already seeded. UnseededTest switches that off, so its tests call ensureSeeded
 * themselves. Settings are loaded from the file and handed to an AuthService, so a test that needs
 * other settings writes the file first, then loads it, then builds a service of its own.
 */
#include "core/errors.h"
#include "support/auth_fixture.h"

#include <QFile>
#include <QFileInfo>

namespace tavro {
namespace {

using test::AuthFixture;

class SeedingTest : public AuthFixture {};

TEST_F(SeedingTest, WritesPermissionsRolesGrantsAndTheAdministratorButNoOutboxRow) {
    EXPECT_EQ(count("permissions"), 30);
    EXPECT_EQ(count("roles"), 4);
    // The 57 grants are 30 for the administrator, 13 for the accountant and 7 each for the cashier
    // and the stock keeper.
    EXPECT_EQ(count("role_permissions"), 57);
    EXPECT_EQ(count("app_users"), 1);
    EXPECT_EQ(count("user_roles"), 1);
    // Seeding queues nothing in the outbox, although the role and the account below carry the
    // pending status.
    EXPECT_EQ(count("sync_outbox"), 0);

    const auto perm =
        db->select(db->permissions())
            .where(db->permissions().code.equals(QStringLiteral("sales.credit_override")))
            .getSingle();
    EXPECT_EQ(perm, (LocalPermission{.id = QStringLiteral("perm-sales.credit_override"),
                                     .code = QStringLiteral("sales.credit_override"),
                                     .module = QStringLiteral("المبيعات"),
                                     .name = QStringLiteral("تجاوز سقف الائتمان"),
                                     .description = std::nullopt}));

    const auto stock = db->select(db->roles())
                           .where(db->roles().id.equals(QStringLiteral("role-stock")))
                           .getSingle();
    // The whole row is compared, times included. That relies on the fixture's clock, which a test
    // moves with advanceSeconds.
    EXPECT_EQ(stock, (LocalRole{.id = QStringLiteral("role-stock"),
                                .organizationId = kOrganizationId,
                                .code = QStringLiteral("stock_keeper"),
                                .name = QStringLiteral("أمين مخزن"),
                                .description = QStringLiteral("المنتجات والمخزون"),
                                .isSystem = true,
                                .isActive = true,
                                .version = 0,
                                .syncStatus = QStringLiteral("pending"),
                                .createdAt = now(),
                                .updatedAt = now()}));

    const auto admin = user(QStringLiteral("user-admin"));
    EXPECT_EQ(admin.username, QStringLiteral("admin"));
    EXPECT_EQ(admin.displayName, QStringLiteral("مدير النظام"));
    EXPECT_EQ(admin.passwordSalt.size(), 32);
    // The salt is random, so the expected hash has to be computed from the stored one.
    EXPECT_EQ(admin.passwordHash, hashPassword(test::kInitialPassword, admin.passwordSalt));
    EXPECT_TRUE(admin.isActive);
    EXPECT_TRUE(admin.mustChangePassword);
    EXPECT_EQ(admin.failedAttempts, 0);
    // One condition covers four optional fields: it is false only when none of them holds a value.
    EXPECT_FALSE(admin.lockedUntil || admin.lastLoginAt || admin.deletedAt || admin.pinHash);
    EXPECT_EQ(admin.version, 0);
    EXPECT_EQ(admin.syncStatus, QStringLiteral("pending"));
    EXPECT_EQ(admin.createdAt, now());
    EXPECT_EQ(auth->userRoleIds(admin.id), QStringList{QStringLiteral("role-admin")});
}

TEST_F(SeedingTest, GrantsEachSystemRoleItsCodes) {
    const struct {
        const char* role;
        QStringList codes;  // in the order of permissions(): module, then name
    } cases[] = {
        {"role-cashier",
         {"customers.view", "sales.create", "sales.view", "shifts.view", "shifts.manage",
          "dashboard.view", "pos.use"}},
        {"role-stock",
         {"labels.print", "inventory.adjust", "inventory.view", "purchases.view", "products.manage",
          "products.view", "dashboard.view"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        EXPECT_EQ(auth->rolePermissionCodes(QString::fromLatin1(c.role)), c.codes);
    }
    EXPECT_EQ(auth->rolePermissionCodes(QStringLiteral("role-accountant")).size(), 13);
    EXPECT_EQ(auth->rolePermissionCodes(QStringLiteral("role-admin")).size(), 30);
}

TEST_F(SeedingTest, RunningAgainWritesNothing) {
    const auto admin = user(QStringLiteral("user-admin"));
    // A minute passes first, so an account written again with the current time would differ from
    // the one read above.
    clock->advanceSeconds(60);
    auth->ensureSeeded();
    EXPECT_EQ(count("permissions"), 30);
    EXPECT_EQ(count("role_permissions"), 57);
    EXPECT_EQ(user(QStringLiteral("user-admin")), admin);
}

TEST_F(SeedingTest, InitialPasswordLeavesTheInstallationFileOnceSeeded) {
    const QJsonObject stored = test::readSettingsFile(settingsPath);
    EXPECT_FALSE(stored.contains(QStringLiteral("initial_admin_password")));
    EXPECT_EQ(stored.value(QStringLiteral("device_token")).toString(), test::kDeviceToken);
    // The mask keeps just the read bits of group and others, and neither may be set.
    EXPECT_EQ(QFileInfo(settingsPath).permissions() & (QFile::ReadGroup | QFile::ReadOther),
              QFile::Permissions());
    EXPECT_FALSE(settings->initialAdminPassword().has_value());
}

TEST_F(SeedingTest, SeededDatabaseStillDropsAPasswordLeftInTheFile) {
    // A start-up that stopped between seeding and the rewrite.
    test::writeSettingsFile(settingsPath,
                            {{"initial_admin_password", QStringLiteral("left-behind-1")}});
    // Loaded after the file was rewritten, as a new start would do; the fixture's own settings
    // object was read earlier.
    auto again = platform::InstallationSettings::load(settingsPath);
    AuthService second(*db, uuid, clock, again);
    second.ensureSeeded();
    EXPECT_FALSE(
        test::readSettingsFile(settingsPath).contains(QStringLiteral("initial_admin_password")));
    // The hash still belongs to the first password, so the one left in the file was dropped
    // without being applied.
    EXPECT_EQ(
        user(QStringLiteral("user-admin")).passwordHash,
        hashPassword(test::kInitialPassword, user(QStringLiteral("user-admin")).passwordSalt));
}

TEST_F(SeedingTest, SecretsNeverReachTheOutboxTheSettingsOrTheDatabaseFile) {
    signInAsAdmin();
    auth->changeOwnPassword(test::kInitialPassword, QStringLiteral("Second-Admin-2"));
    auth->saveRolePermissions(QStringLiteral("role-cashier"), {QStringLiteral("pos.use")});
    // The password change and the saved role add one row each. Without them the loop over the
    // outbox would have nothing to look at.
    ASSERT_EQ(count("sync_outbox"), 2);

    for (const auto& op : outbox()) {
        EXPECT_FALSE(op.payloadJson.contains(test::kInitialPassword));
        EXPECT_FALSE(op.payloadJson.contains(test::kDeviceToken));
    }
    for (const auto& s : db->select(db->appSettings()).get()) {
        EXPECT_FALSE(s.value.contains(test::kInitialPassword));
        EXPECT_FALSE(s.value.contains(test::kDeviceToken));
    }
    // Copies the pages of the write-ahead log into the main file, so the latest writes are among
    // the bytes searched there.
    db->customStatement(QStringLiteral("PRAGMA wal_checkpoint(FULL)"));
    for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
        QFile file(platform::databaseFilePath() + suffix);
        // A -wal file need not exist, so a file that does not open is passed over.
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains(test::kInitialPassword.toUtf8()));
        EXPECT_FALSE(bytes.contains(test::kDeviceToken.toUtf8()));
    }
}

class UnseededTest : public AuthFixture {
  protected:
    void SetUp() override {
        // Has to be cleared before the base SetUp runs, or the database would be seeded already.
        seed = false;
        AuthFixture::SetUp();
    }
};

TEST_F(UnseededTest, NewDatabaseWithoutInitialPasswordFailsNamingTheVariable) {
    test::writeSettingsFile(settingsPath, {{"device_token", test::kDeviceToken}});
    AuthService bare(*db, uuid, clock, platform::InstallationSettings::load(settingsPath));
    try {
        bare.ensureSeeded();
        // FAIL leaves the test at once, so the counts below are reached only after the StateError
        // was caught.
        FAIL() << "seeded without a password";
    } catch (const StateError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("TAVRO_INITIAL_ADMIN_PASSWORD")));
    }
    EXPECT_EQ(count("permissions"), 0);
    EXPECT_EQ(count("app_users"), 0);
}

TEST_F(UnseededTest, InitialPasswordMayComeFromTheEnvironment) {
    // An empty settings file leaves the environment as the source of the password.
    test::writeSettingsFile(settingsPath, {});
    qputenv("TAVRO_INITIAL_ADMIN_PASSWORD", "From-The-Env-1");
    AuthService fromEnv(*db, uuid, clock, platform::InstallationSettings::load(settingsPath));
    fromEnv.ensureSeeded();
    // Signing in with the value shows that the account was really made from it.
    EXPECT_NO_THROW(fromEnv.login(QStringLiteral("admin"), QStringLiteral("From-The-Env-1")));
}

TEST_F(UnseededTest, FailureInsideTheSeedLeavesNothing) {
    // The trigger aborts the insert that gives the administrator a role. Rows written before it in
    // the same seed have to be rolled back, which the zero counts show.
    db->customStatement(
        QStringLiteral("CREATE TRIGGER refuse_admin BEFORE INSERT ON user_roles BEGIN SELECT "
                       "RAISE(ABORT, 'no'); END"));
    EXPECT_THROW(auth->ensureSeeded(), SqliteException);
    EXPECT_EQ(count("permissions"), 0);
    EXPECT_EQ(count("roles"), 0);
    EXPECT_EQ(count("app_users"), 0);
    // The password is kept for the next attempt.
    EXPECT_EQ(settings->initialAdminPassword(), test::kInitialPassword);
}

}  // namespace
}  // namespace tavro
