// The company and printer dialog, the integrity check, backups, the restore and the overview.
#include "settings_fixture.h"

#include "features/settings/backup_files.h"
#include "features/settings/restore_dialogs.h"
#include "features/settings/security_overview.h"
#include "ui/switch_button.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

namespace tavro::test {
namespace {

using platform::ShellAction;

// Reads the variable at each call and creates nothing, so a test can also use the path to check
// that the folder does not exist.
QString backupFolder() {
    return qEnvironmentVariable("USERPROFILE") + QStringLiteral("/Documents/Tavro Backups");
}

class CompanyDialogTest : public SettingsPageTest {
  protected:
    // The page must be open already, as its button is what opens the dialog. The result can be
    // null when no dialog appears, so callers assert on it before they look inside.
    QDialog* openDialog() {
        click(page, QStringLiteral("companyButton"));
        return waitForDialog(page, QStringLiteral("companyDialog"));
    }
    static QString field(QDialog* dialog, const char* name) {
        return child<QLineEdit>(dialog, QString::fromLatin1(name))->text();
    }
    static bool isOn(QDialog* dialog, const char* name) {
        return child<ui::SwitchButton>(dialog, QString::fromLatin1(name))->isChecked();
    }
};

// With no row stored, the company name is the one text that falls back to a default; the other
// texts are empty and the switches are off.
TEST_F(CompanyDialogTest, WithNothingStoredShowsTheDefaults) {
    openPage();
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(field(dialog, "companyNameField"), u("تافرو POS"));
    for (const char* name : {"taxNumberField", "companyAddressField", "printerNameField"})
        EXPECT_EQ(field(dialog, name), QString()) << name;
    for (const char* name : {"directPrintSwitch", "openCashDrawerSwitch", "cutPaperSwitch"})
        EXPECT_FALSE(isOn(dialog, name)) << name;
}

TEST_F(CompanyDialogTest, SavesTrimmedTextsInOrderAndOnlyTrueTurnsASwitchOn) {
    // Stored before the page and dialog open, so that the dialog has these values to read. They
    // cover a switch text in the wrong case, one in the right case and an empty name that must not
    // bring back the default.
    store(
        {{u("direct_print"), u("TRUE")}, {u("cut_paper"), u("true")}, {u("company_name"), u("")}});
    // Only the dialog's own rows are looked at below (a waiting row keeps its place).
    db->customStatement(QStringLiteral("DELETE FROM sync_outbox"));
    openPage();
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // A stored empty name stays empty; "TRUE" is not "true".
    EXPECT_EQ(field(dialog, "companyNameField"), QString());
    EXPECT_FALSE(isOn(dialog, "directPrintSwitch"));
    EXPECT_TRUE(isOn(dialog, "cutPaperSwitch"));

    typeInto(dialog, QStringLiteral("companyNameField"), u("  متجر النور  "));
    typeInto(dialog, QStringLiteral("taxNumberField"), u(" 123456789 "));
    typeInto(dialog, QStringLiteral("printerNameField"), u(" XP-80C "));
    // This is the one switch the test touches. Saving writes the other two as they were shown, so
    // the stored "TRUE" becomes "false" and cut_paper stays "true".
    QTest::mouseClick(child<ui::SwitchButton>(dialog, QStringLiteral("openCashDrawerSwitch")),
                      Qt::LeftButton);
    click(dialog, QStringLiteral("saveButton"));
    ASSERT_TRUE(waitClosed(dialog));

    EXPECT_EQ(setting("company_name"), u("متجر النور"));
    EXPECT_EQ(setting("tax_number"), u("123456789"));
    EXPECT_EQ(setting("company_address"), QString());
    EXPECT_EQ(setting("printer_name"), u("XP-80C"));
    EXPECT_EQ(setting("direct_print"), u("false"));
    EXPECT_EQ(setting("open_cash_drawer"), u("true"));
    EXPECT_EQ(setting("cut_paper"), u("true"));
    // Seven settings rows in the table's order, then the one audit row.
    const auto& o = db->syncOutbox();
    // The newest eight rows are taken, newest first, and the loop below walks them backwards to
    // get the order in which they were written.
    const auto rows = db->select(o).orderBy({{QStringLiteral("rowid"), true}}).limit(8).get();
    ASSERT_EQ(rows.size(), 8u);
    QStringList kinds;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) kinds << it->entityId;
    // The front row is the newest one, the audit entry. It is named by its entity type, while the
    // settings rows are told apart by their entity id, which is the setting's key.
    kinds.last() = rows.front().entityType;
    EXPECT_EQ(kinds, QStringList({"company_name", "tax_number", "company_address", "printer_name",
                                  "direct_print", "open_cash_drawer", "cut_paper", "audit_log"}));
    EXPECT_EQ(snackText(), QString());
}

TEST_F(CompanyDialogTest, AnEmptyNameIsSavedAndShownEmptyNextTime) {
    openPage();
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Spaces alone trim to an empty text. That is stored as an empty value, which differs from
    // having no row, so the default name must not return.
    typeInto(dialog, QStringLiteral("companyNameField"), u("   "));
    click(dialog, QStringLiteral("saveButton"));
    ASSERT_TRUE(waitClosed(dialog));
    EXPECT_EQ(setting("company_name"), QString());
    // Carries out deletions still waiting from deleteLater, so that the closed dialog cannot be
    // found again under the same object name in place of the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(field(dialog, "companyNameField"), QString());
}

class BackupAndRestoreTest : public SettingsPageTest {
  protected:
    // Waits for the message box and gives an empty text when none appears, so that a test fails on
    // its comparison instead of following a null pointer.
    QString messageText() {
        auto* dialog = waitForDialog(page, QStringLiteral("messageDialog"));
        return dialog ? child<QLabel>(dialog, QStringLiteral("messageText"))->text() : QString();
    }
    // The 4096 bytes of x lack the header that a SQLite file starts with, so the file has a
    // backup's name but cannot be read as a database. QFile closes on return, which writes the
    // content out before the path is used.
    QString writeDamagedBackup() {
        QDir().mkpath(backupFolder());
        const QString path = backupFolder() + QStringLiteral("/tavro-damaged.sqlite");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        return path;
    }
    // Opens the chooser, takes the option named `name` and confirms.
    void restoreFrom(const QString& name) {
        click(page, QStringLiteral("restoreButton"));
        auto* chooser =
            static_cast<ui::RestoreChooser*>(waitForDialog(page, QStringLiteral("restoreChooser")));
        ASSERT_NE(chooser, nullptr);
        const auto names = chooser->findChildren<QLabel*>(QStringLiteral("backupName"));
        // The position among the name labels serves as the option's row, so the labels must come
        // in the order of the options. It stays -1 when the name is not listed, and the assertion
        // then stops before choose() gets a bad row.
        int row = -1;
        for (int i = 0; i < names.size(); ++i)
            if (names[i]->text() == name) row = i;
        ASSERT_GE(row, 0) << name.toStdString();
        chooser->choose(row);
        QDialog* confirmation = waitForDialog(page, QStringLiteral("restoreConfirmation"));
        ASSERT_NE(confirmation, nullptr);
        click(confirmation, QStringLiteral("confirmRestoreButton"));
    }
    // Other shell calls are left out, so a test can count the restore hand-offs alone.
    std::vector<platform::ShellCall> handOffs() {
        std::vector<platform::ShellCall> out;
        for (const auto& call : shell->calls())
            if (call.action == ShellAction::HandOffRestore) out.push_back(call);
        return out;
    }
};

TEST_F(BackupAndRestoreTest, IntegrityCheckReportsASoundDatabase) {
    openPage();
    click(page, QStringLiteral("integrityButton"));
    // The message is read first because that call waits for the dialog; the title label is there
    // to be found only afterwards.
    EXPECT_EQ(messageText(), u("قاعدة البيانات سليمة."));
    EXPECT_EQ(child<QLabel>(page, QStringLiteral("messageTitle"))->text(), u("نتيجة فحص SQLite"));
}

TEST_F(BackupAndRestoreTest, BackupNowShowsTheNewFileAndTheOverviewWaitsForItsRefresh) {
    openPage();
    ui::SecurityOverview* overview = page->securityOverview();
    // The overview fills in after the page has opened, so the test waits for its integrity text
    // before reading the other figures.
    EXPECT_TRUE(waitUntil([&] { return overview->integrityText() == u("سليمة"); }));
    EXPECT_EQ(overview->lastBackupText(), u("لا توجد نسخة"));
    EXPECT_EQ(overview->backupCountText(), u("0 نسخة"));

    click(page, QStringLiteral("backupButton"));
    const QString path = messageText();
    EXPECT_TRUE(path.endsWith(QStringLiteral(".sqlite"))) << path.toStdString();
    EXPECT_TRUE(QFile::exists(path));
    // The backup exists on disk by now, yet the count must stay at 0 until the refresh button is
    // clicked.
    EXPECT_EQ(overview->backupCountText(), u("0 نسخة"));

    click(page, QStringLiteral("refreshOverviewButton"));
    EXPECT_TRUE(waitUntil([&] { return overview->backupCountText() == u("1 نسخة"); }));
    // The expected date comes from the new file's own modification time, so the test does not
    // depend on when it runs.
    const auto files = ui::describeBackupFiles({path});
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(overview->lastBackupText(), ui::SecurityOverview::date(files[0].modifiedMicros));
}

TEST_F(BackupAndRestoreTest, WithoutBackupsTheChooserSaysSoAndNothingHappens) {
    openPage();
    click(page, QStringLiteral("restoreButton"));
    QDialog* chooser = waitForDialog(page, QStringLiteral("restoreChooser"));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(child<QLabel>(chooser, QStringLiteral("noBackupsText"))->text(),
              u("لا توجد نسخ متاحة."));
    click(chooser, QStringLiteral("cancelButton"));
    ASSERT_TRUE(waitClosed(chooser));
    EXPECT_TRUE(shell->calls().empty());
    // Looking for backups must not create their folder as a side effect.
    EXPECT_FALSE(QDir(backupFolder()).exists());
}

// A bad file has to be turned down before anything irreversible happens: no exit code, no
// hand-off, and the damaged file still alone in the folder.
TEST_F(BackupAndRestoreTest, ADamagedBackupIsRefusedAndTheProgramKeepsRunning) {
    writeDamagedBackup();
    openPage();
    restoreFrom(u("tavro-damaged.sqlite"));
    EXPECT_TRUE(waitForSnackBar(page, u("Bad state: النسخة المحددة تالفة أو غير صالحة.")));
    EXPECT_TRUE(exitCodes.empty());
    EXPECT_TRUE(handOffs().empty());
    // No safety backup was made, and the database still answers.
    EXPECT_EQ(QDir(backupFolder()).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(repo->backup().checkLocalIntegrity(), u("ok"));
}

TEST_F(BackupAndRestoreTest, ASoundBackupIsHandedOffAndTheProgramEnds) {
    const QString good = repo->backup().createBackup();
    openPage();
    // The chooser shows bare file names, so the part after the last slash is taken: "/x/a.sqlite"
    // would give "a.sqlite".
    restoreFrom(good.mid(good.lastIndexOf(QLatin1Char('/')) + 1));
    // Exit codes are collected by the fixture, so the test outlives the program's end. The longer
    // limit of 15 seconds leaves time for the work that comes before the hand-off.
    ASSERT_TRUE(waitUntil([&] { return !exitCodes.empty(); }, 15000));
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    const auto calls = handOffs();
    ASSERT_EQ(calls.size(), 1u);
    // The hand-off carries this process's id, the chosen backup and, in fourth place, the path of
    // the running executable.
    EXPECT_EQ(calls[0].arguments.at(0), QString::number(QCoreApplication::applicationPid()));
    EXPECT_EQ(calls[0].arguments.at(1), good);
    EXPECT_EQ(calls[0].arguments.at(3), QCoreApplication::applicationFilePath());
    EXPECT_EQ(snackText(), QString());
}

TEST_F(BackupAndRestoreTest, AHandOffThatCannotStartIsShownAndTheProgramKeepsRunning) {
    repo->backup().createBackup();
    const QString good = repo->backup().backupFiles().front();
    // Set before the restore starts, so that the hand-off is the call that fails. The same text
    // must then reach the snack bar, and no exit may follow, since nothing would be there to
    // finish the restore.
    shell->failWith(u("Cannot start powershell.exe."));
    openPage();
    restoreFrom(good.mid(good.lastIndexOf(QLatin1Char('/')) + 1));
    EXPECT_TRUE(waitForSnackBar(page, u("Cannot start powershell.exe.")));
    EXPECT_TRUE(exitCodes.empty());
    // The page's integrity check runs again once the restore has given the database back.
    click(page, QStringLiteral("integrityButton"));
    EXPECT_EQ(messageText(), u("قاعدة البيانات سليمة."));
}

TEST(DatabaseJobGate, HoldsIntegrityChecksUntilTheLastJobEnds) {
    ui::DatabaseJobGate gate;
    std::vector<int> ran;
    // With nothing holding the gate, the callback runs at once, inside whenFree.
    gate.whenFree([&] { ran.push_back(1); });
    EXPECT_EQ(ran, std::vector<int>{1});
    // Holds are counted: after two of them the first release leaves one, so callbacks 2 and 3 keep
    // waiting. The second release brings the count to zero and runs both in the order they were
    // queued.
    gate.hold();
    gate.hold();
    gate.whenFree([&] { ran.push_back(2); });
    gate.whenFree([&] { ran.push_back(3); });
    gate.release();
    EXPECT_EQ(ran, std::vector<int>{1});
    gate.release();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    gate.release();  // one release too many does not open it below zero
    // If the extra release had taken the count to -1, this hold would bring it to 0 and the gate
    // would wrongly count as free.
    gate.hold();
    EXPECT_TRUE(gate.held());
}

struct BackupTimeCase {
    const char* name;
    // Microseconds since the epoch, in UTC; the two texts below are in local time.
    int64_t micros;
    const char* line;
    const char* overview;
};
TAVRO_PRINT_CASE(BackupTimeCase)

class BackupTimeTextTest : public ::testing::TestWithParam<BackupTimeCase> {};

// For 1710058530250000 the whole seconds give 08:15:30 UTC, which is 10:15:30 at UTC+2. The
// remaining 250000 microseconds are whole milliseconds and print as .250, whereas a remainder of
// 123456 needs all six digits. The overview's text stops at the minute.
TEST_P(BackupTimeTextTest, WritesTheLocalTime) {
    const BackupTimeCase& c = GetParam();
    EXPECT_EQ(ui::backupFileLine({u("/x/a.sqlite"), u("a.sqlite"), 8192, c.micros}), u(c.line));
    EXPECT_EQ(ui::SecurityOverview::date(c.micros), u(c.overview));
}

// Local times are Asia/Jerusalem's (UTC+2 in winter, +3 in summer).
INSTANTIATE_TEST_SUITE_P(Times, BackupTimeTextTest,
                         ::testing::Values(BackupTimeCase{"whole_milliseconds", 1710058530250000,
                                                          "8192 bytes — 2024-03-10 10:15:30.250",
                                                          "10/03/2024  10:15"},
                                           BackupTimeCase{"microseconds", 1720000000123456,
                                                          "8192 bytes — 2024-07-03 12:46:40.123456",
                                                          "03/07/2024  12:46"}),
                         byName);

}  // namespace
}  // namespace tavro::test
