#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Where the attachment files of documents live, for the documents written here and those
// pulled from the server alike.
namespace tavro::sync {

// Where a document's attachment files go, pulled or added here: APPDATA (the current folder without
// it) joined with "TavroPOS/documents/<document id>".
QString documentFolder(const QString& documentId);

// The name a pulled attachment's file is stored under inside its document's folder: the
// attachment's id with the extension of `fileName` when that is short and plain, so that two
// attachments never share a file, whatever their names. Else why it gets no file.
struct AttachmentFileName {
    std::optional<QString> name;
    QString rejection;
};
AttachmentFileName attachmentFileName(const QString& documentId, const QString& attachmentId,
                                      const QString& fileName);

// Attachments above this decoded size are stored without their file.
inline constexpr int64_t kMaxAttachmentBytes = 25 * 1024 * 1024;

}  // namespace tavro::sync
