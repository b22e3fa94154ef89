/*
 * Carries out the file side of a product image change in two steps that fit around a database
 * transaction. ImageChange::prepare settles which path the row will hold and, for an image chosen
 * elsewhere, copies it into the managed folder under a temporary name. Then commit renames the
 * copy to its final name and deletes the image it replaced, while discard removes the copy. The
 * destructor discards when neither has run, so an exception between the steps leaves no copy
 * waiting.
 */
#include "features/products/product_repository_images.h"

#include "core/errors.h"
#include "core/platform/environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <array>
#include <filesystem>
#include <system_error>

namespace tavro::product_images {

namespace {

// Goes through UTF-16 because a narrow string would be read in the local code page on Windows and
// could spoil names outside it.
std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

QString normalised(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Copies `source` next to `target` under a name of its own; returns that name.
QString copyAside(const QString& source, const QString& folder, const QString& productId) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) throw InvalidArgument(kMissingImage);
    // Qt fills the X's with unique characters. The copy lies in the target's own folder, so the
    // later rename need not cross file systems.
    QTemporaryFile out(QDir(folder).filePath(productId + QStringLiteral(".XXXXXX.part")));
    // The file must outlive this object, so the failure branch below has to remove it by hand.
    out.setAutoRemove(false);
    if (!out.open())
        throw StateError(QStringLiteral("Cannot write the product image in ") + folder + '.');
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError || out.write(bytes) != bytes.size() || !out.flush()) {
        out.remove();
        throw StateError(QStringLiteral("Cannot copy the product image ") + source + '.');
    }
    out.close();
    return out.fileName();
}

}  // namespace

std::optional<QString> nullIfEmpty(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

QString safeImageExtension(const QString& path) {
    static const std::array<QString, 5> allowed = {QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                                   QStringLiteral(".png"), QStringLiteral(".webp"),
                                                   QStringLiteral(".bmp")};
    // The last dot of the whole path counts: "photo.PNG" gives ".png", while "C:\a.b\photo" gives
    // ".b\photo", which matches nothing and falls back to ".jpg".
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return allowed[0];
    const QString extension = path.mid(dot).toLower();
    for (const QString& a : allowed)
        if (extension == a) return a;
    return allowed[0];
}

std::optional<QString> managedFolder() {
    const auto appData = platform::appDataDir();
    if (!appData || appData->trimmed().isEmpty()) return std::nullopt;
    return platform::joinPath(*appData, QStringLiteral("\\TavroPOS\\products"));
}

bool sameFile(const QString& a, const QString& b) {
    const QFileInfo fa(a), fb(b);
    // A missing file has no canonical path to compare, so the spelled paths decide.
    if (!fa.exists() || !fb.exists()) return normalised(a) == normalised(b);
    // Qt compares the canonical paths as the file system does: without case on Windows.
    return fa == fb;
}

void deleteManagedImage(const std::optional<QString>& path, const QString& folder) {
    if (!path || path->isEmpty()) return;
    const QString file = normalised(*path);
    const QFileInfo info(file);
    if (!info.exists() || info.isDir()) return;
    // Inside the folder when one of the file's parent folders is the managed folder itself.
    bool inside = false;
    // Comparing whole folders, not a text prefix, keeps a sibling such as "products2" from passing
    // for "products". Files in subfolders count as inside.
    for (QString parent = info.absolutePath();; parent = QFileInfo(parent).absolutePath()) {
        if (sameFile(parent, folder)) {
            inside = true;
            break;
        }
        // The root is its own parent, so without this stop the loop would not end.
        if (QDir(parent).isRoot()) break;
    }
    if (inside) QFile::remove(file);
}

ImageChange ImageChange::prepare(const std::optional<QString>& previous, const QString& productId,
                                 const std::optional<QString>& chosen) {
    ImageChange change;
    change.stored_ = previous;
    // An unchanged choice leaves the copy and the replaced path empty, so commit touches no file.
    if (chosen == previous) return change;

    const auto folder = managedFolder();
    if (!folder) {
        // Without APPDATA the chosen file is used where it lies.
        change.stored_ = nullIfEmpty(chosen);
        return change;
    }
    change.folder_ = *folder;
    QDir().mkpath(change.folder_);

    const auto picked = nullIfEmpty(chosen);
    // A cleared image leaves the target empty, which tells commit to delete the previous one
    // without comparing.
    if (!picked) {
        change.stored_ = std::nullopt;
        change.replaced_ = previous;
        return change;
    }
    if (!QFileInfo(*picked).isFile()) throw InvalidArgument(kMissingImage);

    change.target_ = platform::joinPath(
        change.folder_, QStringLiteral("\\") + productId + safeImageExtension(*picked));
    if (!sameFile(*picked, change.target_))
        change.waiting_ = copyAside(*picked, change.folder_, productId);
    // If p1.png is stored and a .jpg is chosen, the target is p1.jpg and p1.png is to be deleted.
    // If another .png is chosen, the target equals the stored path and the rename overwrites it.
    if (previous && *previous != change.target_) change.replaced_ = previous;
    change.stored_ = change.target_;
    return change;
}

ImageChange::ImageChange(ImageChange&& other) noexcept
    : stored_(std::move(other.stored_)),
      folder_(std::move(other.folder_)),
      target_(std::move(other.target_)),
      waiting_(std::move(other.waiting_)),
      replaced_(std::move(other.replaced_)),
      done_(other.done_) {
    // Keeps the moved-from object's destructor from discarding a copy that now belongs to this
    // one.
    other.done_ = true;
}

ImageChange::~ImageChange() {
    if (!done_) discard();
}

void ImageChange::commit() {
    // Set before anything can throw, so the destructor does not discard after a failed commit.
    done_ = true;
    if (!waiting_.isEmpty()) {
        std::error_code error;
        // This rename replaces an existing target, which QFile::rename refuses to do. The error
        // code form leaves room to remove the copy before throwing.
        std::filesystem::rename(fsPath(waiting_), fsPath(target_), error);
        if (error) {
            QFile::remove(waiting_);
            // The rows are committed; the previous image stays, so nothing more is lost.
            throw StateError(QStringLiteral("Cannot move the product image into place: ") +
                             target_ + '.');
        }
    }
    // The stored file may be the previous one under another spelling: then it stays.
    if (replaced_ && (target_.isEmpty() || !sameFile(*replaced_, target_)))
        deleteManagedImage(replaced_, folder_);
}

void ImageChange::discard() {
    done_ = true;
    if (!waiting_.isEmpty()) QFile::remove(waiting_);
}

}  // namespace tavro::product_images
