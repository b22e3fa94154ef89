#pragma once

#include "core/accounting/business_numbers.h"
#include "core/clock.h"
#include "core/database/app_database.h"
#include "core/sync/pull.h"
#include "core/uuid.h"

#include <memory>
#include <optional>

// The appliers of every synced entity type. Each writes one pulled change into the local
// tables inside the page's transaction, taking "now" once from the clock.
namespace tavro::sync {

// What every applier writes with. The database outlives the appliers.
struct ApplierContext {
    AppDatabase& db;
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<UuidGenerator> uuid;
    // Numbers the entries an applier posts; the program shares its writers' generator.
    std::shared_ptr<BusinessNumbers> numbers = std::make_shared<BusinessNumbers>();
};

// Registers the applier of every entity type the pull dispatches.
void registerChangeAppliers(ChangeAppliers& appliers, const ApplierContext& context);

// The families, registered by the function above.
void registerMasterDataAppliers(ChangeAppliers& appliers, const ApplierContext& context);
void registerDocumentAppliers(ChangeAppliers& appliers, const ApplierContext& context);
void registerReceivableAppliers(ChangeAppliers& appliers, const ApplierContext& context);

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
