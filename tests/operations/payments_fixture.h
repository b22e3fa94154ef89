#pragma once

#include "documents_fixture.h"

#include "core/domain/cash_movement_types.h"
#include "features/operations/customer_payments.h"
#include "features/operations/receivables.h"

#include <map>

namespace tavro::test {

// Customers with credit sales and debts made through the program's own operations, so that the
// books agree with the balances before a payment touches them.
class PaymentsTest : public DocumentsTest {
  protected:
    CustomerPayments& payments() { return repo->customerPayments(); }
    Receivables& receivables() { return repo->receivables(); }

    // A sale of `amountMinor` left wholly on the customer's account.
    QString creditSale(const QString& partyId, int64_t amountMinor) {
        const QString p = product({.trackInventory = false});
        return sale({item(p, 1000, amountMinor)}, 0, partyId, {}, QStringLiteral("credit"));
    }
    QString debt(const QString& partyId, int64_t amountMinor) {
        return receivables().createCustomerDebt({.amountMinor = amountMinor,
                                                 .description = QStringLiteral("دين يدوي"),
                                                 .dueDate = std::nullopt,
                                                 .notes = std::nullopt,
                                                 .partyId = partyId});
    }
    CustomerPaymentInput toInvoice(const QString& partyId, const QString& invoiceId,
                                   int64_t amountMinor, const char* method = "cash") {
        return {.amountMinor = amountMinor,
                .documentId = invoiceId,
                .notes = QString(),
                .partyId = partyId,
                .paymentMethod = QString::fromLatin1(method)};
    }
    CustomerPaymentInput toDebt(const QString& partyId, const QString& debtId, int64_t amountMinor,
                                const char* method = "cash") {
        return {.amountMinor = amountMinor,
                .documentId = std::nullopt,
                .notes = QString(),
                .partyId = partyId,
                .paymentMethod = QString::fromLatin1(method),
                .debtId = debtId};
    }
    CustomerPaymentInput byCheque(CustomerPaymentInput input) {
        input.paymentMethod = QStringLiteral("check");
        input.checkNumber = QStringLiteral(" 100234 ");
        input.bankName = QStringLiteral(" بنك فلسطين ");
        input.checkDueDate = kChequeDue;
        return input;
    }

    LocalCustomerPayment paymentRow(const QString& id) {
        const auto& table = db->customerPayments();
        return db->select(table).where(table.id.equals(id)).getSingle();
    }
    std::vector<LocalPaymentAllocation> allocationsOf(const QString& paymentId) {
        const auto& table = db->paymentAllocations();
        return db->select(table)
            .where(table.paymentId.equals(paymentId))
            .orderBy({{QStringLiteral("rowid"), false}})
            .get();
    }
    std::vector<LocalReceivedCheck> cheques() {
        return db->select(db->receivedChecks()).orderBy({{QStringLiteral("rowid"), false}}).get();
    }
    int64_t paidOf(const QString& documentId) { return document(documentId).paidMinor; }
    int64_t balanceOf(const QString& partyId) { return repo->customers().customerBalance(partyId); }

    // The lines of the one entry of this source, as (account, debit, credit), each line
    // carrying the entry's description and party.
    std::vector<JournalLineInput> postedLines(const QString& sourceType, const QString& sourceId,
                                              const QString& description,
                                              const std::optional<QString>& partyId) {
        const auto& entries = db->journalEntries();
        const auto entry =
            db->select(entries)
                .where(entries.sourceType.equals(sourceType) && entries.sourceId.equals(sourceId))
                .getSingle();
        EXPECT_EQ(entry.description, description);
        std::vector<JournalLineInput> out;
        for (const auto& line : journalLines(entry.id)) {
            EXPECT_EQ(line.description, description);
            EXPECT_EQ(line.partyId, partyId);
            out.push_back({line.accountId, line.debitMinor, line.creditMinor});
        }
        return out;
    }

    // Every row of every table a payment or a receivable may write.
    QString snapshot() {
        QString out;
        auto add = [&](const auto& table) {
            for (const auto& row :
                 db->select(table).orderBy({{QStringLiteral("rowid"), false}}).get())
                out += row.toString() + QLatin1Char('\n');
        };
        add(db->documents());
        add(db->customerPayments());
        add(db->paymentAllocations());
        add(db->receivedChecks());
        add(db->customerDebts());
        add(db->customerInstallments());
        add(db->collectionPromises());
        add(db->journalEntries());
        add(db->journalLines());
        add(db->cashMovements());
        add(db->cashShifts());
        add(db->auditLogs());
        add(db->syncOutbox());
        return out;
    }

    // The outbox row of an entity, the newest.
    SyncOperation queued(const QString& entityType, const QString& entityId) {
        std::optional<SyncOperation> found;
        for (const auto& row : outbox())
            if (row.entityType == entityType && row.entityId == entityId) found = row;
        EXPECT_TRUE(found) << entityType.toStdString() << ' ' << entityId.toStdString();
        return found.value_or(SyncOperation{});
    }

    // 2024-04-01 09:00 local (06:00 UTC): the cheque's due date as the dialog's picker gives it.
    const QDateTime kChequeDue = QDateTime::fromSecsSinceEpoch(1711951200).toLocalTime();
};

}  // namespace tavro::test
