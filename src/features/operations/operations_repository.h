#pragma once

#include "core/clock.h"
#include "features/operations/system/backup_service.h"

#include <memory>

namespace tavro {

class AppDatabase;
class AuthService;
class UuidGenerator;
class WriteContext;
class SettingsService;
class JournalService;
class CardSettlementService;
class SyncRepairService;
class CashShiftService;
class CustomerReadService;
class DocumentService;
class DocumentQueryService;
class ReturnService;
class PartyService;
class CustomerHistoryService;
class SupplierReadService;
class DashboardFigures;
class ReportFigures;
class StockService;
class ExpenseService;
class SupplierPayments;
class PurchaseOrders;
class CustomerPayments;
class Receivables;
class AuditReadService;

// The business areas the screens work with, each a service of its own over one shared write
// context: `operations.settings().setSettings(...)`. Plain synchronous calls that throw on
// refusal; screens run them through runAsync.
class OperationsRepository {
  public:
    OperationsRepository(AppDatabase& database, std::shared_ptr<UuidGenerator> uuid,
                         AuthService& auth, std::shared_ptr<Clock> clock = Clock::system(),
                         RestoreHandOff restoreHandOff = {});
    ~OperationsRepository();

    OperationsRepository(const OperationsRepository&) = delete;
    OperationsRepository& operator=(const OperationsRepository&) = delete;

    SettingsService& settings() { return *settings_; }
    JournalService& journal() { return *journal_; }
    CardSettlementService& cardSettlement() { return *cardSettlement_; }
    SyncRepairService& syncRepair() { return *syncRepair_; }
    BackupService& backup() { return *backup_; }
    CashShiftService& cash() { return *cash_; }
    CustomerReadService& customers() { return *customers_; }
    DocumentService& documents() { return *documents_; }
    DocumentQueryService& documentQueries() { return *documentQueries_; }
    ReturnService& returns() { return *returns_; }
    PartyService& parties() { return *parties_; }
    CustomerHistoryService& customerHistory() { return *customerHistory_; }
    SupplierReadService& suppliers() { return *suppliers_; }
    DashboardFigures& dashboard() { return *dashboard_; }
    ReportFigures& reports() { return *reports_; }
    StockService& stock() { return *stock_; }
    ExpenseService& expenses() { return *expenses_; }
    SupplierPayments& supplierPayments() { return *supplierPayments_; }
    PurchaseOrders& purchaseOrders() { return *purchaseOrders_; }
    CustomerPayments& customerPayments() { return *customerPayments_; }
    Receivables& receivables() { return *receivables_; }
    AuditReadService& auditReads() { return *auditReads_; }

  private:
    std::unique_ptr<WriteContext> context_;
    std::unique_ptr<SettingsService> settings_;
    std::unique_ptr<JournalService> journal_;
    std::unique_ptr<CardSettlementService> cardSettlement_;
    std::unique_ptr<SyncRepairService> syncRepair_;
    std::unique_ptr<BackupService> backup_;
    std::unique_ptr<CashShiftService> cash_;
    std::unique_ptr<CustomerReadService> customers_;
    std::unique_ptr<DocumentService> documents_;
    std::unique_ptr<DocumentQueryService> documentQueries_;
    std::unique_ptr<ReturnService> returns_;
    std::unique_ptr<PartyService> parties_;
    std::unique_ptr<CustomerHistoryService> customerHistory_;
    std::unique_ptr<SupplierReadService> suppliers_;
    std::unique_ptr<DashboardFigures> dashboard_;
    std::unique_ptr<ReportFigures> reports_;
    std::unique_ptr<StockService> stock_;
    std::unique_ptr<ExpenseService> expenses_;
    std::unique_ptr<SupplierPayments> supplierPayments_;
    std::unique_ptr<PurchaseOrders> purchaseOrders_;
    std::unique_ptr<CustomerPayments> customerPayments_;
    std::unique_ptr<Receivables> receivables_;
    std::unique_ptr<AuditReadService> auditReads_;
};

}  // namespace tavro
