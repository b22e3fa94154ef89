#pragma once

#include "core/database/app_database.h"

namespace tavro::test {

// The books after any posting: every journal entry balances; the customers' balances (parties
// of kind "customer" or "both") add up to account 113 and the suppliers' dues (kind "supplier"
// or "both") to account 21; no warehouse holds less than nothing of a tracked product that
// forbids negative stock. Each broken rule is one test failure that names it.
void expectBooksBalance(AppDatabase& database);

}  // namespace tavro::test
