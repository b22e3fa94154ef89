#pragma once

#include "core/database/app_database.h"
#include "core/json/payload.h"

#include <vector>

namespace tavro {

class WriteScope;

namespace document_payload {

// The outbox payload of a sale, a purchase or a return: the document's own fields, its stored
// payment entries, the lines and attachments given (each attachment with the whole content of
// its stored copy). Times the operation took are UTC texts; those read back are local texts.
Json build(const WriteScope& write, const LocalDocument& document,
           const std::vector<LocalDocumentLine>& lines,
           const std::vector<LocalDocumentAttachment>& attachments, bool dueDateReadBack = false);

}  // namespace document_payload
}  // namespace tavro
