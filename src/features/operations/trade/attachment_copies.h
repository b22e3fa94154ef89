#pragma once

#include <QString>

#include <vector>

namespace tavro {

// The copies of a new document's attachments in its folder. Until the document is stored they
// are the operation's own: a failure removes them again.
class AttachmentCopies {
  public:
    explicit AttachmentCopies(const QString& documentId);

    // Copies `source` into the document's folder under its own name, or under a numbered
    // variant when an earlier attachment of the document took that name; never overwrites.
    // Returns the copy's path.
    QString copy(const QString& source, const QString& fileName);
    // Removes the copies made, and the folder when this made it.
    void removeAll();

  private:
    QString freeName(const QString& fileName) const;

    QString folder_;
    bool folderMade_ = false;
    bool folderExisted_ = false;
    std::vector<QString> files_;
};

}  // namespace tavro
