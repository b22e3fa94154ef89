#pragma once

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
};

// Registers the applier of every entity type the pull dispatches.
void registerChangeAppliers(ChangeAppliers& appliers, const ApplierContext& context);

// The families, registered by the function above.
void registerMasterDataAppliers(ChangeAppliers& appliers, const ApplierContext& context);
void registerDocumentAppliers(ChangeAppliers& appliers, const ApplierContext& context);
void registerReceivableAppliers(ChangeAppliers& appliers, const ApplierContext& context);

// Where a pulled document's attachment files go: APPDATA (the current folder without it)
// joined with "TavroPOS/documents/<document id>".
QString documentFolder(const QString& documentId);

// Whether a pulled attachment may be written as `fileName`'s final component inside the
// document's folder; none when it may, else why not.
std::optional<QString> attachmentRejection(const QString& documentId, const QString& fileName);

// Attachments above this decoded size are stored without their file.
inline constexpr int64_t kMaxAttachmentBytes = 25 * 1024 * 1024;

}  // namespace tavro::sync
