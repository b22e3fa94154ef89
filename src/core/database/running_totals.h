#pragma once

#include <cstdint>

namespace tavro {

class AppDatabase;

// Totals over all time that the figures read at once instead of adding up millions of rows:
// stock per product and warehouse and per product, debit and credit per account, and the cost
// of the live sales and returns per slot of their dates. They are tables of the file kept by
// triggers of the file, so every writer (sync, another program) moves them in the same
// transaction, and a rollback takes the change back with the rest.
namespace running_totals {

// Stock per ("product_id", "warehouse_id") and per "product_id": "quantity_milli" is the sum
// of the movements.
inline constexpr const char* kStock = "main.\"figure_stock\"";
inline constexpr const char* kProductStock = "main.\"figure_product_stock\"";
// Per "account_id": "debit_minor" and "credit_minor" of every line, posted or not.
inline constexpr const char* kAccounts = "main.\"figure_accounts\"";
// Per "slot" (the stored date divided by kSlotSeconds, rounded down): "cost_minor", per line
// round(quantity x cost snapshot / 1000), added by the sales' lines and taken off by the
// returns' (absolute quantity), of the live ("posted", not archived) documents.
inline constexpr const char* kCostSlots = "main.\"figure_cost_slots\"";

// Every UTC offset in use is a whole number of quarter hours, so slots lie within local hours.
inline constexpr int64_t kSlotSeconds = 900;

// Makes the tables and their triggers when the file lacks them or holds an older form of them,
// summing them from the rows the file holds; otherwise leaves them as they are.
void ensure(AppDatabase& database);

}  // namespace running_totals
}  // namespace tavro
