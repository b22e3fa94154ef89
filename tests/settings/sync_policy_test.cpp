// The sync policy dialog, the status card and its interval texts.
#include "settings_fixture.h"

#include "features/settings/sync_policy_dialog.h"
#include "features/settings/sync_policy_status.h"
#include "ui/switch_button.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace tavro::test {
namespace {

using ui::SwitchButton;

// Drives the policy dialog from the page's own button and checks a save in three places: the
// stored settings, the engine's state and the requests that reach the fake server. Tests that look
// at the engine call makeEngine() before openPage(), since the page takes its engine when it is
// built.
class SyncPolicyTest : public SettingsPageTest {
  protected:
    // Gives the dialog once it is up, or null after a timeout, so callers assert on it before use.
    QDialog* openDialog() {
        click(page, QStringLiteral("syncPolicyButton"));
        return waitForDialog(page, QStringLiteral("syncPolicyDialog"));
    }
    static SwitchButton* toggle(QDialog* dialog, const char* name) {
        return child<SwitchButton>(dialog, QString::fromLatin1(name));
    }
    static QComboBox* interval(QDialog* dialog) {
        return child<QComboBox>(dialog, QStringLiteral("syncIntervalCombo"));
    }
    // The order is enabled, on start, interval, retry failed; expected lists must follow it. A key
    // that was never stored stays empty, apart from a stored "false".
    std::vector<std::optional<QString>> storedPolicy() {
        return {setting("sync_enabled"), setting("sync_on_start"), setting("sync_interval_seconds"),
                setting("sync_retry_failed")};
    }
    // Stands in for the number of sync cycles: the tests take one health check as the mark of one
    // cycle.
    size_t healthChecks() const { return server->requests(QStringLiteral("/health")).size(); }
};

TEST_F(SyncPolicyTest, WithNothingStoredAllIsOnEveryMinuteAndSavingAppliesAndSyncsOnce) {
    makeEngine();
    openPage();
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    for (const char* name : {"syncEnabledSwitch", "syncOnStartSwitch", "syncRetryFailedSwitch"})
        EXPECT_TRUE(toggle(dialog, name)->isChecked()) << name;
    // No policy is stored yet, so what the dialog shows are its defaults, one minute among them.
    EXPECT_EQ(interval(dialog)->currentText(), u("كل دقيقة"));
    EXPECT_EQ(interval(dialog)->count(), 9);

    click(dialog, QStringLiteral("saveButton"));
    ASSERT_TRUE(waitClosed(dialog));
    EXPECT_TRUE(waitForSnackBar(page, u("تم تطبيق سياسة المزامنة الجديدة على هذا الجهاز.")));
    using S = std::optional<QString>;
    // Saving writes the values shown even though none was touched, so the defaults become stored
    // settings.
    EXPECT_EQ(storedPolicy(), (std::vector<S>{u("true"), u("true"), u("60"), u("true")}));
    EXPECT_TRUE(engine->enabled());
    EXPECT_EQ(engine->interval(), std::chrono::seconds(60));
    // The manual cycle: one health check (the timer's first tick is 600 ms away).
    EXPECT_TRUE(waitUntil([&] { return healthChecks() == 1; }));
}

TEST_F(SyncPolicyTest, WithoutASyncServerSavingSaysThePolicyIsOnlyStored) {
    // makeEngine() is left out on purpose: the page gets a null engine and has nothing to apply
    // the policy to. Storing it must still work, and the message has to say so.
    openPage();
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    click(dialog, QStringLiteral("saveButton"));
    ASSERT_TRUE(waitClosed(dialog));
    EXPECT_TRUE(waitForSnackBar(page, u("حُفظت سياسة المزامنة، وتُطبَّق عند إعداد خادم المزامنة.")));
    EXPECT_EQ(setting("sync_enabled"), u("true"));
}

TEST_F(SyncPolicyTest, TurningSyncOffStopsTheTimerAndStartsNoCycle) {
    // 15 seconds at 10 ms each makes a tick every 150 ms, short enough to see the timer running
    // before it is turned off.
    makeEngine().configure(std::chrono::seconds(15), true, true, true);
    ASSERT_TRUE(waitUntil([&] { return healthChecks() >= 1; }));  // the timer ticks
    openPage();
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(toggle(dialog, "syncEnabledSwitch"), Qt::LeftButton);
    // Greyed out, their values kept and saved as they stand.
    EXPECT_FALSE(toggle(dialog, "syncOnStartSwitch")->isEnabled());
    // Turning sync off only disables the other controls. The start switch stays checked, and
    // "true" is stored for it below.
    EXPECT_FALSE(interval(dialog)->isEnabled());
    EXPECT_TRUE(toggle(dialog, "syncOnStartSwitch")->isChecked());

    click(dialog, QStringLiteral("saveButton"));
    ASSERT_TRUE(waitClosed(dialog));
    EXPECT_TRUE(waitForSnackBar(page, u("تم تطبيق سياسة المزامنة الجديدة على هذا الجهاز.")));
    EXPECT_EQ(setting("sync_enabled"), u("false"));
    EXPECT_EQ(setting("sync_on_start"), u("true"));
    EXPECT_FALSE(engine->enabled());
    // Two timer periods let a cycle that had already started reach the server, so that it is not
    // counted as a new one afterwards.
    QTest::qWait(300);
    const size_t settled = healthChecks();
    QTest::qWait(800);  // more than five periods of the old timer
    EXPECT_EQ(healthChecks(), settled);
    EXPECT_EQ(child<QLabel>(page, QStringLiteral("syncPolicyLine"))->text(),
              u("متوقفة — الحركات محفوظة محليًا"));
}

// One stored interval and what becomes of it: the text in the dialog, the text saved back, and the
// value the engine runs on.
struct StoredIntervalCase {
    const char* name;
    const char* stored;
    const char* shown;  // empty: no choice shown
    const char* saved;
    std::chrono::seconds applied;
};
TAVRO_PRINT_CASE(StoredIntervalCase)

class StoredIntervalTest : public SyncPolicyTest,
                           public ::testing::WithParamInterface<StoredIntervalCase> {};

TEST_P(StoredIntervalTest, OpensOnItsChoiceAndIsSavedBack) {
    const StoredIntervalCase& c = GetParam();
    // Stored before the page opens, since the dialog must start from it.
    store({{QStringLiteral("sync_interval_seconds"), u(c.stored)}});
    makeEngine();
    openPage();
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(interval(dialog)->currentText(), u(c.shown));
    // The two sides must agree: no selection exactly when no text is expected. This also rules out
    // a selected entry whose text happens to be empty.
    EXPECT_EQ(interval(dialog)->currentIndex() == -1, QString(u(c.shown)).isEmpty());
    click(dialog, QStringLiteral("saveButton"));
    ASSERT_TRUE(waitClosed(dialog));
    // Nothing was changed in the dialog, so saving must give back the stored value, or the
    // corrected one when it was out of range or unreadable.
    EXPECT_EQ(setting("sync_interval_seconds"), u(c.saved));
    EXPECT_EQ(engine->interval(), c.applied);
}

// The range runs from 15 to 86400 seconds. 45 lies inside it but is not among the choices, so the
// box shows none and 45 survives the save. 5 is raised to 15 and 100000 lowered to 86400, and both
// of these are choices, so their text is shown.
INSTANTIATE_TEST_SUITE_P(
    Stored, StoredIntervalTest,
    ::testing::Values(
        StoredIntervalCase{"between_choices_kept", "45", "", "45", std::chrono::seconds(45)},
        StoredIntervalCase{"a_choice", "900", "كل 15 دقيقة", "900", std::chrono::seconds(900)},
        StoredIntervalCase{"empty_text_is_a_minute", "", "كل دقيقة", "60",
                           std::chrono::seconds(60)},
        StoredIntervalCase{"not_a_number_is_a_minute", "abc", "كل دقيقة", "60",
                           std::chrono::seconds(60)},
        // Below and above the engine's range: saved as the engine applies it.
        StoredIntervalCase{"too_short_raised", "5", "كل 15 ثانية", "15", std::chrono::seconds(15)},
        StoredIntervalCase{"too_long_lowered", "100000", "كل 24 ساعة", "86400",
                           std::chrono::seconds(86400)}),
    byName);

TEST_F(SyncPolicyTest, AHungCycleDoesNotKeepTheDialogOpen) {
    FakeAnswer held;
    // The script is set before the save, because the save itself starts the cycle that pushes.
    held.hold = true;
    server->script(QStringLiteral("/sync/push"), held);
    makeEngine();
    openPage();
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // The dialog may be deleted as it closes, and a plain pointer could not tell. The guarded one
    // turns null, so the check below accepts either a deleted dialog or a hidden one.
    const QPointer<QDialog> watched(dialog);
    click(dialog, QStringLiteral("saveButton"));
    // The settings' own outbox rows are pushed, and the server holds the push.
    EXPECT_TRUE(waitUntil([&] { return server->heldCount() == 1; }));
    EXPECT_TRUE(!watched || !watched->isVisible());
    // The message must come while the push is still held. TearDown releases the server, so the
    // hung cycle ends there.
    EXPECT_TRUE(waitForSnackBar(page, u("تم تطبيق سياسة المزامنة الجديدة على هذا الجهاز.")));
}

TEST_F(SyncPolicyTest, AFailedSaveKeepsTheDialogOpenAndTheEngineAsItWas) {
    makeEngine();
    openPage();
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Done after the dialog is open, so that the save is the step that fails.
    auth->logout();  // settings need a signed-in user with the right to manage them
    QTest::mouseClick(toggle(dialog, "syncEnabledSwitch"), Qt::LeftButton);
    click(dialog, QStringLiteral("saveButton"));
    auto* error = child<QLabel>(dialog, QStringLiteral("formError"));
    // The refusal appears inside the dialog and not as a snack bar, as the dialog stays open for
    // another try.
    EXPECT_TRUE(waitUntil([&] { return !error->text().isEmpty(); }));
    EXPECT_TRUE(dialog->isVisible());
    // Nothing may be stored by a refused save, and the engine keeps the 60 seconds from
    // makeEngine() without having run a cycle.
    EXPECT_EQ(setting("sync_enabled"), std::nullopt);
    EXPECT_EQ(engine->interval(), std::chrono::seconds(60));
    EXPECT_EQ(healthChecks(), 0u);
}

struct IntervalLabelCase {
    const char* name;
    int64_t seconds;
    const char* label;
};
TAVRO_PRINT_CASE(IntervalLabelCase)

class IntervalLabelTest : public ::testing::TestWithParam<IntervalLabelCase> {};

TEST_P(IntervalLabelTest, NamesTheWholeUnit) {
    // The function is static and needs neither page nor database, so this suite does without the
    // settings fixture.
    EXPECT_EQ(ui::SyncPolicyStatus::intervalLabel(GetParam().seconds), u(GetParam().label));
}

// The unit changes at exactly 60 and 3600 seconds, and the division drops the rest: 90 gives 1
// minute, 3599 gives 59 minutes. Hours are the largest unit, so 86400 is 24 hours and not a day.
INSTANTIATE_TEST_SUITE_P(Units, IntervalLabelTest,
                         ::testing::Values(IntervalLabelCase{"seconds", 15, "15 ثانية"},
                                           IntervalLabelCase{"last_second", 59, "59 ثانية"},
                                           IntervalLabelCase{"one_minute", 60, "1 دقيقة"},
                                           IntervalLabelCase{"minute_and_a_half_drops_the_rest", 90,
                                                             "1 دقيقة"},
                                           IntervalLabelCase{"last_minute", 3599, "59 دقيقة"},
                                           IntervalLabelCase{"one_hour", 3600, "1 ساعة"},
                                           IntervalLabelCase{"six_hours", 21600, "6 ساعة"},
                                           IntervalLabelCase{"a_day", 86400, "24 ساعة"}),
                         byName);

// Reads the status card's labels by object name on the open page. The counts are filled in after
// the page opens, so tests poll for them.
class SyncPolicyStatusTest : public SettingsPageTest {
  protected:
    QLabel* label(const char* name) { return child<QLabel>(page, QString::fromLatin1(name)); }
};

TEST_F(SyncPolicyStatusTest, ShowsThePolicyTheCountsAndTurnsGreenOnlyOnANewOnline) {
    // 90 seconds serves two ends: the card must show it as 1 minute, and at 10 ms a second the
    // timer's period is 900 ms.
    makeEngine().configure(std::chrono::seconds(90), true, false, false);
    // One cycle ends online before the page opens: the disc must not take it over.
    engine->syncNow(true).waitForFinished();
    // Makes sure there is an earlier online state for the page to ignore. Without it the check on
    // the disc further down would pass for the wrong reason.
    ASSERT_EQ(engine->status(), SyncEngineStatus::online);
    // Both rows go in after that cycle, so it could not push them.
    insertOutboxRow(u("op-f"), u("party"), u("p1"), u("failed"));
    insertOutboxRow(u("op-c"), u("party"), u("p2"), u("conflict"));
    openPage();
    EXPECT_EQ(label("syncPolicyLine")->text(), u("تلقائية كل 1 دقيقة"));
    EXPECT_TRUE(waitUntil([&] { return label("failedCount")->text() == u("1"); }));
    // Checked without a wait of its own, which relies on the three counts being updated together.
    EXPECT_EQ(label("conflictCount")->text(), u("1"));
    EXPECT_EQ(label("pendingCount")->text(), u("0"));
    EXPECT_FALSE(label("syncStatusDisc")->property("online").toBool());

    // A cycle with rows in conflict does not end online.
    db->customStatement(QStringLiteral("DELETE FROM sync_outbox"));
    // With the outbox emptied this cycle can end online, and only that change may turn the disc
    // on.
    click(page, QStringLiteral("syncNowButton"));
    EXPECT_TRUE(waitUntil([&] { return label("syncStatusDisc")->property("online").toBool(); }));
    // The delete was a raw statement, past the typed insert and update calls, so the new count is
    // waited for here.
    EXPECT_TRUE(waitUntil([&] { return label("failedCount")->text() == u("0"); }));
    EXPECT_TRUE(waitUntil([&] { return !page->syncPolicyStatus()->isBusy(); }));
}

// Without a sync server the rows still wait in the outbox: the counts are its own, and follow
// every write to it (a row queued while the page is open, a retry from the errors list).
TEST_F(SyncPolicyStatusTest, WithoutAnEngineTheCountsAreTheOutboxsAndFollowItsWrites) {
    insertOutboxRow(u("op-p"), u("party"), u("p0"), u("pending"));
    insertOutboxRow(u("op-f"), u("party"), u("p1"), u("failed"));
    openPage();
    // Reads all three labels in one go, so each wait below is for a whole state and not for one
    // count at a time.
    const auto counts = [&] {
        return std::vector<QString>{label("pendingCount")->text(), label("failedCount")->text(),
                                    label("conflictCount")->text()};
    };
    using Texts = std::vector<QString>;
    EXPECT_TRUE(waitUntil([&] { return counts() == Texts{u("1"), u("1"), u("0")}; }));
    // There is no engine to run a cycle, so the button is off while the counts still work.
    EXPECT_FALSE(child<QPushButton>(page, QStringLiteral("syncNowButton"))->isEnabled());

    insertOutboxRow(u("op-c"), u("party"), u("p2"), u("conflict"));
    EXPECT_TRUE(waitUntil([&] { return counts() == Texts{u("1"), u("1"), u("1")}; }));
    click(page, QStringLiteral("retryAllButton"));
    // The failed row becomes pending, so pending goes from 1 to 2 and failed from 1 to 0. The
    // conflict is left alone and stays at 1.
    EXPECT_TRUE(waitUntil([&] { return counts() == Texts{u("2"), u("0"), u("1")}; }));
}

TEST_F(SyncPolicyStatusTest, SyncNowRunsAFullCycleWhileAutomaticSyncIsOff) {
    makeEngine();
    openPage();
    EXPECT_EQ(label("syncPolicyLine")->text(), u("متوقفة — الحركات محفوظة محليًا"));
    click(page, QStringLiteral("syncNowButton"));
    // Checked with no wait: the card has to be busy as soon as the click returns.
    EXPECT_TRUE(page->syncPolicyStatus()->isBusy());
    EXPECT_TRUE(waitUntil([&] { return !page->syncPolicyStatus()->isBusy(); }));
    // Exactly one, as the timer is off and only the click starts a cycle. The pull is checked for
    // at least one request, so a pull made of several requests passes too.
    EXPECT_EQ(server->requests(QStringLiteral("/health")).size(), 1u);
    EXPECT_GE(server->requests(QStringLiteral("/sync/pull")).size(), 1u);
    EXPECT_TRUE(child<QPushButton>(page, QStringLiteral("syncNowButton"))->isEnabled());
}

}  // namespace
}  // namespace tavro::test
