/*
 * Opens, reveals, prints and picks files and hands a database restore to a helper process, with a
 * Windows and a Linux class behind Shell::instance(). Windows work goes through Explorer and
 * PowerShell, Linux work through the programs in programs_ and /bin/sh. startDetached() serves
 * programs that may outlive this one, while runToEnd() blocks until the program ends and returns
 * its output. Linux file picking runs no program: it calls functions set beforehand, copied under
 * a mutex and called outside it. The Linux restore script waits for the given process to end
 * before it touches the database.
 */
#include "core/platform/shell.h"

#include "core/async.h"
#include "core/errors.h"
#include "core/platform/windows_commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryFile>

namespace tavro::platform {

namespace {

// Guards the pointer below, not the calls made on the shell it leads to.
std::mutex instanceMutex;
std::shared_ptr<Shell> currentShell;

std::shared_ptr<Shell> platformShell() {
#ifdef Q_OS_WIN
    return std::make_shared<WindowsShell>();
#else
    return std::make_shared<LinuxShell>();
#endif
}

[[noreturn]] void throwStartFailure(const QString& program, const QProcess& process) {
    const QString reason = process.errorString();
    throw Error(QStringLiteral("Failed to start %1: %2")
                    .arg(program, reason.isEmpty() ? QStringLiteral("unknown error") : reason));
}

// Detached programs get no standard channels of ours, so that nothing (a test runner's pipe,
// say) is held open by them.
void startDetached(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) throwStartFailure(program, process);
}

// Waits without a time limit, so the caller is held for as long as the program runs, a dialog
// included. Only a failed start throws; the exit code is not looked at and standard error is
// dropped, so callers have just the output to go by.
QByteArray runToEnd(
    const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(-1)) throwStartFailure(program, process);
    process.waitForFinished(-1);
    return process.readAllStandardOutput();
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The paths arrive as $2..$5, never inside this text. The backup is copied beside the live
// file first, so a failed copy leaves the live file and its log as they were; the program is
// started again in either case, as the Windows hand-off does, and what it reports on standard
// error is kept. Whatever the hand-off creates is its owner's alone.
const QString kRestoreScript = QStringLiteral(
    "umask 077\n"
    "pid=$1 backup=$2 database=$3 executable=$4 errors=$5\n"
    "while kill -0 \"$pid\" 2>/dev/null; do sleep 0.2; done\n"
    "if cp -f -- \"$backup\" \"$database.restoring\"; then\n"
    "  rm -f -- \"$database-wal\" \"$database-shm\"\n"
    "  mv -f -- \"$database.restoring\" \"$database\"\n"
    "else\n"
    "  rm -f -- \"$database.restoring\"\n"
    "fi\n"
    "\"$executable\" </dev/null >/dev/null 2>>\"$errors\" &\n");

}  // namespace

// The lengths are given because both sequences contain a zero byte, where a plain C string would
// end: the first would shrink from 5 bytes to 2, the second from 3 to 2. With both flags the
// result is 8 bytes, drawer first; with neither it is empty, and LinuxShell::runRawPrinter() then
// sends nothing.
QByteArray rawPrinterBytes(bool openDrawer, bool cutPaper) {
    QByteArray bytes;
    if (openDrawer) bytes.append("\x1B\x70\x00\x19\xFA", 5);
    if (cutPaper) bytes.append("\x1D\x56\x00", 3);
    return bytes;
}

// With the name "Reports" and the patterns *.pdf and *.csv this gives "Reports (*.pdf *.csv)". A
// name that already ends in that same list is returned as it is, so the list does not appear
// twice.
QString filePickerNameFilter(const FilePickerRequest& request) {
    const QString patterns =
        QLatin1Char('(') + request.patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    if (request.filterName.endsWith(patterns)) return request.filterName;
    return request.filterName + QLatin1Char(' ') + patterns;
}

void requireProcessId(qint64 processId) {
    // kill -0 on 0 or a negative id means a whole process group: the wait would never end.
    if (processId < 1) {
        throw InvalidArgument(QStringLiteral("process id %1 is not a process").arg(processId));
    }
}

