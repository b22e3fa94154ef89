#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace tavro {

class AppDatabase;
namespace db {
class Connection;
}

// Totals over all time that the figures read at once instead of adding up millions of rows:
// stock per product and warehouse and per product, debit and credit per account, and the cost
// of the live sales and returns per slot of their dates. They are tables of the file kept by
// triggers of the file, so every writer (sync, another program) moves them in the same
// transaction, and a rollback takes the change back with the rest.
namespace running_totals {

// Stock per ("warehouse_id", "product_id"), so that one warehouse's stock is one range in
// product order, and per "product_id": "quantity_milli" is the sum of the movements.
inline constexpr const char* kStock = "main.\"figure_stock\"";
inline constexpr const char* kProductStock = "main.\"figure_product_stock\"";
// Per "account_id": "debit_minor" and "credit_minor" of every line, posted or not.
inline constexpr const char* kAccounts = "main.\"figure_accounts\"";
// Per ("slot", "account_id"), the slot of the entry's stored date: "debit_minor" and
// "credit_minor" of the lines of posted entries.
inline constexpr const char* kAccountSlots = "main.\"figure_account_slots\"";
// Per "slot" (the stored date divided by kSlotSeconds, rounded down): "cost_minor", per line
// round(quantity x cost snapshot / 1000), added by the sales' lines and taken off by the
// returns' (absolute quantity), of the live ("posted", not archived) documents.
inline constexpr const char* kCostSlots = "main.\"figure_cost_slots\"";

// Copies ordered by "document_date" of the live documents: every payment entry ("entry" its
// rowid, "method", "amount_minor"), and every line of the live sales ("line" its rowid,
// "product_id", "quantity_milli", "line_total_minor", "cost_minor" the line's
// round(quantity x cost snapshot / 1000)).
inline constexpr const char* kPeriodEntries = "main.\"figure_period_entries\"";
inline constexpr const char* kPeriodSaleLines = "main.\"figure_period_sale_lines\"";

// One row of the stock figures over the products, each product with its stock over every
// warehouse (0 without movements) and value round(stock x purchase price / 1000):
// over every product row "value_all", "low_all" (active, tracked, minimum >= stock) and
// "missing_all" (active, barcode none or blank after trimming); over the active products not
// archived "value_active", "low_active" (tracked, stock <= minimum) and "out_active" (tracked,
// stock <= 0).
inline constexpr const char* kProductTotals = "main.\"figure_product_totals\"";

// Every UTC offset in use is a whole number of quarter hours, so slots lie within local hours.
inline constexpr int64_t kSlotSeconds = 900;

// Makes the tables and their triggers when the file lacks them or holds an older form of them,
// summing them from the rows the file holds; otherwise leaves them as they are.
void ensure(AppDatabase& database);

// The tables (names without "main.") whose rows differ from fresh sums of the rows they stand
// for, read in one snapshot of `c`, which may be a read-only connection. A writer that bypasses
// the triggers (a REPLACE deletes the rows it replaces without a delete trigger) leaves them so.
std::vector<QString> differingTables(db::Connection& c);

// Makes the tables and their triggers again and sums them from the rows, in one transaction.
void rebuild(AppDatabase& database);

}  // namespace running_totals
}  // namespace tavro
