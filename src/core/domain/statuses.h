#pragma once

#include <QLatin1String>

// Status words as stored. One list for every table: a word means the same wherever it is used.
namespace tavro::status {

// Documents, journal entries and payments that count in the books, and those that do not.
inline constexpr QLatin1String kPosted{"posted"};
inline constexpr QLatin1String kDraft{"draft"};
inline constexpr QLatin1String kReversed{"reversed"};

// Waiting: a card or cheque payment not yet settled, an outbox row or a row not yet pushed.
inline constexpr QLatin1String kPending{"pending"};
inline constexpr QLatin1String kSettled{"settled"};
inline constexpr QLatin1String kSynced{"synced"};

// Outbox rows that could not be pushed.
inline constexpr QLatin1String kFailed{"failed"};
inline constexpr QLatin1String kConflict{"conflict"};

// Cash shifts and customer debts.
inline constexpr QLatin1String kOpen{"open"};
inline constexpr QLatin1String kClosed{"closed"};

// Received cheques after their pending time.
inline constexpr QLatin1String kCollected{"collected"};
inline constexpr QLatin1String kBounced{"bounced"};
inline constexpr QLatin1String kCancelled{"cancelled"};
// An instalment not yet due or paid.
inline constexpr QLatin1String kScheduled{"scheduled"};
// A purchase order whose goods came in.
inline constexpr QLatin1String kReceived{"received"};

}  // namespace tavro::status
