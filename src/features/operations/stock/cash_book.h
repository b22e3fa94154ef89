#pragma once

#include "core/database/app_database.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tavro {

class WriteScope;

// One cash effect of a writer (a sale, a return, an expense, a payment, a manual movement).
struct CashEntry {
    int64_t amountMinor = 0;
    QString description;
    QString type;  // a cash_movement_type word; it gives the direction
    std::optional<QString> sourceType = std::nullopt;
    std::optional<QString> sourceId = std::nullopt;
};

// The drawer as the writers of other areas see it, inside their own transactions. It needs the
// writer's scope, which only the operations' areas hold, so screens cannot record cash.
namespace cash_book {

// The open shift that receives cash: the latest opened, and of two opened in the same second
// the one stored last. Sync can bring a second open shift; this never fails on it.
std::optional<LocalCashShift> currentShift(AppDatabase& database);

// Writes the movement into `shift`, moves the shift's expected cash by its amount (an increment
// of the stored value, so no concurrent recording is lost), and queues the movement and then
// the shift as read back.
void record(const WriteScope& write, const LocalCashShift& shift, const CashEntry& entry);

// The usual case: records into the current shift when one is open, else records nothing.
// Returns whether it recorded.
bool recordInOpenShift(const WriteScope& write, const CashEntry& entry);

// The "cash_shift" outbox row of `shift` as given: at the opening the row just written
// (`openedNow` set: its opening time is the operation's own UTC now), otherwise a row read
// back from the database.
void queueShift(const WriteScope& write, const LocalCashShift& shift, bool openedNow = false);

}  // namespace cash_book
}  // namespace tavro
