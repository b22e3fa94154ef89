#pragma once

#include "core/sync/appliers.h"

namespace tavro::sync {

// Registers the applier of every entity type the pull dispatches.
void registerChangeAppliers(ChangeAppliers& appliers, const ApplierContext& context);

}  // namespace tavro::sync
