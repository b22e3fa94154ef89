/*
 * Gives each test an AuthService over an emptied program data directory, with a clock fixed at one
 * moment and ids drawn from a sequence. SetUp writes the settings file, loads it, opens the
 * database and builds the service on top, so each step needs the one before it. The helpers read
 * tables straight through `db`, while sign-in and account creation go through `auth`, which lets a
 * test compare what the service did with what was stored.
 */
#pragma once

#include "core/auth/auth_service.h"
#include "core/auth/password_hasher.h"
#include "core/database/app_database.h"
#include "core/platform/environment.h"
#include "core/platform/installation_settings.h"
#include "support/settings_file.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace tavro::test {

inline const QString kInitialPassword = QStringLiteral("Initial-Admin-1");
inline const QString kDeviceToken = QStringLiteral("device-token-9f8e7d");

// A seeded database in this process's APPDATA with a fixed clock and predictable ids.
class AuthFixture : public ::testing::Test {
  protected:
    static constexpr int64_t kStart = 1714557600;  // 2024-05-01 10:00:00 UTC

    void SetUp() override {
        clearInstallationVariables();
        QDir(platform::programDataDir()).removeRecursively();
        QDir().mkpath(platform::programDataDir());
        settingsPath = platform::InstallationSettings::defaultFilePath();
        writeSettingsFile(settingsPath, {{"initial_admin_password", kInitialPassword},
                                         {"device_token", kDeviceToken},
                                         {"device_id", QStringLiteral("POS-1")}});
        settings = platform::InstallationSettings::load(settingsPath);
        db = std::make_unique<AppDatabase>(AppDatabase::openConnection(), clock);
        auth = std::make_unique<AuthService>(*db, uuid, clock, settings);
        if (seed) auth->ensureSeeded();
    }
    void TearDown() override {
        // The service is built on `*db`, so it goes before the database does. `db` is null when
        // SetUp stopped early, hence the check.
        auth.reset();
        if (db) db->close();
        db.reset();
        clearInstallationVariables();
    }

    static QDateTime at(int64_t seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC); }
    QDateTime now() const { return at(clock->nowSeconds()); }

    LocalAppUser user(const QString& id) {
        return db->select(db->appUsers()).where(db->appUsers().id.equals(id)).getSingle();
    }
    std::vector<SyncOperation> outbox() {
        return db->select(db->syncOutbox()).orderBy({db->syncOutbox().operationId.asc()}).get();
    }
    int64_t count(const char* table) {
        // A table name cannot be bound as an SQL parameter, hence the concatenation. COUNT(*)
        // yields a row even for an empty table, so front() is valid.
        return db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM ") + QLatin1String(table))
            .front()
            .integer(QStringLiteral("n"));
    }
    // Makes every later outbox insert fail, as a full disk or a broken row would.
    void refuseOutboxInserts() {
        // RAISE(ABORT) undoes the failing statement but leaves an open transaction for the caller
        // to roll back. A second call in the same test fails, as the trigger names are taken.
        db->customStatement(
            QStringLiteral("CREATE TRIGGER refuse_outbox BEFORE INSERT ON sync_outbox "
                           "BEGIN SELECT RAISE(ABORT, 'outbox refused'); END"));
        // A waiting row is rewritten in place by the next change of its entity.
        db->customStatement(
            QStringLiteral("CREATE TRIGGER refuse_outbox_update BEFORE UPDATE ON sync_outbox "
                           "BEGIN SELECT RAISE(ABORT, 'outbox refused'); END"));
    }
    void signInAsAdmin() { auth->login(QStringLiteral("admin"), kInitialPassword); }

    // Creates an account as the administrator and returns its id.
    QString createUser(const QString& name, const QString& password, const QStringList& roles) {
        const auto before = db->select(db->appUsers()).get().size();
        auth->saveUser({.id = std::nullopt,
                        .username = name,
                        .displayName = name,
                        .password = password,
                        .isActive = true,
                        .roleIds = roles});
        EXPECT_EQ(db->select(db->appUsers()).get().size(), before + 1);
        // The lookup uses the trimmed, lower-case name: an account created as " Sara " is found as
        // "sara".
        return db->select(db->appUsers())
            .where(db->appUsers().username.equals(name.trimmed().toLower()))
            .getSingle()
            .id;
    }

    // To get an unseeded database, clear this before SetUp runs, for example in a derived
    // constructor.
    bool seed = true;
    // Here the clock takes microseconds: 1714557600 seconds become 1714557600000000, and now()
    // gets seconds back.
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(kStart * 1000000);
    std::shared_ptr<SequenceUuidGenerator> uuid = std::make_shared<SequenceUuidGenerator>();
    QString settingsPath;
    std::shared_ptr<platform::InstallationSettings> settings;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AuthService> auth;
};

}  // namespace tavro::test
