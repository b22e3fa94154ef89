#pragma once

// A real AuthService over this test process's own database, seeded with a known administrator
// password, and the small helpers the screen tests share. Header-only, so that the gate tests
// of tests/app use it as well.

#include "core/auth/auth_service.h"
#include "core/database/app_database.h"
#include "core/platform/installation_settings.h"
#include "support/qt_printers.h"
#include "support/temp_profile.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace tavro::test {

inline const QString kAdminPassword = QStringLiteral("Initial-Admin-1");

class AuthScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static const bool styled = [] {
            ui::applyApplicationStyle(*qApp);
            return true;
        }();
        (void)styled;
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

template <class T>
T* child(const QObject* root, const QString& name) {
    T* found = root->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << "no " << name.toStdString();
    return found;
}

// The dialog of that name, once it has opened.
inline QDialog* waitForDialog(const QObject* parent, const QString& name, int timeoutMs = 10000) {
    QDialog* found = nullptr;
    waitUntil(
        [&] {
            found = parent->findChild<QDialog*>(name);
            return found && found->isVisible();
        },
        timeoutMs);
    EXPECT_TRUE(found && found->isVisible()) << "dialog " << name.toStdString() << " not shown";
    return found && found->isVisible() ? found : nullptr;
}

// True once the dialog is closed (or already deleted).
inline bool waitClosed(QDialog* dialog, int timeoutMs = 15000) {
    const QPointer<QDialog> watched(dialog);
    return waitUntil([&] { return !watched || !watched->isVisible(); }, timeoutMs);
}

inline bool waitForSnackBar(QWidget* anchor, const QString& text, int timeoutMs = 10000) {
    return waitUntil(
        [&] {
            const ui::SnackBar* bar = ui::SnackBar::current(anchor);
            return bar && bar->text() == text;
        },
        timeoutMs);
}

// Types like a keyboard; QTest::keyClicks knows only Latin-1, so other letters go one by one
// as key events that carry their text.
inline void typeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(widget, ch.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(ch),
                                Qt::NoModifier);
        }
    }
}

inline void typeInto(QWidget* root, const QString& name, const QString& text) {
    auto* edit = child<QLineEdit>(root, name);
    if (!edit) return;
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    typeText(edit, text);
}

inline void click(QWidget* root, const QString& name) {
    if (auto* button = child<QAbstractButton>(root, name))
        QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace tavro::test
