#pragma once

#include <QString>

#include <optional>

namespace tavro::product_images {

inline const QString kMissingImage = QStringLiteral("ملف صورة المنتج غير موجود. اختر صورة صالحة.");

// The trimmed text, or none when it is absent or blank.
std::optional<QString> nullIfEmpty(const std::optional<QString>& text);

// ".jpg", ".jpeg", ".png", ".webp" or ".bmp" from the path's last ".", lower-cased; ".jpg" for
// anything else.
QString safeImageExtension(const QString& path);

// APPDATA joined with "\TavroPOS\products"; none while APPDATA is missing or blank.
std::optional<QString> managedFolder();

// Whether both paths name one file: canonical paths, compared as the platform's file system
// does (without regard to case on Windows). Paths to nothing are equal only when spelled the
// same after normalising.
bool sameFile(const QString& a, const QString& b);

// Deletes `path` when it names a file inside `folder`. The path is normalised first, so
// neither ".." nor another spelling of a folder leads the delete elsewhere.
void deleteManagedImage(const std::optional<QString>& path, const QString& folder);

// The image work of one save. Planned before the save's transaction; the new image waits under
// a temporary name until the transaction has committed, so a failed save leaves the stored
// image and the folder as they were.
class ImageChange {
  public:
    // From the stored path (none for a new product), the product id and the chosen path.
    // Throws the input error of a chosen file that does not exist.
    static ImageChange prepare(const std::optional<QString>& previous, const QString& productId,
                               const std::optional<QString>& chosen);

    ImageChange(ImageChange&& other) noexcept;
    ImageChange& operator=(ImageChange&&) = delete;
    ImageChange(const ImageChange&) = delete;
    ~ImageChange();

    // The path to store in the product row.
    const std::optional<QString>& storedPath() const { return stored_; }

    // After the commit: the new image takes its place, then the replaced managed image goes.
    void commit();
    // After a rollback: the waiting copy goes; nothing else changes.
    void discard();

  private:
    ImageChange() = default;

    std::optional<QString> stored_;
    QString folder_;
    QString target_;
    QString waiting_;                  // the copy under its temporary name; empty when none
    std::optional<QString> replaced_;  // the previous image, deleted after the commit
    bool done_ = false;
};

}  // namespace tavro::product_images
