/*
 * Reads one customer's past from the local database and turns his sales, debts, payments and
 * returns into a debit and credit statement. The plain histories are single filtered queries,
 * while payments with their cheques come from one hand-written join that the cheque list and the
 * statement share. The statement gathers lines from these sources, sorts them and passes them to
 * statement::apply, which needs that order for its running balance. Amounts are whole minor units;
 * a debit raises what the customer owes and a credit lowers it.
 */
#include "features/operations/parties/customer_history_reads.h"

#include "core/domain/document_types.h"
#include "core/domain/statuses.h"
#include "features/operations/sql_reads.h"

#include <QSet>
#include <QTime>

#include <algorithm>

namespace tavro {

namespace {

// Rows with equal dates would otherwise come in whatever order SQLite picks; the rowid settles the
// tie the same way each time.
const db::OrderingTerm kStoredOrder{QStringLiteral("rowid"), false};

// A status other than the three tested, even an unknown one, is shown as still under collection,
// so a new status needs its own line here.
QString checkLabel(const QString& status) {
    if (status == status::kCollected) return QStringLiteral("محصل");
    if (status == status::kBounced) return QStringLiteral("مرتجع");
    if (status == status::kCancelled) return QStringLiteral("ملغى");
    return QStringLiteral("قيد التحصيل");
}

// His payments, each with its cheque when it has one; a second cheque for one payment lies
// outside what the writers make and fails the read.
std::vector<std::pair<LocalCustomerPayment, std::optional<LocalReceivedCheck>>> paymentsWithChecks(
    AppDatabase& database, const QString& partyId, bool onlyWithCheck) {
    const auto& payments = database.customerPayments();
    const auto& checks = database.receivedChecks();
    // The inner JOIN drops payments without a cheque, while LEFT JOIN keeps them with nulls in the
    // cheque columns. The aliases p and c must match those given to columnList.
    const QString sql =
        QStringLiteral("SELECT ") + sql_reads::columnList(payments, "p") + QStringLiteral(", ") +
        sql_reads::columnList(checks, "c") + QStringLiteral(" FROM \"customer_payments\" p ") +
        (onlyWithCheck ? QStringLiteral("JOIN") : QStringLiteral("LEFT JOIN")) +
        QStringLiteral(
            " \"received_checks\" c ON c.\"payment_id\" = p.\"id\" WHERE p.\"party_id\" = ? "
            "ORDER BY p.rowid ASC");
    // Cheque columns follow the payment columns, so they are found by offset: with 16 payment
    // columns, cheque column 0 is result column 16. Swapping the two lists in the SELECT would
    // break both readers.
    const int first = static_cast<int>(payments.columns().size());
    const int checkId = first + checks.id.index();
    std::vector<std::pair<LocalCustomerPayment, std::optional<LocalReceivedCheck>>> out;
    QSet<QString> seen;
    database.run([&](db::Connection& c) {
        const db::ColumnReader paymentColumns(payments);
        const db::ColumnReader checkColumns(checks, first);
        c.query(sql, {partyId}, [&](sqlite3_stmt* stmt) {
            const db::StatementRow row(stmt);
            auto payment = payments.readRow(row, paymentColumns);
            // The join repeats a payment once per cheque, so a repeated id means a second cheque.
            // Letting it through would credit the same payment twice in the statement.
            if (seen.contains(payment.id))
                throw StateError(QStringLiteral("Expected at most one result, but found more."));
            seen.insert(payment.id);
            std::optional<LocalReceivedCheck> check;
            // Without a match the LEFT JOIN leaves the cheque's id null, which tells "no cheque"
            // apart from a real row.
            if (row.nullableText(checkId, "id")) check = checks.readRow(row, checkColumns);
            out.emplace_back(std::move(payment), std::move(check));
        });
    });
    return out;
}

}  // namespace

// Covers the lines of the period and not the opening balance. In a statement made by apply,
// opening plus debits less credits gives closing: 100 + 50 - 30 = 120.
int64_t CustomerStatement::totalDebitMinor() const {
    int64_t sum = 0;
    for (const auto& line : lines) sum += line.debitMinor;
    return sum;
}

int64_t CustomerStatement::totalCreditMinor() const {
    int64_t sum = 0;
    for (const auto& line : lines) sum += line.creditMinor;
    return sum;
}

namespace statement {

CustomerStatement apply(const LocalParty& party, const std::optional<QDateTime>& from,
                        const std::optional<QDateTime>& to,
                        const std::vector<CustomerStatementLine>& sorted) {
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    // Both bounds widen to whole local days: a `from` of 15:30 starts at that day's first moment,
    // and `to` runs to its last millisecond, the finest step QDateTime holds. startOfDay also
    // copes with days whose midnight a clock change skips.
    if (from) start = from->toLocalTime().date().startOfDay();
    if (to) end = QDateTime(to->toLocalTime().date(), QTime(23, 59, 59, 999));

    // The result keeps the bounds as the caller gave them, not the widened ones.
    CustomerStatement out{.party = party,
                          .from = from,
                          .to = to,
                          .openingBalanceMinor = 0,
                          .lines = {},
                          .closingBalanceMinor = 0};
    std::vector<const CustomerStatementLine*> period;
    for (const auto& line : sorted) {
        // With no `from` nothing lands here and the opening balance stays 0. Earlier lines of
        // debit 100 and credit 30 open the period at 70; a debit of 50 inside it then closes at
        // 120. A line after `to` reaches neither branch, so closing is the balance at the end of
        // the period, not today's.
        if (start && line.date < *start) {
            out.openingBalanceMinor += line.debitMinor - line.creditMinor;
        } else if (!end || line.date <= *end) {
            period.push_back(&line);
        }
    }
    int64_t balance = out.openingBalanceMinor;
    for (const auto* line : period) {
        balance += line->debitMinor - line->creditMinor;
        out.lines.push_back(line->copyWith(balance));
    }
    out.closingBalanceMinor = balance;
    return out;
}

}  // namespace statement

CustomerHistoryReads::CustomerHistoryReads(ReadContext context) : context_(std::move(context)) {}

// Finds the entries filed under the customer's own id. One filed under the id of a payment of his
// is not among them.
std::vector<LocalAuditLog> CustomerHistoryReads::customerActivity(const QString& partyId) {
    auto& database = context_.database();
    const auto& audit = database.auditLogs();
    return database.select(audit)
        .where(audit.entityId.equals(partyId))
        .orderBy({audit.createdAt.desc(), kStoredOrder})
        .get();
}

// Status is not filtered here, whereas the statement counts posted sales alone.
std::vector<LocalDocument> CustomerHistoryReads::customerDocuments(const QString& partyId) {
    auto& database = context_.database();
    const auto& documents = database.documents();
    return database.select(documents)
        .where(documents.partyId.equals(partyId) &&
               documents.documentType.equals(document_type::kSale) && documents.deletedAt.isNull())
        .orderBy({documents.documentDate.desc(), kStoredOrder})
        .get();
}

// Reversed payments stay in the list, as status is not filtered.
std::vector<LocalCustomerPayment> CustomerHistoryReads::customerPaymentHistory(
    const QString& partyId) {
    auto& database = context_.database();
    const auto& payments = database.customerPayments();
    return database.select(payments)
        .where(payments.partyId.equals(partyId))
        .orderBy({payments.paymentDate.desc(), kStoredOrder})
        .get();
}

// Gives the debts as recorded, paid off or not; what remains of each is not worked out here.
std::vector<LocalCustomerDebt> CustomerHistoryReads::customerDebtHistory(const QString& partyId) {
    auto& database = context_.database();
    const auto& debts = database.customerDebts();
    return database.select(debts)
        .where(debts.partyId.equals(partyId))
        .orderBy({debts.debtDate.desc(), kStoredOrder})
        .get();
}

std::vector<LocalCustomerInstallment> CustomerHistoryReads::customerInstallments(
    const QString& partyId) {
    auto& database = context_.database();
    const auto& installments = database.customerInstallments();
    return database.select(installments)
        .where(installments.partyId.equals(partyId))
        .orderBy({installments.dueDate.asc(), kStoredOrder})
        .get();
}

std::vector<LocalCollectionPromise> CustomerHistoryReads::collectionPromises(
    const QString& partyId) {
    auto& database = context_.database();
    const auto& promises = database.collectionPromises();
    return database.select(promises)
        .where(promises.partyId.equals(partyId))
        .orderBy({promises.promisedDate.asc(), kStoredOrder})
        .get();
}

std::vector<CustomerCheckRow> CustomerHistoryReads::customerChecks(const QString& partyId) {
    std::vector<CustomerCheckRow> out;
    // `true` picks the inner join, so each pair holds a cheque and *check can be dereferenced
    // without a test.
    for (auto& [payment, check] : paymentsWithChecks(context_.database(), partyId, true))
        out.push_back({std::move(payment), std::move(*check)});
    // The stable sort leaves cheques with the same due date in stored order.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.check.dueDate > b.check.dueDate;
    });
    return out;
}

