#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tavro::platform {

// How the Windows dialog script writes the chosen path: bare, or followed by a line break (the
// script's short form). The trimmed path the caller gets is the same either way.
enum class PickedPathOutput { Bare, Line };

// An open-file dialog as its caller describes it: the platform knows no use of its own, and
// each use keeps its own command line through these fields alone.
struct FilePickerRequest {
    // The filter as the dialog lists it: its name ("Images") and patterns ("*.jpg", "*.png").
    QString filterName;
    QStringList patterns;
    // Whether the Windows dialog's PowerShell asks for a single-threaded apartment ("-STA").
    bool singleThreadedApartment = true;
    PickedPathOutput output = PickedPathOutput::Bare;
};

// The filter in the form a Qt file dialog takes: "Images (*.jpg *.png)". A name that already
// ends with its pattern list ("CSV files (*.csv)") is taken as it is.
QString filePickerNameFilter(const FilePickerRequest& request);

// The ESC/POS bytes the raw-printer step sends: the drawer kick (1B 70 00 19 FA) and then the
// full cut (1D 56 00), each when asked.
QByteArray rawPrinterBytes(bool openDrawer, bool cutPaper);

// Throws InvalidArgument for a process id below 1; every shell's handOffRestore checks it first.
void requireProcessId(qint64 processId);

// The programs the system starts: the file manager, the printer, the raw-printer script, the
// file picker and the restore hand-off. Every path and printer name is handed over as data,
// never as script or command text that could run. A program that cannot be started throws
// tavro::Error; nothing else of a started program is examined.
class Shell {
  public:
    virtual ~Shell() = default;

    // The process-wide shell: the one set last, else this platform's own.
    static Shell& instance();
    // Replaces the process-wide shell (null brings back this platform's own). Meant for
    // start-up and tests, while no other thread is using the current one.
    static void setInstance(std::shared_ptr<Shell> shell);

    // Opens the file in the program that handles its type; not waited for.
    virtual void openFile(const QString& path) = 0;
    // Shows the file selected in a file-manager window; not waited for.
    virtual void revealFile(const QString& path) = 0;
    // Prints the file to `printerName`, or to the default printer when it is empty; waits only
    // for the start (receipts).
    virtual void printFile(const QString& path, const QString& printerName) = 0;
    // Prints the file to the default printer and returns when the printing program has ended
    // (label sheets). Blocks: call it off the user-interface thread.
    virtual void printFileAndWait(const QString& path) = 0;
    // Runs the raw-printer script for the named printer; waits only for the start.
    virtual void runRawPrinter(const QString& printerName, bool openDrawer, bool cutPaper) = 0;
    // Shows the open-file dialog described by `request` and returns the chosen path, or none when
    // nothing was chosen. Blocks until the dialog closes.
    virtual std::optional<QString> pickFile(const FilePickerRequest& request) = 0;
    // Starts the detached hand-off that waits until process `processId` has ended, copies
    // `backupPath` over `databasePath` and starts `executablePath` again, its standard error
    // going to the file `errorLogPath`. Returns once it has started; the caller then ends this
    // process. Throws InvalidArgument for a process id below 1.
    virtual void handOffRestore(qint64 processId, const QString& backupPath,
                                const QString& databasePath, const QString& executablePath,
                                const QString& errorLogPath) = 0;
};

// Windows: powershell.exe and explorer.exe, each by its full path in the system folder, with
// the command lines of windows_commands.h. Compiles everywhere; used only on Windows.
class WindowsShell : public Shell {
  public:
    // `systemRoot` defaults to %SystemRoot%; `assetsDir` (the folder of raw_printer.ps1) to the
    // folder "assets" beside the executable.
    explicit WindowsShell(QString systemRoot = {}, QString assetsDir = {});

    void openFile(const QString& path) override;
    void revealFile(const QString& path) override;
    void printFile(const QString& path, const QString& printerName) override;
    void printFileAndWait(const QString& path) override;
    void runRawPrinter(const QString& printerName, bool openDrawer, bool cutPaper) override;
    std::optional<QString> pickFile(const FilePickerRequest& request) override;
    void handOffRestore(qint64 processId, const QString& backupPath, const QString& databasePath,
                        const QString& executablePath, const QString& errorLogPath) override;

  private:
    QString powerShell_;
    QString explorer_;
    QString assetsDir_;
};

// The stand-in elsewhere: xdg-open, lp (also for the raw drawer and cutter bytes) and a
// detached /bin/sh hand-off. Printer names lose their control characters, as on Windows. The file
// picker is a hook because the dialog belongs to the user-interface layer; without one nothing is
// chosen.
class LinuxShell : public Shell {
  public:
    using FilePicker = std::function<std::optional<QString>(const FilePickerRequest&)>;

    // The programs started; tests put recorders in their place.
    struct Programs {
        QString opener = QStringLiteral("xdg-open");
        QString printer = QStringLiteral("lp");
    };

    LinuxShell() = default;
    explicit LinuxShell(Programs programs) : programs_(std::move(programs)) {}

    // Called on the thread that calls pickFile.
    void setFilePicker(FilePicker picker);

    void openFile(const QString& path) override;
    // Opens the file's folder: there is no common way to select the file itself.
    void revealFile(const QString& path) override;
    void printFile(const QString& path, const QString& printerName) override;
    void printFileAndWait(const QString& path) override;
    // `lp -d <printer> -o raw` with the raw bytes on its standard input; nothing without a
    // printer name or a step to take.
    void runRawPrinter(const QString& printerName, bool openDrawer, bool cutPaper) override;
    std::optional<QString> pickFile(const FilePickerRequest& request) override;
    void handOffRestore(qint64 processId, const QString& backupPath, const QString& databasePath,
                        const QString& executablePath, const QString& errorLogPath) override;

  private:
    Programs programs_;
    std::mutex mutex_;
    FilePicker picker_;
};

}  // namespace tavro::platform
