/*
 * Collects the facts shown about backup files and provides the gate that delays work while a
 * database job runs. The two halves are independent: the gate counts its holders and queues
 * functions until the count is back at zero.
 */
#include "features/settings/backup_files.h"

#include "core/text/date_time_text.h"

#include <QDateTime>
#include <QFile>

#include <chrono>
#include <filesystem>
#include <system_error>

namespace tavro::ui {

std::vector<BackupFile> describeBackupFiles(const QStringList& paths) {
    std::vector<BackupFile> files;
    for (const QString& path : paths) {
#ifdef Q_OS_WIN
        const std::filesystem::path native(path.toStdWString());
#else
        const std::filesystem::path native(QFile::encodeName(path).toStdString());
#endif
        // The error_code overloads report a missing or unreadable file here instead of throwing,
        // so one such file does not end the whole listing.
        std::error_code error;
        const auto size = std::filesystem::file_size(native, error);
        if (error) continue;
        const auto written = std::filesystem::last_write_time(native, error);
        if (error) continue;
        // The file clock's epoch depends on the platform; to_sys() brings it to the Unix epoch.
        const auto since = std::chrono::file_clock::to_sys(written);
        const int64_t micros =
            std::chrono::duration_cast<std::chrono::microseconds>(since.time_since_epoch()).count();
        // Takes the later of both separators. With neither, both are -1 and the name is the whole
        // path; for C:\b\x.db the cut is 4 and the name x.db.
        const qsizetype cut =
            std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
        files.push_back({path, path.mid(cut + 1), static_cast<int64_t>(size), micros});
    }
    return files;
}

QString backupFileLine(const BackupFile& file) {
    return QString::number(file.sizeBytes) + QStringLiteral(" bytes — ") +
           longLocalTimeTextFromMicros(file.modifiedMicros);
}

void DatabaseJobGate::release() {
    if (holders_ > 0) --holders_;
    if (holders_ > 0) return;
    // Emptied before anything runs, so a function that calls whenFree() again does not alter the
    // list being walked.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& run : waiting) run();
}

void DatabaseJobGate::whenFree(std::function<void()> run) {
    if (holders_ == 0) return run();
    waiting_.push_back(std::move(run));
}

}  // namespace tavro::ui