CustomerStatement CustomerHistoryReads::customerStatement(const std::optional<QDateTime>& from,
                                                          const LocalParty& party,
                                                          const std::optional<QDateTime>& to) {
    auto& database = context_.database();
    const auto& documents = database.documents();
    std::vector<CustomerStatementLine> lines;

    // The part paid with the invoice: its paid amount less what posted payments allocated to
    // it later.
    const QString sales =
        QStringLiteral("SELECT ") + sql_reads::columnList(documents, "d") +
        QStringLiteral(
            ", COALESCE((SELECT SUM(a.\"amount_minor\") FROM \"payment_allocations\" a JOIN "
            "\"customer_payments\" p ON p.\"id\" = a.\"payment_id\" WHERE a.\"document_id\" = "
            "d.\"id\" AND p.\"status\" = ?1), 0) AS allocated FROM \"documents\" d WHERE "
            "d.\"party_id\" = ?2 AND d.\"document_type\" = ?3 AND d.\"status\" = ?1 AND "
            "d.\"deleted_at\" IS NULL ORDER BY d.rowid ASC");
    // The allocated sum is selected right after the document's own columns, so its index equals
    // their count.
    const int allocated = static_cast<int>(documents.columns().size());
    // The values bind to ?1, ?2 and ?3 in this order. The posted status serves both the document
    // and the payment test: a reversed payment must not be subtracted, since its reversal has
    // already lowered the invoice's paid amount.
    sql_reads::forEachRow(
        database, documents, sales,
        {QString(status::kPosted), party.id, QString(document_type::kSale)},
        [&](LocalDocument sale, const db::StatementRow& row) {
            lines.push_back({sale.documentDate, sale.documentNumber,
                             QStringLiteral("فاتورة مبيعات"), sale.totalMinor, 0, 0});
            // An invoice of 1000 with 600 paid, 400 of it by a later payment, gives a debit of
            // 1000 and a credit of 200 here. The 400 comes in below as its own payment line, so
            // leaving it in would credit it twice.
            const int64_t withInvoice = sale.paidMinor - row.integer(allocated, "allocated");
            if (withInvoice >= 1)
                lines.push_back({sale.documentDate, sale.documentNumber,
                                 QStringLiteral("دفعة مع الفاتورة"), 0, withInvoice, 0});
        });

    const auto& debts = database.customerDebts();
    for (const auto& debt :
         database.select(debts).where(debts.partyId.equals(party.id)).orderBy({kStoredOrder}).get())
        lines.push_back({debt.debtDate, debt.debtNumber, QStringLiteral("دين: ") + debt.description,
                         debt.amountMinor, 0, 0});

    for (const auto& [payment, check] : paymentsWithChecks(database, party.id, false)) {
        const QString description = check ? QStringLiteral("شيك ") + check->checkNumber +
                                                QStringLiteral(" — ") + check->bankName +
                                                QStringLiteral(" (") + checkLabel(check->status) +
                                                QLatin1Char(')')
                                          : QStringLiteral("دفعة نقدية");
        // Credits the whole payment whatever it was allocated to, so an advance lowers the balance
        // too.
        lines.push_back(
            {payment.paymentDate, payment.paymentNumber, description, 0, payment.amountMinor, 0});
        // A reversed payment keeps its credit and gains an equal debit, dated by updatedAt, which
        // the reversal sets. A payment of 300 made in March and reversed in April thus leaves
        // March's balance unchanged and nets to zero from April on.
        if (payment.status == status::kReversed)
            lines.push_back({payment.updatedAt, payment.paymentNumber + QStringLiteral("-REV"),
                             QStringLiteral("عكس دفعة: ") + payment.notes.value_or(QString()),
                             payment.amountMinor, 0, 0});
    }

    // What his returns left unpaid, as his balance counts it.
    for (const auto& ret :
         database.select(documents)
             .where(documents.partyId.equals(party.id) &&
                    documents.documentType.equals(document_type::kSaleReturn) &&
                    documents.status.equals(status::kPosted) && documents.deletedAt.isNull())
             .orderBy({kStoredOrder})
             .get()) {
        // A return of 500 with 200 paid back credits 300. One paid back in full gets no line, as
        // it changes nothing he owes.
        const int64_t rest = ret.totalMinor - ret.paidMinor;
        if (rest >= 1)
            lines.push_back(
                {ret.documentDate, ret.documentNumber, QStringLiteral("مرتجع مبيعات"), 0, rest, 0});
    }

    // An invoice and the part paid with it share date and number, so the sort must be stable to
    // keep the debit ahead of its credit.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
        if (a.date != b.date) return a.date < b.date;
        return a.reference < b.reference;
    });
    return statement::apply(party, from, to, lines);
}

}  // namespace tavro
