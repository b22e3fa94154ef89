#pragma once

#include <QLatin1String>

// Entity type words as stored: what an outbox row carries, what an audit row is about, and the
// source of a journal entry that no document posted. Document types are in document_types.h.
namespace tavro::entity_type {

// Outbox entities.
inline constexpr QLatin1String kAuditLog{"audit_log"};
inline constexpr QLatin1String kJournalEntry{"journal_entry"};
inline constexpr QLatin1String kAppSetting{"app_setting"};
inline constexpr QLatin1String kAppUser{"app_user"};
inline constexpr QLatin1String kRole{"role"};
inline constexpr QLatin1String kParty{"party"};
inline constexpr QLatin1String kProduct{"product"};
inline constexpr QLatin1String kCategory{"category"};
inline constexpr QLatin1String kCashShift{"cash_shift"};
// An event: one customer merged into another (entity id: the kept customer).
inline constexpr QLatin1String kCustomerMerge{"customer_merge"};
inline constexpr QLatin1String kCashMovement{"cash_movement"};
inline constexpr QLatin1String kWarehouse{"warehouse"};
inline constexpr QLatin1String kStockMovement{"stock_movement"};
inline constexpr QLatin1String kPurchaseOrder{"purchase_order"};
inline constexpr QLatin1String kSuspendedSale{"suspended_sale"};
inline constexpr QLatin1String kCustomerPaymentStatus{"customer_payment_status"};
inline constexpr QLatin1String kCustomerInstallment{"customer_installment"};
inline constexpr QLatin1String kCollectionPromise{"collection_promise"};
inline constexpr QLatin1String kReceivedCheckStatus{"received_check_status"};

// Journal sources besides documents (card_settlement is an outbox entity too).
inline constexpr QLatin1String kCardSettlement{"card_settlement"};
inline constexpr QLatin1String kCustomerDebt{"customer_debt"};
inline constexpr QLatin1String kCustomerPayment{"customer_payment"};
inline constexpr QLatin1String kSupplierPayment{"supplier_payment"};
inline constexpr QLatin1String kExpense{"expense"};
inline constexpr QLatin1String kCustomerPaymentReversal{"customer_payment_reversal"};
inline constexpr QLatin1String kCheckCollection{"check_collection"};

// What audit rows name besides the above.
inline constexpr QLatin1String kSettings{"settings"};
inline constexpr QLatin1String kCardPayment{"card_payment"};
inline constexpr QLatin1String kSyncConflict{"sync_conflict"};
inline constexpr QLatin1String kDatabase{"database"};
inline constexpr QLatin1String kSaleCart{"sale_cart"};
inline constexpr QLatin1String kReceivedCheck{"received_check"};
inline constexpr QLatin1String kInstallmentPlan{"installment_plan"};
// Counts, write-offs and transfers.
inline constexpr QLatin1String kInventory{"inventory"};

}  // namespace tavro::entity_type
