/*
 * Works out what the shop owes its suppliers and lists the payments, purchases and products behind
 * it. The balance for one supplier comes from a single row of sums, the catalogue does the same
 * for all suppliers in one query, and the statement lays the facts out as dated lines. All three
 * split a purchase's paid amount into payments that name it and a remainder paid at entry, so that
 * no payment counts twice. The summary takes posted purchases, while the catalogue and the
 * statement take live purchases of any status, so their totals can differ for a supplier with
 * unposted ones.
 */
#include "features/operations/parties/supplier_reads.h"

#include "core/domain/document_types.h"
#include "core/domain/party_kinds.h"
#include "core/domain/statuses.h"
#include "core/text/labels.h"
#include "features/operations/sql_reads.h"

#include <QHash>

#include <algorithm>

namespace tavro {

namespace {

// Breaks ties between equal dates. Times are stored as whole seconds, so ties do happen, and
// without this term SQLite could return tied rows in any order.
const db::OrderingTerm kStoredOrder{QStringLiteral("rowid"), false};

// SUM over no rows is NULL in SQL, so a supplier without purchases, payments or returns reads as 0
// here.
int64_t part(const db::ResultRow& row, const char* name) {
    return row.nullableInteger(QLatin1String(name)).value_or(0);
}

}  // namespace

namespace supplier_due {

// Example: purchases of 1000 (400 paid, 100 of it by a payment naming it) and 500 (unpaid), a
// further payment of 50 on account, and a return of 200 with 50 settled. Gross is 1500 and the
// returns leave 150, so purchases are 1350. Payments are 150 and the part at entry is 300, so paid
// is 450 and due is 900. The average invoice is 1500 / 2 = 750.
SupplierAccountSummary summaryOf(AppDatabase& database, const QString& supplierId) {
    // ?1 the supplier, ?2 "purchase", ?3 "posted", ?4 "purchase_return". A purchase's part paid
    // at entry is its paid amount less the payments naming it, held to 0..total.
    const QString purchases = QStringLiteral(
        "FROM \"documents\" d WHERE d.\"party_id\" = ?1 AND d.\"document_type\" = ?2 AND "
        "d.\"status\" = ?3 AND d.\"deleted_at\" IS NULL");
    // Separate subqueries keep the sums apart; joining purchases to payments would repeat rows and
    // inflate both. The numbered parameters let the shared purchases fragment appear three times
    // with one list of values.
    const auto rows = database.customSelect(
        QStringLiteral("SELECT (SELECT SUM(d.\"total_minor\") ") + purchases +
            QStringLiteral(") AS purchases, (SELECT COUNT(*) ") + purchases +
            QStringLiteral(
                ") AS invoices, (SELECT SUM(MAX(0, MIN(d.\"total_minor\", d.\"paid_minor\" - "
                "COALESCE((SELECT SUM(s.\"amount_minor\") FROM \"supplier_payments\" s WHERE "
                "s.\"document_id\" = d.\"id\" AND s.\"supplier_id\" = ?1), 0)))) ") +
            purchases +
            QStringLiteral(
                ") AS at_entry, (SELECT SUM(s.\"amount_minor\") FROM \"supplier_payments\" s "
                "WHERE s.\"supplier_id\" = ?1) AS payments, "
                // What his live posted returns left unpaid lowers what the shop owes him, as
                // their entries debit the suppliers account.
                "(SELECT SUM(MAX(r.\"total_minor\" - r.\"paid_minor\", 0)) FROM \"documents\" r "
                "WHERE r.\"party_id\" = ?1 AND r.\"document_type\" = ?4 AND r.\"status\" = ?3 "
                "AND r.\"deleted_at\" IS NULL) AS returns"),
        {supplierId, QString(document_type::kPurchase), QString(status::kPosted),
         QString(document_type::kPurchaseReturn)});
    // A SELECT of scalar subqueries without a FROM of its own gives exactly one row, even for an
    // unknown supplier, whose figures then all come out as 0.
    const auto& row = rows.front();
    SupplierAccountSummary out;
    // Purchases net of what the returns left unpaid, so that due = purchases − paid.
    const int64_t gross = part(row, "purchases");
    out.purchasesMinor = gross - part(row, "returns");
    // Payment rows cover both those naming a purchase and those on account. The part at entry adds
    // just the money that has no payment row.
    out.paidMinor = part(row, "payments") + part(row, "at_entry");
    out.dueMinor = out.purchasesMinor - out.paidMinor;
    const int64_t invoices = part(row, "invoices");
    // Uses the gross, so returns don't pull the average down. The division drops the fraction:
    // 1000 over 3 invoices gives 333. Without invoices the average is 0, which also avoids
    // dividing by zero.
    out.averageInvoiceMinor = invoices == 0 ? 0 : gross / invoices;
    return out;
}

}  // namespace supplier_due

// The pointer leads into rows and holds while the catalogue lives and rows is unchanged. The index
// keeps positions, so sorting or erasing rows afterwards would make it point at the wrong
// supplier.
const SupplierCatalogRow* SupplierCatalog::find(const QString& partyId) const {
    const auto it = index_.constFind(partyId);
    return it == index_.cend() ? nullptr : &rows[*it];
}

SupplierReads::SupplierReads(ReadContext context) : context_(std::move(context)) {}

// Goes through the same function that writers call in their transactions, so a displayed due and a
// checked due follow one rule.
SupplierAccountSummary SupplierReads::supplierSummary(const QString& supplierId) {
    return supplier_due::summaryOf(context_.database(), supplierId);
}

// Purchases, payments, returns, links and orders are each grouped by supplier before they are
// joined, so a join adds at most one row per supplier. Joined raw, 3 purchases and 2 payments
// would make 6 rows and multiply the sums. The left joins keep suppliers with no activity: their
// amounts become 0 and their dates stay null.
SupplierCatalog SupplierReads::supplierCatalog() {
    auto& database = context_.database();
    const auto& parties = database.parties();
    // Due dates are in seconds and are multiplied by 1000000 before the comparison. A due date of
    // 1000 s is overdue at 1000000001 µs, but at exactly 1000000000 µs it still counts as the next
    // due date.
    const int64_t now = context_.clock().now().micros;
    // ?1 now in µs, ?2 "purchase", ?3 "posted", ?4 "purchase_return", ?5 and ?6 the supplier
    // kinds, ?7 and ?8 the closing order statuses, ?9 the seconds after its date at which a
    // purchase without a due date falls due. Times are stored as whole seconds.
    const QString sql =
        QStringLiteral(
            "WITH pur AS (SELECT d.\"party_id\" AS party_id, d.\"total_minor\" AS total, "
            "  d.\"paid_minor\" AS paid, d.\"document_date\" AS date, "
            "  COALESCE(d.\"due_date\", d.\"document_date\" + ?9) AS due, "
            "  MAX(0, MIN(d.\"total_minor\", d.\"paid_minor\" - COALESCE((SELECT "
            "  SUM(s.\"amount_minor\") FROM \"supplier_payments\" s WHERE s.\"document_id\" = "
            "  d.\"id\" AND s.\"supplier_id\" = d.\"party_id\"), 0))) AS at_entry "
            "  FROM \"documents\" d WHERE d.\"document_type\" = ?2 AND "
            "  d.\"deleted_at\" IS NULL AND d.\"party_id\" IS NOT NULL), "
            "bought AS (SELECT party_id, SUM(total) AS total, SUM(at_entry) AS at_entry, "
            "  COUNT(*) AS invoices, MAX(date) AS last_date, "
            "  SUM(CASE WHEN paid < total AND due * 1000000 < ?1 THEN total - paid ELSE 0 END) "
            "  AS overdue, MIN(CASE WHEN paid < total AND due * 1000000 >= ?1 THEN due END) "
            "  AS next_due FROM pur GROUP BY party_id), "
            "paid AS (SELECT s.\"supplier_id\" AS party_id, SUM(s.\"amount_minor\") AS amount, "
            "  MAX(s.\"payment_date\") AS last_date FROM \"supplier_payments\" s "
            "  GROUP BY s.\"supplier_id\"), "
            "returned AS (SELECT r.\"party_id\" AS party_id, "
            "  SUM(MAX(r.\"total_minor\" - r.\"paid_minor\", 0)) AS rest FROM \"documents\" r "
            "  WHERE r.\"document_type\" = ?4 AND r.\"status\" = ?3 AND r.\"deleted_at\" IS NULL "
            "  GROUP BY r.\"party_id\"), "
            "links AS (SELECT l.\"supplier_id\" AS party_id, COUNT(DISTINCT l.\"product_id\") "
            "  AS n FROM \"product_suppliers\" l GROUP BY l.\"supplier_id\"), "
            "orders AS (SELECT o.\"supplier_id\" AS party_id, COUNT(*) AS n FROM "
            "  \"purchase_orders\" o WHERE o.\"status\" NOT IN (?7, ?8) "
            "  GROUP BY o.\"supplier_id\") "
            "SELECT ") +
        sql_reads::columnList(parties, "c") +
        QStringLiteral(
            ", COALESCE(bought.total, 0) AS purchases, "
            "  COALESCE(bought.at_entry, 0) + COALESCE(paid.amount, 0) AS paid, "
            "  COALESCE(returned.rest, 0) AS returned, COALESCE(bought.overdue, 0) AS overdue, "
            "  COALESCE(bought.invoices, 0) AS invoices, COALESCE(links.n, 0) AS links, "
            "  COALESCE(orders.n, 0) AS orders, bought.next_due AS next_due, "
            "  bought.last_date AS last_purchase, paid.last_date AS last_payment "
            "FROM \"parties\" c LEFT JOIN bought ON bought.party_id = c.\"id\" "
            "LEFT JOIN paid ON paid.party_id = c.\"id\" "
            "LEFT JOIN returned ON returned.party_id = c.\"id\" "
            "LEFT JOIN links ON links.party_id = c.\"id\" "
            "LEFT JOIN orders ON orders.party_id = c.\"id\" "
            "WHERE c.\"kind\" = ?5 OR c.\"kind\" = ?6 ORDER BY c.rowid ASC");
    // Bound by position, so this order is the numbering in the SQL: inserting a value in the
    // middle shifts the ones after it. The posted status at ?3 restricts the returns, not the
    // purchases.
    const std::vector<db::SqlValue> params{now,
                                           QString(document_type::kPurchase),
                                           QString(status::kPosted),
                                           QString(document_type::kPurchaseReturn),
                                           QString(party_kind::kSupplier),
                                           QString(party_kind::kBoth),
                                           QString(status::kReceived),
                                           QString(status::kCancelled),
                                           document_due::kAfterSeconds};
    // The party's own columns come first in the select list, so the computed figures start at
    // index n. The offsets below must follow the order of that list; a figure added in the middle
    // moves the later ones.
    const int n = static_cast<int>(parties.columns().size());
    // A null stays without a value instead of turning into the start of 1970.
    auto time = [](const db::StatementRow& row, int column, const char* name) {
        const auto seconds = row.nullableInteger(column, name);
        return seconds ? std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(*seconds))
                       : std::nullopt;
    };
    SupplierCatalog out;
    sql_reads::forEachRow(
        database, parties, sql, params, [&](LocalParty party, const db::StatementRow& row) {
            SupplierCatalogRow r;
            r.party = std::move(party);
            r.purchasesMinor = row.integer(n, "purchases") - row.integer(n + 2, "returned");
            r.paidMinor = row.integer(n + 1, "paid");
            r.dueMinor = r.purchasesMinor - r.paidMinor;
            r.overdueMinor = row.integer(n + 3, "overdue");
            r.invoiceCount = row.integer(n + 4, "invoices");
            r.linkedProductCount = row.integer(n + 5, "links");
            r.openOrderCount = row.integer(n + 6, "orders");
            r.nextDueDate = time(row, n + 7, "next_due");
            r.lastPurchaseDate = time(row, n + 8, "last_purchase");
            r.lastPaymentDate = time(row, n + 9, "last_payment");
            // Must run before the push: the current size is the position the row is about to take,
            // and the move below empties r, including the id read here.
            out.index_.insert(r.party.id, out.rows.size());
            out.rows.push_back(std::move(r));
        });
    return out;
}