// Makes the platform's shell on first use. The reference does not keep the shell alive once the
// lock is released, so setInstance() must not replace a shell that is still in use unless
// something else owns it.
Shell& Shell::instance() {
    std::lock_guard lock(instanceMutex);
    if (!currentShell) currentShell = platformShell();
    return *currentShell;
}

// A null pointer resets the choice: the next instance() makes the platform's own shell again.
void Shell::setInstance(std::shared_ptr<Shell> shell) {
    std::lock_guard lock(instanceMutex);
    currentShell = std::move(shell);
}

// The request is captured by value, since the caller's reference may be gone when the task runs.
// `this` is captured as a bare pointer, so the shell must outlive the task.
void Shell::pickFileLater(QObject* context, const FilePickerRequest& request, PickedFile done) {
    runAsync(
        context,
        [this, request]() -> std::optional<QString> {
            try {
                return pickFile(request);
            } catch (...) {
                // PowerShell missing or refused: to the user that is no file chosen.
                return std::nullopt;
            }
        },
        std::move(done),
        // Only `done` itself can have failed here; it reports its own errors.
        [](const QString&) {});
}

// ---- Windows

WindowsShell::WindowsShell(QString systemRoot, QString assetsDir) {
    // An empty argument selects the default: the SystemRoot variable, or C:\Windows when that is
    // unset, and the assets folder beside the executable.
    if (systemRoot.isEmpty()) {
        systemRoot = qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows"));
    }
    if (assetsDir.isEmpty()) {
        assetsDir = QCoreApplication::applicationDirPath() + QStringLiteral("/assets");
    }
    powerShell_ = powerShellProgram(native(systemRoot));
    explorer_ = explorerProgram(native(systemRoot));
    assetsDir_ = native(assetsDir);
}

void WindowsShell::openFile(const QString& path) {
    startDetached(explorer_, openArguments(native(path)));
}

void WindowsShell::revealFile(const QString& path) {
    startDetached(explorer_, revealArguments(native(path)));
}

void WindowsShell::printFile(const QString& path, const QString& printerName) {
    startDetached(powerShell_, printArguments(native(path), printerName));
}

void WindowsShell::printFileAndWait(const QString& path) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // printAndWaitArguments() takes no path, so this variable is the only way the script learns
    // which file to print. It is set in a copy of the environment; this process's own stays
    // unchanged.
    environment.insert(QLatin1String(kPrintPathVariable), native(path));
    runToEnd(powerShell_, printAndWaitArguments(), environment);
}

void WindowsShell::runRawPrinter(const QString& printerName, bool openDrawer, bool cutPaper) {
    const QString script = assetsDir_ + QStringLiteral("\\raw_printer.ps1");
    startDetached(powerShell_, rawPrinterArguments(script, printerName, openDrawer, cutPaper));
}

std::optional<QString> WindowsShell::pickFile(const FilePickerRequest& request) {
    const QByteArray output = runToEnd(powerShell_, withUtf8Output(filePickerArguments(request)));
    QString path = QStringDecoder(QStringDecoder::Utf8)(output);
    // trimmed() does not count U+FEFF as white space, so a leading byte order mark has to go first
    // or it would become part of the path. Output that is blank after trimming means no file was
    // chosen.
    if (path.startsWith(QChar(0xFEFF))) path.remove(0, 1);
    path = path.trimmed();
    if (path.isEmpty()) return std::nullopt;
    return path;
}

void WindowsShell::handOffRestore(qint64 processId, const QString& backupPath,
                                  const QString& databasePath, const QString& executablePath,
                                  const QString& errorLogPath) {
    requireProcessId(processId);
    startDetached(powerShell_, restoreArguments(processId, native(backupPath), native(databasePath),
                                                native(executablePath), native(errorLogPath)));
}

// ---- Linux

void LinuxShell::setFilePicker(FilePicker picker) {
    std::lock_guard lock(mutex_);
    picker_ = std::move(picker);
}

