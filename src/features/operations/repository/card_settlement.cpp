/*
 * Lists the card payments still waiting and settles one of them, moving its amount between acc-112
 * and the bank account acc-116. settleCardPayment does its work in one transact: the payment row,
 * the journal entry, the outbox message and the audit row go together. The payment's status
 * carries the state, so a settled payment leaves the pending list and cannot be settled again.
 */
#include "features/operations/repository/operations_repository.h"

#include "features/operations/repository/payload_writer.h"

namespace tavro {

db::Watch<std::vector<LocalDocumentPayment>>* OperationsRepository::watchPendingCardPayments(
    QObject* parent) {
    const auto& payments = database_.documentPayments();
    // Newest first, with the descending rowid deciding between payments created at the same time.
    return database_.select(payments)
        .where(payments.method.equals(QStringLiteral("card")) &&
               payments.status.equals(QStringLiteral("pending")))
        .orderBy({payments.createdAt.desc(), {QStringLiteral("rowid"), true}})
        .watch(parent);
}

void OperationsRepository::settleCardPayment(const QString& paymentId) {
    require(QStringLiteral("accounting.manage"));
    transact([&] {
        const auto& payments = database_.documentPayments();
        const auto payment =
            database_.select(payments).where(payments.id.equals(paymentId)).getSingle();
        // The status is read inside the transact, so a second call for the same payment finds
        // "settled" and throws before writing anything.
        if (payment.method != QLatin1String("card") || payment.status != QLatin1String("pending"))
            throw StateError(QStringLiteral("دفعة البطاقة ليست قيد التسوية."));

        DocumentPaymentsCompanion settled;
        settled.status = QStringLiteral("settled");
        settled.reference = std::optional<QString>();  // a local settlement carries no reference
        database_.update(payments, settled, payments.id.equals(paymentId));

        // A sale's card money waits on 112 as a debit and reaches the bank; a purchase's was
        // credited to 112 and leaves the bank.
        const auto& documents = database_.documents();
        const auto document = database_.select(documents)
                                  .where(documents.id.equals(payment.documentId))
                                  .getSingleOrNull();
        // A payment whose document is not found is settled as a sale. For an amount of 5000, a
        // purchase debits acc-112 and credits acc-116 with 5000, and everything else does the
        // reverse.
        const bool purchase = document && document->documentType == QLatin1String("purchase");
        const std::vector<JournalLineInput> lines =
            purchase
                ? std::vector<JournalLineInput>{{QStringLiteral("acc-112"), payment.amountMinor, 0},
                                                {QStringLiteral("acc-116"), 0, payment.amountMinor}}
                : std::vector<JournalLineInput>{
                      {QStringLiteral("acc-116"), payment.amountMinor, 0},
                      {QStringLiteral("acc-112"), 0, payment.amountMinor}};
        postJournal(QStringLiteral("تسوية دفعة بطاقة"), lines, payment.id,
                    QStringLiteral("card_settlement"));

        Json payload = Json::object();
        payload["payment_id"] = payment.id;
        payload["amount_minor"] = payment.amountMinor;
        payload["reference"] = nullptr;
        payload["settled_at"] = payload::isoUtc(clock_->nowMicros());
        queue(0, payment.id, QStringLiteral("card_settlement"), payload);

        audit(QStringLiteral("settle"), QStringLiteral("card_payment"), payment.id,
              QStringLiteral("تسوية دفعة بطاقة بقيمة %1").arg(payment.amountMinor));
    });
}

}  // namespace tavro
