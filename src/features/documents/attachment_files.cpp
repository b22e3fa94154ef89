/*
 * Names the folder of stored attachments and decides, from a file's name and its real place on
 * disk, whether it may be opened.
 */
#include "features/documents/attachment_files.h"

#include "core/platform/environment.h"

#include <QDir>
#include <QFileInfo>

namespace tavro::documents {

QString attachmentsRoot() {
    return platform::joinPath(platform::programDataDir(), QStringLiteral("\\documents"));
}

bool canOpenAttachment(const QString& localPath, const QString& root) {
    if (localPath.isEmpty() || root.isEmpty()) return false;
    const QFileInfo file(localPath);
    // False for a folder as well as for a missing file.
    if (!file.isFile()) return false;
    const QString suffix = file.suffix().toLower();
    static const QStringList kKinds{QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                    QStringLiteral("png"), QStringLiteral("pdf")};
    if (!kKinds.contains(suffix)) return false;
    const QString real = file.canonicalFilePath();
    const QString top = QFileInfo(root).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist.
    if (real.isEmpty() || top.isEmpty()) return false;
    // The real file's own suffix counts too: a link named .pdf may point at a program.
    if (!kKinds.contains(QFileInfo(real).suffix().toLower())) return false;
    // The added slash keeps a sibling folder such as "documents2" from matching "documents".
    return real.startsWith(top + QLatin1Char('/'));
}

}  // namespace tavro::documents
