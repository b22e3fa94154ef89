#pragma once

#include "core/database/app_database.h"
#include "features/operations/parties/customer_history_reads.h"
#include "features/operations/read_context.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavro {

// What the shop owes one supplier over his live posted purchases.
struct SupplierAccountSummary {
    // His purchases less what his returns left unpaid.
    int64_t purchasesMinor = 0;
    // His payments plus what was paid at entry on those purchases.
    int64_t paidMinor = 0;
    // Purchases − paid; negative when he was overpaid.
    int64_t dueMinor = 0;
    int64_t averageInvoiceMinor = 0;
    bool operator==(const SupplierAccountSummary&) const = default;
};

// One supplier's figures in the catalogue.
struct SupplierCatalogRow {
    LocalParty party;
    int64_t purchasesMinor =
        0;  // his live purchases of every status, less what returns left unpaid
    int64_t paidMinor = 0;
    int64_t dueMinor = 0;      // purchases − paid
    int64_t overdueMinor = 0;  // unpaid rests past their due date (or 30 days after the date)
    int64_t invoiceCount = 0;
    int64_t linkedProductCount = 0;
    int64_t openOrderCount = 0;  // orders neither received nor cancelled
    std::optional<QDateTime> nextDueDate = std::nullopt;
    std::optional<QDateTime> lastPurchaseDate = std::nullopt;
    std::optional<QDateTime> lastPaymentDate = std::nullopt;
    bool operator==(const SupplierCatalogRow&) const = default;
};

// Every supplier (archived ones included) in stored order.
struct SupplierCatalog {
    std::vector<SupplierCatalogRow> rows;

    // The row of a supplier, or null.
    const SupplierCatalogRow* find(const QString& partyId) const;

  private:
    friend class SupplierReads;
    QHash<QString, size_t> index_;
};

// The due rule, for writers that check it inside their own transactions.
namespace supplier_due {

SupplierAccountSummary summaryOf(AppDatabase& database, const QString& supplierId);

}  // namespace supplier_due

// The reads of what the shop owes its suppliers. Nothing here writes.
class SupplierReads {
  public:
    explicit SupplierReads(ReadContext context);

    SupplierAccountSummary supplierSummary(const QString& supplierId);
    SupplierCatalog supplierCatalog();
    // Purchases (every status) on the debit side, payments and what was paid at entry on the
    // credit side, over the local days of [from, to].
    CustomerStatement supplierStatement(const std::optional<QDateTime>& from,
                                        const LocalParty& party,
                                        const std::optional<QDateTime>& to);
    // Latest payment date first.
    std::vector<LocalSupplierPayment> supplierPayments(const QString& supplierId);
    // His live purchases of every status, latest first.
    std::vector<LocalDocument> supplierPurchases(const QString& supplierId);
    // His live posted purchases not fully paid, earliest first.
    std::vector<LocalDocument> outstandingSupplierInvoices(const QString& supplierId);
    // The active, live products linked to him, by name.
    std::vector<LocalProduct> getProductsForSupplier(const QString& supplierId);

  private:
    ReadContext context_;
};

}  // namespace tavro
