/*
 * Turns sales, purchases, returns, debts, payments and expenses into balanced double-entry journal
 * entries. Pure helpers first build the debit and credit lines from stored amounts; postJournal
 * then checks the balance, stores the entry with its lines and queues the whole as one outbox
 * message. isPostable is the shared gate: postJournal throws when it fails, while
 * ensureAccountingLedger asks it beforehand and skips the record. That rebuild fills an empty
 * journal from the stored records, using the same line builders, so rebuilt documents follow the
 * same account rules as newly posted ones.
 */
#include "features/operations/repository/operations_repository.h"

#include "core/text/rounding.h"
#include "features/operations/repository/payload_writer.h"

namespace tavro {

namespace {

const db::OrderingTerm kStoredOrder{QStringLiteral("rowid"), false};

}  // namespace

// The sums are 128 bits wide, so adding many large 64-bit amounts cannot overflow and fake a
// balance. An empty list, or one whose lines are all zero, is refused because the debit total must
// be above zero.
bool OperationsRepository::isPostable(const std::vector<JournalLineInput>& lines) {
    __int128 debit = 0;
    __int128 credit = 0;
    for (const auto& line : lines) {
        debit += line.debitMinor;
        credit += line.creditMinor;
    }
    return debit > 0 && debit == credit;
}

// Quantities are in thousandths, hence the division: 1500 at a unit cost of 200 gives 300. Each
// line is rounded on its own before summing, so the result can differ from rounding the grand
// total once.
int64_t OperationsRepository::costOf(const std::vector<LocalDocumentLine>& lines) {
    int64_t cost = 0;
    for (const auto& line : lines)
        cost += mulDivRound(line.quantityMilli, line.unitCostSnapshotMinor, 1000);
    return cost;
}

// Returns the id of the new entry. The balance is checked before an id or number is taken, so a
// refused entry leaves nothing behind. Without an entryDate the entry is dated with the same clock
// reading as its creation.
QString OperationsRepository::postJournal(const QString& description,
                                          const std::vector<JournalLineInput>& lines,
                                          const QString& sourceId, const QString& sourceType,
                                          const std::optional<QDateTime>& entryDate,
                                          const std::optional<QString>& partyId) {
    if (!isPostable(lines))
        throw StateError(
            QStringLiteral("القيد المحاسبي غير متوازن للعملية %1/%2.").arg(sourceType, sourceId));

    const int64_t nowMicros = clock_->nowMicros();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMicros / 1000, Qt::UTC);
    const QString entryId = uuid_->v4();
    const LocalJournalEntry entry{
        .id = entryId,
        .organizationId = kOrganizationId,
        .entryNumber = QStringLiteral("JE-%1").arg(nextNumberMicros()),
        .entryDate = entryDate.value_or(now),
        .description = description,
        .sourceType = sourceType,
        .sourceId = sourceId,
        .status = QStringLiteral("posted"),
        .createdAt = now,
    };

    Json payloadLines = Json::array();
    // Callers such as settleCardPayment already run inside a transact, so this one must be able to
    // nest. An entry without all its lines would be unbalanced, which is why they are written
    // together.
    transact([&] {
        database_.insert(database_.journalEntries(), entry);
        int64_t number = 0;
        for (const auto& given : lines) {
            const LocalJournalLine line{
                .id = uuid_->v4(),
                .journalEntryId = entryId,
                .lineNumber = ++number,
                .accountId = given.accountId,
                .partyId = partyId,
                .description = description,
                .debitMinor = given.debitMinor,
                .creditMinor = given.creditMinor,
            };
            database_.insert(database_.journalLines(), line);
            Json item = Json::object();
            item["id"] = line.id;
            item["line_number"] = line.lineNumber;
            item["account_id"] = line.accountId;
            item["party_id"] = nullable(line.partyId);
            item["description"] = line.description;
            item["debit_minor"] = line.debitMinor;
            item["credit_minor"] = line.creditMinor;
            payloadLines.push_back(std::move(item));
        }

        Json payload = Json::object();
        payload["entry_number"] = entry.entryNumber;
        // A given date is formatted from the QDateTime itself; the default comes from the clock's
        // microseconds, as created_at does.
        payload["entry_date"] =
            entryDate ? payload::isoText(*entryDate) : payload::isoUtc(nowMicros);
        payload["description"] = description;
        payload["source_type"] = sourceType;
        payload["source_id"] = sourceId;
        payload["status"] = entry.status;
        payload["created_at"] = payload::isoUtc(nowMicros);
        payload["lines"] = std::move(payloadLines);
        queue(0, entryId, QStringLiteral("journal_entry"), payload);
    });
    return entryId;
}

