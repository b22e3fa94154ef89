#pragma once

#include "core/accounting/business_numbers.h"
#include "core/clock.h"
#include "core/database/app_database.h"
#include "core/sync/pull.h"
#include "core/uuid.h"

#include <memory>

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

// The appliers of each area, registered together by registerChangeAppliers.
void registerCatalogAppliers(ChangeAppliers& appliers, const ApplierContext& context);
void registerTradeAppliers(ChangeAppliers& appliers, const ApplierContext& context);
void registerStockAppliers(ChangeAppliers& appliers, const ApplierContext& context);
void registerPartyAppliers(ChangeAppliers& appliers, const ApplierContext& context);
void registerAccountingAppliers(ChangeAppliers& appliers, const ApplierContext& context);
void registerSystemAppliers(ChangeAppliers& appliers, const ApplierContext& context);

}  // namespace tavro::sync
