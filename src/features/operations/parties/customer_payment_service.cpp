/*
 * Records and reverses customer payments, keeping the payment, its allocations, the invoices' paid
 * amounts, the journal, the audit trail and the sync queue in step. Each public method opens a
 * write scope with the customer permission, checks its plain input, then does its reads and writes
 * inside one transact call. One way of recording puts the payment on a single invoice or debt, or
 * leaves it as an advance; the other spreads it over invoices first and debts after. An invoice
 * stores its paid amount, which must be moved here, while a debt's remainder is asked of
 * CustomerReads and its row is never written.
 */
#include "features/operations/parties/customer_payment_service.h"

#include "core/domain/amount_bounds.h"
#include "core/domain/audit_actions.h"
#include "core/domain/document_types.h"
#include "core/domain/entity_types.h"
#include "core/domain/payment_methods.h"
#include "core/domain/statuses.h"
#include "core/errors.h"
#include "core/text/iso_time.h"
#include "core/text/typed_date.h"
#include "features/operations/parties/customer_reads.h"
#include "features/operations/parties/party_checks.h"
#include "features/operations/write/write_scope.h"

#include <algorithm>
#include <vector>

namespace tavro {

namespace {

// Absent, empty and blank text all become nullopt, so the row and the payload carry null and not
// an empty string.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// Builds the row without storing it or checking the amount and method, which the callers have done
// by then. A payment starts out posted, with its sync still pending.
LocalCustomerPayment newPayment(const WriteScope& write, const QString& partyId,
                                const std::optional<QString>& documentId, int64_t amountMinor,
                                const QString& method, const QString& notes,
                                const std::optional<QString>& reference) {
    // Read once so that the payment, creation and update times are identical.
    const QDateTime now = write.now().stored();
    return {.id = write.newId(),
            .organizationId = kOrganizationId,
            .partyId = partyId,
            .documentId = documentId,
            .paymentNumber = QStringLiteral("RCP-%1").arg(write.nextNumberMicros()),
            .amountMinor = amountMinor,
            .paymentMethod = method,
            .notes = trimmedOrNone(notes),
            .reference = trimmedOrNone(reference),
            .status = status::kPosted,
            .reversedPaymentId = std::nullopt,
            .paymentDate = now,
            .version = 0,
            .syncStatus = status::kPending,
            .createdAt = now,
            .updatedAt = now};
}

// Callers set exactly one of documentId and debtId. An advance gets no allocation at all.
LocalPaymentAllocation newAllocation(const WriteScope& write, const QString& paymentId,
                                     const std::optional<QString>& documentId,
                                     const std::optional<QString>& debtId, int64_t amountMinor) {
    return {.id = write.newId(),
            .paymentId = paymentId,
            .documentId = documentId,
            .debtId = debtId,
            .amountMinor = amountMinor,
            .createdAt = write.now().stored()};
}

// Raises an invoice's paid amount by what a payment applied to it.
void payInvoice(const WriteScope& write, const LocalDocument& invoice, int64_t appliedMinor) {
    // The new total comes from the row passed in, not from the table: paid 600 plus 250 writes 850
    // whatever is stored by then. Pass a freshly read invoice, and only once per read. There is no
    // upper limit here either, so the caller must first hold the amount to what remains.
    auto& database = write.database();
    const auto& documents = database.documents();
    DocumentsCompanion paid;
    paid.paidMinor = invoice.paidMinor + appliedMinor;
    paid.updatedAt = write.now().stored();
    paid.syncStatus = QString(status::kPending);
    database.update(documents, paid, documents.id.equals(invoice.id));
}

void postPayment(const WriteScope& write, const LocalCustomerPayment& payment,
                 const QString& description) {
    // The lines depend on amount and method alone, so an advance is posted just like an allocated
    // payment.
    write.postJournal(
        {.description = description,
         .lines = posting::customerPaymentLines(payment.amountMinor, payment.paymentMethod),
         .sourceId = payment.id,
         .sourceType = entity_type::kCustomerPayment,
         .entryDate = std::nullopt,
         .partyId = payment.partyId});
    // No drawer movement: the shift never sees customer payments, whatever the method.
}

Json allocationJson(const LocalPaymentAllocation& allocation) {
    // Both target keys are written, the unused one as null.
    Json out = Json::object();
    out["id"] = allocation.id;
    out["document_id"] = nullable(allocation.documentId);
    out["debt_id"] = nullable(allocation.debtId);
    out["amount_minor"] = allocation.amountMinor;
    return out;
}

Json allocationsJson(const std::vector<LocalPaymentAllocation>& allocations) {
    Json list = Json::array();
    for (const auto& allocation : allocations) list.push_back(allocationJson(allocation));
    return list;
}

// Null for an advance. Otherwise it repeats the first entry of the full list, which for a spread
// payment is just one of its targets.
Json firstAllocation(const std::vector<LocalPaymentAllocation>& allocations) {
    return allocations.empty() ? Json(nullptr) : allocationJson(allocations.front());
}

// The collection time, return fee and notes are left out; a cheque recorded here holds only their
// starting values.
Json chequeJson(const LocalReceivedCheck& cheque) {
    Json out = Json::object();
    out["id"] = cheque.id;
    out["check_number"] = cheque.checkNumber;
    out["bank_name"] = cheque.bankName;
    out["due_date"] = text::isoText(cheque.dueDate);
    out["status"] = cheque.status;
    return out;
}

// The payment to one target: "payment_date" after the notes.
Json singlePayload(const WriteScope& write, const LocalCustomerPayment& payment,
                   const std::vector<LocalPaymentAllocation>& allocations,
                   const std::optional<LocalReceivedCheck>& cheque) {
    // One text serves both payment_date and updated_at. It is made from the scope's clock in
    // microseconds, not from the date stored in the row.
    const QString now = text::isoUtc(write.now().micros);
    Json out = Json::object();
    out["organization_id"] = payment.organizationId;
    out["party_id"] = payment.partyId;
    out["document_id"] = nullable(payment.documentId);
    out["payment_number"] = payment.paymentNumber;
    out["amount_minor"] = payment.amountMinor;
    out["payment_method"] = payment.paymentMethod;
    out["notes"] = nullable(payment.notes);
    out["payment_date"] = now;
    out["reference"] = nullable(payment.reference);
    out["status"] = payment.status;
    // A payment being recorded reverses nothing, so this key is null from the start.
    out["reversed_payment_id"] = nullptr;
    out["allocation"] = firstAllocation(allocations);
    out["allocations"] = allocationsJson(allocations);
    out["check"] = cheque ? chequeJson(*cheque) : Json(nullptr);
    out["updated_at"] = now;
    return out;
}

// The spread payment: "payment_date" after the status words.
Json spreadPayload(const WriteScope& write, const LocalCustomerPayment& payment,
                   const std::vector<LocalPaymentAllocation>& allocations) {
    const QString now = text::isoUtc(write.now().micros);
    Json out = Json::object();
    out["organization_id"] = payment.organizationId;
    out["party_id"] = payment.partyId;
    // A spread payment belongs to no single document; its targets are in the allocations.
    out["document_id"] = nullptr;
    out["payment_number"] = payment.paymentNumber;
    out["amount_minor"] = payment.amountMinor;
    out["payment_method"] = payment.paymentMethod;
    out["notes"] = nullable(payment.notes);
    out["reference"] = nullable(payment.reference);
    out["status"] = payment.status;
    out["reversed_payment_id"] = nullptr;
    out["payment_date"] = now;
    out["allocation"] = firstAllocation(allocations);
    out["allocations"] = allocationsJson(allocations);
    // The spread path refuses cheques, so there is never one to send.
    out["check"] = nullptr;
    out["updated_at"] = now;
    return out;
}

// What a payment may still take of an invoice: a live posted sale of this customer with
// something unpaid. Returns, purchases and other customers' sales are never paid this way.
std::optional<LocalDocument> outstandingInvoice(AppDatabase& database, const QString& documentId,
                                                const QString& partyId) {
    // Looks the row up by id alone and judges it afterwards, so an unknown id, another customer's
    // sale and a fully paid invoice all end as nullopt and the caller gives one refusal for them.
    // With a total of 1000, a paid amount of 999 still passes and 1000 does not.
    const auto& documents = database.documents();
    auto invoice =
        database.select(documents).where(documents.id.equals(documentId)).getSingleOrNull();
    if (!invoice || invoice->partyId != partyId || invoice->documentType != document_type::kSale ||
        invoice->status != status::kPosted || invoice->deletedAt ||
        invoice->totalMinor - invoice->paidMinor <= 0)
        return std::nullopt;
    return invoice;
}

}  // namespace

namespace customer_payments {

// An exact, case-sensitive match. Cheques count as valid here, so a path that cannot take them has
// to refuse them itself.
bool isPaymentMethod(const QString& method) {
    return method == payment_method::kCash || method == payment_method::kCard ||
           method == payment_method::kCheck || method == payment_method::kBankTransfer;
}

// Opens no transaction and asks for no permission: the caller does both and passes a reason that
// is trimmed and not blank, as it goes into the notes, the journal, the audit and the event.
void reverseInside(const WriteScope& write, const LocalCustomerPayment& payment,
                   const QString& reason) {
    // Keeps a second reversal from lowering the invoices again. The test uses the status of the
    // row passed in, so the caller should read it inside the same transaction.
    if (payment.status != status::kPosted)
        throw StateError(QStringLiteral("الدفعة معكوسة أو ملغاة سابقًا."));
    auto& database = write.database();
    const QDateTime now = write.now().stored();

    // The allocation rows are read but left in place after the reversal. A query that sums them
    // must therefore look at the payment's status, as the statement's sales query does.
    const auto& allocationTable = database.paymentAllocations();
    const auto allocations = database.select(allocationTable)
                                 .where(allocationTable.paymentId.equals(payment.id))
                                 .orderBy({{QStringLiteral("rowid"), false}})
                                 .get();
    const auto& documents = database.documents();
    for (const auto& allocation : allocations) {
        // An allocation to a debt has no stored paid amount to lower.
        if (!allocation.documentId) continue;
        // Read anew for each allocation, so that two on the same invoice both count: paid 900 less
        // 200 and then less 100 ends at 600.
        const auto invoice = database.select(documents)
                                 .where(documents.id.equals(*allocation.documentId))
                                 .getSingle();
        DocumentsCompanion paid;
        // Paid 600 less 250 gives 350; paid 100 less 250 stops at 0. The inner max keeps the upper
        // limit from falling below the lower one for a negative total, as std::clamp is undefined
        // in that case.
        paid.paidMinor = std::clamp(invoice.paidMinor - allocation.amountMinor, int64_t{0},
                                    std::max(invoice.totalMinor, int64_t{0}));
        paid.updatedAt = now;
        paid.syncStatus = QString(status::kPending);
        database.update(documents, paid, documents.id.equals(invoice.id));
    }

    // The whole row is replaced, so it starts as a copy and unchanged columns keep their values,
    // the version among them.
    LocalCustomerPayment reversed = payment;
    reversed.status = status::kReversed;
    // The reason goes on a new line below the old notes. With no old notes, trimming removes the
    // leading line break.
    reversed.notes =
        (payment.notes.value_or(QString()) + QStringLiteral("\nعكس: ") + reason).trimmed();
    reversed.updatedAt = now;
    reversed.syncStatus = status::kPending;
    database.replace(database.customerPayments(), reversed);

    // A collected cheque's money went from the cheques account to the cash box: the reversal
    // takes it from there.
    const auto& cheques = database.receivedChecks();
    // The method is tested first, so the cheque table is searched for cheque payments alone.
    const bool collected = payment.paymentMethod == payment_method::kCheck &&
                           !database.select(cheques)
                                .where(cheques.paymentId.equals(payment.id) &&
                                       cheques.status.equals(QString(status::kCollected)))
                                .limit(1)
                                .get()
                                .empty();
    // A cheque still pending keeps its own method, and so do card and transfer payments.
    const QString heldIn = collected ? QString(payment_method::kCash) : payment.paymentMethod;
    const QString description =
        QStringLiteral("عكس ") + payment.paymentNumber + QStringLiteral(": ") + reason;
    // The source id is the same as that of the original entry; the source type is what tells the
    // two apart.
    write.postJournal({.description = description,
                       .lines = posting::customerPaymentReversalLines(payment.amountMinor, heldIn),
                       .sourceId = payment.id,
                       .sourceType = entity_type::kCustomerPaymentReversal,
                       .entryDate = std::nullopt,
                       .partyId = payment.partyId});
    // Two entries are filed, one under the payment and one under the customer. The customer's
    // activity list searches by his id, so it finds the second.
    write.audit(audit_action::kReverse, entity_type::kCustomerPayment, payment.id, reason);
    write.audit(audit_action::kReversePayment, entity_type::kParty, payment.partyId, description);

    Json event = Json::object();
    event["status"] = QString(status::kReversed);
    event["reason"] = reason;
    // Queues the change of status alone, not the full payment, along with the version the payment
    // had when it was read.
    write.queue(entity_type::kCustomerPaymentStatus, payment.id, event, payment.version);
}

}  // namespace customer_payments

CustomerPaymentService::CustomerPaymentService(WriteContext& context, CustomerReads& customers)
    : context_(context), customers_(customers) {}

QString CustomerPaymentService::recordCustomerPayment(const CustomerPaymentInput& input) {
    // The permission is handed over before any input is looked at, and the same scope then carries
    // all the writes.
    const auto write = context_.begin({Permission::CustomersManage});
    if (input.amountMinor <= 0)
        throw InvalidArgument(QStringLiteral("قيمة الدفعة يجب أن تكون أكبر من صفر."));
    // The upper limit itself is still accepted.
    if (input.amountMinor > bounds::kMaxAmountMinor)
        throw InvalidArgument(QStringLiteral("قيمة الدفعة غير صحيحة."));
    if (!customer_payments::isPaymentMethod(input.paymentMethod))
        throw InvalidArgument(QStringLiteral("قيمة الدفعة غير صحيحة."));

    auto& database = write.database();
    // Checks that need the database run in here with the writes, so that the balances they compare
    // are the ones the writes act on.
    return write.transact([&] {
        party_checks::requireCustomer(database, input.partyId);
        const bool toInvoice = input.documentId.has_value();
        const bool toDebt = input.debtId.has_value();
        if (input.unallocated) {
            // An advance may name no target at all.
            if (toInvoice || toDebt)
                throw StateError(QStringLiteral("الدفعة المقدمة لا ترتبط بفاتورة أو دين."));
        } else if (toInvoice == toDebt) {
            throw StateError(QStringLiteral("اختر فاتورة أو دينًا واحدًا لتخصيص الدفعة."));
        }

        // For other methods the cheque fields are neither checked nor stored.
        const bool byCheque = input.paymentMethod == payment_method::kCheck;
        const QString checkNumber = input.checkNumber.value_or(QString()).trimmed();
        const QString bankName = input.bankName.value_or(QString()).trimmed();
        if (byCheque && (checkNumber.isEmpty() || bankName.isEmpty() || !input.checkDueDate ||
                         !input.checkDueDate->isValid()))
            throw StateError(QStringLiteral("رقم الشيك والبنك وتاريخ الاستحقاق مطلوبة."));
        // A due date other devices could not read back.
        if (byCheque && !text::isTypedDateInRange(input.checkDueDate))
            throw InvalidArgument(QStringLiteral("رقم الشيك والبنك وتاريخ الاستحقاق مطلوبة."));

        if (toInvoice) {
            const auto invoice = outstandingInvoice(database, *input.documentId, input.partyId);
            if (!invoice) throw StateError(QStringLiteral("الفاتورة لا تخص هذا العميل."));
            // Paying exactly what remains is allowed: with 400 left, 400 passes and 401 is
            // refused. The remainder has to be read before payInvoice raises the paid amount.
            if (customers_.invoiceRemaining(*invoice) < input.amountMinor)
                throw StateError(QStringLiteral("الدفعة أكبر من رصيد الفاتورة."));
            payInvoice(write, *invoice, input.amountMinor);
        }
        if (toDebt) {
            const auto& debts = database.customerDebts();
            const auto debt =
                database.select(debts).where(debts.id.equals(*input.debtId)).getSingleOrNull();
            if (!debt || debt->partyId != input.partyId)
                throw StateError(QStringLiteral("الدين لا يخص هذا العميل."));
            // Compared before this payment's own allocation is inserted further down. Nothing is
            // written to the debt row; the allocation is the record of what was paid on it.
            if (input.amountMinor > customers_.debtOutstanding(debt->id))
                throw StateError(QStringLiteral("الدفعة أكبر من رصيد الدين."));
        }

        // The payment carries the invoice's id itself as well as through its allocation. For a
        // debt or an advance the id is empty.
        const LocalCustomerPayment payment =
            newPayment(write, input.partyId, input.documentId, input.amountMinor,
                       input.paymentMethod, input.notes, input.reference);
        // Stored ahead of the allocation and the cheque, which both carry its id.
        database.insert(database.customerPayments(), payment);
        postPayment(write, payment, QStringLiteral("دفعة من عميل"));

        std::vector<LocalPaymentAllocation> allocations;
        if (!input.unallocated) {
            allocations.push_back(newAllocation(write, payment.id, input.documentId, input.debtId,
                                                input.amountMinor));
            database.insert(database.paymentAllocations(), allocations.front());
        }

        std::optional<LocalReceivedCheck> cheque;
        if (byCheque) {
            const QDateTime now = write.now().stored();
            // The cheque starts as pending although the payment is already posted for its full
            // amount. The due date is stored in UTC.
            cheque = LocalReceivedCheck{.id = write.newId(),
                                        .paymentId = payment.id,
                                        .checkNumber = checkNumber,
                                        .bankName = bankName,
                                        .dueDate = input.checkDueDate->toUTC(),
                                        .status = status::kPending,
                                        .collectedAt = std::nullopt,
                                        .returnFeeMinor = 0,
                                        .notes = std::nullopt,
                                        .createdAt = now,
                                        .updatedAt = now};
            database.insert(database.receivedChecks(), *cheque);
        }

        // Queued after the allocation and the cheque are built, because the payload includes both.
        write.queue(entity_type::kCustomerPayment, payment.id,
                    singlePayload(write, payment, allocations, cheque));
        // Filed under the customer, so it appears in his activity list.
        write.audit(audit_action::kReceivePayment, entity_type::kParty, payment.partyId,
                    QStringLiteral("تسجيل ") + payment.paymentNumber + QStringLiteral(" بقيمة ") +
                        QString::number(payment.amountMinor));
        return payment.id;
    });
}

QString CustomerPaymentService::recordCustomerPaymentAuto(const CustomerPaymentAutoInput& input) {
    const auto write = context_.begin({Permission::CustomersManage});
    if (input.amountMinor < 1 || input.amountMinor > bounds::kMaxAmountMinor)
        throw InvalidArgument(QStringLiteral("قيمة الدفعة غير صحيحة."));
    // Must be tested apart from isPaymentMethod, which accepts cheques.
    if (input.paymentMethod == payment_method::kCheck)
        throw StateError(
            QStringLiteral("وزّع الشيك على مستحق واحد، أو سجله كدفعة مقدمة ثم خصصه لاحقًا."));
    if (!customer_payments::isPaymentMethod(input.paymentMethod))
        throw InvalidArgument(QStringLiteral("قيمة الدفعة غير صحيحة."));

    auto& database = write.database();
    return write.transact([&] {
        party_checks::requireCustomer(database, input.partyId);
        // The order of these two lists decides who is paid first, as the loops below walk them
        // from the front.
        const auto invoices = customers_.outstandingCustomerInvoices(input.partyId);
        const auto debts = customers_.outstandingCustomerDebts(input.partyId);
        std::vector<int64_t> debtDue;
        debtDue.reserve(debts.size());
        std::vector<int64_t> invoiceDue;
        invoiceDue.reserve(invoices.size());
        // Wider than the amounts, so that adding up many large ones cannot overflow before the
        // comparison.
        __int128 due = 0;
        for (const auto& invoice : invoices) {
            invoiceDue.push_back(customers_.invoiceRemaining(invoice));
            due += invoiceDue.back();
        }
        for (const auto& debt : debts) {
            debtDue.push_back(customers_.debtOutstanding(debt.id));
            due += debtDue.back();
        }
        // Nothing may be left over at the end, because this path does not turn a surplus into an
        // advance. An amount equal to the total due is accepted.
        if (input.amountMinor > due)
            throw StateError(
                QStringLiteral("الدفعة أكبر من إجمالي المستحق؛ سجل الفرق كدفعة مقدمة منفصلة."));

        const LocalCustomerPayment payment =
            newPayment(write, input.partyId, std::nullopt, input.amountMinor, input.paymentMethod,
                       input.notes, input.reference);
        database.insert(database.customerPayments(), payment);

        std::vector<LocalPaymentAllocation> allocations;
        // With invoices due 300 and 200, a debt due 400 and a payment of 600, the loops apply 300,
        // 200 and then 100 to the debt, which makes three allocations. They stop as soon as
        // nothing remains, so no allocation of zero is made for later targets.
        int64_t remaining = input.amountMinor;
        for (size_t i = 0; i < invoices.size() && remaining > 0; ++i) {
            const int64_t applied = std::min(remaining, invoiceDue[i]);
            // Works from the rows read at the start, which holds as long as each invoice appears
            // once in the list.
            payInvoice(write, invoices[i], applied);
            allocations.push_back(
                newAllocation(write, payment.id, invoices[i].id, std::nullopt, applied));
            remaining -= applied;
        }
        // Nothing written so far touches a debt's allocations, so what was read above holds.
        for (size_t i = 0; i < debts.size() && remaining > 0; ++i) {
            const int64_t applied = std::min(remaining, debtDue[i]);
            allocations.push_back(
                newAllocation(write, payment.id, std::nullopt, debts[i].id, applied));
            remaining -= applied;
        }
        // The allocations go in together, after the payment whose id they carry.
        database.batch(
            [&](db::Batch& batch) { batch.insertAll(database.paymentAllocations(), allocations); });

        postPayment(write, payment, QStringLiteral("دفعة موزعة تلقائيًا"));
        write.queue(entity_type::kCustomerPayment, payment.id,
                    spreadPayload(write, payment, allocations));
        // Filed under the payment's id and not the customer's, unlike in recordCustomerPayment;
        // the text gives the number of targets reached.
        write.audit(
            audit_action::kCreate, entity_type::kCustomerPayment, payment.id,
            QStringLiteral("دفعة موزعة على %1 مستحق").arg(static_cast<qint64>(allocations.size())));
        return payment.id;
    });
}

void CustomerPaymentService::reverseCustomerPayment(const QString& paymentId,
                                                    const QString& reason) {
    const auto write = context_.begin({Permission::CustomersManage});
    // Trimmed before the test, so a reason of blanks alone is refused and the stored one has no
    // stray spaces.
    const QString trimmed = reason.trimmed();
    if (trimmed.isEmpty()) throw InvalidArgument(QStringLiteral("سبب العكس مطلوب."));
    auto& database = write.database();
    write.transact([&] {
        const auto& payments = database.customerPayments();
        // Read inside the transaction, so that reverseInside tests the current status and not one
        // a screen loaded earlier.
        const auto payment =
            database.select(payments).where(payments.id.equals(paymentId)).getSingle();
        customer_payments::reverseInside(write, payment, trimmed);
    });
}

}  // namespace tavro
