/*
 * Assembles the settings page and runs its header actions: sync policy, company data, integrity
 * check, backup and restore. An action reads or works through runAsync and then opens a dialog, a
 * message or a snack bar from the result callback. The gate is shared with the indicator row: a
 * backup or a scheduled restore holds it, and integrity checks wait until it is free. Restoring
 * takes several steps, from listing the files through choosing and confirming to scheduling, and
 * nothing is scheduled before the confirmation is accepted.
 */
#include "features/settings/settings_page.h"

#include "core/async.h"
#include "core/platform/printers.h"
#include "core/sync/sync_policy.h"
#include "features/operations/operations_repository.h"
#include "features/operations/system/backup_service.h"
#include "features/operations/system/settings_service.h"
#include "features/settings/audit_log_panel.h"
#include "features/settings/company_dialog.h"
#include "features/settings/repair_sections.h"
#include "features/settings/restore_dialogs.h"
#include "features/settings/security_overview.h"
#include "features/settings/sync_policy_dialog.h"
#include "features/settings/sync_policy_status.h"
#include "ui/busy_button.h"
#include "ui/icons.h"
#include "ui/page_header.h"
#include "ui/screen_parts.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavro::ui {

namespace {

QPushButton* outlinedButton(const QString& text, char16_t glyph, const QString& name,
                            QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setProperty("variant", "outlined");
    button->setIcon(glyphIcon(glyph, color::primary, 18));
    button->setAutoDefault(false);
    return button;
}

// "قاعدة البيانات سليمة." or SQLite's own text, and the figure tables rebuilt, if any.
QString integrityReportText(const IntegrityReport& report) {
    // With "ok" and rebuilt tables a and b, the result is the sentence for a sound database and a
    // second line ending in "a، b."; without rebuilt tables there is no second line.
    QString text = report.integrity == QLatin1String("ok") ? QStringLiteral("قاعدة البيانات سليمة.")
                                                           : report.integrity;
    if (!report.rebuiltFigures.isEmpty())
        text += QStringLiteral("\nأعيد حساب جداول المجاميع التي خالفت القيود: ") +
                report.rebuiltFigures.join(QStringLiteral("، ")) + QLatin1Char('.');
    return text;
}

// A job returns a single value, so the settings and the printer names travel together and the
// dialog opens with both at hand.
struct CompanyDialogData {
    CompanySettings settings;
    QStringList printers;
};

}  // namespace

