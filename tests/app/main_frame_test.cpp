/*
 * Tests the main frame by itself, without the window and its sign-in page. The fixture signs in an
 * account, either the administrator or a clerk with chosen grants, and then builds the frame on
 * that session. One group of tests compares sidebar entries and pages with the grants; another
 * scripts a fake server's answers to the health check and watches the chip. Scripts must be set
 * before the frame is made or the chip tapped, since those are the moments when a check starts.
 */
#include "app/main_frame.h"
#include "app/modules.h"
#include "app/server_chip.h"
#include "support/auth_screen_fixture.h"
#include "support/fake_sync_server.h"
#include "ui/icons.h"

#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QToolButton>

#include <memory>
#include <vector>

namespace tavro::test {
namespace {

using app::MainFrame;
using app::SyncConnectionState;

class MainFrameTest : public AuthScreenTest {
  protected:
    // Signs in an account whose one role grants exactly `codes`.
    void signInWith(const QSet<QString>& codes) {
        // Tests may call this repeatedly, so whoever is still signed in is signed out before the
        // administrator changes the role.
        auth().logout();
        signInAdmin();
        // The account is made on the first call only; later calls change what its role grants, as
        // the username is already taken.
        if (!madeUser_) {
            createUser(QStringLiteral("clerk"), QStringLiteral("Clerk-Pass-1"),
                       {QStringLiteral("role-stock")});
            madeUser_ = true;
        }
        auth().saveRolePermissions(QStringLiteral("role-stock"), codes);
        auth().logout();
        // The clerk signs in after the grants are saved, so that the new session starts with them.
        auth().login(QStringLiteral("clerk"), QStringLiteral("Clerk-Pass-1"));
    }

    std::unique_ptr<MainFrame> makeFrame(app::FrameServices services = {}) {
        // The last argument is a callback, which has nothing to do here.
        auto frame = std::make_unique<MainFrame>(auth(), std::move(services), [] {});
        frame->resize(1280, 800);
        frame->show();
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        return frame;
    }

    // Gives the indices in rising order. isVisible is also false for children of a window that is
    // not shown, so the frame must come from makeFrame, which shows it.
    static std::vector<int> visibleEntries(const MainFrame& frame) {
        std::vector<int> shown;
        for (int i = 0; i < static_cast<int>(app::kModuleCount); ++i) {
            if (frame.entry(i)->isVisible()) shown.push_back(i);
        }
        return shown;
    }

    // Looked up anew on each call, because switching entries replaces the page and its chip; null
    // when there is no page or the page has no chip.
    static app::ServerChip* chip(const MainFrame& frame) {
        return frame.page()
                   ? frame.page()->findChild<app::ServerChip*>(QStringLiteral("serverChip"))
                   : nullptr;
    }

    static app::FrameServices serverAt(const FakeSyncServer& server) {
        app::FrameServices services;
        services.baseUrl = server.baseUrl();
        services.deviceId = FakeSyncServer::kDeviceId;
        services.deviceToken = FakeSyncServer::kDeviceToken;
        return services;
    }