// Builds the lines without checking them; they balance only if the payments add up to paidMinor
// and, for a sale, subtotal plus tax equals the total. Example sale: subtotal 10000, tax 1500,
// 4000 paid by card and cost 6000 give debits of 4000 on acc-112, 7500 on acc-113 and 6000 on
// acc-51, against credits of 10000 on acc-41, 1500 on acc-22 and 6000 on acc-114, 17500 on each
// side.
std::vector<JournalLineInput> OperationsRepository::documentJournalLines(
    const LocalDocument& document, const std::vector<LocalDocumentLine>& lines,
    const std::vector<LocalDocumentPayment>& payments) const {
    std::vector<JournalLineInput> out;
    const int64_t rest = document.totalMinor - document.paidMinor;
    if (document.documentType == QLatin1String("sale")) {
        // A paid amount with no payment rows has no method to go by, so it is posted to acc-111.
        if (payments.empty() && document.paidMinor > 0)
            out.push_back({QStringLiteral("acc-111"), document.paidMinor, 0});
        // The rows are taken as they are. If they hold 3000 while paidMinor says 4000, the debits
        // fall 1000 short and isPostable refuses the entry.
        for (const auto& p : payments) {
            const QString account = p.method == QLatin1String("card") ? QStringLiteral("acc-112")
                                    : p.method == QLatin1String("check")
                                        ? QStringLiteral("acc-115")
                                        : QStringLiteral("acc-111");
            out.push_back({account, p.amountMinor, 0});
        }
        if (rest > 0) out.push_back({QStringLiteral("acc-113"), rest, 0});
        if (document.subtotalMinor > 0)
            out.push_back({QStringLiteral("acc-41"), 0, document.subtotalMinor});
        if (document.taxMinor > 0) out.push_back({QStringLiteral("acc-22"), 0, document.taxMinor});
        const int64_t cost = costOf(lines);
        // Cost adds the same amount to both sides, so it can neither cause nor hide an imbalance
        // in the lines above.
        if (cost >= 1) {
            out.push_back({QStringLiteral("acc-51"), cost, 0});
            out.push_back({QStringLiteral("acc-114"), 0, cost});
        }
        return out;
    }
    // Every type other than "sale" ends up here, so returns must go through returnJournalLines
    // instead. The full total, tax included, lands on acc-114: a purchase of 11500 with 4000 paid
    // in cash credits acc-111 with 4000 and acc-21 with 7500.
    out.push_back({QStringLiteral("acc-114"), document.totalMinor, 0});
    if (payments.empty() && document.paidMinor > 0)
        out.push_back({QStringLiteral("acc-111"), 0, document.paidMinor});
    // The card credit on acc-112 is the one settleCardPayment later clears with a debit.
    for (const auto& p : payments) {
        const QString account = p.method == QLatin1String("card") ? QStringLiteral("acc-112")
                                                                  : QStringLiteral("acc-111");
        out.push_back({account, 0, p.amountMinor});
    }
    if (rest > 0) out.push_back({QStringLiteral("acc-21"), 0, rest});
    return out;
}

// Mirrors the document lines with the sides swapped. A sale return of subtotal 2000, tax 300,
// fully refunded 2300 and cost 1200 debits 2000, 300 and 1200 and credits 2300 and 1200, 3500 each
// way. The cost is used only for sale returns.
std::vector<JournalLineInput> OperationsRepository::returnJournalLines(
    const QString& returnType, int64_t subtotalMinor, int64_t taxMinor, int64_t totalMinor,
    int64_t paidMinor, int64_t costMinor) {
    std::vector<JournalLineInput> out;
    const int64_t rest = totalMinor - paidMinor;
    if (returnType == QLatin1String("sale_return")) {
        out.push_back({QStringLiteral("acc-41"), subtotalMinor, 0});
        if (taxMinor >= 1) out.push_back({QStringLiteral("acc-22"), taxMinor, 0});
        if (paidMinor >= 1) out.push_back({QStringLiteral("acc-111"), 0, paidMinor});
        if (rest > 0) out.push_back({QStringLiteral("acc-113"), 0, rest});
        if (costMinor > 0) {
            out.push_back({QStringLiteral("acc-114"), costMinor, 0});
            out.push_back({QStringLiteral("acc-51"), 0, costMinor});
        }
        return out;
    }
    if (paidMinor > 0) out.push_back({QStringLiteral("acc-111"), paidMinor, 0});
    if (rest > 0) out.push_back({QStringLiteral("acc-21"), rest, 0});
    out.push_back({QStringLiteral("acc-114"), 0, totalMinor});
    return out;
}