// The sync engine may be null, which syncPolicy() takes into account; the repository is a
// reference and must outlive the page.
SettingsPage::SettingsPage(OperationsRepository& operations, SyncEngine* sync, QWidget* parent)
    : QWidget(parent), operations_(operations), sync_(sync) {
    setObjectName(QStringLiteral("settingsPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(28, 24, 28, 0);
    outer->setSpacing(16);

    auto* header = new PageHeader(QStringLiteral("الأمان والاستمرارية"), this);
    auto* policy = outlinedButton(QStringLiteral("سياسة المزامنة"), glyph::sync,
                                  QStringLiteral("syncPolicyButton"), header);
    connect(policy, &QPushButton::clicked, this, &SettingsPage::syncPolicy);
    header->addAction(policy);
    auto* company = outlinedButton(QStringLiteral("المنشأة والطباعة"), glyph::store,
                                   QStringLiteral("companyButton"), header);
    connect(company, &QPushButton::clicked, this, &SettingsPage::company);
    header->addAction(company);
    integrityButton_ = outlinedButton(QStringLiteral("فحص السلامة"), glyph::health,
                                      QStringLiteral("integrityButton"), header);
    connect(integrityButton_, &QPushButton::clicked, this, &SettingsPage::integrity);
    header->addAction(integrityButton_);
    auto* restore = outlinedButton(QStringLiteral("استعادة"), glyph::restore,
                                   QStringLiteral("restoreButton"), header);
    connect(restore, &QPushButton::clicked, this, &SettingsPage::restore);
    header->addAction(restore);
    backupButton_ = new BusyButton(QStringLiteral("نسخة الآن"), glyph::backup, header);
    backupButton_->setObjectName(QStringLiteral("backupButton"));
    connect(backupButton_, &QPushButton::clicked, this, &SettingsPage::backup);
    header->addAction(backupButton_);
    outer->addWidget(header);

    auto* column = new QWidget;
    auto* sections = new QVBoxLayout(column);
    // Room for the cards' shadows and, on the reading end, the scroll bar.
    sections->setContentsMargins(14, 4, 6, 24);
    sections->setSpacing(18);
    sections->addWidget(infoCard(glyph::schedule,
                                 QStringLiteral("نسخة احتياطية تلقائية كل 24 ساعة، مع فحص النسخة "
                                                "وإنشاء نسخة احترازية قبل أي استعادة."),
                                 QStringLiteral("backupInfoCard"), column));
    // Gets the page's own gate, so its checks wait for backup() and confirmRestore() as
    // integrity() does. It starts loading while being constructed, which works because gate_ is a
    // member and exists before this body runs.
    overview_ = new SecurityOverview(operations_, gate_, column);
    sections->addWidget(overview_);
    statusCard_ = new SyncPolicyStatus(operations_.outbox(), sync_, column);
    sections->addWidget(statusCard_);
    syncErrors_ = new SyncErrorsSection(operations_, column);
    // The sections only report a failure as text; the page is what shows it.
    connect(syncErrors_, &SyncErrorsSection::failed, this, &SettingsPage::error);
    sections->addWidget(syncErrors_);
    cardSettlements_ = new CardSettlementsSection(operations_, column);
    connect(cardSettlements_, &CardSettlementsSection::failed, this, &SettingsPage::error);
    sections->addWidget(cardSettlements_);
    sections->addWidget(new AuditLogPanel(operations_, column));
    sections->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(column);
    // setWidget() turns background filling on for the column, so switching it off has to come
    // afterwards.
    column->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
}

// For results the user may need to read at leisure or copy, such as a backup's path; it stays
// until closed, unlike the snack bar in error().
void SettingsPage::message(const QString& title, const QString& text) {
    showMessage(this, title, text);
}

void SettingsPage::error(const QString& text) {
    SnackBar::show(this, text);
}

// Reads the stored policy first and opens the dialog from the result, so the dialog starts with
// the values in force in the settings.
void SettingsPage::syncPolicy() {
    OperationsRepository* operations = &operations_;
    runAsync(
        this,
        [operations] {
            // readSyncPolicy() gets a lookup function in place of the service; each key it asks
            // for is read from the settings table's service here, inside the job.
            return readSyncPolicy([operations](const QString& key) {
                return operations->settings().getSetting(key);
            });
        },
        [this](const SyncPolicy& policy) {
            auto* dialog = new SyncPolicyDialog(operations_, sync_, policy, this);
            // With the page as context the connection ends when the page is destroyed, so the
            // handler cannot run on a dead page.
            connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
                // Comes before the early return so that a cancelled dialog is released too. It has
                // to be deleteLater() because the dialog is still emitting finished, and a direct
                // delete would destroy it in the middle of that.
                dialog->deleteLater();
                if (result != QDialog::Accepted) return;
                statusCard_->refresh();
                // Without a sync server the policy is only stored: say so, not that it applies.
                SnackBar::show(
                    this, sync_ ? QStringLiteral("تم تطبيق سياسة المزامنة الجديدة على هذا الجهاز.")
                                : QStringLiteral("حُفظت سياسة المزامنة، وتُطبَّق عند إعداد خادم "
                                                 "المزامنة."));
            });
            dialog->open();
        },
        [](const QString&) {});
}

// Both reads happen in the job, so the dialog itself does not have to query the settings or the
// printers before it can open.
void SettingsPage::company() {
    OperationsRepository* operations = &operations_;
    runAsync(
        this,
        [operations] {
            return CompanyDialogData{CompanySettings::read(operations->settings()),
                                     platform::systemPrinterNames()};
        },
        [this](const CompanyDialogData& data) {
            auto* dialog = new CompanyDialog(operations_, data.settings, data.printers, this);
            // The dialog disposes of itself however it ends; the page does nothing with the
            // result.
            connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
            dialog->open();
        },
        [](const QString&) {});
}

