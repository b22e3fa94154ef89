#include "features/operations/operations_repository.h"

#include "features/operations/figures/dashboard_figures.h"
#include "features/operations/figures/journal_service.h"
#include "features/operations/figures/report_figures.h"
#include "features/operations/parties/customer_history.h"
#include "features/operations/parties/customer_payments.h"
#include "features/operations/parties/customer_reads.h"
#include "features/operations/parties/parties.h"
#include "features/operations/parties/receivables.h"
#include "features/operations/parties/supplier_payments.h"
#include "features/operations/parties/supplier_reads.h"
#include "features/operations/stock/cash_shifts.h"
#include "features/operations/stock/expenses.h"
#include "features/operations/stock/stock.h"
#include "features/operations/system/audit_reads.h"
#include "features/operations/system/settings_service.h"
#include "features/operations/system/sync_repair_service.h"
#include "features/operations/trade/card_settlement_service.h"
#include "features/operations/trade/document_queries.h"
#include "features/operations/trade/documents.h"
#include "features/operations/trade/purchase_orders.h"
#include "features/operations/trade/returns.h"
#include "features/operations/write/write_scope.h"

namespace tavro {

OperationsRepository::OperationsRepository(AppDatabase& database,
                                           std::shared_ptr<UuidGenerator> uuid, AuthService& auth,
                                           std::shared_ptr<Clock> clock,
                                           RestoreHandOff restoreHandOff)
    : context_(std::make_unique<WriteContext>(database, std::move(uuid), auth, std::move(clock))),
      settings_(std::make_unique<SettingsService>(*context_)),
      journal_(std::make_unique<JournalService>(*context_)),
      cardSettlement_(std::make_unique<CardSettlementService>(*context_)),
      syncRepair_(std::make_unique<SyncRepairService>(*context_)),
      backup_(std::make_unique<BackupService>(*context_, *settings_, std::move(restoreHandOff))),
      cash_(std::make_unique<CashShiftService>(*context_)),
      customers_(std::make_unique<CustomerReadService>(*context_)),
      documents_(std::make_unique<DocumentService>(*context_)),
      documentQueries_(std::make_unique<DocumentQueryService>(*context_)),
      returns_(std::make_unique<ReturnService>(*context_)),
      parties_(std::make_unique<PartyService>(*context_)),
      customerHistory_(std::make_unique<CustomerHistoryService>(*context_)),
      suppliers_(std::make_unique<SupplierReadService>(*context_)),
      dashboard_(std::make_unique<DashboardFigures>(*context_)),
      reports_(std::make_unique<ReportFigures>(*context_)),
      stock_(std::make_unique<StockService>(*context_)),
      expenses_(std::make_unique<ExpenseService>(*context_)),
      supplierPayments_(std::make_unique<SupplierPayments>(*context_)),
      purchaseOrders_(std::make_unique<PurchaseOrders>(*context_)),
      customerPayments_(std::make_unique<CustomerPayments>(*context_, *customers_)),
      receivables_(std::make_unique<Receivables>(*context_)),
      auditReads_(std::make_unique<AuditReadService>(*context_)) {}

OperationsRepository::~OperationsRepository() = default;

}  // namespace tavro
