// The dashboard and report figures come from aggregate SQL; here they are compared, field by
// field and key by key, with the same figures computed the plain way, row by row over whole
// tables, on generated shops whose documents crowd around the daylight-saving changes of
// Asia/Jerusalem (2024-03-29 02:00 forward, 2024-10-27 02:00 back).
#include "support/operations_fixture.h"

#include "core/text/rounding.h"
#include "features/operations/figures/dashboard_reads.h"
#include "features/operations/figures/journal_reads.h"
#include "features/operations/figures/report_reads.h"
#include "features/operations/stock/stock_service.h"
#include "features/operations/trade/document_reads.h"
#include "features/products/product_repository.h"

#include <QDate>
#include <QRandomGenerator>
#include <QTime>

#include <algorithm>
#include <map>
#include <set>

namespace tavro::test {
namespace {

using Sums = std::vector<std::pair<QString, int64_t>>;

// Keys stay in the order they first appear: cash 5, card 3, cash 2 gives (cash, 7), (card, 3). The
// results are compared as vectors, so the order in which callers feed rows in is part of the
// expected figure, and a sorted map here would change it.
void addTo(Sums& sums, const QString& key, int64_t amount) {
    for (auto& [k, v] : sums)
        if (k == key) {
            v += amount;
            return;
        }
    sums.push_back({key, amount});
}

// Half-open, so a row dated exactly at a boundary belongs to one of two adjoining periods. The
// period before ends at `from`, where the current one starts; with both ends included, such a row
// would count in both.
bool inside(const QDateTime& at, const QDateTime& from, const QDateTime& to) {
    return at >= from && at < to;
}

// No zone is given, so the result is in the process's local time. The cases built on the clock
// changes hold only while that zone is Asia/Jerusalem.
QDateTime local(int y, int m, int d, int h = 0, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Every table the figures read, whole, in stored order.
struct Shop {
    // Payments and lines below are loaded whole, including those of drafts and deleted documents.
    // They count only when reached through a document held in this vector.
    std::vector<LocalDocument> documents;  // live ones only
    std::vector<LocalDocumentLine> lines;
    std::vector<LocalDocumentPayment> payments;
    std::vector<LocalExpense> expenses;  // live ones only
    std::vector<LocalParty> parties;
    std::vector<LocalProduct> products;
    std::vector<LocalStockMovement> movements;
    std::vector<LocalJournalEntry> entries;
    std::vector<LocalJournalLine> journalLines;
    std::vector<LocalAccount> accounts;
    int64_t suspended = 0;
    int64_t syncErrors = 0;

    // Takes a snapshot: rows written afterwards are not seen, so a test that writes has to build a
    // new Shop before comparing. Entries, journal lines and accounts are read without an order
    // because they are only summed or looked up, while the order of documents and payments shows
    // in the results.
    explicit Shop(AppDatabase& db) {
        const db::OrderingTerm stored{QStringLiteral("rowid"), false};
        // Posted and not deleted is decided once here, so the calculations below do not test
        // either condition on documents again. Reading by rowid is what later lets equal dates be
        // settled by the order of storage.
        for (auto& d : db.select(db.documents()).orderBy({stored}).get())
            if (d.status == QLatin1String("posted") && !d.deletedAt) documents.push_back(d);
        lines = db.select(db.documentLines()).orderBy({stored}).get();
        payments = db.select(db.documentPayments()).orderBy({stored}).get();
        for (auto& e : db.select(db.expenses()).orderBy({stored}).get())
            if (!e.deletedAt) expenses.push_back(e);
        parties = db.select(db.parties()).orderBy({stored}).get();
        products = db.select(db.products()).orderBy({stored}).get();
        movements = db.select(db.stockMovements()).orderBy({stored}).get();
        entries = db.select(db.journalEntries()).get();
        journalLines = db.select(db.journalLines()).get();
        accounts = db.select(db.accounts()).get();
        suspended = static_cast<int64_t>(db.select(db.suspendedSales()).get().size());
        // Pending rows are not errors; the generator writes them too, so a read that counted the
        // whole outbox would differ.
        for (const auto& row : db.select(db.syncOutbox()).get())
            if (row.status == QLatin1String("failed") || row.status == QLatin1String("conflict"))
                ++syncErrors;
    }

    // Returns inactive and deleted products as well, and null when no row has the id. Callers must
    // handle null, since one test deletes a product whose movements remain. The pointer is into
    // `products` and lives as long as the Shop.
    const LocalProduct* product(const QString& id) const {
        for (const auto& p : products)
            if (p.id == id) return &p;
        return nullptr;
    }
    // The pointers refer to elements of `lines`, so they must not outlive the Shop. A document
    // without lines gives an empty list.
    std::vector<const LocalDocumentLine*> linesOf(const LocalDocument& d) const {
        std::vector<const LocalDocumentLine*> out;
        for (const auto& l : lines)
            if (l.documentId == d.id) out.push_back(&l);
        return out;
    }
    // All-time balance from posted entries, given the sign of the account's normal side. Debits of
    // 100 and credits of 30 give 70 on a debit account and -70 on a credit account. An unknown
    // account gives 0.
    int64_t balance(const QString& accountId) const {
        // The status is on the entry, not on its lines, so the posted ids are gathered first. A
        // line whose entry is a draft, or has no row, is left out.
        std::set<QString> posted;
        for (const auto& e : entries)
            if (e.status == QLatin1String("posted")) posted.insert(e.id);
        int64_t debit = 0, credit = 0;
        for (const auto& l : journalLines)
            if (l.accountId == accountId && posted.count(l.journalEntryId)) {
                debit += l.debitMinor;
                credit += l.creditMinor;
            }
        for (const auto& a : accounts)
            if (a.id == accountId)
                return a.normalBalance == QLatin1String("debit") ? debit - credit : credit - debit;
        return 0;
    }
    // Sums over all warehouses and all dates. A product without movements has no key, which
    // callers read as 0, while one whose movements cancel out keeps a key with the value 0.
    std::map<QString, int64_t> stock() const {
        std::map<QString, int64_t> out;
        for (const auto& m : movements) out[m.productId] += m.quantityMilli;
        return out;
    }
    // Newest first; of equal dates the one stored last.
    std::vector<const LocalDocument*> newestFirst() const {
        // The list is filled backwards before the stable sort. Equal dates keep that reversed
        // order, which puts the later stored document ahead; an unstable sort would leave ties
        // undefined.
        std::vector<const LocalDocument*> out;
        for (auto it = documents.rbegin(); it != documents.rend(); ++it) out.push_back(&*it);
        std::stable_sort(out.begin(), out.end(), [](const auto* a, const auto* b) {
            return a->documentDate > b->documentDate;
        });
        return out;
    }
};

// Cost of a document's lines, each rounded on its own: a sale's adds, a return's (absolute
// quantity) takes off.
int64_t signedCost(const Shop& shop, const LocalDocument& d) {
    // Three lines of quantity 1250 at cost 333 are 416.25 each and round to 416, giving 1248,
    // while rounding their sum of 1248.75 would give 1249. Any type but a sale takes the
    // subtracting branch, so callers must skip purchases and purchase returns before calling this.
    int64_t cost = 0;
    for (const auto* l : shop.linesOf(d)) {
        if (d.documentType == QLatin1String("sale"))
            cost += mulDivRound(l->quantityMilli, l->unitCostSnapshotMinor, 1000);
        else
            cost -= mulDivRound(std::abs(l->quantityMilli), l->unitCostSnapshotMinor, 1000);
    }
    return cost;
}

// The instant is turned into local time before its date is taken, so a document just after local
// midnight falls on the new day even if it is still the day before in UTC.
QDateTime dayOf(const QDateTime& at) {
    return at.toLocalTime().date().startOfDay();
}

// Minutes and seconds are taken off the instant rather than a new time being built from date and
// hour. On 27 October 01:30 occurs twice, an hour apart, and subtracting 30 minutes from each
// gives two separate hours; rebuilding 01:00 from its parts would merge them.
QDateTime hourOf(const QDateTime& at) {
    const QTime t = at.toLocalTime().time();
    return at.addSecs(-(t.minute() * 60 + t.second())).toLocalTime();
}

// The previous period in local calendar days when both ends share a local time of day.
QDateTime previousFrom(const QDateTime& from, const QDateTime& to) {
    // Calendar days are counted because a local day may have 23 or 25 hours. For 29 to 30 March
    // the result is 28 March 00:00; taking off the 23 elapsed hours would give 28 March 01:00 and
    // lose an hour of documents.
    const QDateTime f = from.toLocalTime(), t = to.toLocalTime();
    const int64_t days = f.date().daysTo(t.date());
    if (days > 0 && f == f.date().startOfDay() && t == t.date().startOfDay())
        return f.date().addDays(-days).startOfDay();
    // Both ends at the same time of day, though not at the day's start: the date moves back and
    // the wall-clock time stays, whatever the elapsed hours are.
    if (days > 0 && f.time() == t.time()) return QDateTime(f.date().addDays(-days), f.time());
    // Otherwise the elapsed length is repeated. From 26 October 13:07:11 to 28 October 09:45 is
    // 45:37:49 with the extra hour, so the earlier period starts on 24 October at 15:29:22.
    // Periods within one date also end up here.
    return from.addMSecs(-from.msecsTo(to));
}

// The type test sits in the middle of the loop on purpose of what counts where: ids are taken from
// documents of all types, whereas sales, returns and cost come from sales and sale returns alone.
DashboardPeriod naivePeriod(const Shop& shop, const QDateTime& a, const QDateTime& b) {
    DashboardPeriod p;
    std::set<QString> ids;
    for (const auto* d : shop.newestFirst()) {
        if (!inside(d->documentDate, a, b)) continue;
        // Recorded before the type is looked at, so payments on purchases and purchase returns in
        // the period are part of the payment totals.
        ids.insert(d->id);
        if (d->documentType == QLatin1String("sale")) {
            p.salesMinor += d->totalMinor;
            ++p.saleCount;
        } else if (d->documentType == QLatin1String("sale_return")) {
            // Returns count by size, whatever sign they are stored with, while a sale's total is
            // added as it stands. The generator makes totals down to -2000, so the two rules give
            // different results.
            p.returnsMinor += std::abs(d->totalMinor);
        } else {
            continue;
        }
        p.costMinor += signedCost(shop, *d);
    }
    for (const auto& e : shop.expenses)
        if (inside(e.expenseDate, a, b)) p.expensesMinor += e.amountMinor;
    // Payments are walked in stored order, not in document order, and that fixes which method
    // comes first in the result. The payment's own date plays no part; its document's date
    // decides.
    for (const auto& pay : shop.payments)
        if (ids.count(pay.documentId)) addTo(p.paymentsByMethod, pay.method, pay.amountMinor);
    // A vector rather than a map, since the expected order of days is that of first appearance and
    // not the calendar's.
    std::vector<std::pair<QDateTime, int64_t>> days;
    auto addDay = [&](const QDateTime& day, int64_t amount) {
        for (auto& [k, v] : days)
            if (k == day) {
                v += amount;
                return;
            }
        days.push_back({day, amount});
    };
    for (const auto* d : shop.newestFirst())
        if (inside(d->documentDate, a, b) && d->documentType == QLatin1String("sale"))
            addDay(dayOf(d->documentDate), d->totalMinor);
    // A second pass, after the sales. A day that has sales is reduced in place, and a day with
    // returns alone is appended behind the sale days with a negative value. Merging both passes
    // into one would change the order compared.
    for (const auto* d : shop.newestFirst())
        if (inside(d->documentDate, a, b) && d->documentType == QLatin1String("sale_return"))
            addDay(dayOf(d->documentDate), -std::abs(d->totalMinor));
    p.salesByDay = days;
    return p;
}

DashboardSummary naiveDashboard(const Shop& shop, const QDateTime& from, const QDateTime& to,
                                const QDateTime& now) {
    // The two periods meet at `from`. Stock, balances, counts and activities below ignore the
    // period altogether; the best-selling products are limited to it.
    DashboardSummary s;
    s.current = naivePeriod(shop, from, to);
    s.previous = naivePeriod(shop, previousFrom(from, to), from);
    const auto stock = shop.stock();
    // Value is rounded per product and then summed. Inactive and deleted products with movements
    // are included, a product without a row is valued at 0, and negative stock lowers the sum. The
    // report values active, undeleted products only.
    for (const auto& [id, quantity] : stock) {
        const auto* p = shop.product(id);
        s.stockValueMinor += mulDivRound(quantity, p ? p->purchasePriceMinor : 0, 1000);
    }
    for (const auto& p : shop.products) {
        const auto it = stock.find(p.id);
        const int64_t q = it == stock.end() ? 0 : it->second;
        // The limit is inclusive: with a minimum of 1000, stock of exactly 1000 is low. A product
        // with no movements counts as 0 and is therefore low even at a minimum of 0. Deletion is
        // not looked at in either count.
        if (p.isActive && p.trackInventory && p.minimumStockMilli >= q) ++s.lowStockCount;
        // Null, empty and blank barcodes all count as missing. trimmed() also removes tabs and
        // no-break spaces, so an SQL test that strips plain spaces alone would disagree.
        if (p.isActive && (!p.barcode || p.barcode->trimmed().isEmpty())) ++s.missingBarcodeCount;
    }
    // A party of kind "both" adds one to each count, so the two counts may exceed the number of
    // live parties when summed.
    for (const auto& p : shop.parties) {
        if (p.deletedAt) continue;
        if (p.kind == QLatin1String("customer") || p.kind == QLatin1String("both"))
            ++s.customerCount;
        if (p.kind == QLatin1String("supplier") || p.kind == QLatin1String("both"))
            ++s.supplierCount;
    }
    // These balances cover all time: the dates of the period do not narrow them.
    s.receivablesMinor = shop.balance(chart::kReceivables);
    s.payablesMinor = shop.balance(chart::kPayables);
    s.cashMinor = shop.balance(chart::kCashBox);
    s.suspendedSaleCount = shop.suspended;
    s.syncErrorCount = shop.syncErrors;
    // The latest six live documents of any type, taken over all time rather than the period.
    for (const auto* d : shop.newestFirst()) {
        if (s.activities.size() == 6) break;
        // The prefix test covers sale returns as well as sales; other types get the second label.
        // The label remains when the document has no party or the party has no row. A deleted
        // party still gives its name, because deletedAt is not tested below.
        QString name = d->documentType.startsWith(QLatin1String("sale"))
                           ? QStringLiteral("بيع نقدي")
                           : QStringLiteral("مورد غير محدد");
        for (const auto& p : shop.parties)
            if (d->partyId && p.id == *d->partyId) name = p.name;
        s.activities.push_back({d->documentNumber, name, d->totalMinor, d->documentDate});
    }
    // Keyed by product id, so the ranking starts in id order and the stable sort leaves products
    // with equal quantities by ascending id. Returns do not reduce the quantity sold.
    std::map<QString, int64_t> sold;
    for (const auto& d : shop.documents)
        if (d.documentType == QLatin1String("sale") && inside(d.documentDate, from, to))
            for (const auto* l : shop.linesOf(d)) sold[l->productId] += l->quantityMilli;
    std::vector<std::pair<QString, int64_t>> ranked(sold.begin(), sold.end());
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    // Ranking happens before the products are looked up. Inactive or deleted ones keep their
    // place, and one without a row is shown by its id, unlike in the report.
    for (const auto& [id, quantity] : ranked) {
        if (s.topProducts.size() == 5) break;
        const auto* p = shop.product(id);
        s.topProducts.push_back({p ? p->name : id, quantity});
    }
    // Compared for equality with the dashboard's own time, so `now` has to be the same instant as
    // the one the repository's clock gives.
    s.generatedAt = now.toLocalTime();
    return s;
}

// From 200 to 150 gives -25. The divisor keeps its sign, so from -200 to -100 gives -50. The cast
// makes the division a floating one; between integers it would drop the fraction before the
// multiplication by 100.
double naiveChange(int64_t current, int64_t previous) {
    if (previous != 0) return (current - previous) / static_cast<double>(previous) * 100;
    // There is no ratio to a zero base: any nonzero value, negative ones included, is reported as
    // 100, and zero to zero as 0.
    return current != 0 ? 100 : 0;
}

// Shares the previous-period, cost and balance helpers with the dashboard but differs in its
// rules: it nets returns from sales, adds uncovered paid amounts to the payments, sorts its time
// buckets and leaves out inactive and deleted products.
DashboardSummaryV2 naiveReport(const Shop& shop, const QDateTime& from, const QDateTime& to) {
    struct Totals {
        int64_t sales = 0, returns = 0, cost = 0, count = 0, expenses = 0;
    };
    // Run for both periods, so the percentages compare sums made by the same rules. Order does not
    // matter here because only sums and a count come out.
    auto totals = [&](const QDateTime& a, const QDateTime& b) {
        Totals t;
        for (const auto& d : shop.documents) {
            if (!inside(d.documentDate, a, b)) continue;
            if (d.documentType == QLatin1String("sale")) {
                t.sales += d.totalMinor;
                ++t.count;
            } else if (d.documentType == QLatin1String("sale_return")) {
                t.returns += std::abs(d.totalMinor);
            } else {
                continue;
            }
            t.cost += signedCost(shop, d);
        }
        for (const auto& e : shop.expenses)
            if (inside(e.expenseDate, a, b)) t.expenses += e.amountMinor;
        return t;
    };
    const Totals now = totals(from, to);
    const Totals before = totals(previousFrom(from, to), from);
    DashboardSummaryV2 s;
    // Each figure builds on the one before: sales 1000, returns 100, cost 600 and expenses 50 give
    // net 900, gross 300 and net profit 250. Changing the order of these assignments would use
    // fields not yet set.
    s.netSalesMinor = now.sales - now.returns;
    s.returnsMinor = now.returns;
    s.costMinor = now.cost;
    s.grossProfitMinor = s.netSalesMinor - s.costMinor;
    s.expensesMinor = now.expenses;
    s.netProfitMinor = s.grossProfitMinor - s.expensesMinor;
    s.saleCount = now.count;
    // Net of returns, but divided by the number of sales alone, in integer division: 901 over 2
    // sales is 450. The zero test prevents a division by zero in periods without sales.
    s.averageInvoiceMinor = now.count ? s.netSalesMinor / now.count : 0;
    const int64_t previousNet = before.sales - before.returns;
    s.salesChangePercent = naiveChange(s.netSalesMinor, previousNet);
    // The second argument is the earlier net profit, put together in the same way as the current
    // one: net sales less cost less expenses.
    s.netProfitChangePercent =
        naiveChange(s.netProfitMinor, previousNet - before.cost - before.expenses);
    s.expensesChangePercent = naiveChange(s.expensesMinor, before.expenses);
    std::set<QString> ids;
    for (const auto& d : shop.documents) {
        // Counted before the period test, so it covers live documents of all dates. Both "pending"
        // and "conflict" count as unsynced.
        if (d.syncStatus != QLatin1String("synced")) ++s.unsyncedDocumentCount;
        if (!inside(d.documentDate, from, to)) continue;
        ids.insert(d.id);
        if (d.documentType == QLatin1String("purchase")) {
            s.purchasesMinor += d.totalMinor;
            ++s.purchaseCount;
        }
    }
    for (const auto& pay : shop.payments)
        if (ids.count(pay.documentId)) addTo(s.paymentsByMethod, pay.method, pay.amountMinor);
    // Comes after the recorded payments, because the order of methods is compared. A sale with 100
    // paid and rows for 60 adds 40 under the document's own method. When the rows reach or exceed
    // the paid amount nothing is added, and no negative amount arises.
    for (const auto& d : shop.documents) {
        if (!inside(d.documentDate, from, to) || d.documentType != QLatin1String("sale")) continue;
        int64_t covered = 0;
        for (const auto& pay : shop.payments)
            if (pay.documentId == d.id) covered += pay.amountMinor;
        if (d.paidMinor - covered >= 1)
            addTo(s.paymentsByMethod, d.paymentMethod, d.paidMinor - covered);
    }
    // Measured in elapsed time, with 48 hours included. 28 to 30 March lasts 47 hours and goes by
    // hour; 26 to 28 October covers two dates as well but lasts 49 hours and goes by day.
    const bool hourly = from.msecsTo(to) <= int64_t{48} * 3600 * 1000;
    // The map sorts the buckets by instant, so the two 01:00 hours of the autumn change stay apart
    // and in sequence. Hours or days without a sale or return get no bucket; one whose amounts
    // cancel out stays with 0.
    std::map<QDateTime, int64_t> buckets;
    for (const auto& d : shop.documents) {
        if (!inside(d.documentDate, from, to)) continue;
        const QDateTime key = hourly ? hourOf(d.documentDate) : dayOf(d.documentDate);
        if (d.documentType == QLatin1String("sale")) buckets[key] += d.totalMinor;
        if (d.documentType == QLatin1String("sale_return")) buckets[key] -= std::abs(d.totalMinor);
    }
    for (const auto& [key, value] : buckets) s.dailyValues.push_back({key, value});
    // Keyed by id and ranked by money, where the dashboard ranks by quantity. Products with equal
    // sales stay in id order through the stable sort.
    std::map<QString, DashboardTopProductV2> top;
    for (const auto& d : shop.documents)
        if (d.documentType == QLatin1String("sale") && inside(d.documentDate, from, to))
            for (const auto* l : shop.linesOf(d)) {
                auto& t = top[l->productId];
                t.salesMinor += l->lineTotalMinor;
                t.quantityMilli += l->quantityMilli;
                t.costMinor += mulDivRound(l->quantityMilli, l->unitCostSnapshotMinor, 1000);
            }
    std::vector<DashboardTopProductV2> ranked;
    for (auto& [id, t] : top) {
        const auto* p = shop.product(id);
        // Filtered before the cut to five, so a product left out here does not use up a place and
        // the next best one moves up.
        if (!p || !p->isActive || p->deletedAt) continue;
        t.name = p->name;
        ranked.push_back(t);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.salesMinor > b.salesMinor; });
    if (ranked.size() > 5) ranked.resize(5);
    s.topProducts = ranked;
    s.cashMinor = shop.balance(chart::kCashBox);
    s.receivablesMinor = shop.balance(chart::kReceivables);
    s.payablesMinor = shop.balance(chart::kPayables);
    const auto stock = shop.stock();
    for (const auto& p : shop.products) {
        // Applied to value and stock counts alike, so deleted or inactive products add nothing
        // even when they have movements.
        if (!p.isActive || p.deletedAt) continue;
        const auto it = stock.find(p.id);
        const int64_t q = it == stock.end() ? 0 : it->second;
        s.stockValueMinor += mulDivRound(q, p.purchasePriceMinor, 1000);
        // Both tests are separate: a tracked product at 0 with a minimum of 0 counts as low and as
        // out of stock.
        if (p.trackInventory && q <= p.minimumStockMilli) ++s.lowStockCount;
        if (p.trackInventory && q <= 0) ++s.outOfStockCount;
    }
    s.suspendedSaleCount = shop.suspended;
    return s;
}

// A shop seeded the way the documents, stock, cash and expense operations write their rows.
class FiguresOracleTest : public OperationsTest, public ::testing::WithParamInterface<quint32> {
  protected:
    // The seed fixes the whole shop, which makes a failure repeatable. The values come from one
    // generator in sequence, so adding or moving a draw changes all rows that follow it and may
    // upset the size checks in the tests.
    void generate(quint32 seed) {
        QRandomGenerator r(seed);
        auto pick = [&](std::initializer_list<const char*> words) {
            return QString::fromLatin1(words.begin()[r.bounded(static_cast<int>(words.size()))]);
        };
        // Both ends are included, hence the +1: between(0, 3) * 1000 gives 0, 1000, 2000 or 3000.
        // `lo` must not exceed `hi`.
        auto between = [&](int64_t lo, int64_t hi) {
            return lo + static_cast<int64_t>(r.bounded(static_cast<quint64>(hi - lo + 1)));
        };
        // Instants crowded around the two changes and around midnights and hour edges.
        const int64_t spring = local(2024, 3, 29, 1, 59).toSecsSinceEpoch() + 60;
        // On this date 01:00 occurs twice, before and after the clock goes back. The offsets drawn
        // below reach to both sides of it.
        const int64_t autumn = local(2024, 10, 27, 1, 0).toSecsSinceEpoch();
        // Gives seconds since the epoch, the form in which the date columns are written here. The
        // four cases mix dense and wide spreads, so short periods around a change and whole months
        // both hold rows.
        auto when = [&]() -> int64_t {
            const int64_t centre = r.bounded(2) ? spring : autumn;
            switch (r.bounded(4)) {
                case 0:
                    return centre + between(-3 * 86400, 3 * 86400);
                // Whole hours from the change, give or take two seconds, so rows land just before,
                // on and just after the edges of hour buckets.
                case 1:
                    return centre + between(-40, 40) * 3600 + between(-2, 2);
                case 2:
                    return centre + between(-50 * 86400, 50 * 86400);
                // Either the exact start of a local day or the last second of the day before,
                // which tests both ends of the half-open periods and the choice of day.
                default: {
                    const QDate day =
                        QDateTime::fromSecsSinceEpoch(centre).date().addDays(between(-10, 10));
                    return day.startOfDay().toSecsSinceEpoch() + between(-1, 0);
                }
            }
        };
        const QString org = kOrganizationId;
        auto exec = [&](const QString& sql, const std::vector<db::SqlValue>& values) {
            db->customStatement(sql, values);
        };
        // The first entry is a null QString and is bound as SQL NULL below; the second is an empty
        // text. The tab with a no-break space is blank to trimmed() but not to SQLite's
        // one-argument trim().
        const std::vector<QString> barcodes = {QString(),
                                               QStringLiteral(""),
                                               QStringLiteral("  "),
                                               QStringLiteral("\t\u00a0"),
                                               QStringLiteral("729001"),
                                               QStringLiteral(" 7 ")};
        // One transaction for all rows: without it each insert would commit by itself, and an
        // exception halfway would leave part of a shop behind.
        db->transaction([&] {
            const int productCount = 40;
            for (int p = 0; p < productCount; ++p) {
                const QString barcode = barcodes[r.bounded(static_cast<int>(barcodes.size()))];
                exec(
                    QStringLiteral("INSERT INTO products (id, organization_id, sku, barcode, name, "
                                   "purchase_price_minor, track_inventory, minimum_stock_milli, "
                                   "is_active, created_at, updated_at, deleted_at) VALUES (?, ?, "
                                   "?, ?, ?, ?, ?, ?, ?, 0, 0, ?)"),
                    {QStringLiteral("p-%1").arg(p, 3, 10, QLatin1Char('0')), org,
                     QStringLiteral("sku-%1").arg(p),
                     barcode.isNull() ? db::SqlValue{} : db::SqlValue{barcode},
                     QStringLiteral("صنف %1").arg(p), between(0, 4999), int64_t{r.bounded(4) != 0},
                     between(0, 3) * 1000, int64_t{r.bounded(6) != 0},
                     r.bounded(8) == 0 ? db::SqlValue{int64_t{5}} : db::SqlValue{}});
            }
            // Some parties are marked deleted, yet the documents below refer to all twenty, so the
            // activities also meet names of deleted parties.
            for (int p = 0; p < 20; ++p)
                exec(
                    QStringLiteral("INSERT INTO parties (id, organization_id, kind, code, name, "
                                   "created_at, updated_at, deleted_at) VALUES (?, ?, ?, ?, ?, 0, "
                                   "0, ?)"),
                    {QStringLiteral("party-%1").arg(p), org, pick({"customer", "supplier", "both"}),
                     QStringLiteral("C%1").arg(p), QStringLiteral("طرف %1").arg(p),
                     r.bounded(5) == 0 ? db::SqlValue{int64_t{7}} : db::SqlValue{}});
            int lineNo = 0, payNo = 0;
            // About 60 percent are sales. Drafts and deleted documents get lines and payments like
            // the others, so a read that forgets either condition gives a different sum.
            for (int d = 0; d < 2500; ++d) {
                const QString id = QStringLiteral("d-%1").arg(d);
                const QString type = r.bounded(10) < 6
                                         ? QStringLiteral("sale")
                                         : pick({"purchase", "sale_return", "purchase_return"});
                // Reaches below zero, which separates adding a total as stored from adding its
                // size.
                const int64_t total = between(-2000, 90000);
                exec(QStringLiteral(
                         "INSERT INTO documents (id, organization_id, document_type, "
                         "document_number, party_id, document_date, status, subtotal_minor, "
                         "tax_minor, total_minor, paid_minor, payment_method, sync_status, "
                         "created_at, updated_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0, "
                         "?, ?, ?, ?, 0, 0, ?)"),
                     {id, org, type, QStringLiteral("N-%1").arg(d),
                      r.bounded(3) == 0
                          ? db::SqlValue{}
                          : db::SqlValue{QStringLiteral("party-%1").arg(r.bounded(20))},
                      when(),
                      r.bounded(12) == 0 ? QStringLiteral("draft") : QStringLiteral("posted"),
                      total, between(0, 90000), pick({"cash", "credit", "mixed"}),
                      pick({"pending", "synced", "conflict", "synced"}),
                      r.bounded(15) == 0 ? db::SqlValue{int64_t{9}} : db::SqlValue{}});
                // From none to three lines. The count is drawn once, in the loop's initialiser;
                // drawn in the condition it would change on each pass. Quantities and unit costs
                // may be negative, so the rounding of negative products is tested too.
                for (int l = 0, n = static_cast<int>(r.bounded(4)); l < n; ++l)
                    exec(
                        QStringLiteral("INSERT INTO document_lines (id, document_id, line_number, "
                                       "product_id, description, quantity_milli, unit_price_minor, "
                                       "unit_cost_snapshot_minor, line_subtotal_minor, "
                                       "line_tax_minor, line_total_minor) VALUES (?, ?, ?, ?, 'x', "
                                       "?, 0, ?, 0, 0, ?)"),
                        {QStringLiteral("l-%1").arg(++lineNo), id, int64_t{l + 1},
                         QStringLiteral("p-%1").arg(r.bounded(productCount), 3, 10,
                                                    QLatin1Char('0')),
                         between(-3000, 20000), between(-10, 2999), between(0, 50000)});
                // From none to two payments, in amounts unrelated to the document's paid amount.
                // The report's uncovered remainder is therefore positive for some sales and zero
                // or less for others.
                for (int p = 0, n = static_cast<int>(r.bounded(3)); p < n; ++p)
                    exec(QStringLiteral("INSERT INTO document_payments (id, document_id, method, "
                                        "amount_minor, created_at) VALUES (?, ?, ?, ?, 0)"),
                         {QStringLiteral("pay-%1").arg(++payNo), id,
                          pick({"cash", "card", "check"}), between(0, 40000)});
            }
            for (int e = 0; e < 300; ++e)
                exec(
                    QStringLiteral("INSERT INTO expenses (id, organization_id, expense_number, "
                                   "category, description, amount_minor, expense_date, created_at, "
                                   "updated_at, deleted_at) VALUES (?, ?, ?, 'c', 'x', ?, ?, 0, 0, "
                                   "?)"),
                    {QStringLiteral("e-%1").arg(e), org, QStringLiteral("EXP-%1").arg(e),
                     between(1, 20000), when(),
                     r.bounded(10) == 0 ? db::SqlValue{int64_t{3}} : db::SqlValue{}});
            // Movements use the first 35 of the 40 products, so p-035 to p-039 start without stock
            // rows. Later steps rely on this when they give p-037, p-038 and p-039 their first
            // movement.
            for (int m = 0; m < 600; ++m)
                exec(QStringLiteral(
                         "INSERT INTO stock_movements (id, organization_id, warehouse_id, "
                         "product_id, movement_type, quantity_milli, source_type, "
                         "source_id, occurred_at, created_at) VALUES (?, ?, "
                         "'cccccccc-cccc-4ccc-8ccc-cccccccccccc', ?, ?, ?, 's', 's', ?, "
                         "0)"),
                     {QStringLiteral("m-%1").arg(m), org,
                      QStringLiteral("p-%1").arg(r.bounded(productCount - 5), 3, 10,
                                                 QLatin1Char('0')),
                      pick({"sale_issue", "purchase_receipt", "waste", "opening_balance"}),
                      between(-4000, 6000), when()});
            // Each entry has one debit and one credit line of the same amount. Both may fall on
            // one account, which raises its two sums and leaves its balance unchanged. The line
            // ids end in -1 for the debit and -2 for the credit, and later updates address them
            // that way.
            for (int j = 0; j < 400; ++j) {
                const QString id = QStringLiteral("je-%1").arg(j);
                exec(QStringLiteral(
                         "INSERT INTO journal_entries (id, organization_id, entry_number, "
                         "entry_date, description, source_type, source_id, status, "
                         "created_at) VALUES (?, ?, ?, ?, 'x', 'sale', ?, ?, 0)"),
                     {id, org, QStringLiteral("JE-%1").arg(j), when(), id,
                      r.bounded(6) == 0 ? QStringLiteral("draft") : QStringLiteral("posted")});
                const int64_t amount = between(1, 50000);
                const QString debit = pick({"acc-111", "acc-113", "acc-21", "acc-61"});
                const QString credit = pick({"acc-41", "acc-111", "acc-21", "acc-113"});
                exec(QStringLiteral("INSERT INTO journal_lines (id, journal_entry_id, line_number, "
                                    "account_id, description, debit_minor, credit_minor) VALUES "
                                    "(?, ?, 1, ?, 'x', ?, 0), (?, ?, 2, ?, 'x', 0, ?)"),
                     {id + QStringLiteral("-1"), id, debit, amount, id + QStringLiteral("-2"), id,
                      credit, amount});
            }
            for (int s = 0, n = static_cast<int>(r.bounded(4)); s < n; ++s)
                exec(QStringLiteral("INSERT INTO suspended_sales (id, label, payment_method, "
                                    "cart_json, created_at) VALUES (?, 'x', 'cash', '[]', 0)"),
                     {QStringLiteral("s-%1").arg(s)});
            // Three statuses are drawn and two of them count as errors, so the expected number
            // depends on the seed.
            for (int o = 0; o < 12; ++o)
                exec(QStringLiteral("INSERT INTO sync_outbox (operation_id, organization_id, "
                                    "entity_type, entity_id, action, base_version, payload_json, "
                                    "occurred_at, status, created_at, updated_at) VALUES (?, ?, "
                                    "'sale', ?, 'upsert', 0, '{}', 0, ?, 0, 0)"),
                     {QStringLiteral("op-%1").arg(o), org, QStringLiteral("d-%1").arg(o),
                      pick({"pending", "failed", "conflict"})});
            // Shop does not load shifts, so the expected cash is the account balance alone. A read
            // that added the opening 50000 of this shift would differ.
            exec(QStringLiteral("INSERT INTO cash_shifts (id, organization_id, register_code, "
                                "cashier_name, opened_at, opening_cash_minor) VALUES ('shift-1', "
                                "?, 'POS01', 'x', ?, 50000)"),
                 {org, spring});
        });
    }
};

// Periods that end at local midnights, across each change, of 47 to 49 hours, a week, a month,
// at odd minutes, and wholly empty.
std::vector<std::pair<QDateTime, QDateTime>> periods() {
    // Adjoining pairs matter for the comparison with the period before: 30 March is compared with
    // the 23-hour day of the change, and 28 October with the 25-hour one.
    return {
        {local(2024, 3, 29), local(2024, 3, 30)},
        {local(2024, 3, 30), local(2024, 3, 31)},
        {local(2024, 10, 27), local(2024, 10, 28)},
        {local(2024, 10, 28), local(2024, 10, 29)},
        {local(2024, 3, 28), local(2024, 3, 30)},    // 47 hours: by hour
        {local(2024, 10, 26), local(2024, 10, 28)},  // 49 hours: by day
        {local(2024, 10, 27, 1, 30), local(2024, 10, 27, 3, 30)},
        {local(2024, 3, 25), local(2024, 4, 1)},
        {local(2024, 10, 1), local(2024, 11, 1)},
        {local(2024, 3, 1), local(2024, 11, 30)},
        {local(2024, 10, 26, 13, 7).addSecs(11), local(2024, 10, 28, 9, 45)},
        {local(2023, 1, 1), local(2023, 1, 8)},
    };
}

// Every figure of both, field by field, against the row-by-row rules over `shop`.
void expectFiguresOf(OperationsRepository& repo, const Shop& shop, const QDateTime& from,
                     const QDateTime& to, const QDateTime& now) {
    const auto got = repo.dashboard().dashboardSummary(from, to);
    const auto want = naiveDashboard(shop, from, to, now);
    // Walks the two actual periods by address, and the address chooses the expected one. The
    // pointers are valid while `got` lives.
    for (const auto* pair : {&got.current, &got.previous}) {
        const auto& w = pair == &got.current ? want.current : want.previous;
        EXPECT_EQ(pair->salesMinor, w.salesMinor);
        EXPECT_EQ(pair->returnsMinor, w.returnsMinor);
        EXPECT_EQ(pair->costMinor, w.costMinor);
        EXPECT_EQ(pair->expensesMinor, w.expensesMinor);
        EXPECT_EQ(pair->saleCount, w.saleCount);
        EXPECT_EQ(pair->paymentsByMethod, w.paymentsByMethod);
        EXPECT_EQ(pair->salesByDay, w.salesByDay);
    }
    EXPECT_EQ(got.receivablesMinor, want.receivablesMinor);
    EXPECT_EQ(got.payablesMinor, want.payablesMinor);
    EXPECT_EQ(got.cashMinor, want.cashMinor);
    EXPECT_EQ(got.stockValueMinor, want.stockValueMinor);
    EXPECT_EQ(got.customerCount, want.customerCount);
    EXPECT_EQ(got.supplierCount, want.supplierCount);
    EXPECT_EQ(got.lowStockCount, want.lowStockCount);
    EXPECT_EQ(got.missingBarcodeCount, want.missingBarcodeCount);
    EXPECT_EQ(got.suspendedSaleCount, want.suspendedSaleCount);
    EXPECT_EQ(got.syncErrorCount, want.syncErrorCount);
    EXPECT_EQ(got.activities, want.activities);
    EXPECT_EQ(got.topProducts, want.topProducts);
    EXPECT_EQ(got.generatedAt, want.generatedAt);
    // Compares the structures as a whole after the single fields, so a difference in a field not
    // listed above still fails, while the lines above say which figure is wrong.
    EXPECT_TRUE(got == want);

    const auto report = repo.reports().dashboardSummaryV2(from, to);
    const auto expected = naiveReport(shop, from, to);
    EXPECT_EQ(report.netSalesMinor, expected.netSalesMinor);
    EXPECT_EQ(report.purchasesMinor, expected.purchasesMinor);
    EXPECT_EQ(report.purchaseCount, expected.purchaseCount);
    EXPECT_EQ(report.returnsMinor, expected.returnsMinor);
    EXPECT_EQ(report.costMinor, expected.costMinor);
    EXPECT_EQ(report.grossProfitMinor, expected.grossProfitMinor);
    EXPECT_EQ(report.expensesMinor, expected.expensesMinor);
    EXPECT_EQ(report.netProfitMinor, expected.netProfitMinor);
    EXPECT_EQ(report.saleCount, expected.saleCount);
    EXPECT_EQ(report.averageInvoiceMinor, expected.averageInvoiceMinor);
    EXPECT_EQ(report.cashMinor, expected.cashMinor);
    EXPECT_EQ(report.receivablesMinor, expected.receivablesMinor);
    EXPECT_EQ(report.payablesMinor, expected.payablesMinor);
    EXPECT_EQ(report.stockValueMinor, expected.stockValueMinor);
    EXPECT_EQ(report.lowStockCount, expected.lowStockCount);
    EXPECT_EQ(report.outOfStockCount, expected.outOfStockCount);
    EXPECT_EQ(report.suspendedSaleCount, expected.suspendedSaleCount);
    EXPECT_EQ(report.unsyncedDocumentCount, expected.unsyncedDocumentCount);
    // The percentages are floating point, so they are compared with gtest's tolerance of a few
    // units in the last place; the money figures must match exactly.
    EXPECT_DOUBLE_EQ(report.salesChangePercent, expected.salesChangePercent);
    EXPECT_DOUBLE_EQ(report.netProfitChangePercent, expected.netProfitChangePercent);
    EXPECT_DOUBLE_EQ(report.expensesChangePercent, expected.expensesChangePercent);
    EXPECT_EQ(report.paymentsByMethod, expected.paymentsByMethod);
    // Compared as sequences: right values in another order fail, here as for payments and top
    // products.
    EXPECT_EQ(report.dailyValues, expected.dailyValues);
    EXPECT_EQ(report.topProducts, expected.topProducts);
}

TEST_P(FiguresOracleTest, EveryFigureOfBothEqualsTheRowByRowRule) {
    generate(GetParam());
    const Shop shop(*db);
    // Guards against a nearly empty shop, on which the comparisons would prove little. About 2500
    // * 11/12 * 14/15, or 2139, documents are expected to be posted and undeleted.
    ASSERT_GT(shop.documents.size(), 2000u);
    for (const auto& [from, to] : periods()) {
        // Names the period in each failure, since the helper reports the same source lines for all
        // of them.
        SCOPED_TRACE(from.toString(Qt::ISODate).toStdString() + " .. " +
                     to.toString(Qt::ISODate).toStdString());
        expectFiguresOf(*repo, shop, from, to, nowUtc());
    }
}

// The reads answered from the kept totals: the point of sale's stock, the catalogue's stock and
// the accounts' balances, all time and over each period, against the row-by-row rules.
void expectKeptReadsOf(OperationsRepository& repo, ProductRepository& products, const Shop& shop) {
    // Two sums of the same movements: one for the main warehouse and one across all of them.
    // Reading either figure from the wrong sum shows once a second warehouse has movements.
    QHash<QString, int64_t> main;
    QMap<QString, int64_t> all;
    for (const auto& m : shop.movements) {
        all[m.productId] += m.quantityMilli;
        if (m.warehouseId == warehouse::kMainId) main[m.productId] += m.quantityMilli;
    }
    // Equality of maps covers the keys too. A product without movements must be absent, not
    // present with 0, and one whose movements sum to 0 must be present.
    EXPECT_EQ(repo.documentReads().productStockMap(), main);
    EXPECT_EQ(products.catalogOverview().stockMilliByProduct, all);

    std::set<QString> posted;
    for (const auto& e : shop.entries)
        if (e.status == QLatin1String("posted")) posted.insert(e.id);
    // An absent bound leaves that side open; with both absent, all posted entries count. The
    // helper compares debit and credit sums separately, so an error that cancels out in the
    // balance is still found.
    auto expectBalances = [&](const std::optional<QDateTime>& from,
                              const std::optional<QDateTime>& to) {
        SCOPED_TRACE(from ? from->toString(Qt::ISODate).toStdString() : std::string("all time"));
        std::set<QString> kept;
        for (const auto& e : shop.entries)
            if (posted.count(e.id) && (!from || e.entryDate >= *from) && (!to || e.entryDate < *to))
                kept.insert(e.id);
        std::map<QString, std::pair<int64_t, int64_t>> sums;
        for (const auto& l : shop.journalLines)
            if (kept.count(l.journalEntryId)) {
                sums[l.accountId].first += l.debitMinor;
                sums[l.accountId].second += l.creditMinor;
            }
        const auto balances = repo.journalReads().accountBalances(from, to);
        // Accounts without any lines must be listed too. The assertion leaves just this lambda
        // when it fails, so the remaining periods are still compared.
        ASSERT_EQ(balances.size(), shop.accounts.size());
        for (size_t i = 0; i < balances.size(); ++i) {
            const auto& b = balances[i];
            // Strictly less: the accounts must come sorted by code, and no code may appear twice.
            if (i > 0) {
                EXPECT_LT(balances[i - 1].account.code, b.account.code);
            }
            const auto it = sums.find(b.account.id);
            const auto want = it == sums.end() ? std::pair<int64_t, int64_t>{0, 0} : it->second;
            EXPECT_EQ(b.debitMinor, want.first) << b.account.id.toStdString();
            EXPECT_EQ(b.creditMinor, want.second) << b.account.id.toStdString();
        }
    };
    expectBalances(std::nullopt, std::nullopt);
    for (const auto& [from, to] : periods()) expectBalances(from, to);
    expectBalances(local(2024, 10, 1), std::nullopt);
    // 03:00 on this day is the very instant of the spring change, since 02:00 to 03:00 is skipped.
    // Entries dated exactly then are outside, because the end is excluded.
    expectBalances(std::nullopt, local(2024, 3, 29, 3, 0));
}

TEST_P(FiguresOracleTest, KeptTotalsReadsEqualTheRowByRowRule) {
    generate(GetParam());
    const Shop shop(*db);
    // The generator writes two lines for each of 400 entries, so 800 are expected.
    ASSERT_GT(shop.journalLines.size(), 500u);
    ProductRepository products(*db, uuid, *auth, clock);
    expectKeptReadsOf(*repo, products, shop);
}

// The stock balances of the stock service over every warehouse and in each one.
void expectBalancesOf(OperationsRepository& repo, const Shop& shop) {
    // An empty optional asks for all warehouses together. An unknown or unused warehouse would
    // still have to list the products, with zero quantities.
    for (const std::optional<QString>& warehouse :
         {std::optional<QString>{}, std::optional<QString>{QString(warehouse::kMainId)},
          std::optional<QString>{QStringLiteral("w-2")}}) {
        std::map<QString, int64_t> stock;
        for (const auto& m : shop.movements)
            if (!warehouse || m.warehouseId == *warehouse) stock[m.productId] += m.quantityMilli;
        const auto balances = repo.stock().inventoryBalances(warehouse);
        size_t live = 0;
        // The bool adds 0 or 1. The service must return a row for each active, undeleted product,
        // including those without movements, and no others.
        for (const auto& p : shop.products) live += p.isActive && !p.deletedAt;
        ASSERT_EQ(balances.size(), live);
        for (const auto& b : balances) {
            const auto it = stock.find(b.product.id);
            EXPECT_EQ(b.quantityMilli, it == stock.end() ? 0 : it->second)
                << b.product.id.toStdString() << " in " << warehouse.value_or("all").toStdString();
        }
    }
}

// The all-time totals are kept between calls; every kind of write must move them, whoever makes
// it: the operations, the sync appliers' upserts, a transaction undone, another connection.
TEST_P(FiguresOracleTest, TotalsKeptBetweenCallsFollowEveryWrite) {
    // One shop goes through all the steps in turn, so later ones depend on earlier rows: 'n-3' is
    // updated after it was inserted, for instance. Moving or removing a step changes what the
    // following ones meet.
    generate(GetParam());
    const auto from = local(2024, 10, 1), to = local(2024, 11, 1);
    // Builds a new Shop each time, since the expected side is a snapshot, but keeps asking the
    // same `repo`, so totals left from earlier calls would show up as wrong figures.
    auto check = [&](const char* after) {
        SCOPED_TRACE(after);
        const Shop shop(*db);
        expectFiguresOf(*repo, shop, from, to, nowUtc());
        expectBalancesOf(*repo, shop);
        ProductRepository products(*db, uuid, *auth, clock);
        expectKeptReadsOf(*repo, products, shop);
    };
    // The warehouse has to exist before the movements below refer to it.
    db->customStatement(
        QStringLiteral(
            "INSERT INTO warehouses (id, organization_id, code, name, created_at, updated_at) "
            "VALUES ('w-2', '%1', 'W2', 'فرع', 0, 0)")
            .arg(kOrganizationId));
    // Has the totals read once before any of the later writes, so the following checks test their
    // upkeep and not just a first summing.
    check("the first calls");

    // Writes straight to the table, past the stock operations, so the totals have to notice the
    // row itself and not a call to the service.
    auto movement = [&](const QString& id, const QString& product, const QString& warehouse,
                        int64_t quantity) {
        db->customStatement(
            QStringLiteral(
                "INSERT INTO stock_movements (id, organization_id, warehouse_id, "
                "product_id, movement_type, quantity_milli, unit_cost_minor, source_type, "
                "source_id, occurred_at, created_at) VALUES (?, ?, ?, ?, 'waste', ?, 0, "
                "'s', 's', 0, 0)"),
            {id, QString(kOrganizationId), warehouse, product, quantity});
    };
    // A product that had no movement, one in a second warehouse, more for a known one.
    movement(QStringLiteral("n-1"), QStringLiteral("p-039"), QString(warehouse::kMainId), 2500);
    movement(QStringLiteral("n-2"), QStringLiteral("p-001"), QStringLiteral("w-2"), -700);
    movement(QStringLiteral("n-3"), QStringLiteral("p-002"), QString(warehouse::kMainId), 1234);
    check("inserted movements");

    // q * 3 - 1 differs from q for any integer, so the update cannot pass unnoticed. A changed
    // product or warehouse has to lower one total and raise another. Deleting 'n-1' removes the
    // sole movement of p-039, whose key must then vanish from the stock maps.
    db->customStatement(QStringLiteral(
        "UPDATE stock_movements SET quantity_milli = quantity_milli * 3 - 1 WHERE id IN ('m-1', "
        "'m-2', 'n-3'); UPDATE stock_movements SET product_id = 'p-038' WHERE id = 'm-3'; "
        "UPDATE stock_movements SET warehouse_id = 'w-2' WHERE id = 'm-4'; DELETE FROM "
        "stock_movements WHERE id IN ('m-5', 'n-1')"));
    check("movements changed, moved and deleted");

    // A pulled movement replaces the stored one of the same id.
    const auto& movements = db->stockMovements();
    auto pulled =
        db->select(movements).where(movements.id.equals(QStringLiteral("m-6"))).getSingle();
    // -q + 17 equals q for no integer, so the quantity surely changes. Quantity and product change
    // together: the old amount must leave the old product and the new one reach p-037.
    pulled.quantityMilli = -pulled.quantityMilli + 17;
    pulled.productId = QStringLiteral("p-037");
    db->insertOnConflictUpdate(movements, pulled);
    check("a movement upserted by id");

    // Covers new lines, changed amounts, a line moved to another account, and deletions. The
    // status changes touch no journal line, yet the lines of those entries must start or stop
    // counting. 'je-6' is excluded from the last update so that it stays a draft.
    db->customStatement(QStringLiteral(
        "INSERT INTO journal_lines (id, journal_entry_id, line_number, account_id, description, "
        "debit_minor, credit_minor) VALUES ('x-1', 'je-1', 3, 'acc-111', 'x', 999, 0), ('x-2', "
        "'je-1', 4, 'acc-113', 'x', 0, 999); UPDATE journal_lines SET debit_minor = debit_minor + "
        "5, credit_minor = credit_minor + 5 WHERE journal_entry_id = 'je-2'; UPDATE journal_lines "
        "SET account_id = 'acc-21' WHERE id = 'je-3-1'; DELETE FROM journal_lines WHERE id = "
        "'je-4-2'; DELETE FROM journal_entries WHERE id = 'je-5'; UPDATE journal_entries SET "
        "status = 'draft' WHERE id = 'je-6'; UPDATE journal_entries SET status = 'posted' WHERE "
        "status = 'draft' AND id <> 'je-6' AND rowid % 2 = 0"));
    check("journal lines and entries written");

    // The figures are read inside the transaction, while its writes are visible. The exception
    // then undoes the rows, and totals remembered from that read must not survive it.
    EXPECT_THROW(db->transaction([&] {
        movement(QStringLiteral("n-4"), QStringLiteral("p-003"), QString(warehouse::kMainId), 9000);
        db->customStatement(QStringLiteral(
            "UPDATE journal_lines SET debit_minor = debit_minor + 100000 WHERE id = 'je-7-1'"));
        (void)repo->dashboard().dashboardSummary(from, to);
        throw std::runtime_error("undone");
    }),
                 std::runtime_error);
    check("a transaction undone");

    {
        // These writes bypass `db`, so nothing held in that object is told of them. The second
        // connection is closed at the end of the block, before the check reads through the first.
        AppDatabase other(AppDatabase::openConnection(), clock);
        other.customStatement(
            QStringLiteral(
                "INSERT INTO stock_movements (id, organization_id, warehouse_id, product_id, "
                "movement_type, quantity_milli, source_type, source_id, occurred_at, created_at) "
                "VALUES ('n-5', '%1', 'w-2', 'p-004', 'waste', 4321, 's', 's', 0, 0); UPDATE "
                "journal_lines SET credit_minor = credit_minor + 77 WHERE id = 'je-8-2'")
                .arg(kOrganizationId));
    }
    check("another connection wrote");

    // The stock figures follow the products' own rows too.
    db->customStatement(QStringLiteral(
        "UPDATE products SET purchase_price_minor = purchase_price_minor * 2 + 1 WHERE rowid % 3 "
        "= 0; UPDATE products SET minimum_stock_milli = minimum_stock_milli + 700 WHERE rowid % "
        "4 = 0; UPDATE products SET is_active = 1 - is_active WHERE rowid % 5 = 0; UPDATE "
        "products SET track_inventory = 1 - track_inventory WHERE rowid % 6 = 0; UPDATE products "
        "SET barcode = char(160, 32) WHERE rowid % 7 = 0; UPDATE products SET barcode = ' x' "
        "WHERE rowid % 8 = 0; UPDATE products SET barcode = NULL WHERE rowid % 9 = 0; UPDATE "
        "products SET deleted_at = 3 WHERE rowid % 10 = 0"));
    // No movement changed, so the stock sums stay while value and counts must follow the product
    // rows. char(160, 32) is a no-break space and a space, which counts as a missing barcode; ' x'
    // does not.
    check("products changed");
    // A product row deleted under its movements (another program, foreign keys off), then one
    // written for them again.
    db->customStatement(QStringLiteral("PRAGMA foreign_keys = OFF"));
    // The delete needs foreign keys off because movements and document lines still refer to p-013.
    // The row is copied first so it can be put back.
    db->customStatement(QStringLiteral(
        "CREATE TABLE product_copy AS SELECT * FROM products WHERE id = 'p-013'; DELETE FROM "
        "products WHERE id = 'p-013'"));
    // Without its row the product keeps its key in the stock map, is valued at 0 on the dashboard
    // and drops out of the report and the stock balances.
    check("a product with movements and no row");
    // The price is changed before the row returns, so a value remembered from before the deletion
    // would be noticed.
    db->customStatement(QStringLiteral(
        "UPDATE product_copy SET purchase_price_minor = 4321; INSERT INTO products SELECT * FROM "
        "product_copy; DROP TABLE product_copy"));
    db->customStatement(QStringLiteral("PRAGMA foreign_keys = ON"));
    check("the product row written again");

    // The cost kept per slot follows the documents and their lines through every change that
    // makes a line count or not, or count elsewhere.
    auto checkEveryPeriod = [&](const char* after) {
        // Compares the figures over all the periods, where `check` uses October alone: documents
        // that move in time may leave one period and enter another.
        SCOPED_TRACE(after);
        const Shop shop(*db);
        for (const auto& [f, t] : periods()) expectFiguresOf(*repo, shop, f, t, nowUtc());
    };
    // The updates overlap on purpose of order: a posted document with rowid 21 becomes a draft in
    // the first and posted again in the second, so its cost must come off and return. The date
    // shift of 3 days and 451 seconds changes hour and day buckets. Line numbers of 1000 + rowid
    // keep the lines moved into d-5 distinct.
    db->customStatement(QStringLiteral(
        "UPDATE documents SET status = 'draft' WHERE status = 'posted' AND rowid % 7 = 0; "
        "UPDATE documents SET status = 'posted' WHERE status = 'draft' AND rowid % 3 = 0; "
        "UPDATE documents SET deleted_at = 5 WHERE rowid % 11 = 0; UPDATE documents SET "
        "deleted_at = NULL WHERE rowid % 13 = 0; UPDATE documents SET document_date = "
        "document_date + 86400 * 3 + 451 WHERE rowid % 5 = 0; UPDATE documents SET "
        "document_type = 'sale_return' WHERE document_type = 'sale' AND rowid % 9 = 0; UPDATE "
        "documents SET document_type = 'sale' WHERE document_type = 'purchase' AND rowid % 4 = "
        "0; UPDATE document_lines SET quantity_milli = quantity_milli * 2 - 3 WHERE rowid % 4 = "
        "0; UPDATE document_lines SET unit_cost_snapshot_minor = unit_cost_snapshot_minor + 13 "
        "WHERE rowid % 6 = 0; UPDATE document_lines SET document_id = 'd-5', line_number = 1000 + "
        "rowid "
        "WHERE rowid % 17 = 0; DELETE FROM document_lines WHERE rowid % 19 = 0; DELETE FROM "
        "documents WHERE rowid "
        "% 23 = 0"));
    checkEveryPeriod("documents and lines changed, moved and deleted");

    // 'bank' is a method the generator does not use, so a new key has to appear in the payment
    // totals. The new rows also go to drafts and deleted documents, where they must not count.
    db->customStatement(QStringLiteral(
        "UPDATE document_payments SET method = 'card' WHERE rowid % 5 = 0; UPDATE "
        "document_payments SET amount_minor = amount_minor + 9 WHERE rowid % 3 = 0; UPDATE "
        "document_payments SET document_id = 'd-7' WHERE rowid % 11 = 0; DELETE FROM "
        "document_payments WHERE rowid % 13 = 0; INSERT INTO document_payments (id, document_id, "
        "method, amount_minor, created_at) SELECT 'more-' || id, id, 'bank', 321, 0 FROM "
        "documents WHERE rowid % 4 = 0"));
    checkEveryPeriod("payment entries changed, moved, deleted and added");

    const auto& documents = db->documents();
    auto pulledDocument =
        db->select(documents).where(documents.id.equals(QStringLiteral("d-8"))).getSingle();
    // Date, type, status and deletion are set together so that d-8 counts as an October sale
    // whatever the generator and the earlier updates made of it.
    pulledDocument.documentDate = local(2024, 10, 9, 10, 7);
    pulledDocument.documentType = QStringLiteral("sale");
    pulledDocument.status = QStringLiteral("posted");
    pulledDocument.deletedAt = std::nullopt;
    db->insertOnConflictUpdate(documents, pulledDocument);
    // As with the journal above, figures are read between the writes and the rollback, this time
    // for the cost kept from documents and lines.
    EXPECT_THROW(db->transaction([&] {
        db->customStatement(QStringLiteral(
            "UPDATE document_lines SET quantity_milli = quantity_milli + 100000; UPDATE "
            "documents SET status = 'posted', deleted_at = NULL"));
        (void)repo->dashboard().dashboardSummary(from, to);
        throw std::runtime_error("undone");
    }),
                 std::runtime_error);
    checkEveryPeriod("a document upserted by id and a transaction undone");

    // A file whose triggers went missing has its totals summed again.
    db->customStatement(QStringLiteral(
        "DROP TRIGGER figure_line_insert; INSERT INTO document_lines (id, document_id, "
        "line_number, product_id, description, quantity_milli, unit_price_minor, "
        "unit_cost_snapshot_minor, line_subtotal_minor, line_tax_minor, line_total_minor) "
        "SELECT 'extra-' || id, id, 99, 'p-001', 'x', 5000, 0, 777, 0, 0, 0 FROM documents"));
    // With the trigger gone, the inserted lines reach the totals through no row-level upkeep. Each
    // adds 5000 * 777 / 1000 = 3885 to the cost of its document, so stale totals would differ in
    // any period with an unequal number of live sales and returns.
    checkEveryPeriod("a trigger dropped");

    // The table made again (a schema upgrade's way) drops the triggers that keep the totals.
    db->customStatement(QStringLiteral(
        "CREATE TABLE stock_copy AS SELECT * FROM stock_movements; DROP TABLE stock_movements; "
        "CREATE TABLE stock_movements AS SELECT * FROM stock_copy; DROP TABLE stock_copy;"));
    // CREATE TABLE ... AS SELECT copies rows but no primary key, constraints or triggers. The
    // movement is written after that, so it must be found without the old triggers, and an upsert
    // by id could no longer follow this step.
    movement(QStringLiteral("n-6"), QStringLiteral("p-005"), QString(warehouse::kMainId), 3000);
    check("the movements table made again");
}

// Each of the three tests runs once per seed, nine runs in all. A seed added here must still give
// enough rows to pass the size checks.
INSTANTIATE_TEST_SUITE_P(Seeds, FiguresOracleTest, ::testing::Values(7u, 20241027u, 314159u));

}  // namespace
}  // namespace tavro::test
