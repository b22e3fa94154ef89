/*
 * Passes the context's UUID source to the registry, then has the catalog, trade, stock, party,
 * accounting and system groups each add their own appliers to it.
 */
#include "core/sync/change_appliers.h"

namespace tavro::sync {

void registerChangeAppliers(ChangeAppliers& appliers, const ApplierContext& context) {
    appliers.setUuid(context.uuid);
    registerCatalogAppliers(appliers, context);
    registerTradeAppliers(appliers, context);
    registerStockAppliers(appliers, context);
    registerPartyAppliers(appliers, context);
    registerAccountingAppliers(appliers, context);
    registerSystemAppliers(appliers, context);
}

}  // namespace tavro::sync