void SettingsPage::integrity() {
    // One check at a time: on a large file it runs for minutes.
    if (!integrityButton_->isEnabled()) return;
    // Disabled before waiting at the gate, so the button also shows as busy while a backup delays
    // the check, and a second click cannot queue another one.
    integrityButton_->setEnabled(false);
    integrityButton_->setText(QStringLiteral("جارٍ الفحص…"));
    // Shared by the success and failure callbacks, since either must make the button usable again.
    // It is captured there by value because this method has returned long before they run.
    auto done = [this] {
        integrityButton_->setEnabled(true);
        integrityButton_->setText(QStringLiteral("فحص السلامة"));
    };
    OperationsRepository* operations = &operations_;
    // Unlike backup(), this waits for the gate but does not hold it.
    gate_.whenFree([this, operations, done] {
        runAsync(
            this, [operations] { return operations->backup().checkIntegrity(); },
            [this, done](const IntegrityReport& report) {
                done();
                message(QStringLiteral("نتيجة فحص SQLite"), integrityReportText(report));
            },
            [this, done](const QString& text) {
                done();
                error(text);
            });
    });
}

// The gate is held from before the job starts until one of its callbacks runs, which keeps waiting
// checks from starting during the backup. Both callbacks must release it; a path that did not
// would leave the integrity check and the indicators waiting.
void SettingsPage::backup() {
    OperationsRepository* operations = &operations_;
    gate_.hold();
    backupButton_->setBusy(true);
    runAsync(
        this, [operations] { return operations->backup().createBackup(); },
        [this](const QString& path) {
            // The button and the gate are restored before the message opens, so waiting checks
            // need not wait for the user to close it.
            backupButton_->setBusy(false);
            gate_.release();
            message(QStringLiteral("تم إنشاء نسخة احتياطية"), path);
        },
        [this](const QString& text) {
            backupButton_->setBusy(false);
            gate_.release();
            error(text);
        });
}

// Only lists the files and lets the user choose, so leaving the chooser changes nothing. The gate
// is not involved until confirmRestore().
void SettingsPage::restore() {
    OperationsRepository* operations = &operations_;
    runAsync(
        this, [operations] { return describeBackupFiles(operations->backup().backupFiles()); },
        [this](std::vector<BackupFile> files) {
            auto* chooser = new RestoreChooser(std::move(files), this);
            connect(chooser, &QDialog::finished, this, [this, chooser](int result) {
                chooser->deleteLater();
                // The chooser is still alive here, as deleteLater() takes effect back in the event
                // loop. Acceptance and a stored file are both checked before the optional is
                // dereferenced.
                if (result == QDialog::Accepted && chooser->chosen())
                    confirmRestore(*chooser->chosen());
            });
            chooser->open();
        },
        [this](const QString& text) { error(text); });
}

// The reference points into the chooser, which is deleted soon after this returns and before the
// user has answered. The handler therefore captures its own copy of the file.
void SettingsPage::confirmRestore(const BackupFile& file) {
    auto* confirmation = restoreConfirmation(this);
    connect(confirmation, &QDialog::finished, this, [this, confirmation, file](int result) {
        confirmation->deleteLater();
        if (result != QDialog::Accepted) return;
        OperationsRepository* operations = &operations_;
        // The job gets plain copies of both paths and does not reach into the page or the dialog.
        const QString path = file.path;
        // The path of the running program goes along with the backup's path, for the restart the
        // confirmation text announces.
        const QString executable = QCoreApplication::applicationFilePath();
        // Held for good on success: the program ends and the database is closed.
        gate_.hold();
        runAsync(
            this,
            [operations, path, executable] {
                operations->backup().scheduleRestore(path, executable);
            },
            [] {},
            [this](const QString& text) {
                // If scheduling fails the program keeps running, so the gate must open again for
                // later checks.
                gate_.release();
                error(text);
            });
    });
    confirmation->open();
}

}  // namespace tavro::ui
