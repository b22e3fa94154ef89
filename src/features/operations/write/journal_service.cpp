/*
 * Fills an empty journal from the records already stored: documents first, then customer debts,
 * customer payments, supplier payments and expenses. The posting rules turn each record into
 * lines, and one WriteScope writes all the entries in a single transaction. A journal that holds
 * even one entry ends the run at once, so repeated calls do not post a record twice, but they do
 * not fill gaps in a partly filled journal either.
 */
#include "features/operations/write/journal_service.h"

#include "core/accounting/posting_rules.h"
#include "core/domain/document_types.h"
#include "core/domain/entity_types.h"
#include "features/operations/write/write_scope.h"

namespace tavro {

namespace {

// Shared by the queries below so that records are posted, and entries numbered, in a repeatable
// order.
const db::OrderingTerm kStoredOrder{QStringLiteral("rowid"), false};

}  // namespace

JournalService::JournalService(WriteContext& context) : context_(context) {}

void JournalService::ensureAccountingLedger() {
    auto& database = context_.database();
    // One row is enough to tell. The test relies on the single transaction below: a run that fails
    // part way leaves the journal empty, so the next start tries again from the beginning. The
    // same happens when no record could be posted.
    if (!database.select(database.journalEntries()).limit(1).get().empty()) return;

    // No permission is asked for, so this does not depend on who is signed in. The scope's one now
    // becomes the creation time of every entry and, as no entryDate is passed, its entry date too.
    const auto write = context_.begin();
    // A legacy record that cannot give a balanced entry above zero (an amount of 0, a document
    // whose payments do not add up) is left out rather than stopping the start-up.
    auto post = [&](const QString& description, std::vector<JournalLineInput> lines,
                    const QString& sourceId, const QString& sourceType,
                    const std::optional<QString>& partyId) {
        // JournalPoster::post() throws on this same test, and an exception inside the transaction
        // would undo the records posted before it. Returning first skips just this record.
        if (!posting::isPostable(lines)) return;
        write.postJournal({.description = description,
                           .lines = std::move(lines),
                           .sourceId = sourceId,
                           .sourceType = sourceType,
                           .entryDate = std::nullopt,
                           .partyId = partyId});
    };

    write.transact([&] {
        const auto& documents = database.documents();
        const auto& documentLines = database.documentLines();
        const auto& payments = database.documentPayments();
        for (const auto& document : database.select(documents).orderBy({kStoredOrder}).get()) {
            const auto lines = database.select(documentLines)
                                   .where(documentLines.documentId.equals(document.id))
                                   .orderBy({kStoredOrder})
                                   .get();
            const bool isReturn = document.documentType == document_type::kSaleReturn ||
                                  document.documentType == document_type::kPurchaseReturn;
            // Returns take their amounts from the document row and their cost from its lines; the
            // payments table is not read for them.
            if (isReturn) {
                // Returns are posted by the return rule, from the amounts the return holds.
                post(QStringLiteral("مرتجع ") + document.documentNumber,
                     posting::returnLines(document.documentType, document.subtotalMinor,
                                          document.taxMinor, document.totalMinor,
                                          document.paidMinor, posting::costOf(lines)),
                     document.id, document.documentType, document.partyId);
                // Without this the return would go on to the document rule and could be posted a
                // second time.
                continue;
            }
            const auto entries = database.select(payments)
                                     .where(payments.documentId.equals(document.id))
                                     .orderBy({kStoredOrder})
                                     .get();
            // postDocumentJournal() reads the payments and derives the lines again, then throws if
            // they are not postable. Working them out here first lets such a document be skipped.
            if (!posting::isPostable(posting::documentLines(document, lines, entries))) continue;
            write.postDocumentJournal(document, lines);
        }

        for (const auto& debt :
             database.select(database.customerDebts()).orderBy({kStoredOrder}).get())
            post(debt.description, posting::customerDebtLines(debt.amountMinor), debt.id,
                 entity_type::kCustomerDebt, debt.partyId);

        for (const auto& payment :
             database.select(database.customerPayments()).orderBy({kStoredOrder}).get())
            post(QStringLiteral("دفعة عميل ") + payment.paymentNumber,
                 posting::customerPaymentLines(payment.amountMinor), payment.id,
                 entity_type::kCustomerPayment, payment.partyId);

        for (const auto& payment :
             database.select(database.supplierPayments()).orderBy({kStoredOrder}).get())
            post(QStringLiteral("دفعة مورد ") + payment.paymentNumber,
                 posting::supplierPaymentLines(payment.amountMinor), payment.id,
                 entity_type::kSupplierPayment, payment.supplierId);

        // An expense with deletedAt set gets no entry. Expenses are also the one kind posted here
        // without a party.
        const auto& expenses = database.expenses();
        for (const auto& expense : database.select(expenses)
                                       .where(expenses.deletedAt.isNull())
                                       .orderBy({kStoredOrder})
                                       .get())
            post(expense.description, posting::expenseLines(expense.amountMinor), expense.id,
                 entity_type::kExpense, std::nullopt);
    });
}

}  // namespace tavro
