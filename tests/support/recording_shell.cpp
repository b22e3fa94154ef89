/*
 * Writes shell calls down as texts instead of starting programs. The overrides turn their
 * parameters into strings and go through record(), which appends the call and then throws if a
 * failure text is set. Picking a file also consumes the next queued answer. One mutex guards the
 * log, the queue and the failure text.
 */
#include "support/recording_shell.h"

#include "core/errors.h"

namespace tavro::platform {

namespace {

QString flag(bool on) {
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

// Returns a copy made under the lock, so a test can walk it while other threads go on recording.
std::vector<ShellCall> RecordingShell::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// Empties the log alone; queued answers and a set failure text stay in force.
void RecordingShell::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void RecordingShell::queuePickedFile(std::optional<QString> path) {
    std::lock_guard lock(mutex_);
    // A null text stands for none.
    picked_.push_back(path.value_or(QString()));
}

void RecordingShell::failWith(std::optional<QString> text) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(text);
}

// The call is stored before the throw, so a test can still see what was attempted when the shell
// fails.
void RecordingShell::record(ShellAction action, QStringList arguments) {
    std::lock_guard lock(mutex_);
    calls_.push_back({action, std::move(arguments)});
    if (failure_) throw Error(*failure_);
}

void RecordingShell::openFile(const QString& path) {
    record(ShellAction::OpenFile, {path});
}

void RecordingShell::revealFile(const QString& path) {
    record(ShellAction::RevealFile, {path});
}

void RecordingShell::printFile(const QString& path, const QString& printerName) {
    record(ShellAction::PrintFile, {path, printerName});
}

void RecordingShell::printFileAndWait(const QString& path) {
    record(ShellAction::PrintFileAndWait, {path});
}

void RecordingShell::runRawPrinter(const QString& printerName, bool openDrawer, bool cutPaper) {
    record(ShellAction::RunRawPrinter, {printerName, flag(openDrawer), flag(cutPaper)});
}

// record() takes and releases the mutex itself, so it must run before the lock below: std::mutex
// is not recursive. If it throws, the queued answer stays for a later call.
std::optional<QString> RecordingShell::pickFile(const FilePickerRequest& request) {
    record(ShellAction::PickFile, {filePickerNameFilter(request)});
    std::lock_guard lock(mutex_);
    if (picked_.empty()) return std::nullopt;
    const QString path = picked_.front();
    picked_.pop_front();
    if (path.isNull()) return std::nullopt;
    return path;
}

void RecordingShell::handOffRestore(qint64 processId, const QString& backupPath,
                                    const QString& databasePath, const QString& executablePath,
                                    const QString& errorLogPath) {
    // Checked before recording, so if this throws, the log gains no entry.
    requireProcessId(processId);
    record(ShellAction::HandOffRestore,
           {QString::number(processId), backupPath, databasePath, executablePath, errorLogPath});
}

}  // namespace tavro::platform
