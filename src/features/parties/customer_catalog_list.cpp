/*
 * Works on row numbers of a CustomerCatalogIndex instead of copying customers around.
 * customerListStep narrows the numbers with the search and passesCustomerFilter, orders them and
 * works out the page window; customersCsv later reads the same numbers back through the index, so
 * they must be used with the index they came from. customerCards goes over the catalogue itself
 * and therefore ignores the user's choice. The credit helpers turn a limit and a balance, both in
 * minor units, into cell content.
 */
#include "features/parties/customer_catalog_list.h"

#include "core/text/csv.h"
#include "core/text/money_text.h"

#include <algorithm>

namespace tavro::parties {

CustomerCatalogIndex customerIndex(const std::vector<LocalParty>& parties,
                                   std::shared_ptr<const CustomerCatalog> catalog) {
    return CustomerCatalogIndex(parties, std::move(catalog),
                                CustomerCatalogIndex::Contacts::Ignored);
}

bool passesCustomerFilter(const LocalParty& party, const CustomerCatalogRow& figures,
                          const QString& filter) {
    using namespace customer_filter;
    if (filter == kArchived) return isArchived(party);
    // Tested before the archived check below, so "all" lists archived customers too, while the
    // filters after it see live customers only. An unknown key ends at the last line and lists
    // every live customer.
    if (filter == kAll) return true;
    if (isArchived(party)) return false;
    if (filter == kDebt) return figures.balanceMinor > 0;
    if (filter == kOverdue) return figures.overdueMinor > 0;
    if (filter == kOverLimit) return isOverLimit(party.creditLimitMinor, figures.balanceMinor);
    if (filter == kActive) return party.isActive;
    if (filter == kInactive) return !party.isActive;
    return true;
}

ListedPage customerListStep(const CustomerCatalogIndex& index, const CustomerListChoice& choice) {
    ListedPage out;
    out.rows = searchAndFilter(index, choice.search, [&](int row) {
        return passesCustomerFilter(index.party(row), index.figures(row), choice.filter);
    });
    using namespace customer_sort;
    if (choice.sort == kBalance) {
        sortDescending(out.rows, [&](int r) { return index.figures(r).balanceMinor; });
    } else if (choice.sort == kCredit) {
        sortDescending(out.rows, [&](int r) { return index.party(r).creditLimitMinor; });
    } else if (choice.sort == kLast) {
        // Read once for the whole sort: a clock read inside the key could give one row two
        // different keys and make the order inconsistent.
        const int64_t noDate = localEpochSeconds();
        sortDescending(
            out.rows, [&](int r) { return dateSortKey(index.figures(r).lastInvoiceDate, noDate); });
    } else {
        sortByName(index, out.rows);
    }
    // out.rows keeps every match; the window only describes the page. At least 1 is passed on, so
    // a page size of 0 or less never reaches pageWindow.
    out.window = documents::pageWindow(static_cast<int>(out.rows.size()), choice.page,
                                       std::max(1, choice.pageSize));
    return out;
}

CustomerCards customerCards(const CustomerCatalog& catalog) {
    CustomerCards cards;
    cards.todayCollectedMinor = catalog.todayCollectedMinor;
    for (const CustomerCatalogRow& row : catalog.rows) {
        // Archived customers count in no sum here, but todayCollectedMinor above is taken over
        // from the catalogue as it is.
        if (isArchived(row.party)) continue;
        ++cards.count;
        cards.balanceMinor += row.balanceMinor;
        cards.overdueMinor += row.overdueMinor;
        if (isOverLimit(row.party.creditLimitMinor, row.balanceMinor)) ++cards.overLimitCount;
    }
    return cards;
}

Badge creditBadge(int64_t creditLimitMinor, int64_t balanceMinor) {
    // Must come first: it also keeps a limit of 0 out of the division below.
    if (creditLimitMinor <= 0) return {QStringLiteral("بلا سقف"), Tone::Grey};
    if (balanceMinor > creditLimitMinor) return {QStringLiteral("متجاوز"), Tone::Red};
    // Divided as doubles, since whole numbers would give 0 for any balance below the limit. With a
    // limit of 1000, a balance of 799 is green, 800 to 1000 amber and 1001 already red.
    if (static_cast<double>(balanceMinor) / static_cast<double>(creditLimitMinor) >= 0.8)
        return {QStringLiteral("قريب من السقف"), Tone::Amber};
    return {QStringLiteral("آمن"), Tone::Green};
}

QString availableCreditText(int64_t creditLimitMinor, int64_t balanceMinor) {
    if (creditLimitMinor == 0) return QStringLiteral("غير محدد");
    // Over the limit the result is negative: limit 1000 and balance 1200 give the text of -200.
    return moneyText(creditLimitMinor > 0 ? creditLimitMinor - balanceMinor : 0);
}

QString customersCsv(const CustomerCatalogIndex& index, const std::vector<int>& rows) {
    csv::CsvText out(QStringLiteral(
        "الرمز,الاسم,الهاتف,الرصيد,سقف الائتمان,المتأخر,إجمالي المبيعات,عدد الفواتير"));
    for (int row : rows) {
        const LocalParty& p = index.party(row);
        const CustomerCatalogRow& f = index.figures(row);
        // The eight fields must stay in the order of the header above. A missing phone becomes an
        // empty field, so the later columns do not shift.
        out.addLine({csv::quoted(p.code), csv::quoted(p.name),
                     csv::quoted(p.phone.value_or(QString())), csv::amount(f.balanceMinor),
                     csv::amount(p.creditLimitMinor), csv::amount(f.overdueMinor),
                     csv::amount(f.salesMinor), QString::number(f.invoiceCount)});
    }
    return out.text();
}

}  // namespace tavro::parties
