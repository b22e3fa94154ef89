/*
 * Records one payment to a supplier. The permission, amount and method are settled first; then one
 * transaction checks the supplier, raises the paid amount of the named purchase if there is one,
 * and writes the payment row, its journal entry, the queued payload and the audit line. These
 * steps belong together: the supplier balance is worked out from both the payment rows and the
 * purchases' paid amounts, so one without the other gives a wrong figure.
 */
#include "features/operations/parties/supplier_payment_service.h"

#include "core/domain/amount_bounds.h"
#include "core/domain/audit_actions.h"
#include "core/domain/document_types.h"
#include "core/domain/entity_types.h"
#include "core/domain/payment_methods.h"
#include "core/domain/statuses.h"
#include "core/errors.h"
#include "core/text/iso_time.h"
#include "features/operations/parties/customer_reads.h"
#include "features/operations/parties/party_checks.h"
#include "features/operations/write/write_scope.h"

namespace tavro {

namespace {

// An unknown word would post as a bank payment while the screens know only these four.
bool isSupplierPaymentMethod(const QString& method) {
    return method == payment_method::kCash || method == payment_method::kCard ||
           method == payment_method::kCheck || method == payment_method::kBank;
}

// Absent, empty and blank text all become no value, and "  A12 " becomes "A12". The supplier
// statement depends on this: it shows the payment number when the reference is absent, and a
// stored blank would hide that number.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

}  // namespace

SupplierPaymentService::SupplierPaymentService(WriteContext& context) : context_(context) {}

void SupplierPaymentService::recordSupplierPayment(
    int64_t amountMinor, const std::optional<QString>& documentId, const QString& paymentMethod,
    const QString& reference, const QString& supplierId, const std::optional<QString>& notes) {
    const auto write = context_.begin({Permission::SuppliersManage});
    // The upper bound itself is accepted. A negative amount must stop here, because it would pass
    // the check against the purchase's rest and then lower the paid amount.
    if (amountMinor <= 0 || amountMinor > bounds::kMaxAmountMinor ||
        !isSupplierPaymentMethod(paymentMethod))
        throw InvalidArgument(QStringLiteral("قيمة الدفعة غير صحيحة."));

    auto& database = write.database();
    write.transact([&] {
        const QDateTime now = write.now().stored();
        party_checks::requireSupplier(database, supplierId);
        if (documentId) {
            // Read here, inside the transaction, so two payments typed at once cannot both
            // take the same unpaid rest.
            const auto& documents = database.documents();
            LocalDocument invoice =
                database.select(documents).where(documents.id.equals(*documentId)).getSingle();
            // The id alone proves nothing: it may name another supplier's document, a return, an
            // unposted purchase or a deleted one.
            if (invoice.partyId != supplierId || invoice.documentType != document_type::kPurchase ||
                invoice.status != status::kPosted || invoice.deletedAt)
                throw StateError(QStringLiteral("فاتورة الشراء لا تخص هذا المورد."));
            // With a rest of 600, a payment of 600 passes and settles the purchase, while 601
            // throws.
            if (invoice_rest::of(database, invoice) < amountMinor)
                throw StateError(QStringLiteral("الدفعة أكبر من رصيد الفاتورة."));
            // Must go with the payment row below that names this purchase. Readers take paid less
            // the named payments as the part paid at entry: 300 at entry plus a payment of 200
            // gives 500 paid, and 500 − 200 is 300 again.
            invoice.paidMinor += amountMinor;
            invoice.updatedAt = now;
            invoice.syncStatus = status::kPending;
            database.replace(documents, invoice);
        }

        const LocalSupplierPayment payment{
            .id = write.newId(),
            .organizationId = kOrganizationId,
            .supplierId = supplierId,
            .documentId = documentId,
            .paymentNumber = QStringLiteral("SPAY-%1").arg(write.nextNumberMicros()),
            .amountMinor = amountMinor,
            .paymentMethod = paymentMethod,
            .reference = trimmedOrNone(reference),
            .notes = trimmedOrNone(notes),
            .paymentDate = now,
            .version = 0,
            .syncStatus = status::kPending,
            .createdAt = now,
            .updatedAt = now,
        };
        database.insert(database.supplierPayments(), payment);

        write.postJournal({.description = QStringLiteral("دفعة للمورد"),
                           .lines = posting::supplierPaymentLines(amountMinor, paymentMethod),
                           .sourceId = payment.id,
                           .sourceType = entity_type::kSupplierPayment,
                           .entryDate = std::nullopt,
                           .partyId = supplierId});

        // The drawer is not touched: the shift never sees supplier payments, even in cash.

        const QString at = text::isoUtc(write.now().micros);
        // Filled from the stored row, so the trimmed reference and notes are what is sent. The two
        // times are ISO text made from the write's microseconds.
        Json payload = Json::object();
        payload["organization_id"] = payment.organizationId;
        payload["supplier_id"] = payment.supplierId;
        payload["document_id"] = nullable(payment.documentId);
        payload["payment_number"] = payment.paymentNumber;
        payload["amount_minor"] = payment.amountMinor;
        payload["payment_method"] = payment.paymentMethod;
        payload["reference"] = nullable(payment.reference);
        payload["notes"] = nullable(payment.notes);
        payload["payment_date"] = at;
        payload["updated_at"] = at;
        write.queue(entity_type::kSupplierPayment, payment.id, payload);

        // Filed under the supplier, not the payment, so the payment number has to be in the text.
        // The amount is written in minor units.
        write.audit(audit_action::kSupplierPayment, entity_type::kParty, supplierId,
                    QStringLiteral("دفعة ") + payment.paymentNumber + QStringLiteral(" بقيمة ") +
                        QString::number(amountMinor));
    });
}

}  // namespace tavro
