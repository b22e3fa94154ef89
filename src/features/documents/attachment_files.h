#pragma once

#include <QString>

namespace tavro::documents {

// APPDATA joined with "\TavroPOS\documents": every attachment's stored copy lives under it.
QString attachmentsRoot();

// Whether "فتح الملف" may hand `localPath` to the system: a file that exists now, whose real
// path (links resolved) lies inside `root`, and whose name ends in .jpg, .jpeg, .png or .pdf in
// any case. Attachment rows also arrive from the server, and opening any other stored path
// could start a program.
bool canOpenAttachment(const QString& localPath, const QString& root = attachmentsRoot());

}  // namespace tavro::documents
