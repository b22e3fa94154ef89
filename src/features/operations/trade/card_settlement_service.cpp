/*
 * Lists card payments that are still pending and settles them one at a time. Settling marks the
 * payment, posts the journal entry, queues an outbox row and writes an audit row inside one
 * transaction, so a failure at any step leaves the payment pending. The list and the settlement
 * test the same method and status, so a settled payment drops out of the watched list.
 */
#include "features/operations/trade/card_settlement_service.h"

#include "core/domain/audit_actions.h"
#include "core/domain/document_types.h"
#include "core/domain/entity_types.h"
#include "core/domain/payment_methods.h"
#include "core/domain/statuses.h"
#include "core/text/iso_time.h"
#include "features/operations/write/write_scope.h"

namespace tavro {

CardSettlementService::CardSettlementService(WriteContext& context) : context_(context) {}

db::Watch<std::vector<LocalDocumentPayment>>* CardSettlementService::watchPendingCardPayments(
    QObject* parent) {
    auto& database = context_.database();
    const auto& payments = database.documentPayments();
    return database.select(payments)
        .where(payments.method.equals(payment_method::kCard) &&
               payments.status.equals(status::kPending))
        .orderBy({payments.createdAt.desc(), {QStringLiteral("rowid"), true}})
        .watch(parent);
}

void CardSettlementService::settleCardPayment(const QString& paymentId) {
    const auto write = context_.begin({Permission::AccountingManage});
    auto& database = write.database();
    write.transact([&] {
        const auto& payments = database.documentPayments();
        const auto payment =
            database.select(payments).where(payments.id.equals(paymentId)).getSingle();
        // Checked inside the transaction, on the row just read. A second settlement of the same
        // payment finds it settled and throws, so its journal entry is not posted twice.
        if (payment.method != payment_method::kCard || payment.status != status::kPending)
            throw StateError(QStringLiteral("دفعة البطاقة ليست قيد التسوية."));

        DocumentPaymentsCompanion settled;
        settled.status = QString(status::kSettled);
        settled.reference = std::optional<QString>();  // a local settlement carries no reference
        database.update(payments, settled, payments.id.equals(paymentId));

        const auto& documents = database.documents();
        const auto document = database.select(documents)
                                  .where(documents.id.equals(payment.documentId))
                                  .getSingleOrNull();
        // The document's type selects the journal lines, as a purchase and other documents are
        // settled differently. A payment whose document is not found counts as not being a
        // purchase.
        const bool purchase = document && document->documentType == document_type::kPurchase;
        write.postJournal({.description = posting::cardSettlementDescription(),
                           .lines = posting::cardSettlementLines(purchase, payment.amountMinor),
                           .sourceId = payment.id,
                           .sourceType = entity_type::kCardSettlement,
                           .entryDate = std::nullopt,
                           .partyId = std::nullopt});

        Json payload = Json::object();
        payload["payment_id"] = payment.id;
        payload["amount_minor"] = payment.amountMinor;
        payload["reference"] = nullptr;
        payload["settled_at"] = text::isoUtc(write.now().micros);
        // A settlement has no id of its own: the payment's id identifies both this outbox row and
        // the source of the journal entry.
        write.queue(entity_type::kCardSettlement, payment.id, payload);

        write.audit(audit_action::kSettle, entity_type::kCardPayment, payment.id,
                    QStringLiteral("تسوية دفعة بطاقة بقيمة %1").arg(payment.amountMinor));
    });
}

}  // namespace tavro