  private:
    bool madeUser_ = false;
};

// The codes granted, the entry indices that must then be visible, and whether the frame has a page
// at its start.
struct GrantCase {
    QStringList codes;
    std::vector<int> entries;
    bool dashboardShown;
};

TEST_F(MainFrameTest, TheSidebarOffersExactlyTheGrantedEntriesWithTheirIndices) {
    // Collected from the module list itself, so the last case grants what each entry asks for.
    QStringList all;
    for (const app::Module& m : app::modules()) all << permissionCode(m.permission);
    // The fourth case grants four codes but expects three entries, 5, 14 and 15: sales.create
    // opens none by itself. Indices keep their gaps, so a hidden entry does not renumber those
    // after it.
    const std::vector<GrantCase> cases = {
        {{}, {}, false},
        {{QStringLiteral("pos.use")}, {1}, false},
        {{QStringLiteral("dashboard.view"), QStringLiteral("sales.view")}, {0, 2}, true},
        {{QStringLiteral("products.manage"), QStringLiteral("labels.print"),
          QStringLiteral("users.manage"), QStringLiteral("sales.create")},
         {5, 14, 15},
         false},
        {all, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, true},
    };
    for (const GrantCase& c : cases) {
        // Names the granted codes in a failure message, since the cases share one loop.
        SCOPED_TRACE(c.codes.join(u',').toStdString());
        signInWith(QSet<QString>(c.codes.begin(), c.codes.end()));
        auto frame = makeFrame();
        EXPECT_EQ(visibleEntries(*frame), c.entries);
        EXPECT_EQ(frame->selectedIndex(), 0);
        // Entry 0 is selected at creation; without the dashboard grant the area stays empty.
        EXPECT_EQ(frame->page() != nullptr, c.dashboardShown);
        EXPECT_EQ(frame->findChild<QLabel*>(QStringLiteral("signedInUser"))->text(),
                  QStringLiteral("حساب clerk"));
        EXPECT_EQ(frame->findChild<QLabel*>(QStringLiteral("userAvatar"))->text(),
                  QStringLiteral("ح"));
        EXPECT_TRUE(frame->findChild<QToolButton*>(QStringLiteral("logoutButton"))->isVisible());
    }
}

TEST_F(MainFrameTest, AnotherEntryGetsAFreshPageAndTheSameEntryKeepsItsPage) {
    signInAdmin();
    auto frame = makeFrame();
    QTest::mouseClick(frame->entry(2), Qt::LeftButton);
    // The QPointer lets the test see later that the page was really deleted and not just taken out
    // of view.
    QPointer<QWidget> sales = frame->page();
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(sales->findChild<QLabel*>(QStringLiteral("placeholderTitle"))->text(),
              QStringLiteral("المبيعات"));
    EXPECT_EQ(sales->findChild<QLabel*>(QStringLiteral("placeholderLine"))->text(),
              QStringLiteral("سيتم بناء هذه الوحدة في المرحلة القادمة"));
    EXPECT_TRUE(frame->entry(2)->isChecked());

    QTest::mouseClick(frame->entry(2), Qt::LeftButton);
    // A second click on the selected entry must not rebuild the page, or whatever the user had
    // entered there would be lost.
    EXPECT_EQ(frame->page(), sales.data());

    QTest::mouseClick(frame->entry(3), Qt::LeftButton);
    ASSERT_NE(frame->page(), nullptr);
    EXPECT_NE(frame->page(), sales.data());
    // Without a running event loop the deferred deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sales.isNull());
    EXPECT_EQ(frame->selectedIndex(), 3);
    EXPECT_TRUE(frame->entry(3)->isChecked());
    EXPECT_FALSE(frame->entry(2)->isChecked());
}

TEST_F(MainFrameTest, EveryModuleIconIsInTheIconFont) {
    // The font must be registered first; otherwise the check below would look into some substitute
    // font.
    ASSERT_TRUE(ui::ensureIconFont());
    // QRawFont stands for one physical font and does not fall back to others, so a missing glyph
    // shows as missing.
    const QRawFont font = QRawFont::fromFont(ui::iconFont(20));
    for (const app::Module& m : app::modules()) {
        EXPECT_TRUE(font.supportsCharacter(QChar(m.glyph))) << m.label.toStdString();
    }
}

TEST(FirstGraphemeTest, TakesOneUserPerceivedCharacter) {
    // A user's character can take several code units: "e" with U+0301 is two, and U+1F600 is a
    // surrogate pair, so cutting after one QChar would split both. An empty name gives an empty
    // result.
    const std::vector<std::pair<QString, QString>> cases = {
        {QString(), QString()},
        {QStringLiteral("أحمد"), QStringLiteral("أ")},
        {QStringLiteral("e\u0301mile"), QStringLiteral("e\u0301")},
        {QStringLiteral("\U0001F600 x"), QStringLiteral("\U0001F600")},
        {QStringLiteral("بُشرى"), QStringLiteral("بُ")},
    };
    for (const auto& [name, first] : cases) EXPECT_EQ(app::firstGrapheme(name), first);
}

TEST_F(MainFrameTest, TheChipFollowsItsOwnHealthChecks) {
    FakeSyncServer server;
    FakeAnswer slow;
    // The delay keeps the check open long enough for the chip to be seen checking and to be tapped
    // meanwhile.
    slow.delayMs = 400;
    server.script(QStringLiteral("/health"), slow);
    signInAdmin();
    auto frame = makeFrame(serverAt(server));
    ASSERT_NE(chip(*frame), nullptr);
    EXPECT_EQ(chip(*frame)->text(), QStringLiteral("جارٍ الاتصال"));

    // A tap while checking starts nothing.
    QTest::mouseClick(chip(*frame), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return chip(*frame)->text() == QStringLiteral("متصل بالخادم"); }));
    // One request after the wait proves that the tap made during the check sent none.
    EXPECT_EQ(server.requests(QStringLiteral("/health")).size(), 1u);
    EXPECT_EQ(frame->connection(), SyncConnectionState::online);

