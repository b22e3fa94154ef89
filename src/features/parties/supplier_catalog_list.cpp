/*
 * Works out which suppliers a list shows and in what order, and derives the totals cards, the
 * archive message and the CSV export. supplierListStep() runs search and filter together, then
 * sorts, then picks the page, handling row numbers rather than copies of the suppliers. Those
 * numbers have meaning only with the index they came from, so suppliersCsv() must be given the
 * same pair. Nothing is kept between calls.
 */
#include "features/parties/supplier_catalog_list.h"

#include "core/text/csv.h"

namespace tavro::parties {

SupplierCatalogIndex supplierIndex(const std::vector<LocalParty>& parties,
                                   std::shared_ptr<const SupplierCatalog> catalog) {
    return SupplierCatalogIndex(parties, std::move(catalog),
                                SupplierCatalogIndex::Contacts::Searched);
}

// The order of the tests is the rule. Archived suppliers pass only under "archived" and "all", so
// those keys are settled before the general rejection of archived ones. An archived supplier with
// 500 due is thus left out of "due". The amounts must be above zero to count, and an unknown key
// lets every supplier through that is not archived.
bool passesSupplierFilter(const LocalParty& party, const SupplierCatalogRow& figures,
                          const QString& filter) {
    using namespace supplier_filter;
    if (filter == kArchived) return isArchived(party);
    if (filter == kAll) return true;
    if (isArchived(party)) return false;
    if (filter == kActive) return party.isActive;
    if (filter == kInactive) return !party.isActive;
    if (filter == kDue) return figures.dueMinor > 0;
    if (filter == kOverdue) return figures.overdueMinor > 0;
    return true;
}

ListedPage supplierListStep(const SupplierCatalogIndex& index, const SupplierListChoice& choice) {
    ListedPage out;
    out.rows = searchAndFilter(index, choice.search, [&](int row) {
        return passesSupplierFilter(index.party(row), index.figures(row), choice.filter);
    });
    using namespace supplier_sort;
    const auto figure = [&](int64_t SupplierCatalogRow::*field) {
        sortDescending(out.rows, [&](int r) { return index.figures(r).*field; });
    };
    const auto latest = [&](std::optional<QDateTime> SupplierCatalogRow::*field) {
        const int64_t noDate = localEpochSeconds();
        sortDescending(out.rows,
                       [&](int r) { return dateSortKey(index.figures(r).*field, noDate); });
    };
    // supplier_filter has a kDue and a kOverdue too, so the using directives stay inside their
    // functions; both in one scope would make these names ambiguous. An unknown sort key falls
    // through to sorting by name.
    if (choice.sort == kDue) {
        figure(&SupplierCatalogRow::dueMinor);
    } else if (choice.sort == kPurchases) {
        figure(&SupplierCatalogRow::purchasesMinor);
    } else if (choice.sort == kOverdue) {
        figure(&SupplierCatalogRow::overdueMinor);
    } else if (choice.sort == kLast) {
        latest(&SupplierCatalogRow::lastPurchaseDate);
    } else if (choice.sort == kPayment) {
        latest(&SupplierCatalogRow::lastPaymentDate);
    } else {
        sortByName(index, out.rows);
    }
    // The window comes last because it depends on the filtered count. `rows` keeps every match,
    // not just the page, and a page size of zero or less is raised to 1.
    out.window = documents::pageWindow(static_cast<int>(out.rows.size()), choice.page,
                                       std::max(1, choice.pageSize));
    return out;
}

SupplierCards supplierCards(const SupplierCatalog& catalog) {
    SupplierCards cards;
    for (const SupplierCatalogRow& row : catalog.rows) {
        if (isArchived(row.party)) continue;
        ++cards.count;
        cards.purchasesMinor += row.purchasesMinor;
        cards.paidMinor += row.paidMinor;
        cards.dueMinor += row.dueMinor;
        cards.overdueMinor += row.overdueMinor;
    }
    return cards;
}

// The refusal clause brings its own full stop, so one is added before the failure text only when
// that clause is absent. With 3 archived, 0 refused and a failure, the result is the count, a
// stop, a space and the failure.
QString bulkArchiveMessage(int archived, int refusedForDues, const QString& firstFailure) {
    QString text =
        QStringLiteral("تمت أرشفة ") + QString::number(archived) + QStringLiteral(" مورد");
    if (refusedForDues > 0)
        text += QStringLiteral(" وتعذر أرشفة ") + QString::number(refusedForDues) +
                QStringLiteral(" لوجود مستحقات.");
    if (!firstFailure.isEmpty()) {
        if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
        text += QLatin1Char(' ') + firstFailure;
    }
    return text;
}

// Recognises the refusal by its opening sentence alone, so that sentence must stay identical to
// the one the refusal is raised with; text after it does not matter.
bool isDuesRefusal(const QString& message) {
    return message.startsWith(QStringLiteral("لا يمكن الأرشفة قبل تسوية الأرصدة."));
}

QString suppliersCsv(const SupplierCatalogIndex& index, const std::vector<int>& rows) {
    csv::CsvText out(QStringLiteral(
        "الرمز,المورد,الهاتف,جهة الاتصال,المشتريات,المدفوعات,المستحق,المتأخر,عدد الفواتير"));
    // The nine fields must follow the header's order. Lines keep the order of `rows`, and a
    // missing phone or contact becomes an empty field.
    for (int row : rows) {
        const LocalParty& p = index.party(row);
        const SupplierCatalogRow& f = index.figures(row);
        out.addLine({csv::quoted(p.code), csv::quoted(p.name),
                     csv::quoted(p.phone.value_or(QString())),
                     csv::quoted(p.contactName.value_or(QString())), csv::amount(f.purchasesMinor),
                     csv::amount(f.paidMinor), csv::amount(f.dueMinor), csv::amount(f.overdueMinor),
                     QString::number(f.invoiceCount)});
    }
    return out.text();
}

}  // namespace tavro::parties
