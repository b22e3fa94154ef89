#pragma once

#include "core/platform/shell.h"

#include <QString>
#include <QStringList>

// The exact Windows command lines the shell starts, as pure functions. Paths are taken as
// given; the Windows shell passes them with backslashes.
namespace tavro::platform {

// `systemRoot` + "\System32\WindowsPowerShell\v1.0\powershell.exe".
QString powerShellProgram(const QString& systemRoot);
// `systemRoot` + "\explorer.exe".
QString explorerProgram(const QString& systemRoot);

// `text` as a PowerShell single-quoted literal. PowerShell ends such a literal at any of the
// apostrophe and U+2018..U+201B, so each of them is doubled; nothing else is special inside.
QString powerShellLiteral(const QString& text);

// "Wait-Process -Id <pid>; Copy-Item -LiteralPath '<backup>' -Destination '<database>' -Force;
// Start-Process -FilePath '<executable>' -RedirectStandardError '<errorLog>'".
QString restoreCommand(qint64 processId, const QString& backupPath, const QString& databasePath,
                       const QString& executablePath, const QString& errorLogPath);
// powershell.exe arguments of the restore hand-off: -NoProfile -WindowStyle Hidden -Command ...
QStringList restoreArguments(qint64 processId, const QString& backupPath,
                             const QString& databasePath, const QString& executablePath,
                             const QString& errorLogPath);

// powershell.exe arguments printing a receipt: "PrintTo" to `printerName` (without its control
// characters), "Print" when empty.
QStringList printArguments(const QString& path, const QString& printerName);
// The environment variable of powershell.exe that carries the label sheet's path.
inline constexpr char kPrintPathVariable[] = "TAVRO_PRINT_PATH";
// powershell.exe arguments printing a label sheet with "Print"; the caller waits for the end.
// The text is constant: the path arrives in kPrintPathVariable, so no path can become code.
QStringList printAndWaitArguments();
// `text` without its control characters (line breaks, tabs, NUL, ...). A printer name comes
// from the settings, typed or synchronised; such a character cuts or splits an argument.
QString withoutControlCharacters(const QString& text);
// powershell.exe arguments running the raw-printer script at `scriptPath`; the printer name
// is one argument of its own, without control characters.
QStringList rawPrinterArguments(const QString& scriptPath, const QString& printerName,
                                bool openDrawer, bool cutPaper);

// explorer.exe arguments opening a file / showing it selected.
QStringList openArguments(const QString& path);
QStringList revealArguments(const QString& path);

// powershell.exe arguments of the open-file dialog `request` describes; the chosen path is its
// output. The filter travels as one quoted literal.
QStringList filePickerArguments(const FilePickerRequest& request);
// `arguments` with the text after "-Command" led by a statement that makes PowerShell write
// its output as UTF-8 without a byte-order mark, so that any path comes back unchanged.
QStringList withUtf8Output(QStringList arguments);

}  // namespace tavro::platform
