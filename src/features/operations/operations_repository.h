/*
 * Owns the business areas and lends each one out by reference, adding no logic of its own. A call
 * goes through an accessor to the area object, which was created in the constructor and lives
 * until the repository is destroyed. A reference taken from an accessor is therefore good only for
 * the repository's lifetime. The order of the private members matters, because later ones are
 * built from earlier ones.
 */
#pragma once

#include "core/clock.h"
#include "features/operations/system/backup_service.h"

#include <memory>

namespace tavro {

// Forward declarations keep the area headers out of the files that include this one; a caller
// includes the header of the area it uses before calling into it. BackupService is not listed
// because its header is included above, as the constructor's default argument needs a complete
// RestoreHandOff.
class AppDatabase;
class BusinessNumbers;
class AuthService;
class UuidGenerator;
class WriteContext;
class SettingsService;
class JournalService;
class JournalReads;
class CardSettlementService;
class SyncRepairService;
class CashShiftService;
class CustomerReads;
class DocumentService;
class DocumentReads;
class SuspendedSaleService;
class ReturnService;
class PartyService;
class CustomerHistoryReads;
class SupplierReads;
class DashboardReads;
class ReportReads;
class StockService;
class ExpenseService;
class SupplierPaymentService;
class PurchaseOrderService;
class CustomerPaymentService;
class ReceivableService;
class AuditReads;
class OutboxReads;

// The business areas the screens work with: writers (XxxService) over one shared write context,
// readers (XxxReads) over the read-only one: `operations.settings().setSettings(...)`. Plain
// synchronous calls that throw on refusal; screens run them through runAsync.
class OperationsRepository {
  public:
    // The database and the auth service come by reference and are not owned, so the caller keeps
    // both alive. The generator and the clock are shared.
    OperationsRepository(AppDatabase& database, std::shared_ptr<UuidGenerator> uuid,
                         AuthService& auth, std::shared_ptr<Clock> clock = Clock::system(),
                         RestoreHandOff restoreHandOff = {});
    ~OperationsRepository();

    // The services are built over this object's own context, so a copy would need a whole set of
    // its own. Declaring these also leaves the class without implicit moves: pass it by reference.
    OperationsRepository(const OperationsRepository&) = delete;
    OperationsRepository& operator=(const OperationsRepository&) = delete;

    // The accessors need no null check, since the constructor fills the pointers and nothing here
    // resets them.
    SettingsService& settings() { return *settings_; }
    JournalService& journal() { return *journal_; }
    JournalReads& journalReads() { return *journalReads_; }
    CardSettlementService& cardSettlement() { return *cardSettlement_; }
    SyncRepairService& syncRepair() { return *syncRepair_; }
    BackupService& backup() { return *backup_; }
    CashShiftService& cash() { return *cash_; }
    CustomerReads& customers() { return *customers_; }
    DocumentService& documents() { return *documents_; }
    DocumentReads& documentReads() { return *documentReads_; }
    SuspendedSaleService& suspendedSales() { return *suspendedSales_; }
    ReturnService& returns() { return *returns_; }
    PartyService& parties() { return *parties_; }
    CustomerHistoryReads& customerHistory() { return *customerHistory_; }
    SupplierReads& suppliers() { return *suppliers_; }
    DashboardReads& dashboard() { return *dashboard_; }
    ReportReads& reports() { return *reports_; }
    StockService& stock() { return *stock_; }
    ExpenseService& expenses() { return *expenses_; }
    SupplierPaymentService& supplierPayments() { return *supplierPayments_; }
    PurchaseOrderService& purchaseOrders() { return *purchaseOrders_; }
    CustomerPaymentService& customerPayments() { return *customerPayments_; }
    ReceivableService& receivables() { return *receivables_; }
    AuditReads& auditReads() { return *auditReads_; }
    OutboxReads& outbox() { return *outbox_; }
    // The writers' generator of business numbers, for the sync's appliers to share.
    std::shared_ptr<BusinessNumbers> businessNumbers() const;

  private:
    // Must stay the first member: the initialisers below dereference it.
    std::unique_ptr<WriteContext> context_;
    // Must stay above backup_, which is built with a reference to it.
    std::unique_ptr<SettingsService> settings_;
    std::unique_ptr<JournalService> journal_;
    std::unique_ptr<JournalReads> journalReads_;
    std::unique_ptr<CardSettlementService> cardSettlement_;
    std::unique_ptr<SyncRepairService> syncRepair_;
    std::unique_ptr<BackupService> backup_;
    std::unique_ptr<CashShiftService> cash_;
    // Must stay above customerPayments_, which is built with a reference to it.
    std::unique_ptr<CustomerReads> customers_;
    std::unique_ptr<DocumentService> documents_;
    std::unique_ptr<DocumentReads> documentReads_;
    std::unique_ptr<SuspendedSaleService> suspendedSales_;
    std::unique_ptr<ReturnService> returns_;
    std::unique_ptr<PartyService> parties_;
    std::unique_ptr<CustomerHistoryReads> customerHistory_;
    std::unique_ptr<SupplierReads> suppliers_;
    std::unique_ptr<DashboardReads> dashboard_;
    std::unique_ptr<ReportReads> reports_;
    std::unique_ptr<StockService> stock_;
    std::unique_ptr<ExpenseService> expenses_;
    std::unique_ptr<SupplierPaymentService> supplierPayments_;
    std::unique_ptr<PurchaseOrderService> purchaseOrders_;
    std::unique_ptr<CustomerPaymentService> customerPayments_;
    std::unique_ptr<ReceivableService> receivables_;
    std::unique_ptr<AuditReads> auditReads_;
    std::unique_ptr<OutboxReads> outbox_;
};

}  // namespace tavro
