#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace tavro::ui {

// A backup file as the chooser and the overview show it.
struct BackupFile {
    QString path;
    QString name;
    int64_t sizeBytes = 0;
    // Last modified, microseconds since the Unix epoch.
    int64_t modifiedMicros = 0;
};

// The files of `paths`, in their order, with their size and time (a file gone meanwhile is
// left out).
std::vector<BackupFile> describeBackupFiles(const QStringList& paths);

// "<size> bytes — <yyyy-MM-dd HH:mm:ss.fff>" in local time.
QString backupFileLine(const BackupFile& file);

// Holds integrity checks back while a backup or a restore started from the page works on the
// database: a check asked for meanwhile runs once the last of them has ended. A restore that
// succeeds ends the program and is never released.
class DatabaseJobGate {
  public:
    void hold() { ++holders_; }
    void release();
    bool held() const { return holders_ > 0; }
    void whenFree(std::function<void()> run);

  private:
    int holders_ = 0;
    std::vector<std::function<void()>> waiting_;
};

}  // namespace tavro::ui
