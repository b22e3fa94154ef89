// The sync error list with its repairs and the card settlement list.
#include "settings_fixture.h"

#include "core/domain/document_types.h"
#include "core/domain/payment_methods.h"
#include "core/domain/statuses.h"
#include "features/settings/repair_sections.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QWheelEvent>

namespace tavro::test {
namespace {

// Works on the error list of the page that openPage() created, so each helper that reaches for
// page needs that call first. Tests put rows in the outbox before opening the page, then repair
// them through the list and read the outcome back from the database.
class SyncErrorsTest : public SettingsPageTest {
  protected:
    ui::ActionList* list() { return page->syncErrors()->list(); }
    // The click may show the menu only after events have run, so the lookup is polled. The wait's
    // own result is dropped: on a timeout the last lookup is returned, null when no such menu
    // exists, which is why callers assert on it before they pass it to choose().
    QMenu* openConflictMenu(int row) {
        clickAction(list(), row);
        QMenu* menu = nullptr;
        waitUntil([&] {
            menu = page->findChild<QMenu*>(QStringLiteral("conflictMenu"));
            return menu && menu->isVisible();
        });
        return menu;
    }
    // Triggers the first entry with exactly this text, without going through the pointer. A
    // missing entry marks the test as failed but does not stop it.
    static void choose(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions())
            if (action->text() == text) return action->trigger();
        ADD_FAILURE() << "no menu entry " << text.toStdString();
    }
    // There is no filter here, so this relies on the database holding a single sync state row. An
    // empty result means that no cursor is stored.
    std::optional<QString> pullCursor() {
        return db->select(db->syncStates()).getSingle().pullCursor;
    }
};

TEST_F(SyncErrorsTest, ListsFailedAndConflictRowsNewestFirstWithTheirErrors) {
    // No error is given for this row, so its subtitle must be the general "unspecified error"
    // text. It is also one second older than op-2, which puts it second.
    insertOutboxRow(u("op-1"), u("party"), u("p-1"), status::kFailed, std::nullopt, 1710000001);
    insertOutboxRow(u("op-2"), u("sale"), u("d-2"), status::kConflict,
                    u("server_version_conflict:7"), 1710000002);
    // A pending row is no error: three rows go in and two are expected.
    insertOutboxRow(u("op-3"), u("party"), u("p-3"), status::kPending);
    openPage();
    ASSERT_TRUE(waitForRows(list(), 2));
    const auto& rows = list()->rows();
    EXPECT_EQ(rows[0].title, u("sale — d-2"));
    EXPECT_EQ(rows[0].subtitle, u("server_version_conflict:7"));
    EXPECT_EQ(rows[0].actionToolTip, u("حل التعارض"));
    EXPECT_EQ(rows[1].title, u("party — p-1"));
    EXPECT_EQ(rows[1].subtitle, u("خطأ غير محدد"));
}

// Over a list that scrolls the wheel moves the list alone, at its ends too: the turn is taken
// (an untaken turn goes on to the page behind, which would jump under the pointer). Over a list
// that does not scroll, the turn is left to the page.
TEST_F(SyncErrorsTest, AListThatScrollsTakesTheWheelAndOneThatFitsLeavesItToThePage) {
    // Ten rows are meant to overflow the view, and the assertion on the bar's maximum makes sure
    // they do before the wheel is tried.
    for (int i = 0; i < 10; ++i)
        insertOutboxRow(QStringLiteral("op-%1").arg(i), u("party"), QStringLiteral("p-%1").arg(i),
                        status::kFailed, std::nullopt, 1710000000 + i);
    openPage();
    ASSERT_TRUE(waitForRows(list(), 10));
    QScrollBar* bar = list()->view()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Turns the wheel `times` over `target`; whether the last turn was taken.
    const auto wheel = [](QWidget* target, int times, int delta) {
        const QPointF at = QRectF(target->rect()).center();
        bool taken = false;
        for (int i = 0; i < times; ++i) {
            // An angle delta of 120 is one notch of a common wheel. A negative value turns towards
            // the user and moves the list down, a positive one moves it up.
            QWheelEvent event(at, target->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, {},
                              Qt::NoScrollPhase, false);
            // sendEvent delivers before it returns, so the accepted flag can be read straight
            // after.
            QApplication::sendEvent(target, &event);
            // Each turn overwrites the flag. With 20 turns the last ones meet a bar already at its
            // end, and that is the case the caller wants answered.
            taken = event.isAccepted();
        }
        return taken;
    };
    // In a scroll area the viewport is the widget under the pointer, so the turns are sent there
    // and not to the view.
    QWidget* rows = list()->view()->viewport();

    EXPECT_TRUE(wheel(rows, 1, -120));
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(wheel(rows, 20, -120));
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(wheel(rows, 20, 120));
    EXPECT_EQ(bar->value(), 0);

    // No card payment waits: that list has nothing to scroll.
    EXPECT_FALSE(wheel(page->cardSettlements()->list()->view()->viewport(), 1, -120));
}

TEST_F(SyncErrorsTest, KeepingTheLocalVersionSendsItAgainOnTheServersVersion) {
    insertOutboxRow(u("op-1"), u("party"), u("p-1"), status::kConflict,
                    u("server_version_conflict:7"));
    openPage();
    ASSERT_TRUE(waitForRows(list(), 1));
    QMenu* menu = openConflictMenu(0);
    ASSERT_NE(menu, nullptr);
    choose(menu, u("اعتماد النسخة المحلية"));
    ASSERT_TRUE(waitForRows(list(), 0));
    EXPECT_TRUE(list()->showsEmptyText());
    // The row went in with base version 3. Its error text ends in ":7", the server's version, so
    // keeping the local copy must leave 7 as the base, along with a pending status and a cleared
    // error.
    const auto row = outboxRow(u("op-1"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status, status::kPending);
    EXPECT_EQ(row->baseVersion, 7);
    EXPECT_EQ(row->lastError, std::nullopt);
}

TEST_F(SyncErrorsTest, KeepingTheServersVersionDropsTheRowAndRestartsThePull) {
    // A cursor is stored first, since an empty one at the end would otherwise prove nothing.
    SyncStatesCompanion pulled;
    pulled.pullCursor = std::optional<QString>(u("cursor-9"));
    db->update(db->syncStates(), pulled, db->syncStates().organizationId.equals(kOrganizationId));
    insertOutboxRow(u("op-1"), u("party"), u("p-1"), status::kConflict,
                    u("server_version_conflict:7"));
    openPage();
    ASSERT_TRUE(waitForRows(list(), 1));
    QMenu* menu = openConflictMenu(0);
    ASSERT_NE(menu, nullptr);
    choose(menu, u("اعتماد نسخة الخادم"));
    ASSERT_TRUE(waitForRows(list(), 0));
    // The local operation is removed, not marked as done, and the cleared cursor makes the next
    // pull start from the beginning.
    EXPECT_EQ(outboxRow(u("op-1")), std::nullopt);
    EXPECT_EQ(pullCursor(), std::nullopt);
}

TEST_F(SyncErrorsTest, RetryAllLeavesConflictsAndRetryOneSendsItsRow) {
    insertOutboxRow(u("op-1"), u("party"), u("p-1"), status::kFailed, u("HTTP 500"), 1710000001);
    insertOutboxRow(u("op-2"), u("party"), u("p-2"), status::kConflict,
                    u("server_version_conflict:7"), 1710000002);
    insertOutboxRow(u("op-3"), u("party"), u("p-3"), status::kFailed, u("HTTP 502"), 1710000003);
    openPage();
    ASSERT_TRUE(waitForRows(list(), 3));
    // The newest failed row, first in the list, from its own button.
    clickAction(list(), 0);
    // op-3 carries the latest time, so it is row 0. Its retry turns it pending and takes it off
    // the list, while op-1 stays failed.
    ASSERT_TRUE(waitForRows(list(), 2));
    EXPECT_EQ(outboxRow(u("op-3"))->status, status::kPending);
    EXPECT_EQ(outboxRow(u("op-1"))->status, status::kFailed);

    click(page, QStringLiteral("retryAllButton"));
    ASSERT_TRUE(waitForRows(list(), 1));
    // Retry all moves failed rows only. A conflict still needs a choice between the two versions,
    // so op-2 is what remains.
    EXPECT_EQ(list()->rows()[0].key, u("op-2"));
    EXPECT_EQ(outboxRow(u("op-1"))->status, status::kPending);
    EXPECT_EQ(outboxRow(u("op-2"))->status, status::kConflict);
}

TEST_F(SyncErrorsTest, ARefusedResolutionKeepsTheRowAndSaysWhy) {
    // A conflict whose error names no version cannot be kept locally.
    insertOutboxRow(u("op-1"), u("party"), u("p-1"), status::kConflict, u("conflict"));
    openPage();
    ASSERT_TRUE(waitForRows(list(), 1));
    QMenu* menu = openConflictMenu(0);
    ASSERT_NE(menu, nullptr);
    choose(menu, u("اعتماد النسخة المحلية"));
    EXPECT_TRUE(waitForSnackBar(page, u("Bad state: تعذر تحديد إصدار الخادم.")));
    // The refusal must leave both the stored row and the list entry as they were, so that the
    // other choice can still be made.
    EXPECT_EQ(outboxRow(u("op-1"))->status, status::kConflict);
    EXPECT_EQ(list()->rows().size(), 1u);
}

TEST_F(SyncErrorsTest, WithNothingToRepairRetryAllChangesNothing) {
    insertOutboxRow(u("op-1"), u("party"), u("p-1"), status::kPending);
    openPage();
    EXPECT_TRUE(list()->showsEmptyText());
    EXPECT_EQ(child<QLabel>(list(), QStringLiteral("emptyText"))->text(),
              u("لا توجد أخطاء مزامنة."));
    click(page, QStringLiteral("retryAllButton"));
    // That nothing happens cannot be polled for, so a fixed wait gives a wrong change time to show
    // itself.
    QTest::qWait(200);
    EXPECT_EQ(outboxRow(u("op-1"))->status, status::kPending);
    EXPECT_TRUE(list()->showsEmptyText());
    // Empty text also covers the case of no snack bar at all.
    EXPECT_EQ(snackText(), QString());
}

// Works like the error list tests, but on card payments that pendingCardPayment() writes straight
// to the database before the page opens.
class CardSettlementsTest : public SettingsPageTest {
  protected:
    ui::ActionList* list() { return page->cardSettlements()->list(); }

    // Reads the stored status and not the list, so a test can tell a settled payment from one that
    // has merely left the view.
    QString paymentStatus(const QString& id) {
        const auto& t = db->documentPayments();
        return db->select(t).where(t.id.equals(id)).getSingle().status;
    }
};

TEST_F(CardSettlementsTest, SettlingAPendingCardPaymentTakesItOffTheList) {
    // 2024-03-10 08:15:30 UTC is 10:15:30 in the tests' zone (Asia/Jerusalem).
    const QString id =
        pendingCardPayment(12345, QDateTime::fromSecsSinceEpoch(1710058530, Qt::UTC));
    openPage();
    ASSERT_TRUE(waitForRows(list(), 1));
    // The amount is stored in hundredths, so 12345 shows as 123.45.
    EXPECT_EQ(list()->rows()[0].title, u("123.45 ₪"));
    EXPECT_EQ(list()->rows()[0].subtitle, u("2024-03-10 10:15:30.000"));
    EXPECT_EQ(list()->rows()[0].actionText, u("تم الإيداع بالبنك"));

    clickAction(list(), 0);
    ASSERT_TRUE(waitForRows(list(), 0));
    EXPECT_EQ(paymentStatus(id), status::kSettled);
    EXPECT_EQ(child<QLabel>(list(), QStringLiteral("emptyText"))->text(),
              u("لا توجد دفعات بطاقة معلقة."));
}

TEST_F(CardSettlementsTest, ARefusedSettlementKeepsTheEntryAndShowsTheRefusal) {
    const QString id = pendingCardPayment(500, QDateTime::currentDateTimeUtc());
    openPage();
    ASSERT_TRUE(waitForRows(list(), 1));
    // Logging out only after the row is listed lets the page load as usual and makes the
    // settlement itself the step that is refused.
    auth->logout();
    clickAction(list(), 0);
    // Any message will do here: the test pins down that a refusal is shown, not its wording.
    EXPECT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(paymentStatus(id), status::kPending);
    EXPECT_EQ(list()->rows().size(), 1u);
}

}  // namespace
}  // namespace tavro::test
