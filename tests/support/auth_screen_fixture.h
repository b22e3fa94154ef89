#pragma once

// A real AuthService over this test process's own database, seeded with a known administrator
// password. Header-only, so that the gate tests of tests/app use it as well.

#include "core/auth/auth_service.h"
#include "core/database/app_database.h"
#include "core/platform/installation_settings.h"
#include "support/qt_printers.h"
#include "support/screen_helpers.h"
#include "support/temp_profile.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace tavro::test {

inline const QString kAdminPassword = QStringLiteral("Initial-Admin-1");

class AuthScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        styleApplication();
        qputenv(platform::InstallationSettings::kInitialAdminPasswordVariable,
                kAdminPassword.toUtf8());
        database_ = std::make_unique<AppDatabase>(AppDatabase::openConnection());
        database_->customSelect(QStringLiteral("SELECT 1"));
        auth_ =
            std::make_unique<AuthService>(*database_, UuidGenerator::random(), Clock::system(),
                                          platform::InstallationSettings::load(
                                              testRoot() + QStringLiteral("/installation.json")));
        auth_->ensureSeeded();
    }

    AuthService& auth() { return *auth_; }
    AppDatabase& database() { return *database_; }

    // The administrator signed in through the service, with the must-change flag cleared.
    void signInAdmin() { auth().login(QStringLiteral("admin"), kAdminPassword); }

    // Creates an account through the service while the administrator is signed in, then
    // clears its must-change flag with an edit that gives no password.
    LocalAppUser createUser(const QString& username, const QString& password,
                            const QStringList& roleIds, bool active = true) {
        SaveUserInput input;
        input.username = username;
        input.displayName = QStringLiteral("حساب ") + username;
        input.password = password;
        input.isActive = active;
        input.roleIds = roleIds;
        auth().saveUser(input);
        const LocalAppUser created = userNamed(username);
        input.id = created.id;
        input.password.reset();
        auth().saveUser(input);
        return userNamed(username);
    }

    LocalAppUser userNamed(const QString& username) {
        for (const LocalAppUser& user : auth().users()) {
            if (user.username == username) return user;
        }
        ADD_FAILURE() << "no account " << username.toStdString();
        return {};
    }

    int outboxRows(const QString& entityType) {
        return int(
            database()
                .customSelect(QStringLiteral("SELECT 1 FROM sync_outbox WHERE entity_type = ?"),
                              {db::SqlValue(entityType)})
                .size());
    }

  private:
    std::unique_ptr<AppDatabase> database_;
    std::unique_ptr<AuthService> auth_;
};

}  // namespace tavro::test