void LinuxShell::setDialogPicker(DialogPicker picker) {
    std::lock_guard lock(mutex_);
    dialogPicker_ = std::move(picker);
}

void LinuxShell::openFile(const QString& path) {
    startDetached(programs_.opener, {path});
}

void LinuxShell::revealFile(const QString& path) {
    // Opens the folder that holds the file, without selecting the file in it. A relative path is
    // resolved against the current directory.
    startDetached(programs_.opener, {QFileInfo(path).absolutePath()});
}

void LinuxShell::printFile(const QString& path, const QString& printerName) {
    QStringList arguments;
    const QString printer = withoutControlCharacters(printerName);
    // The name is tested after cleaning, so one made only of control characters counts as empty.
    // Without -d, lp chooses its default destination.
    if (!printer.isEmpty()) arguments << QStringLiteral("-d") << printer;
    // Ends the options, so a path that begins with a dash is still taken as a file.
    arguments << QStringLiteral("--") << path;
    startDetached(programs_.printer, arguments);
}

void LinuxShell::printFileAndWait(const QString& path) {
    runToEnd(programs_.printer, {QStringLiteral("--"), path});
}

void LinuxShell::runRawPrinter(const QString& printerName, bool openDrawer, bool cutPaper) {
    const QString printer = withoutControlCharacters(printerName);
    const QByteArray bytes = rawPrinterBytes(openDrawer, cutPaper);
    // Unlike printFile(), an empty name does not fall back to the default printer: nothing is
    // sent. The same holds when neither action is asked for.
    if (printer.isEmpty() || bytes.isEmpty()) return;
    // A detached program takes its standard input from a file. The detached start returns once
    // lp runs, its input already open, so the file can go at once.
    QTemporaryFile input(QDir::tempPath() + QStringLiteral("/tavro-raw-XXXXXX.bin"));
    // The child opens the file by name, so bytes still in Qt's buffer would be missing from what
    // it reads; hence the flush before the start.
    if (!input.open() || input.write(bytes) != bytes.size() || !input.flush()) {
        throw Error(QStringLiteral("Cannot write the printer commands: ") + input.errorString());
    }
    QProcess process;
    process.setProgram(programs_.printer);
    process.setArguments(
        {QStringLiteral("-d"), printer, QStringLiteral("-o"), QStringLiteral("raw")});
    process.setStandardInputFile(input.fileName());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) throwStartFailure(programs_.printer, process);
}

std::optional<QString> LinuxShell::pickFile(const FilePickerRequest& request) {
    FilePicker picker;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the picker runs without the lock: it may take as long as the user does,
        // and may itself call setFilePicker() without a deadlock.
        picker = picker_;
    }
    if (!picker) return std::nullopt;
    return picker(request);
}

void LinuxShell::pickFileLater(QObject* context, const FilePickerRequest& request,
                               PickedFile done) {
    DialogPicker dialog;
    {
        std::lock_guard lock(mutex_);
        dialog = dialogPicker_;
    }
    // Without a dialog picker the base class runs pickFile() through runAsync(). With one, the
    // dialog is called directly on the caller's thread and is handed `done` to report through.
    if (!dialog) return Shell::pickFileLater(context, request, std::move(done));
    dialog(context, request, std::move(done));
}

// Returns as soon as the script has started. The script checks five times a second whether
// `processId` still exists, so this process must then exit for the restore to go on. It removes
// the old -wal and -shm files before the copy takes the database's name, because they belong to
// the replaced database and not to the backup.
void LinuxShell::handOffRestore(qint64 processId, const QString& backupPath,
                                const QString& databasePath, const QString& executablePath,
                                const QString& errorLogPath) {
    requireProcessId(processId);
    // The first argument after the script text becomes $0, so the extra "sh" is needed to put the
    // process id in $1 and the paths in $2 to $5. Without it each value would move down one place
    // and the script would wait on the backup's path.
    startDetached(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), kRestoreScript, QStringLiteral("sh"), QString::number(processId),
         backupPath, databasePath, executablePath, errorLogPath});
}

}  // namespace tavro::platform
