/*
 * Copies files into a document's folder and remembers what it made, so that removeAll can undo
 * just that. A copy that throws cleans nothing up by itself: the caller has to call removeAll.
 */
#include "features/operations/trade/attachment_copies.h"

#include "core/errors.h"
#include "core/platform/environment.h"
#include "core/sync/attachment_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavro {

namespace {

[[noreturn]] void failCopy(const QString& fileName) {
    throw StateError(QStringLiteral("تعذر نسخ المرفق ") + fileName);
}

}  // namespace

AttachmentCopies::AttachmentCopies(const QString& documentId)
    : folder_(sync::documentFolder(documentId)) {}

QString AttachmentCopies::copy(const QString& source, const QString& fileName) {
    if (!folderMade_) {
        // Must be asked before the folder is made, as afterwards it would be true every time and
        // removeAll would leave the new folder behind.
        folderExisted_ = QFileInfo::exists(folder_);
        platform::makePrivateFolder(folder_);
        folderMade_ = true;
    }
    const QString target = freeName(fileName);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) failCopy(fileName);
    platform::createPrivateFile(target);
    // Recorded before any content is written, so that a half-written copy is removed as well.
    files_.push_back(target);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) failCopy(fileName);
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) failCopy(fileName);
        if (out.write(chunk) != chunk.size()) failCopy(fileName);
    }
    if (!out.flush()) failCopy(fileName);
    return target;
}

void AttachmentCopies::removeAll() {
    for (const QString& file : files_) QFile::remove(file);
    files_.clear();
    // rmdir removes only an empty folder, so files from elsewhere keep it in place.
    if (folderMade_ && !folderExisted_) QDir().rmdir(folder_);
}

QString AttachmentCopies::freeName(const QString& fileName) const {
    const QDir dir(folder_);
    QString candidate = dir.filePath(fileName);
    if (!QFileInfo::exists(candidate)) return candidate;
    const QFileInfo info(fileName);
    // Only the last suffix is split off: a taken "scan.tar.gz" becomes "scan.tar (2).gz", then
    // "scan.tar (3).gz".
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 2;; ++n) {
        candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix));
        if (!QFileInfo::exists(candidate)) return candidate;
    }
}

}  // namespace tavro
