/*
 * Keeps the files written during a page as a stack of entries. Writing pushes an entry, rolling
 * back pops entries down to a mark and deletes their files, and committing moves staged files over
 * their targets and empties the stack.
 */
#include "core/sync/page_files.h"

#include "core/errors.h"
#include "core/platform/app_log.h"
#include "core/platform/environment.h"

#include <QFile>
#include <QFileInfo>

namespace tavro::sync {

void PageFiles::writeWhole(const QString& path, const QByteArray& bytes) {
    platform::createPrivateFile(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        file.close();
        QFile::remove(path);
        throw StateError(QStringLiteral("The file %1 cannot be written.").arg(path));
    }
}

void PageFiles::write(const QString& path, const QByteArray& bytes) {
    Written entry{path, {}};
    // The stack's size keeps staged names apart within a page: with two entries before it, a
    // replacement of a.jpg is written to a.jpg.pulling-2.
    if (QFileInfo::exists(path))
        entry.staged = path + QStringLiteral(".pulling-%1").arg(written_.size());
    writeWhole(entry.staged.isEmpty() ? path : entry.staged, bytes);
    written_.push_back(std::move(entry));
}

void PageFiles::rollbackTo(size_t mark) {
    while (written_.size() > mark) {
        const Written& entry = written_.back();
        QFile::remove(entry.staged.isEmpty() ? entry.path : entry.staged);
        written_.pop_back();
    }
}

void PageFiles::commit() {
    for (const Written& entry : written_) {
        if (entry.staged.isEmpty()) continue;
        // QFile::rename does not overwrite, so the old file has to go first.
        QFile::remove(entry.path);
        if (!QFile::rename(entry.staged, entry.path))
            platform::appendLogLine(
                QStringLiteral("A pulled file could not be moved into place: %1").arg(entry.path));
    }
    written_.clear();
}

}  // namespace tavro::sync
