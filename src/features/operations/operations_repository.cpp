/*
 * Builds one write context and then the objects of the business areas on top of it, all in the
 * constructor's initialiser list. Writers receive the context itself, so they work over the same
 * database, id generator, auth service and clock; readers receive what its reads() returns. Two
 * objects also take a sibling: the backup service takes the settings service, and the customer
 * payment service takes the customer reads. The full headers of the areas are included here so
 * that the class can be declared with forward declarations.
 */
#include "features/operations/operations_repository.h"

#include "features/operations/figures/dashboard_reads.h"
#include "features/operations/figures/journal_reads.h"
#include "features/operations/figures/report_reads.h"
#include "features/operations/parties/customer_history_reads.h"
#include "features/operations/parties/customer_payment_service.h"
#include "features/operations/parties/customer_reads.h"
#include "features/operations/parties/party_service.h"
#include "features/operations/parties/receivable_service.h"
#include "features/operations/parties/supplier_payment_service.h"
#include "features/operations/parties/supplier_reads.h"
#include "features/operations/stock/cash_shift_service.h"
#include "features/operations/stock/expense_service.h"
#include "features/operations/stock/stock_service.h"
#include "features/operations/system/audit_reads.h"
#include "features/operations/system/outbox_reads.h"
#include "features/operations/system/settings_service.h"
#include "features/operations/system/sync_repair_service.h"
#include "features/operations/trade/card_settlement_service.h"
#include "features/operations/trade/document_reads.h"
#include "features/operations/trade/document_service.h"
#include "features/operations/trade/purchase_order_service.h"
#include "features/operations/trade/return_service.h"
#include "features/operations/trade/suspended_sale_service.h"
#include "features/operations/write/journal_service.h"
#include "features/operations/write/write_scope.h"

namespace tavro {

// uuid, clock and restoreHandOff are moved on, so no initialiser or body added here may use them
// afterwards. Members are initialised in the order the class declares them, whatever the order of
// this list, so a new service that takes a sibling must also be declared below that sibling.
OperationsRepository::OperationsRepository(AppDatabase& database,
                                           std::shared_ptr<UuidGenerator> uuid, AuthService& auth,
                                           std::shared_ptr<Clock> clock,
                                           RestoreHandOff restoreHandOff)
    : context_(std::make_unique<WriteContext>(database, std::move(uuid), auth, std::move(clock))),
      settings_(std::make_unique<SettingsService>(*context_)),
      journal_(std::make_unique<JournalService>(*context_)),
      journalReads_(std::make_unique<JournalReads>(context_->reads())),
      cardSettlement_(std::make_unique<CardSettlementService>(*context_)),
      syncRepair_(std::make_unique<SyncRepairService>(*context_)),
      backup_(std::make_unique<BackupService>(*context_, *settings_, std::move(restoreHandOff))),
      cash_(std::make_unique<CashShiftService>(*context_)),
      customers_(std::make_unique<CustomerReads>(context_->reads())),
      documents_(std::make_unique<DocumentService>(*context_)),
      documentReads_(std::make_unique<DocumentReads>(context_->reads())),
      suspendedSales_(std::make_unique<SuspendedSaleService>(*context_)),
      returns_(std::make_unique<ReturnService>(*context_)),
      parties_(std::make_unique<PartyService>(*context_)),
      customerHistory_(std::make_unique<CustomerHistoryReads>(context_->reads())),
      suppliers_(std::make_unique<SupplierReads>(context_->reads())),
      dashboard_(std::make_unique<DashboardReads>(context_->reads())),
      reports_(std::make_unique<ReportReads>(context_->reads())),
      stock_(std::make_unique<StockService>(*context_)),
      expenses_(std::make_unique<ExpenseService>(*context_)),
      supplierPayments_(std::make_unique<SupplierPaymentService>(*context_)),
      purchaseOrders_(std::make_unique<PurchaseOrderService>(*context_)),
      customerPayments_(std::make_unique<CustomerPaymentService>(*context_, *customers_)),
      receivables_(std::make_unique<ReceivableService>(*context_)),
      auditReads_(std::make_unique<AuditReads>(context_->reads())),
      outbox_(std::make_unique<OutboxReads>(context_->reads())) {}

// Defaulted here because destroying a unique_ptr needs the complete type, which the header lacks
// for most areas. Members die in reverse order of declaration, so the services go first and the
// context they were built on goes last.
OperationsRepository::~OperationsRepository() = default;

// Passes on the context's generator instead of making a new one. The shared pointer keeps it alive
// for a holder that outlasts the repository.
std::shared_ptr<BusinessNumbers> OperationsRepository::businessNumbers() const {
    return context_->sharedNumbers();
}

}  // namespace tavro
