#pragma once

#include "features/operations/parties/customer_reads.h"
#include "features/parties/catalog_list.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The customer list of the customers page as pure steps: the parties of one emission matched
// to one catalogue, then search, filter, sort and page; the cards, badges and the export.
namespace tavro::parties {

namespace customer_filter {
inline const QString kAll = QStringLiteral("all");
inline const QString kDebt = QStringLiteral("debt");
inline const QString kOverdue = QStringLiteral("overdue");
inline const QString kOverLimit = QStringLiteral("over_limit");
inline const QString kActive = QStringLiteral("active");
inline const QString kInactive = QStringLiteral("inactive");
inline const QString kArchived = QStringLiteral("archived");
}  // namespace customer_filter

namespace customer_sort {
inline const QString kName = QStringLiteral("name");
inline const QString kBalance = QStringLiteral("balance");
inline const QString kCredit = QStringLiteral("credit");
inline const QString kLast = QStringLiteral("last");
}  // namespace customer_sort

// What the user chose on the list; the page is clamped by the step.
struct CustomerListChoice {
    QString search;  // as typed
    QString filter = customer_filter::kAll;
    QString sort = customer_sort::kName;
    int page = 0;
    int pageSize = 25;

    // A new search, filter or page size starts on the first page; a new sort keeps the page.
    void setSearch(const QString& text) { search = text, page = 0; }
    void setFilter(const QString& key) { filter = key, page = 0; }
    void setSort(const QString& key) { sort = key; }
    void setPageSize(int size) { pageSize = size, page = 0; }
};

using CustomerCatalogIndex = PartyCatalogIndex<CustomerCatalog, CustomerCatalogRow>;
// Matches the customer list's parties to `catalog`; the search leaves out the contact.
CustomerCatalogIndex customerIndex(const std::vector<LocalParty>& parties,
                                   std::shared_ptr<const CustomerCatalog> catalog);

bool passesCustomerFilter(const LocalParty& party, const CustomerCatalogRow& figures,
                          const QString& filter);
// Search, filter, sort (equal keys keep the list's order) and page.
ListedPage customerListStep(const CustomerCatalogIndex& index, const CustomerListChoice& choice);

// Over every live row of the catalogue, whatever the search, filter and page.
struct CustomerCards {
    int64_t count = 0;
    int64_t balanceMinor = 0;
    int64_t overdueMinor = 0;
    int64_t todayCollectedMinor = 0;
    int64_t overLimitCount = 0;
    bool operator==(const CustomerCards&) const = default;
};
CustomerCards customerCards(const CustomerCatalog& catalog);

// A limit above 0 that the balance exceeds.
inline bool isOverLimit(int64_t creditLimitMinor, int64_t balanceMinor) {
    return creditLimitMinor > 0 && balanceMinor > creditLimitMinor;
}
// "بلا سقف" without a limit, "متجاوز" over it, "قريب من السقف" from 80 % of it, else "آمن".
Badge creditBadge(int64_t creditLimitMinor, int64_t balanceMinor);
// "غير محدد" for a limit of 0, the money text of limit − balance above 0, of 0 below 0.
QString availableCreditText(int64_t creditLimitMinor, int64_t balanceMinor);

// The customers export of `rows`: the byte-order mark, the header, one line per row.
QString customersCsv(const CustomerCatalogIndex& index, const std::vector<int>& rows);

}  // namespace tavro::parties
