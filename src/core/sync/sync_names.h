#pragma once

#include <QString>

// The words the sync engine reads and writes: entity types, outbox statuses, result words.
// Named once here so a misspelling does not compile.
namespace tavro::sync {

namespace entity {
inline const QString kProduct = QStringLiteral("product");
inline const QString kCategory = QStringLiteral("category");
inline const QString kParty = QStringLiteral("party");
inline const QString kSale = QStringLiteral("sale");
inline const QString kPurchase = QStringLiteral("purchase");
inline const QString kSaleReturn = QStringLiteral("sale_return");
inline const QString kPurchaseReturn = QStringLiteral("purchase_return");
inline const QString kExpense = QStringLiteral("expense");
inline const QString kCustomerPayment = QStringLiteral("customer_payment");
inline const QString kCustomerPaymentStatus = QStringLiteral("customer_payment_status");
inline const QString kCustomerDebt = QStringLiteral("customer_debt");
inline const QString kCustomerInstallment = QStringLiteral("customer_installment");
inline const QString kCollectionPromise = QStringLiteral("collection_promise");
inline const QString kReceivedCheckStatus = QStringLiteral("received_check_status");
inline const QString kCustomerMerge = QStringLiteral("customer_merge");
inline const QString kSupplierPayment = QStringLiteral("supplier_payment");
inline const QString kPurchaseOrder = QStringLiteral("purchase_order");
inline const QString kCardSettlement = QStringLiteral("card_settlement");
inline const QString kAppSetting = QStringLiteral("app_setting");
inline const QString kWarehouse = QStringLiteral("warehouse");
inline const QString kStockMovement = QStringLiteral("stock_movement");
inline const QString kCashMovement = QStringLiteral("cash_movement");
inline const QString kCashShift = QStringLiteral("cash_shift");
inline const QString kSuspendedSale = QStringLiteral("suspended_sale");
inline const QString kJournalEntry = QStringLiteral("journal_entry");
inline const QString kAuditLog = QStringLiteral("audit_log");
inline const QString kAppUser = QStringLiteral("app_user");
inline const QString kRole = QStringLiteral("role");
}  // namespace entity

// Outbox row statuses.
namespace outbox {
inline const QString kPending = QStringLiteral("pending");
inline const QString kFailed = QStringLiteral("failed");
inline const QString kConflict = QStringLiteral("conflict");
}  // namespace outbox

// An entity row's sync_status.
namespace row {
inline const QString kSynced = QStringLiteral("synced");
inline const QString kConflict = QStringLiteral("conflict");
}  // namespace row

// Words of the push answer.
namespace result {
inline const QString kAccepted = QStringLiteral("accepted");
inline const QString kDuplicate = QStringLiteral("duplicate");
inline const QString kConflict = QStringLiteral("conflict");
}  // namespace result

// Actions of an outbox row and of a pulled change.
namespace action {
inline const QString kUpsert = QStringLiteral("upsert");
inline const QString kDelete = QStringLiteral("delete");
}  // namespace action

}  // namespace tavro::sync
