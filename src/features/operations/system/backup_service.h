#pragma once

#include "core/platform/shell.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tavro {

class AppDatabase;
class SettingsService;
class UuidGenerator;
class WriteContext;

// At start-up, once the database is open: writes the audit row (and its outbox row) of a restore
// that replaced this file, as recorded before the hand-off, then removes the record.
void recordPendingRestore(AppDatabase& database, UuidGenerator& uuid);

// The integrity check of the settings page: SQLite's check and the figure tables made again.
struct IntegrityReport {
    QString integrity;           // SQLite's integrity check, "ok" when the file is sound
    QStringList rebuiltFigures;  // the figure tables that differed from fresh sums, rebuilt
};

// What a restore needs from outside the program: the shell that hands the restore off, and the
// end of this process once it has. Tests pass a recording shell and a recorded exit.
struct RestoreHandOff {
    std::shared_ptr<platform::Shell> shell;     // none: the process-wide shell
    std::function<void(int code)> exitProcess;  // none: ends the process at once
};

// Backups, the start-up schedule, verification, the integrity check and the restore hand-off.
class BackupService {
  public:
    BackupService(WriteContext& context, SettingsService& settings, RestoreHandOff handOff = {});

    // Returns the new backup's full path.
    QString createBackup();
    // At start-up: a backup when none is recorded or the last is 24 hours old.
    void ensureScheduledBackup();
    // Newest first.
    QStringList backupFiles();
    // Whether the file is a sound database of this program (any version up to this one).
    bool verifyBackup(const QString& backupPath);
    // SQLite's integrity check of the live file, on a read-only connection of its own (the
    // calling thread's), so the program's other reads and writes go on meanwhile.
    QString checkLocalIntegrity();
    // checkLocalIntegrity, then, on a sound file, the figure tables compared with fresh sums of
    // their rows (on the same read-only connection) and made again when they differ.
    IntegrityReport checkIntegrity();
    // Needs Permission::BackupsManage; refuses a backup that is damaged or that holds no active
    // account managing users. On success the program ends with exit code 0.
    void scheduleRestore(const QString& backupPath, const QString& executablePath);

  private:
    enum class BackupState { Damaged, NoAdministrator, Sound };
    BackupState inspectBackup(const QString& backupPath);
    QString backupFolder() const;
    platform::Shell& shell();

    WriteContext& context_;
    SettingsService& settings_;
    RestoreHandOff handOff_;
};

}  // namespace tavro
