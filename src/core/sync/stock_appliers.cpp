/*
 * Writes remote changes to stock movements, cash shifts, cash movements and expenses into the
 * local tables. Each key table pairs payload keys with the fields they fill; an applier reads the
 * payload through its table, adds what the payload does not supply, such as the id, and inserts or
 * updates the row. Expenses go through saveVersioned instead. registerStockAppliers ties each
 * applier to its entity type.
 */
#include "core/domain/entity_types.h"
#include "core/sync/applier_support.h"
#include "core/sync/appliers.h"

// Stock movements, cash shifts and their movements, and expenses.
namespace tavro::sync {

namespace {

using namespace keymap;

using Movement = StockMovementsCompanion;
// The id and createdAt are not among the keys; applyStockMovement sets them.
const Fields<Movement> kMovementKeys = {
    required("organization_id", &Movement::organizationId),
    required("warehouse_id", &Movement::warehouseId),
    required("product_id", &Movement::productId),
    required("movement_type", &Movement::movementType),
    required("source_type", &Movement::sourceType),
    required("source_id", &Movement::sourceId),
    required("quantity_milli", &Movement::quantityMilli),
    required("unit_cost_minor", &Movement::unitCostMinor),
    required("occurred_at", &Movement::occurredAt),
};

using Shift = CashShiftsCompanion;
// The organization is not read from the payload; applyCashShift fills it in.
const Fields<Shift> kShiftKeys = {
    required("register_code", &Shift::registerCode),
    required("cashier_name", &Shift::cashierName),
    required("status", &Shift::status),
    required("opened_at", &Shift::openedAt),
    optional("closed_at", &Shift::closedAt),
    required("opening_cash_minor", &Shift::openingCashMinor),
    required("expected_cash_minor", &Shift::expectedCashMinor),
    required("difference_minor", &Shift::differenceMinor),
    optional("counted_cash_minor", &Shift::countedCashMinor),
    optional("notes", &Shift::notes),
};

using CashMovement = LocalCashMovement;
// A cash movement may come without a source, whereas kMovementKeys requires one.
const Fields<CashMovement> kCashMovementKeys = {
    required("shift_id", &CashMovement::shiftId),
    required("movement_type", &CashMovement::movementType),
    required("description", &CashMovement::description),
    required("amount_minor", &CashMovement::amountMinor),
    optional("source_type", &CashMovement::sourceType),
    optional("source_id", &CashMovement::sourceId),
    required("occurred_at", &CashMovement::occurredAt),
};

using Expense = ExpensesCompanion;
// deletedAt is missing here because it is worked out from the change as well as the payload, in
// applyExpense.
const Fields<Expense> kExpenseKeys = {
    required("expense_number", &Expense::expenseNumber),
    required("category", &Expense::category),
    required("description", &Expense::description),
    required("payment_method", &Expense::paymentMethod),
    required("amount_minor", &Expense::amountMinor),
    required("expense_date", &Expense::expenseDate),
    dateOrNow("updated_at", &Expense::updatedAt),
};

// The row is keyed by the change's entity id, so applying the same movement twice leaves one row.
// createdAt is the local time of applying, while occurredAt comes from the payload.
void applyStockMovement(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                        const Json& payload) {
    auto row = read(kMovementKeys, payload, now);
    row.id = change.entityId;
    row.createdAt = now;
    c.db.insertOnConflictUpdate(c.db.stockMovements(), row);
}

void applyCashShift(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                    const Json& payload) {
    auto row = read(kShiftKeys, payload, now);
    row.id = change.entityId;
    // A fixed value, whatever the payload may say about the organization.
    row.organizationId = kOrganizationId;
    c.db.insertOnConflictUpdate(c.db.cashShifts(), row);
}

void applyCashMovement(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                       const Json& payload) {
    auto row = read(kCashMovementKeys, payload, now);
    row.id = change.entityId;
    c.db.insertOnConflictUpdate(c.db.cashMovements(), row);
}

void applyExpense(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                  const Json& payload) {
    // The callback adds the one field that the key table cannot express.
    saveVersioned(
        c.db, c.db.expenses(), kExpenseKeys, change, payload, now,
        [&](Expense& row, const auto&) { row.deletedAt = archivedAt(change, payload, now); });
}

}  // namespace

// An applier takes effect only through its line here, so a new entity type needs one as well as
// its key table.
void registerStockAppliers(ChangeAppliers& appliers, const ApplierContext& context) {
    appliers.add(entity_type::kStockMovement, bindApplier(context, applyStockMovement));
    appliers.add(entity_type::kCashShift, bindApplier(context, applyCashShift));
    appliers.add(entity_type::kCashMovement, bindApplier(context, applyCashMovement));
    appliers.add(entity_type::kExpense, bindApplier(context, applyExpense));
}

}  // namespace tavro::sync
