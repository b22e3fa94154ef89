#pragma once

#include "core/database/app_database.h"

#include <QString>

// The party of a new operation: of the operation's kind and not archived. Inside the
// operation's transaction, so the party cannot change between the check and the rows.
namespace tavro::party_checks {

// Sales, customer payments, debts, instalments and promises: kind "customer" or "both".
void requireCustomer(AppDatabase& database, const QString& partyId);
// Purchases, supplier payments and purchase orders: kind "supplier" or "both".
void requireSupplier(AppDatabase& database, const QString& partyId);

}  // namespace tavro::party_checks
