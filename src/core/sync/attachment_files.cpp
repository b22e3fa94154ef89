#include "core/sync/attachment_files.h"

#include "core/platform/environment.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace tavro::sync {

namespace {

bool isUuidShaped(const QString& id) {
    static const QRegularExpression shape(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return shape.match(id).hasMatch();
}

QString finalComponent(const QString& fileName) {
    const qsizetype cut = std::max(fileName.lastIndexOf(u'\\'), fileName.lastIndexOf(u'/'));
    return fileName.mid(cut + 1);
}

}  // namespace

QString documentFolder(const QString& documentId) {
    // The working folder only when there is no profile folder: asking for it is a call into
    // the system, and a sale's attachments ask on every sale.
    const auto appData = platform::appDataDir();
    const QString base = appData ? *appData : QDir::currentPath();
    return QDir::cleanPath(platform::joinPath(base, QStringLiteral("\\TavroPOS\\documents\\")) +
                           QLatin1Char('/') + documentId);
}

AttachmentFileName attachmentFileName(const QString& documentId, const QString& attachmentId,
                                      const QString& fileName) {
    if (!isUuidShaped(documentId))
        return {std::nullopt, QStringLiteral("the document id is not a UUID")};
    if (!isUuidShaped(attachmentId))
        return {std::nullopt, QStringLiteral("the attachment id is not a UUID")};
    // Only a short extension of letters and digits travels into the stored name.
    static const QRegularExpression plainExtension(QStringLiteral("\\.([A-Za-z0-9]{1,10})$"));
    const auto m = plainExtension.match(finalComponent(fileName));
    return {attachmentId.toLower() +
                (m.hasMatch() ? QLatin1Char('.') + m.captured(1).toLower() : QString()),
            {}};
}

}  // namespace tavro::sync
