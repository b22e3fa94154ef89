#pragma once

#include "app/app_window.h"
#include "support/auth_screen_fixture.h"

#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace tavro::test {

// The real application window over a seeded authentication service, shown offscreen.
class WindowTest : public AuthScreenTest {
  protected:
    void SetUp() override {
        AuthScreenTest::SetUp();
        window_ = std::make_unique<app::AccountingApp>(auth());
        window_->resize(1280, 800);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    app::AccountingApp* window() { return window_.get(); }
    QString pageName() { return window()->page() ? window()->page()->objectName() : QString(); }
    bool waitForPage(const QString& name) {
        return waitUntil([&] { return pageName() == name && window()->page()->isVisible(); },
                         15000);
    }

    // Signs in on the sign-in page that the window shows now.
    void signIn(const QString& username, const QString& password) {
        typeInto(window()->page(), QStringLiteral("usernameField"), username);
        typeInto(window()->page(), QStringLiteral("passwordField"), password);
        QTest::keyClick(child<QLineEdit>(window()->page(), QStringLiteral("passwordField")),
                        Qt::Key_Return);
    }

    // Only visible entries count: a hidden button is not offered.
    QPushButton* entry(const QString& label) {
        for (auto* b : window()->findChildren<QPushButton*>(QStringLiteral("moduleEntry"))) {
            if (b->text() == label && b->isVisible()) return b;
        }
        return nullptr;
    }

  private:
    std::unique_ptr<app::AccountingApp> window_;
};

}  // namespace tavro::test
