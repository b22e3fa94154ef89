/*
 * Keeps the cash drawer's running total in step with the movements recorded in it. A writer hands
 * over a CashEntry, the open shift is looked up, and in one transaction the movement is inserted,
 * the shift's expected cash is moved by the same amount, and both rows are queued for sync. The
 * stored expected_cash_minor is the shared state here, so it is changed in SQL and read again
 * before the shift is queued.
 */
#include "features/operations/stock/cash_book.h"

#include "core/domain/cash_movement_types.h"
#include "core/domain/entity_types.h"
#include "core/domain/statuses.h"
#include "core/text/iso_time.h"
#include "features/operations/write/write_scope.h"

namespace tavro::cash_book {

namespace {

LocalCashShift shiftById(AppDatabase& database, const QString& id) {
    const auto& shifts = database.cashShifts();
    return database.select(shifts).where(shifts.id.equals(id)).getSingle();
}

}  // namespace

std::optional<LocalCashShift> currentShift(AppDatabase& database) {
    const auto& shifts = database.cashShifts();
    auto rows = database.select(shifts)
                    .where(shifts.status.equals(status::kOpen))
                    .orderBy({shifts.openedAt.desc(), {QStringLiteral("rowid"), true}})
                    .limit(1)
                    .get();
    // No open shift is a normal answer here. Callers decide whether it is an error, as
    // closeCashShift does, or means that nothing is recorded, as in recordInOpenShift.
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

// Sends the shift's full state rather than a change, so the row passed in has to be current.
// Absent closing values are written as explicit JSON nulls, which keeps the same keys in the
// payload for open and closed shifts.
void queueShift(const WriteScope& write, const LocalCashShift& shift, bool openedNow) {
    Json payload = Json::object();
    payload["register_code"] = shift.registerCode;
    payload["cashier_name"] = shift.cashierName;
    payload["opened_at"] =
        openedNow ? text::isoUtc(write.now().micros) : text::isoText(shift.openedAt);
    payload["closed_at"] = shift.closedAt ? Json(text::isoText(*shift.closedAt)) : Json(nullptr);
    payload["opening_cash_minor"] = shift.openingCashMinor;
    payload["expected_cash_minor"] = shift.expectedCashMinor;
    payload["counted_cash_minor"] =
        shift.countedCashMinor ? Json(*shift.countedCashMinor) : Json(nullptr);
    payload["difference_minor"] = shift.differenceMinor;
    payload["status"] = shift.status;
    payload["notes"] = shift.notes ? Json(*shift.notes) : Json(nullptr);
    write.queue(entity_type::kCashShift, shift.id, payload);
}

// The sign comes from the entry's type, not from its amount, so callers pass a positive
// amountMinor. Nothing is checked here: addCashMovement and createExpense test their amounts
// beforehand.
void record(const WriteScope& write, const LocalCashShift& shift, const CashEntry& entry) {
    auto& database = write.database();
    const LocalCashMovement movement{.id = write.newId(),
                                     .shiftId = shift.id,
                                     .movementType = entry.type,
                                     .amountMinor = entry.amountMinor,
                                     .description = entry.description,
                                     .sourceType = entry.sourceType,
                                     .sourceId = entry.sourceId,
                                     .occurredAt = write.now().stored()};
    write.transact([&] {
        database.insert(database.cashMovements(), movement);
        // With 20000 stored and an amount of 1500, the row becomes 21500 when addsCash is true and
        // 18500 when it is false.
        const bool adds = cash_movement_type::addsCash(entry.type);
        database.customWrite(
            adds ? QStringLiteral("UPDATE \"cash_shifts\" SET \"expected_cash_minor\" = "
                                  "\"expected_cash_minor\" + ? WHERE \"id\" = ?")
                 : QStringLiteral("UPDATE \"cash_shifts\" SET \"expected_cash_minor\" = "
                                  "\"expected_cash_minor\" - ? WHERE \"id\" = ?"),
            {entry.amountMinor, shift.id},
            {{QStringLiteral("cash_shifts"), db::UpdateKind::Update}});

        Json payload = Json::object();
        payload["shift_id"] = movement.shiftId;
        payload["movement_type"] = movement.movementType;
        payload["amount_minor"] = movement.amountMinor;
        payload["description"] = movement.description;
        payload["source_type"] = movement.sourceType ? Json(*movement.sourceType) : Json(nullptr);
        payload["source_id"] = movement.sourceId ? Json(*movement.sourceId) : Json(nullptr);
        payload["occurred_at"] = text::isoUtc(write.now().micros);
        write.queue(entity_type::kCashMovement, movement.id, payload);

        // The `shift` argument still holds the expected cash from before the update, so the row is
        // read again. Queuing the argument would send the old total.
        queueShift(write, shiftById(database, shift.id));
    });
}

// Returns false without writing or queuing anything when no shift is open, and the caller's own
// writes go on.
bool recordInOpenShift(const WriteScope& write, const CashEntry& entry) {
    const auto shift = currentShift(write.database());
    if (!shift) return false;
    record(write, *shift, entry);
    return true;
}

}  // namespace tavro::cash_book
