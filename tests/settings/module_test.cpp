// The settings module as the main frame opens it.
#include "settings_fixture.h"

#include "app/app_window.h"

#include <QLabel>

namespace tavro::test {
namespace {

// The entry's text picks it out, since the lookup by object name can return several buttons. The
// engine is made before the window because the frame is handed plain pointers to it and to the
// repository.
TEST_F(SettingsPageTest, TheSidebarEntryOpensThePageOverTheFramesServices) {
    makeEngine();
    app::FrameServices services;
    services.operations = repo.get();
    services.sync = engine.get();
    // As a local, the window goes away when the test body ends, before TearDown resets the
    // repository and engine it was given.
    app::AccountingApp window(*auth, services);
    window.resize(1366, 768);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPushButton* entry = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto* b : window.findChildren<QPushButton*>(QStringLiteral("moduleEntry")))
            if (b->text() == u("الإعدادات") && b->isVisible()) entry = b;
        return entry != nullptr;
    }));
    QTest::mouseClick(entry, Qt::LeftButton);
    QWidget* settings = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        settings = window.findChild<QWidget*>(QStringLiteral("settingsPage"));
        return settings && settings->isVisible();
    }));
    EXPECT_EQ(child<QLabel>(settings, QStringLiteral("pageTitle"))->text(),
              u("الأمان والاستمرارية"));
    // The frame's engine drives the page's sync parts.
    click(settings, QStringLiteral("syncNowButton"));
    // makeEngine leaves automatic sync off, so a health request here points to the click.
    EXPECT_TRUE(waitUntil([&] { return !server->requests(QStringLiteral("/health")).empty(); }));
}

}  // namespace
}  // namespace tavro::test
