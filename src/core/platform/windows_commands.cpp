/*
 * Builds the program paths and argument lists for powershell.exe and explorer.exe, and starts
 * nothing itself. Text from outside either enters a PowerShell command through powerShellLiteral
 * or stays out of it, as an environment variable or an argument of its own. Each PowerShell list
 * puts -Command or -File after the other switches, because PowerShell takes what follows as the
 * command or the script's arguments. withUtf8Output works on a finished list, so it is applied
 * after the builder.
 */
#include "core/platform/windows_commands.h"

namespace tavro::platform {

namespace {

// PowerShell reads these typographic quotes like the apostrophe, so a test for the apostrophe
// alone would let one of them end a literal early.
bool isSingleQuote(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\'' || (u >= u'\u2018' && u <= u'\u201B');
}

const QString kNoProfile = QStringLiteral("-NoProfile");
const QString kWindowStyle = QStringLiteral("-WindowStyle");
const QString kHidden = QStringLiteral("Hidden");
// withUtf8Output searches for exactly this value, so a builder that spelled the switch differently
// would not get its output encoding set.
const QString kCommand = QStringLiteral("-Command");

}  // namespace

QString powerShellProgram(const QString& systemRoot) {
    return systemRoot + QStringLiteral("\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
}

QString explorerProgram(const QString& systemRoot) {
    return systemRoot + QStringLiteral("\\explorer.exe");
}

// Copies character by character and writes each quote twice: O'Brien.pdf becomes 'O''Brien.pdf'.
// Empty text still gives a pair of quotes, so the parameter before it keeps a value.
QString powerShellLiteral(const QString& text) {
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('\'');
    for (const QChar c : text) {
        quoted += c;
        if (isSingleQuote(c)) quoted += c;
    }
    quoted += QLatin1Char('\'');
    return quoted;
}

// The statements run in this order: the copy waits for the process to end, so the database file is
// not replaced under a running program, and the restart comes last so that it opens the restored
// file. -LiteralPath keeps brackets in the backup's path from being read as wildcards.
QString restoreCommand(qint64 processId, const QString& backupPath, const QString& databasePath,
                       const QString& executablePath, const QString& errorLogPath) {
    return QStringLiteral("Wait-Process -Id ") + QString::number(processId) +
           QStringLiteral("; Copy-Item -LiteralPath ") + powerShellLiteral(backupPath) +
           QStringLiteral(" -Destination ") + powerShellLiteral(databasePath) +
           QStringLiteral(" -Force; Start-Process -FilePath ") + powerShellLiteral(executablePath) +
           QStringLiteral(" -RedirectStandardError ") + powerShellLiteral(errorLogPath);
}

QStringList restoreArguments(qint64 processId, const QString& backupPath,
                             const QString& databasePath, const QString& executablePath,
                             const QString& errorLogPath) {
    return {kNoProfile, kWindowStyle, kHidden, kCommand,
            restoreCommand(processId, backupPath, databasePath, executablePath, errorLogPath)};
}

QStringList printArguments(const QString& path, const QString& printerName) {
    QString command = QStringLiteral("Start-Process -FilePath ") + powerShellLiteral(path);
    const QString printer = withoutControlCharacters(printerName);
    // Tested after the cleaning, so a name made only of tabs or line breaks also goes to the
    // default printer.
    if (printer.isEmpty()) {
        command += QStringLiteral(" -Verb Print -WindowStyle Hidden");
    } else {
        command += QStringLiteral(" -Verb PrintTo -ArgumentList ") + powerShellLiteral(printer) +
                   QStringLiteral(" -WindowStyle Hidden");
    }
    return {kNoProfile, kWindowStyle, kHidden, kCommand, command};
}

// The command names the variable, not its value, so the caller must set it in the environment
// PowerShell is started with.
QStringList printAndWaitArguments() {
    return {kNoProfile, kCommand,
            QStringLiteral("Start-Process -FilePath $env:") + QLatin1String(kPrintPathVariable) +
                QStringLiteral(" -Verb Print")};
}

// Drops the characters without putting a space in their place: "Till", a tab and "1" become
// "Till1".
QString withoutControlCharacters(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text)
        if (ch.category() != QChar::Other_Control) out += ch;
    return out;
}

QStringList rawPrinterArguments(const QString& scriptPath, const QString& printerName,
                                bool openDrawer, bool cutPaper) {
    QStringList arguments{kNoProfile,
                          kWindowStyle,
                          kHidden,
                          QStringLiteral("-ExecutionPolicy"),
                          QStringLiteral("Bypass"),
                          QStringLiteral("-File"),
                          scriptPath,
                          QStringLiteral("-PrinterName"),
                          withoutControlCharacters(printerName)};
    // These follow -File and its path, so they reach the script as its own switches; placed
    // earlier, PowerShell would take them for itself.
    if (openDrawer) arguments << QStringLiteral("-OpenDrawer");
    if (cutPaper) arguments << QStringLiteral("-CutPaper");
    return arguments;
}

QStringList openArguments(const QString& path) {
    return {path};
}

QStringList revealArguments(const QString& path) {
    return {QStringLiteral("/select,"), path};
}

QStringList filePickerArguments(const FilePickerRequest& request) {
    const bool line = request.output == PickedPathOutput::Line;
    const QString dialog = line ? QStringLiteral("$d") : QStringLiteral("$dialog");
    // Windows Forms wants the name and the patterns parted by a bar and the patterns by
    // semicolons: "Images" with *.jpg and *.png gives Images|*.jpg;*.png.
    const QString filter =
        request.filterName + QLatin1Char('|') + request.patterns.join(QLatin1Char(';'));
    const QString write =
        line ? QStringLiteral("Write-Output ") + dialog + QStringLiteral(".FileName")
             : QStringLiteral("[Console]::Write(") + dialog + QStringLiteral(".FileName)");
    // The path is written only when the dialog returns OK, so a cancelled dialog leaves the output
    // empty.
    const QString script =
        QStringLiteral("Add-Type -AssemblyName System.Windows.Forms; ") + dialog +
        QStringLiteral("=New-Object System.Windows.Forms.OpenFileDialog; ") + dialog +
        QStringLiteral(".Filter=") + powerShellLiteral(filter) + QStringLiteral("; if(") + dialog +
        QStringLiteral(".ShowDialog() -eq 'OK'){") + write + QLatin1Char('}');
    QStringList arguments{kNoProfile};
    if (request.singleThreadedApartment) arguments << QStringLiteral("-STA");
    arguments << kCommand << script;
    return arguments;
}

QStringList withUtf8Output(QStringList arguments) {
    // A list without -Command, such as the one for the raw-printer script, or with nothing after
    // it comes back unchanged.
    const qsizetype at = arguments.indexOf(kCommand);
    if (at >= 0 && at + 1 < arguments.size()) {
        arguments[at + 1].prepend(QStringLiteral(
            "[Console]::OutputEncoding=New-Object System.Text.UTF8Encoding $false; "));
    }
    return arguments;
}

}  // namespace tavro::platform