    // A tap while online checks again; a 500 shows offline.
    FakeAnswer failing = FakeAnswer::json(500, R"({"status":"ok"})");
    failing.delayMs = 200;
    server.script(QStringLiteral("/health"), failing);
    QTest::mouseClick(chip(*frame), Qt::LeftButton);
    EXPECT_EQ(chip(*frame)->text(), QStringLiteral("جارٍ الاتصال"));
    ASSERT_TRUE(waitUntil([&] { return chip(*frame)->text() == QStringLiteral("وضع دون اتصال"); }));
    EXPECT_EQ(server.requests(QStringLiteral("/health")).size(), 2u);

    // An answer that comes after a switch away is kept for the chip the dashboard shows next.
    FakeAnswer late;
    late.delayMs = 300;
    server.script(QStringLiteral("/health"), late);
    QTest::mouseClick(chip(*frame), Qt::LeftButton);
    QTest::mouseClick(frame->entry(4), Qt::LeftButton);
    // The new page has no chip, so the answer can only be noticed in the frame's own connection
    // state.
    EXPECT_EQ(chip(*frame), nullptr);
    ASSERT_TRUE(waitUntil([&] { return frame->connection() == SyncConnectionState::online; }));
    QTest::mouseClick(frame->entry(0), Qt::LeftButton);
    ASSERT_NE(chip(*frame), nullptr);
    EXPECT_EQ(chip(*frame)->text(), QStringLiteral("متصل بالخادم"));
}

TEST_F(MainFrameTest, AFrameLetGoDropsTheAnswerOfItsCheck) {
    FakeSyncServer server;
    FakeAnswer held;
    held.hold = true;
    server.script(QStringLiteral("/health"), held);
    signInAdmin();
    auto frame = makeFrame(serverAt(server));
    // The request must have reached the server before the frame is discarded, or there would be no
    // answer to drop.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    frame->discard();
    server.release();
    // Leaves time for the released answer to arrive; the state must stay at checking, where the
    // discard found it.
    QTest::qWait(300);
    EXPECT_EQ(frame->connection(), SyncConnectionState::checking);
}

TEST_F(MainFrameTest, WithoutAServerAddressTheChipShowsOffline) {
    signInAdmin();
    // The default services carry no server address. The offline state is waited for, so it need
    // not be there as soon as the frame is.
    auto frame = makeFrame();
    ASSERT_TRUE(waitUntil([&] { return chip(*frame)->text() == QStringLiteral("وضع دون اتصال"); }));
}

}  // namespace
}  // namespace tavro::test
