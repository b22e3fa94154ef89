#pragma once

#include <QLatin1String>

namespace tavro {

// The action word of an audit row. Only the constants below make one, so an audit call with a
// misspelt or unnamed action does not compile; it reads as the stored word everywhere else.
class AuditAction : public QLatin1String {
  public:
    constexpr explicit AuditAction(const char* word) : QLatin1String(word) {}
};

}  // namespace tavro

namespace tavro::audit_action {

// The actions the audit list names and marks.
inline constexpr AuditAction kCreate{"create"};
inline constexpr AuditAction kUpdate{"update"};
inline constexpr AuditAction kDelete{"delete"};
inline constexpr AuditAction kPrint{"print"};
inline constexpr AuditAction kOpen{"open"};
inline constexpr AuditAction kClose{"close"};
inline constexpr AuditAction kBackup{"backup"};
inline constexpr AuditAction kRestore{"restore"};

// Parties and their accounts.
inline constexpr AuditAction kArchive{"archive"};
inline constexpr AuditAction kMerge{"merge"};
inline constexpr AuditAction kCreateDebt{"create_debt"};
inline constexpr AuditAction kReceivePayment{"receive_payment"};
inline constexpr AuditAction kReverse{"reverse"};
inline constexpr AuditAction kReversePayment{"reverse_payment"};
inline constexpr AuditAction kSupplierPayment{"supplier_payment"};
// A received cheque moved to a status: "check_" and the status word.
inline constexpr AuditAction kCheckPending{"check_pending"};
inline constexpr AuditAction kCheckCollected{"check_collected"};
inline constexpr AuditAction kCheckBounced{"check_bounced"};
inline constexpr AuditAction kCheckCancelled{"check_cancelled"};

// Trade.
inline constexpr AuditAction kReturn{"return"};
inline constexpr AuditAction kPartialReturn{"partial_return"};
inline constexpr AuditAction kPurchaseOrder{"purchase_order"};
inline constexpr AuditAction kSuspend{"suspend"};
inline constexpr AuditAction kClear{"clear"};
inline constexpr AuditAction kSettle{"settle"};

// Stock.
inline constexpr AuditAction kAdjust{"adjust"};
inline constexpr AuditAction kWaste{"waste"};
inline constexpr AuditAction kTransfer{"transfer"};

// Sync.
inline constexpr AuditAction kResolve{"resolve"};

}  // namespace tavro::audit_action
