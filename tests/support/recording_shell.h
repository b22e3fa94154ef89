#pragma once

#include "core/platform/shell.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace tavro::platform {

enum class ShellAction {
    OpenFile,
    RevealFile,
    PrintFile,
    PrintFileAndWait,
    RunRawPrinter,
    PickFile,
    HandOffRestore
};

// One recorded call. The arguments in the order of the method's parameters, as texts: flags
// "true" / "false", the process id in decimal, a picker request as its Qt name filter
// ("Invoices (*.jpg *.jpeg *.png *.pdf)").
struct ShellCall {
    ShellAction action;
    QStringList arguments;
    bool operator==(const ShellCall&) const = default;
};

// A fake for tests: records every call and starts nothing. Safe from any thread.
class RecordingShell : public Shell {
  public:
    std::vector<ShellCall> calls() const;
    void clear();
    // Answers of the next pickFile calls, in order; none once they are used up.
    void queuePickedFile(std::optional<QString> path);
    // From now on every call is recorded and then throws tavro::Error with this text, as a
    // program that cannot be started would; none ends that.
    void failWith(std::optional<QString> text);

    void openFile(const QString& path) override;
    void revealFile(const QString& path) override;
    void printFile(const QString& path, const QString& printerName) override;
    void printFileAndWait(const QString& path) override;
    void runRawPrinter(const QString& printerName, bool openDrawer, bool cutPaper) override;
    std::optional<QString> pickFile(const FilePickerRequest& request) override;
    void handOffRestore(qint64 processId, const QString& backupPath, const QString& databasePath,
                        const QString& executablePath, const QString& errorLogPath) override;

  private:
    void record(ShellAction action, QStringList arguments);

    mutable std::mutex mutex_;
    std::vector<ShellCall> calls_;
    std::deque<QString> picked_;
    std::optional<QString> failure_;
};

}  // namespace tavro::platform
