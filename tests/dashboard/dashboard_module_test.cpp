/*
 * Runs the main frame against a fake sync server to check that the dashboard reads its figures
 * again when the server chip changes state. The time shown with the figures comes from the test's
 * clock, so the test moves the clock on before a state change and recognises a new read by the
 * later minute. Holding back the health answer keeps the chip in its checking state until the test
 * releases it.
 */
#include "app/main_frame.h"
#include "app/server_chip.h"
#include "features/dashboard/dashboard_page.h"
#include "support/documents_fixture.h"
#include "support/fake_sync_server.h"
#include "support/screen_helpers.h"
#include "support/temp_profile.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace tavro::test {
namespace {

class DashboardModuleTest : public DocumentsTest {
  protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        styleApplication();
        signInAdmin();
    }

    // Empty while the label is missing or hidden, so a wait just goes on. The label is looked up
    // again in each call, so no pointer is kept across a reload.
    static QString generatedAt(const app::MainFrame& frame) {
        const auto* label = frame.page()
                                ? frame.page()->findChild<QLabel*>(QStringLiteral("generatedAt"))
                                : nullptr;
        return label && label->isVisible() ? label->text() : QString();
    }
};

// The figures sit under the top bar, and every new state of the chip asks for them again.
TEST_F(DashboardModuleTest, EachNewChipStateAsksForTheFiguresAgain) {
    FakeSyncServer server;
    FakeAnswer held;
    held.hold = true;
    server.script(QStringLiteral("/health"), held);
    app::FrameServices services;
    services.operations = repo.get();
    services.baseUrl = server.baseUrl();
    services.deviceId = FakeSyncServer::kDeviceId;
    services.deviceToken = FakeSyncServer::kDeviceToken;
    app::MainFrame frame(*auth, services, [] {});
    frame.resize(1366, 768);
    frame.show();
    ASSERT_NE(frame.page(), nullptr);
    ASSERT_NE(frame.page()->findChild<ui::DashboardPage*>(), nullptr);
    auto* chip = frame.page()->findChild<app::ServerChip*>(QStringLiteral("serverChip"));
    ASSERT_NE(chip, nullptr);

    const QString first = QStringLiteral("بيانات فعلية حتى 10/03/2024 10:15");
    ASSERT_TRUE(waitUntil([&] { return generatedAt(frame) == first; }, 15000));
    // The held request shows that the check has reached the server and is unanswered, so the chip
    // must still be checking.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(chip->state(), app::SyncConnectionState::checking);

    // The check answers: the chip turns online and the figures are read anew.
    clock->advanceSeconds(120);
    server.release();
    ASSERT_TRUE(waitUntil(
        [&] { return generatedAt(frame) == QStringLiteral("بيانات فعلية حتى 10/03/2024 10:17"); },
        15000));
    EXPECT_EQ(chip->state(), app::SyncConnectionState::online);

    // A tap checks again: checking, then online, each with its own read.
    clock->advanceSeconds(120);
    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] { return generatedAt(frame) == QStringLiteral("بيانات فعلية حتى 10/03/2024 10:19"); },
        15000));
    // The 10:19 text may come from the read of the checking state, so the online state is waited
    // for separately.
    ASSERT_TRUE(waitUntil([&] { return chip->state() == app::SyncConnectionState::online; }));
}

}  // namespace
}  // namespace tavro::test