// Takes payments on account as well as those naming a purchase. The statement needs both: the
// named ones to find the part paid at entry, and all of them as credit lines.
std::vector<LocalSupplierPayment> SupplierReads::supplierPayments(const QString& supplierId) {
    auto& database = context_.database();
    const auto& payments = database.supplierPayments();
    return database.select(payments)
        .where(payments.supplierId.equals(supplierId))
        .orderBy({payments.paymentDate.desc(), kStoredOrder})
        .get();
}

// The status is left open on purpose for the statement; outstandingSupplierInvoices is the
// narrower read for what can still be paid.
std::vector<LocalDocument> SupplierReads::supplierPurchases(const QString& supplierId) {
    auto& database = context_.database();
    const auto& documents = database.documents();
    return database.select(documents)
        .where(documents.partyId.equals(supplierId) &&
               documents.documentType.equals(document_type::kPurchase) &&
               documents.deletedAt.isNull())
        .orderBy({documents.documentDate.desc(), kStoredOrder})
        .get();
}

// The raw expression compares two columns of the same row: 400 paid of 1000 is listed, while 1000
// of 1000 or an overpaid purchase is not.
std::vector<LocalDocument> SupplierReads::outstandingSupplierInvoices(const QString& supplierId) {
    auto& database = context_.database();
    const auto& documents = database.documents();
    return database.select(documents)
        .where(documents.partyId.equals(supplierId) &&
               documents.documentType.equals(document_type::kPurchase) &&
               documents.status.equals(status::kPosted) && documents.deletedAt.isNull() &&
               db::Expr{QStringLiteral("\"paid_minor\" < \"total_minor\""), {}})
        .orderBy({documents.documentDate.asc(), kStoredOrder})
        .get();
}

