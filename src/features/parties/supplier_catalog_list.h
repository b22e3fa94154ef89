#pragma once

#include "features/operations/parties/supplier_reads.h"
#include "features/parties/catalog_list.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The supplier list of the suppliers page as pure steps: the parties of one emission matched to
// one catalogue, then search, filter, sort and page; the cards and the export.
namespace tavro::parties {

namespace supplier_filter {
inline const QString kAll = QStringLiteral("all");
inline const QString kActive = QStringLiteral("active");
inline const QString kDue = QStringLiteral("due");
inline const QString kOverdue = QStringLiteral("overdue");
inline const QString kInactive = QStringLiteral("inactive");
inline const QString kArchived = QStringLiteral("archived");
}  // namespace supplier_filter

namespace supplier_sort {
inline const QString kName = QStringLiteral("name");
inline const QString kDue = QStringLiteral("due");
inline const QString kPurchases = QStringLiteral("purchases");
inline const QString kOverdue = QStringLiteral("overdue");
inline const QString kLast = QStringLiteral("last");
inline const QString kPayment = QStringLiteral("payment");
}  // namespace supplier_sort

struct SupplierListChoice {
    QString search;  // as typed
    QString filter = supplier_filter::kActive;
    QString sort = supplier_sort::kName;
    int page = 0;
    int pageSize = 25;

    // A new search, filter or page size starts on the first page; a new sort keeps the page.
    void setSearch(const QString& text) { search = text, page = 0; }
    void setFilter(const QString& key) { filter = key, page = 0; }
    void setSort(const QString& key) { sort = key; }
    void setPageSize(int size) { pageSize = size, page = 0; }
};

using SupplierCatalogIndex = PartyCatalogIndex<SupplierCatalog, SupplierCatalogRow>;
// Matches the supplier list's parties to `catalog`; the search looks at the contact too.
SupplierCatalogIndex supplierIndex(const std::vector<LocalParty>& parties,
                                   std::shared_ptr<const SupplierCatalog> catalog);

bool passesSupplierFilter(const LocalParty& party, const SupplierCatalogRow& figures,
                          const QString& filter);
// Search, filter, sort (equal keys keep the list's order) and page.
ListedPage supplierListStep(const SupplierCatalogIndex& index, const SupplierListChoice& choice);

// Over the catalogue rows of every supplier not archived, whatever the search, filter and page.
struct SupplierCards {
    int64_t count = 0;
    int64_t purchasesMinor = 0;
    int64_t paidMinor = 0;
    int64_t dueMinor = 0;
    int64_t overdueMinor = 0;
    bool operator==(const SupplierCards&) const = default;
};
SupplierCards supplierCards(const SupplierCatalog& catalog);

// What an archive of the selection reports: the archived count, the refusals for dues, and
// the first other failure's text at the end (a missing right is no due).
QString bulkArchiveMessage(int archived, int refusedForDues, const QString& firstFailure);
// Whether a refusal of deleteParty is the one for a balance or a due left to settle.
bool isDuesRefusal(const QString& message);

// The suppliers export of `rows`: the byte-order mark, the header, one line per row.
QString suppliersCsv(const SupplierCatalogIndex& index, const std::vector<int>& rows);

}  // namespace tavro::parties
