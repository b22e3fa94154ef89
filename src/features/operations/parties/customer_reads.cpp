/*
 * Works out what customers owe by summing stored documents, debts, payments and allocations anew
 * on every call; nothing here writes. The free functions give one invoice's rest, one customer's
 * balance and the credit limit test, and CustomerReads offers the first two through its own
 * methods. The outstanding lists give the items still to be paid, oldest first. catalogOf gathers
 * balance, ageing and sales for the whole catalogue in a single statement. The SQL fragments for
 * returns are shared, so a statement that uses them must name the documents alias "r" and bind
 * "posted" as ?2 and the return type as ?3.
 */
#include "features/operations/parties/customer_reads.h"

#include "core/domain/document_types.h"
#include "core/domain/party_kinds.h"
#include "core/domain/statuses.h"

#include <QStringList>

namespace tavro {

namespace {

// Breaks ties between parties of the same name, so that equal names keep one fixed order from read
// to read.
const db::OrderingTerm kStoredOrder{QStringLiteral("rowid"), false};

// Names the columns in the order of table.columns(), each under the alias. Statements that join or
// nest tables need the alias to keep equal column names apart, and catalogOf counts on this order
// and number to find the sums that follow the party's columns.
QString columnList(const db::TableInfo& table, const char* alias) {
    QStringList names;
    for (const auto& column : table.columns())
        names << QLatin1String(alias) + QLatin1Char('.') + db::quoted(column.name);
    return names.join(QStringLiteral(", "));
}

// What a return of a sale leaves on the customer's account: the rest its journal entry credits
// to the customers account (total − paid, when above 0). Over a documents alias "r".
const QString kReturnRest = QStringLiteral("MAX(r.\"total_minor\" - r.\"paid_minor\", 0)");

// The sale a return belongs to, from its notes: "RETURN:<id>" or "RETURN:<id>:PARTIAL:<why>".
// A plain text match, so no character of an id acts as a pattern.
const QString kReturnSource = QStringLiteral(
    "CASE WHEN instr(substr(r.\"notes\", 8), ':PARTIAL:') > 0 "
    "THEN substr(r.\"notes\", 8, instr(substr(r.\"notes\", 8), ':PARTIAL:') - 1) "
    "ELSE substr(r.\"notes\", 8) END");

// The live posted sale returns over alias "r" (the statuses and types are bound as ?2, ?3).
// A read of one customer writes "+" before it: "+r.document_type" is served by no index, so
// his own index finds his few documents, where without statistics SQLite would walk every
// document of the type.
const QString kLiveReturns =
    QStringLiteral("r.\"document_type\" = ?3 AND r.\"status\" = ?2 AND r.\"deleted_at\" IS NULL");

// The statement has to name its result "v". A SUM over no rows still gives one row holding NULL,
// so both that and an empty result come back as 0.
int64_t scalar(AppDatabase& database, const QString& sql, const std::vector<db::SqlValue>& params) {
    const auto rows = database.customSelect(sql, params);
    return rows.empty() ? 0 : rows.front().nullableInteger(QStringLiteral("v")).value_or(0);
}

// Takes two bound values in order, the wanted kind and then party_kind::kBoth, so a party of both
// kinds turns up in either list.
QString kindFilter() {
    return QStringLiteral("(\"kind\" = ? OR \"kind\" = ?)");
}

}  // namespace

// The pointer leads into `rows`, so it holds only while the catalogue lives and `rows` is not
// changed. An unknown id gives nullptr. The index keeps positions, so reordering `rows` would make
// it point at other customers.
const CustomerCatalogRow* CustomerCatalog::find(const QString& partyId) const {
    const auto it = index_.constFind(partyId);
    return it == index_.cend() ? nullptr : &rows[*it];
}

namespace invoice_rest {

// Reads the returns from the database but takes the total and the paid amount from the invoice
// passed in, so the caller must pass a fresh row. The result is not held at 0: it turns negative
// when payments and returns together exceed the total.
int64_t of(AppDatabase& database, const LocalDocument& invoice) {
    // A purchase is matched with purchase returns; every other type is treated as a sale.
    const QString returnType = invoice.documentType == document_type::kPurchase
                                   ? QString(document_type::kPurchaseReturn)
                                   : QString(document_type::kSaleReturn);
    // ?1 the party, ?2 "posted", ?3 the return type, ?4 the invoice.
    const int64_t returned = scalar(
        database,
        QStringLiteral("SELECT SUM(") + kReturnRest +
            QStringLiteral(") AS v FROM \"documents\" r WHERE r.\"party_id\" = ?1 AND +") +
            kLiveReturns + QStringLiteral(" AND substr(r.\"notes\", 1, 7) = 'RETURN:' AND ") +
            kReturnSource + QStringLiteral(" = ?4"),
        {invoice.partyId.value_or(QString()), QString(status::kPosted), returnType, invoice.id});
    // With a total of 1000, 400 paid and a return of 300 of which 100 was paid out, the return's
    // rest is 200 and 1000 − 400 − 200 = 400 remains.
    return invoice.totalMinor - invoice.paidMinor - returned;
}

}  // namespace invoice_rest

namespace customer_balance {

// Five independent sums in one statement, so they all see the same state of the database. Numbered
// parameters let the customer and "posted" be bound once and used in several subqueries.
int64_t of(AppDatabase& database, const QString& partyId) {
    // ?1 the customer, ?2 "posted", ?3 "sale_return", ?4 "sale".
    const auto rows = database.customSelect(
        QStringLiteral(
            "SELECT "
            "(SELECT SUM(d.\"total_minor\" - d.\"paid_minor\") FROM \"documents\" d "
            "  WHERE d.\"party_id\" = ?1 AND +d.\"document_type\" = ?4 AND d.\"status\" = ?2 "
            "  AND d.\"deleted_at\" IS NULL) AS sales, "
            "(SELECT SUM(") +
            kReturnRest + QStringLiteral(") FROM \"documents\" r WHERE r.\"party_id\" = ?1 AND +") +
            kLiveReturns +
            QStringLiteral(") AS returns, "
                           "(SELECT SUM(b.\"amount_minor\") FROM \"customer_debts\" b "
                           "  WHERE b.\"party_id\" = ?1) AS debts, "
                           "(SELECT SUM(p.\"amount_minor\") FROM \"customer_payments\" p "
                           "  WHERE p.\"party_id\" = ?1 AND p.\"status\" = ?2) AS paid, "
                           // Allocations of his posted payments count against his debts or, going
                           // anywhere else, against the payment's advance: either way they leave
                           // the balance only through the debts they settle.
                           "(SELECT SUM(a.\"amount_minor\") FROM \"customer_payments\" p "
                           "  JOIN \"payment_allocations\" a ON a.\"payment_id\" = p.\"id\" "
                           "  WHERE p.\"party_id\" = ?1 AND p.\"status\" = ?2 AND NOT EXISTS "
                           "  (SELECT 1 FROM \"customer_debts\" b WHERE b.\"id\" = a.\"debt_id\" "
                           "   AND b.\"party_id\" = ?1)) AS elsewhere"),
        {partyId, QString(status::kPosted), QString(document_type::kSaleReturn),
         QString(document_type::kSale)});
    // A SELECT made only of scalar subqueries, without a FROM of its own, gives exactly one row,
    // even for an unknown customer.
    const auto& row = rows.front();
    // Each sum is NULL when the customer has no such rows, and counts as 0 then.
    auto part = [&](const char* name) {
        return row.nullableInteger(QLatin1String(name)).value_or(0);
    };
    // An invoice's paid amount already lowers "sales", so the part of a payment that went to it is
    // added back through "elsewhere" or it would count twice. Example: a sale of 1000 with 100
    // paid, a debt of 500, and one payment of 300 that put 100 on the sale and 200 on the debt:
    // 900 − 0 + 500 − 300 + 100 = 1200, which is 900 on the sale plus 300 on the debt.
    return part("sales") - part("returns") + part("debts") - part("paid") + part("elsewhere");
}

// A limit of 0 or less means no limit. Reaching the limit is still allowed: with a limit of 1000
// and a balance of 700, adding 300 passes and adding 301 exceeds it. The sum is made in 128 bits
// because two large 64-bit amounts could overflow.
bool exceedsCreditLimit(int64_t creditLimitMinor, int64_t balanceMinor, int64_t addedMinor) {
    if (creditLimitMinor <= 0) return false;
    return static_cast<__int128>(balanceMinor) + addedMinor > creditLimitMinor;
}

}  // namespace customer_balance

CustomerReads::CustomerReads(ReadContext context) : context_(std::move(context)) {}

// Deleted parties stay in this list, whereas getParties leaves them out.
db::Watch<std::vector<LocalParty>>* CustomerReads::watchPartyCatalog(const QString& kind,
                                                                     QObject* parent) {
    auto& database = context_.database();
    const auto& parties = database.parties();
    return database.select(parties)
        .where({kindFilter(), {kind, QString(party_kind::kBoth)}})
        .orderBy({parties.name.asc(), kStoredOrder})
        .watch(parent);
}

std::vector<LocalParty> CustomerReads::getParties(const QString& kind) {
    auto& database = context_.database();
    const auto& parties = database.parties();
    return database.select(parties)
        .where(db::Expr{kindFilter(), {kind, QString(party_kind::kBoth)}} &&
               parties.deletedAt.isNull())
        .orderBy({parties.name.asc(), kStoredOrder})
        .get();
}

int64_t CustomerReads::customerBalance(const QString& partyId) {
    return customer_balance::of(context_.database(), partyId);
}

// The result is not held between 0 and the amount, as the catalogue does, and it counts posted
// payments whoever made them. Example: a debt of 500 with allocations of 200 from a posted payment
// and 100 from a reversed one has 300 outstanding.
int64_t CustomerReads::debtOutstanding(const QString& debtId) {
    auto& database = context_.database();
    const auto& debts = database.customerDebts();
    const auto debt = database.select(debts).where(debts.id.equals(debtId)).getSingle();
    // Only allocations of posted payments: a reversed payment gave its settlement back.
    return debt.amountMinor -
           scalar(database,
                  QStringLiteral("SELECT SUM(a.\"amount_minor\") AS v FROM "
                                 "\"payment_allocations\" a JOIN \"customer_payments\" p ON "
                                 "p.\"id\" = a.\"payment_id\" WHERE a.\"debt_id\" = ? AND "
                                 "p.\"status\" = ?"),
                  {debtId, QString(status::kPosted)});
}

int64_t CustomerReads::invoiceRemaining(const LocalDocument& invoice) {
    return invoice_rest::of(context_.database(), invoice);
}

// Lists only debts whose status is "open" and that still have something left after posted
// allocations. The order, by debt date and then by rowid, is the one an automatic payment has to
// follow, so a change here changes which debt is settled first.
std::vector<LocalCustomerDebt> CustomerReads::outstandingCustomerDebts(const QString& partyId) {
    auto& database = context_.database();
    const auto& debts = database.customerDebts();
    const QString sql =
        QStringLiteral("SELECT ") + columnList(debts, "b") +
        QStringLiteral(
            " FROM \"customer_debts\" b WHERE b.\"party_id\" = ? AND b.\"status\" = ? AND "
            "b.\"amount_minor\" - COALESCE((SELECT SUM(a.\"amount_minor\") FROM "
            "\"payment_allocations\" a JOIN \"customer_payments\" p ON p.\"id\" = "
            "a.\"payment_id\" WHERE a.\"debt_id\" = b.\"id\" AND p.\"status\" = ?), 0) > 0 "
            "ORDER BY b.\"debt_date\" ASC, b.rowid ASC");
    // These placeholders carry no numbers, so the values must stand in the order the marks appear
    // in the text: customer, debt status, payment status.
    const std::vector<db::SqlValue> params{partyId, QString(status::kOpen),
                                           QString(status::kPosted)};
    std::vector<LocalCustomerDebt> out;
    database.run([&](db::Connection& c) {
        c.query(sql, params,
                [&](sqlite3_stmt* stmt) { out.push_back(debts.readRow(db::StatementRow(stmt))); });
    });
    return out;
}

// The returns are first summed per sale in "ret", then joined with a LEFT JOIN so that a sale
// without returns stays in the list with a rest of 0. A sale of 1000 with 600 paid and a return
// rest of 400 has nothing left and drops out, though its paid amount is below its total.
std::vector<LocalDocument> CustomerReads::outstandingCustomerInvoices(const QString& partyId) {
    auto& database = context_.database();
    const auto& documents = database.documents();
    // ?1 the customer, ?2 "posted", ?3 "sale_return", ?4 "sale".
    const QString sql =
        QStringLiteral("WITH ret AS (SELECT ") + kReturnSource +
        QStringLiteral(" AS source_id, SUM(") + kReturnRest +
        QStringLiteral(") AS rest FROM \"documents\" r WHERE r.\"party_id\" = ?1 AND +") +
        kLiveReturns +
        QStringLiteral(" AND substr(r.\"notes\", 1, 7) = 'RETURN:' GROUP BY source_id) SELECT ") +
        columnList(documents, "d") +
        QStringLiteral(
            " FROM \"documents\" d LEFT JOIN ret ON ret.source_id = d.\"id\" WHERE "
            "d.\"party_id\" = ?1 AND +d.\"document_type\" = ?4 AND d.\"status\" = ?2 AND "
            "d.\"deleted_at\" IS NULL AND d.\"paid_minor\" < d.\"total_minor\" AND "
            "d.\"total_minor\" - d.\"paid_minor\" - COALESCE(ret.rest, 0) > 0 "
            "ORDER BY d.\"document_date\" ASC, d.rowid ASC");
    const std::vector<db::SqlValue> params{partyId, QString(status::kPosted),
                                           QString(document_type::kSaleReturn),
                                           QString(document_type::kSale)};
    std::vector<LocalDocument> out;
    database.run([&](db::Connection& c) {
        c.query(sql, params, [&](sqlite3_stmt* stmt) {
            out.push_back(documents.readRow(db::StatementRow(stmt)));
        });
    });
    return out;
}

// The catalogue of every customer, or of `onlyParty` alone: the same sums, restricted to his
// own rows, so his row is the one the whole catalogue gives.
CustomerCatalog CustomerReads::catalogOf(const std::optional<QString>& onlyParty) {
    auto& database = context_.database();
    const auto& parties = database.parties();
    // The clock is read once, so the ageing and the start of today come from the same instant.
    const Instant now = context_.clock().now();
    const QDateTime localNow = QDateTime::fromMSecsSinceEpoch(now.millis());
    // startOfDay gives the first moment of the local date, which also holds on a day when a clock
    // change skips midnight.
    const int64_t midnight = localNow.date().startOfDay().toSecsSinceEpoch();
    // With one customer, ?8 is his id.
    auto only = [&](const char* column) {
        return onlyParty ? QStringLiteral(" AND ") + QLatin1String(column) + QStringLiteral(" = ?8")
                         : QString();
    };

    // ?1 now in µs, ?2 "posted", ?3 "sale_return", ?4 "sale", ?5 today's local midnight in
    // seconds, ?6 and ?7 the customer kinds. Times are stored as whole seconds.
    // Every item that moves a customer's figures in one list, summed per customer: his sales
    // (balance: the unpaid part; ageing: that less what their returns left unpaid), his debts
    // (the outstanding part, held between 0 and the amount, counting only his own posted
    // payments), his posted payments (less their unallocated part) and his returns' rests.
    const QString past = QStringLiteral("i.open > 0 AND i.due * 1000000 < ?1");
    // Integer division drops the part of a day: an item due 30 days and 23 hours ago counts as 30
    // days, and one due an hour ago as 0, which the first bucket takes in through "<= 30".
    const QString days = QStringLiteral("(?1 - i.due * 1000000) / 86400000000");
    // Builds one ageing column. The ranges passed in must neither overlap nor leave a gap, so that
    // the four buckets add up to the overdue sum.
    auto bucket = [&](const char* range, const char* name) {
        return QStringLiteral("SUM(CASE WHEN ") + past + QStringLiteral(" AND ") + days +
               QLatin1String(range) + QStringLiteral(" THEN i.open ELSE 0 END) AS ") +
               QLatin1String(name);
    };
    // Each branch of "items" must give the same seven columns in the same order: party, balance,
    // open, due, total, date, sale. UNION ALL keeps equal rows, which a plain UNION would merge
    // and so lose money. A return lowers only the balance here, since its sale's open amount
    // already has it taken off: a sale of 1000 with 300 paid and a return rest of 200 gives 700 −
    // 200 = 500 as balance and 500 as open.
    const QString sql =
        QStringLiteral("WITH ret AS (SELECT r.\"party_id\" AS party_id, ") + kReturnSource +
        QStringLiteral(" AS source_id, SUM(") + kReturnRest +
        QStringLiteral(") AS rest FROM \"documents\" r WHERE ") + kLiveReturns +
        QStringLiteral(" AND r.\"party_id\" IS NOT NULL") + only("r.\"party_id\"") +
        QStringLiteral(
            " GROUP BY r.\"party_id\", source_id), "
            "items AS ("
            "SELECT d.\"party_id\" AS party_id, d.\"total_minor\" - d.\"paid_minor\" AS bal, "
            "d.\"total_minor\" - d.\"paid_minor\" - COALESCE(ret.rest, 0) AS open, "
            "d.\"due_date\" AS due, d.\"total_minor\" AS total, d.\"document_date\" AS date, "
            "1 AS sale FROM \"documents\" d LEFT JOIN ret ON ret.party_id = d.\"party_id\" AND "
            "ret.source_id = d.\"id\" WHERE d.\"document_type\" = ?4 AND d.\"deleted_at\" IS "
            "NULL AND d.\"party_id\" IS NOT NULL") +
        only("d.\"party_id\"") +
        QStringLiteral(
            " UNION ALL SELECT b.party_id, b.open, b.open, b.due, 0, NULL, 0 FROM (SELECT "
            "b.\"party_id\" AS party_id, b.\"due_date\" AS due, MAX(0, MIN(b.\"amount_minor\" - "
            "COALESCE((SELECT SUM(a.\"amount_minor\") FROM \"payment_allocations\" a JOIN "
            "\"customer_payments\" p ON p.\"id\" = a.\"payment_id\" WHERE a.\"debt_id\" = "
            "b.\"id\" AND p.\"party_id\" = b.\"party_id\" AND p.\"status\" = ?2), 0), "
            "b.\"amount_minor\")) AS open FROM \"customer_debts\" b WHERE 1") +
        only("b.\"party_id\"") +
        QStringLiteral(
            ") b "
            "UNION ALL SELECT p.\"party_id\", COALESCE((SELECT SUM(a.\"amount_minor\") FROM "
            "\"payment_allocations\" a WHERE a.\"payment_id\" = p.\"id\"), 0) - "
            "p.\"amount_minor\", 0, NULL, 0, NULL, 0 FROM \"customer_payments\" p WHERE "
            "p.\"status\" = ?2") +
        only("p.\"party_id\"") +
        QStringLiteral(
            " UNION ALL SELECT party_id, -rest, 0, NULL, 0, NULL, 0 FROM ret), "
            "sums AS (SELECT i.party_id AS party_id, SUM(i.bal) AS balance, SUM(CASE WHEN ") +
        past + QStringLiteral(" THEN i.open ELSE 0 END) AS overdue, ") +
        QStringLiteral(
            "SUM(i.total) AS sales, SUM(i.sale) AS invoices, SUM(CASE WHEN i.open > 0 AND "
            "(i.due IS NULL OR i.due * 1000000 >= ?1) THEN i.open ELSE 0 END) AS current, ") +
        bucket(" <= 30", "b30") + QStringLiteral(", ") + bucket(" BETWEEN 31 AND 60", "b60") +
        QStringLiteral(", ") + bucket(" BETWEEN 61 AND 90", "b90") + QStringLiteral(", ") +
        bucket(" > 90", "b91") +
        QStringLiteral(", MAX(i.date) AS last_date FROM items i GROUP BY i.party_id) SELECT ") +
        columnList(parties, "c") +
        QStringLiteral(
            ", COALESCE(s.balance, 0), COALESCE(s.overdue, 0), COALESCE(s.sales, 0), "
            "COALESCE(s.invoices, 0), COALESCE(s.current, 0), COALESCE(s.b30, 0), "
            "COALESCE(s.b60, 0), COALESCE(s.b90, 0), COALESCE(s.b91, 0), s.last_date, "
            "(SELECT SUM(t.\"amount_minor\") FROM \"customer_payments\" t WHERE t.\"status\" = "
            "?2 AND t.\"payment_date\" >= ?5) "
            "FROM \"parties\" c LEFT JOIN sums s ON s.party_id = c.\"id\" "
            "WHERE (c.\"kind\" = ?6 OR c.\"kind\" = ?7)") +
        only("c.\"id\"") + QStringLiteral(" ORDER BY c.rowid");
    // The order follows the numbers ?1 to ?7. The first value is in microseconds, and the SQL
    // multiplies due dates by 1000000 to match it; midnight stays in seconds and is compared with
    // the stored payment date directly.
    std::vector<db::SqlValue> params{now.micros,
                                     QString(status::kPosted),
                                     QString(document_type::kSaleReturn),
                                     QString(document_type::kSale),
                                     midnight,
                                     QString(party_kind::kCustomer),
                                     QString(party_kind::kBoth)};
    // Bound only when the text holds ?8, which `only` adds under the same condition.
    if (onlyParty) params.push_back(*onlyParty);

    // The party's own columns fill positions 0 to n − 1, so the sums start at n.
    const int n = static_cast<int>(parties.columns().size());
    CustomerCatalog out;
    bool first = true;
    database.run([&](db::Connection& c) {
        c.query(sql, params, [&](sqlite3_stmt* stmt) {
            const db::StatementRow row(stmt);
            // The amount collected today is the same in each row, since its subquery does not
            // depend on the customer. It covers all customers even when the catalogue is
            // restricted to one, and reading it once is enough.
            if (first) {
                out.todayCollectedMinor = row.nullableInteger(n + 10, "today").value_or(0);
                first = false;
            }
            // Must come before push_back: the size at this moment is the position the new row is
            // about to take.
            out.index_.insert(row.text(0, "id"), out.rows.size());
            // The offsets from n follow the order of the final SELECT list, so a column added or
            // moved there has to be matched here.
            out.rows.push_back({.party = parties.readRow(row),
                                .balanceMinor = row.integer(n, "balance"),
                                .overdueMinor = row.integer(n + 1, "overdue"),
                                .salesMinor = row.integer(n + 2, "sales"),
                                .invoiceCount = row.integer(n + 3, "invoices"),
                                .currentMinor = row.integer(n + 4, "current"),
                                .overdue1To30Minor = row.integer(n + 5, "b30"),
                                .overdue31To60Minor = row.integer(n + 6, "b60"),
                                .overdue61To90Minor = row.integer(n + 7, "b90"),
                                .overdueOver90Minor = row.integer(n + 8, "b91"),
                                .lastInvoiceDate = row.nullableDateTime(n + 9, "last_date")});
        });
    });
    // Without a single customer row there was nothing to carry today's total, so it is read by
    // itself with the same conditions.
    if (first)
        out.todayCollectedMinor =
            scalar(database,
                   QStringLiteral("SELECT SUM(\"amount_minor\") AS v FROM \"customer_payments\" "
                                  "WHERE \"status\" = ? AND \"payment_date\" >= ?"),
                   {QString(status::kPosted), midnight});
    return out;
}

CustomerCatalog CustomerReads::customerCatalog() {
    return catalogOf(std::nullopt);
}

std::optional<CustomerCatalogRow> CustomerReads::customerCatalogRow(const QString& partyId) {
    CustomerCatalog one = catalogOf(partyId);
    // Empty when no party has this id or when its kind is neither customer nor both.
    if (one.rows.empty()) return std::nullopt;
    return std::move(one.rows.front());
}

}  // namespace tavro