// The payment rows must be stored before this is called, because they are read back here to choose
// the accounts. It throws through postJournal when the lines do not balance.
void OperationsRepository::postDocumentJournal(const LocalDocument& document,
                                               const std::vector<LocalDocumentLine>& lines) {
    const auto& payments = database_.documentPayments();
    const auto entries = database_.select(payments)
                             .where(payments.documentId.equals(document.id))
                             .orderBy({kStoredOrder})
                             .get();
    const QString kind = document.documentType == QLatin1String("sale")
                             ? QStringLiteral("فاتورة مبيعات")
                             : QStringLiteral("فاتورة مشتريات");
    postJournal(kind + QLatin1Char(' ') + document.documentNumber,
                documentJournalLines(document, lines, entries), document.id, document.documentType,
                std::nullopt, document.partyId);
}

// A single existing entry of any kind makes this return at once, so it can run at each start-up
// without posting twice, but it must run before anything else posts to an empty journal.
void OperationsRepository::ensureAccountingLedger() {
    if (!database_.select(database_.journalEntries()).limit(1).get().empty()) return;

    // A legacy record that cannot give a balanced entry above zero (an amount of 0, a document
    // whose payments do not add up) is left out rather than stopping the start-up.
    auto post = [&](const QString& description, const std::vector<JournalLineInput>& lines,
                    const QString& sourceId, const QString& sourceType,
                    const std::optional<QString>& partyId) {
        if (!isPostable(lines)) return;
        postJournal(description, lines, sourceId, sourceType, std::nullopt, partyId);
    };

    transact([&] {
        const auto& documents = database_.documents();
        const auto& documentLines = database_.documentLines();
        const auto& payments = database_.documentPayments();
        for (const auto& document : database_.select(documents).orderBy({kStoredOrder}).get()) {
            const auto lines = database_.select(documentLines)
                                   .where(documentLines.documentId.equals(document.id))
                                   .orderBy({kStoredOrder})
                                   .get();
            const bool isReturn = document.documentType == QLatin1String("sale_return") ||
                                  document.documentType == QLatin1String("purchase_return");
            // Payment rows are not read for returns; the refunded part comes from the document's
            // paidMinor.
            if (isReturn) {
                // Returns are posted by the return rule, from the amounts the return holds.
                post(QStringLiteral("مرتجع ") + document.documentNumber,
                     returnJournalLines(document.documentType, document.subtotalMinor,
                                        document.taxMinor, document.totalMinor, document.paidMinor,
                                        costOf(lines)),
                     document.id, document.documentType, document.partyId);
                continue;
            }
            const auto entries = database_.select(payments)
                                     .where(payments.documentId.equals(document.id))
                                     .orderBy({kStoredOrder})
                                     .get();
            // postDocumentJournal would throw on unbalanced lines and end the whole rebuild, so
            // the same lines are tested here first.
            if (!isPostable(documentJournalLines(document, lines, entries))) continue;
            postDocumentJournal(document, lines);
        }

        // A debt raises acc-113 and a customer payment lowers it again: a debt of 800 followed by
        // a payment of 500 leaves 300 there.
        for (const auto& debt :
             database_.select(database_.customerDebts()).orderBy({kStoredOrder}).get())
            post(debt.description,
                 {{QStringLiteral("acc-113"), debt.amountMinor, 0},
                  {QStringLiteral("acc-41"), 0, debt.amountMinor}},
                 debt.id, QStringLiteral("customer_debt"), debt.partyId);

        for (const auto& payment :
             database_.select(database_.customerPayments()).orderBy({kStoredOrder}).get())
            post(QStringLiteral("دفعة عميل ") + payment.paymentNumber,
                 {{QStringLiteral("acc-111"), payment.amountMinor, 0},
                  {QStringLiteral("acc-113"), 0, payment.amountMinor}},
                 payment.id, QStringLiteral("customer_payment"), payment.partyId);

        // The debit on acc-21 reduces what the unpaid part of purchases credited to it.
        for (const auto& payment :
             database_.select(database_.supplierPayments()).orderBy({kStoredOrder}).get())
            post(QStringLiteral("دفعة مورد ") + payment.paymentNumber,
                 {{QStringLiteral("acc-21"), payment.amountMinor, 0},
                  {QStringLiteral("acc-111"), 0, payment.amountMinor}},
                 payment.id, QStringLiteral("supplier_payment"), payment.supplierId);

        // Soft-deleted expenses are filtered out, so they never reach the rebuilt journal.
        const auto& expenses = database_.expenses();
        for (const auto& expense : database_.select(expenses)
                                       .where(expenses.deletedAt.isNull())
                                       .orderBy({kStoredOrder})
                                       .get())
            post(expense.description,
                 {{QStringLiteral("acc-61"), expense.amountMinor, 0},
                  {QStringLiteral("acc-111"), 0, expense.amountMinor}},
                 expense.id, QStringLiteral("expense"), std::nullopt);
    });
}

}  // namespace tavro
