/*
 * Appends timestamped lines to one log file in the program's data folder and keeps a single older
 * copy beside it. An append takes one process-wide mutex, makes the folder, moves an oversized
 * file aside, and only then opens and writes.
 */
#include "core/platform/app_log.h"

#include "core/platform/environment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace tavro::platform {

namespace {
constexpr qint64 kMaxLogBytes = 1024 * 1024;
std::mutex logMutex;
}  // namespace

QString logFilePath() {
    return joinPath(programDataDir(), QStringLiteral("\\tavro_pos.log"));
}

void appendLogLine(const QString& line) {
    try {
        const QString path = logFilePath();
        std::lock_guard lock(logMutex);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Checked before the write, so a file of exactly 1048576 bytes still takes one more line
        // and the next call moves it. The old ".1" goes first because QFile::rename does not
        // overwrite.
        if (QFileInfo(path).size() > kMaxLogBytes) {
            QFile::remove(path + QStringLiteral(".1"));
            QFile::rename(path, path + QStringLiteral(".1"));
        }
        QFile file(path);
        if (!file.open(QIODevice::Append | QIODevice::Text)) return;
        QString text = line;
        text.replace(u'\r', u' ').replace(u'\n', u' ');
        file.write((QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) +
                    QStringLiteral(" ") + text + QStringLiteral("\n"))
                       .toUtf8());
    } catch (...) {
        // No APPDATA: nowhere to write.
    }
}

}  // namespace tavro::platform
