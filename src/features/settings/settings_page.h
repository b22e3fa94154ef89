#pragma once

#include "features/settings/backup_files.h"

#include <QWidget>

class QPushButton;

namespace tavro {
class OperationsRepository;
class SyncEngine;
}  // namespace tavro

namespace tavro::ui {

class BusyButton;
class CardSettlementsSection;
class SecurityOverview;
class SyncErrorsSection;
class SyncPolicyStatus;

// The module "الإعدادات", titled "الأمان والاستمرارية": sync policy and status, sync errors and
// conflicts, card settlements, company and printer settings, the integrity check, backups and
// the restore. `sync` is null when the installation names no sync server.
class SettingsPage : public QWidget {
    Q_OBJECT
  public:
    explicit SettingsPage(OperationsRepository& operations, SyncEngine* sync = nullptr,
                          QWidget* parent = nullptr);

    SecurityOverview* securityOverview() const { return overview_; }
    SyncPolicyStatus* syncPolicyStatus() const { return statusCard_; }
    SyncErrorsSection* syncErrors() const { return syncErrors_; }
    CardSettlementsSection* cardSettlements() const { return cardSettlements_; }

  private:
    void syncPolicy();
    void company();
    void integrity();
    void backup();
    void restore();
    void confirmRestore(const BackupFile& file);
    // A dialog with the title, the text as selectable text and "حسنًا".
    void message(const QString& title, const QString& text);
    // The snack bar with the error's text.
    void error(const QString& text);

    OperationsRepository& operations_;
    SyncEngine* sync_;
    DatabaseJobGate gate_;
    BusyButton* backupButton_;
    QPushButton* integrityButton_;
    SecurityOverview* overview_;
    SyncPolicyStatus* statusCard_;
    SyncErrorsSection* syncErrors_;
    CardSettlementsSection* cardSettlements_;
};

}  // namespace tavro::ui