// IN rather than a join, so a product linked to the supplier more than once is still listed once.
std::vector<LocalProduct> SupplierReads::getProductsForSupplier(const QString& supplierId) {
    auto& database = context_.database();
    const auto& products = database.products();
    return sql_reads::rowsOf(
        database, products,
        QStringLiteral("SELECT ") + sql_reads::columnList(products, "p") +
            QStringLiteral(
                " FROM \"products\" p WHERE p.\"id\" IN (SELECT l.\"product_id\" FROM "
                "\"product_suppliers\" l WHERE l.\"supplier_id\" = ?) AND p.\"is_active\" = 1 "
                "AND p.\"deleted_at\" IS NULL ORDER BY p.\"name\" ASC, p.rowid ASC"),
        {supplierId});
}

// Lines are gathered over the whole history, and the range is applied at the end by
// statement::apply. In each line the fourth value is the debit, the fifth the credit, and the last
// stays 0 here.
CustomerStatement SupplierReads::supplierStatement(const std::optional<QDateTime>& from,
                                                   const LocalParty& party,
                                                   const std::optional<QDateTime>& to) {
    auto& database = context_.database();
    const auto purchases = supplierPurchases(party.id);
    const auto payments = supplierPayments(party.id);
    // The sum of payments per purchase id. Payments on account name no purchase and are left out,
    // as they are no part of a purchase's paid amount.
    QHash<QString, int64_t> named;
    for (const auto& payment : payments)
        if (payment.documentId) named[*payment.documentId] += payment.amountMinor;

    std::vector<CustomerStatementLine> lines;
    for (const auto& purchase : purchases) {
        lines.push_back({purchase.documentDate, purchase.documentNumber,
                         QStringLiteral("فاتورة شراء"), purchase.totalMinor, 0, 0});
        // Money paid at entry has no payment row, so it is recovered here: 500 paid less 200 in
        // named payments gives a line of 300. A purchase no payment names subtracts 0, and a
        // result below 1 makes no line.
        const int64_t atEntry = purchase.paidMinor - named.value(purchase.id);
        if (atEntry >= 1)
            lines.push_back({purchase.documentDate, purchase.documentNumber,
                             QStringLiteral("دفعة مع الفاتورة"), 0, atEntry, 0});
    }
    for (const auto& payment : payments) {
        lines.push_back({payment.paymentDate, payment.reference.value_or(payment.paymentNumber),
                         QStringLiteral("دفعة للمورد — ") +
                             label::text(label::supplierPaymentMethods(), payment.paymentMethod),
                         0, payment.amountMinor, 0});
    }
    // What his returns left unpaid, as the summary's due counts it.
    const auto& documents = database.documents();
    for (const auto& ret :
         database.select(documents)
             .where(documents.partyId.equals(party.id) &&
                    documents.documentType.equals(document_type::kPurchaseReturn) &&
                    documents.status.equals(status::kPosted) && documents.deletedAt.isNull())
             .orderBy({documents.documentDate.desc(), kStoredOrder})
             .get()) {
        // Just the unsettled part lowers the debt: a return of 200 with 50 settled credits 150,
        // and a fully settled one adds no line.
        const int64_t rest = ret.totalMinor - ret.paidMinor;
        if (rest >= 1)
            lines.push_back({ret.documentDate, ret.documentNumber, QStringLiteral("مرتجع مشتريات"),
                             0, rest, 0});
    }
    // Stable, because a purchase and its payment at entry share one date and were added in that
    // order. An unstable sort could show the payment before the purchase it belongs to.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.date < b.date; });
    return statement::apply(party, from, to, lines);
}

}  // namespace tavro
