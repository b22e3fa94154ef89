/*
 * Records what customers owe or promise outside of sales: manual debts, instalment plans, payment
 * promises, and the fate of the cheques they paid with. Each operation takes the customers' right,
 * checks its input, then writes its rows with their outbox and audit entries in one transaction.
 * Of these, a new debt and a collected cheque post to the journal, while a bounced or cancelled
 * cheque reverses its payment through the customer payment code. Plans and promises are stored
 * without a journal entry.
 */
#include "features/operations/parties/receivable_service.h"

#include "core/domain/amount_bounds.h"
#include "core/domain/audit_actions.h"
#include "core/domain/entity_types.h"
#include "core/domain/statuses.h"
#include "core/errors.h"
#include "core/text/iso_time.h"
#include "core/text/typed_date.h"
#include "features/operations/parties/customer_payment_service.h"
#include "features/operations/parties/customer_reads.h"
#include "features/operations/parties/party_checks.h"
#include "features/operations/write/write_scope.h"

namespace tavro {

namespace {

// A plan longer than thirty years is a typing slip, not a plan.
constexpr int64_t kMostInstallments = 360;
// Instalments are a flat 30 days apart, not a calendar month: after 31 January comes 2 March in a
// common year. createInstallmentPlan checks its last date with the same 30 days, so the two must
// change together.
constexpr int64_t kInstallmentSpacingSeconds = 30 * 24 * 60 * 60;

// A cheque status word with the audit action of moving a cheque to it.
struct ChequeStatus {
    // A view that owns no text, so it must point at constants that live as long as the program.
    QLatin1String word;
    AuditAction action;
};
// The list of words updateReceivedCheckStatus accepts. A status added here also needs its booking
// decided there, or it would change the cheque and nothing else.
constexpr ChequeStatus kChequeStatuses[] = {
    {status::kPending, audit_action::kCheckPending},
    {status::kCollected, audit_action::kCheckCollected},
    {status::kBounced, audit_action::kCheckBounced},
    {status::kCancelled, audit_action::kCheckCancelled},
};

// The action of a cheque moving to `word`; none when `word` is no cheque status.
std::optional<AuditAction> chequeAction(const QString& word) {
    // Within the loop `status` is the word from the table and hides the namespace of that name.
    for (const auto& [status, action] : kChequeStatuses)
        if (word == status) return action;
    return std::nullopt;
}

}  // namespace

// Holds the context by reference; it has to outlive this object.
ReceivableService::ReceivableService(WriteContext& context) : context_(context) {}

// Returns the new debt's id. The debt row and its journal entry are written together, so the
// receivable in the books and the customer's balance rise by the same amount.
QString ReceivableService::createCustomerDebt(const CustomerDebtInput& input) {
    const auto write = context_.begin({Permission::CustomersManage});
    // A reason made only of blanks counts as missing. The trimmed text serves both the debt and
    // its journal entry.
    const QString description = input.description.trimmed();
    if (input.amountMinor <= 0 || input.amountMinor > bounds::kMaxAmountMinor ||
        description.isEmpty() || !text::isTypedDateInRange(input.dueDate))
        throw InvalidArgument(QStringLiteral("أدخل مبلغ الدين وسببه بشكل صحيح."));

    auto& database = write.database();
    return write.transact([&] {
        // Read with the write, so a sale or a debt committed meanwhile counts in the limit.
        const auto& parties = database.parties();
        // This check lets an id that names no party through; the getSingle after it is what fails
        // for such an id.
        party_checks::requireCustomer(database, input.partyId);
        const auto customer =
            database.select(parties).where(parties.id.equals(input.partyId)).getSingle();
        // A suspended account is a separate state from an archived one, which requireCustomer has
        // already refused.
        if (!customer.isActive) throw StateError(QStringLiteral("حساب العميل موقوف."));
        // The balance is taken before the debt is inserted, with the new amount passed beside it;
        // read afterwards, it would count the debt twice. With a limit of 10000 and a balance of
        // 8000, a debt of 2000 just fits and 2001 is refused.
        if (customer_balance::exceedsCreditLimit(customer.creditLimitMinor,
                                                 customer_balance::of(database, customer.id),
                                                 input.amountMinor))
            throw StateError(QStringLiteral("الدين الجديد يتجاوز سقف ائتمان العميل."));

        // One time for the whole row, so debtDate, createdAt and updatedAt are equal on a new
        // debt.
        const QDateTime now = write.now().stored();
        // Notes of blanks are stored as none.
        std::optional<QString> notes;
        if (input.notes && !input.notes->trimmed().isEmpty()) notes = input.notes->trimmed();
        std::optional<QDateTime> dueDate;
        // An unset or invalid date means a debt without a due date, which the customer catalogue
        // counts as not yet due.
        if (input.dueDate && input.dueDate->isValid()) dueDate = input.dueDate->toUTC();
        const LocalCustomerDebt debt{
            .id = write.newId(),
            .organizationId = kOrganizationId,
            .partyId = customer.id,
            .debtNumber = QStringLiteral("DEBT-%1").arg(write.nextNumberMicros()),
            .amountMinor = input.amountMinor,
            .description = description,
            .debtDate = now,
            .dueDate = dueDate,
            .notes = notes,
            .status = status::kOpen,
            .version = 0,
            .syncStatus = status::kPending,
            .createdAt = now,
            .updatedAt = now};
        database.insert(database.customerDebts(), debt);

        // Posted with the debt's id as its source, which ties the entry to the row just inserted.
        write.postJournal({.description = description,
                           .lines = posting::customerDebtLines(debt.amountMinor),
                           .sourceId = debt.id,
                           .sourceType = entity_type::kCustomerDebt,
                           .entryDate = std::nullopt,
                           .partyId = debt.partyId});

        // debt_date and updated_at share this stamp, taken from the same write time as the row.
        const QString stamp = text::isoUtc(write.now().micros);
        Json payload = Json::object();
        payload["organization_id"] = debt.organizationId;
        payload["party_id"] = debt.partyId;
        payload["debt_number"] = debt.debtNumber;
        payload["amount_minor"] = debt.amountMinor;
        payload["description"] = debt.description;
        payload["debt_date"] = stamp;
        payload["due_date"] = nullableIso(debt.dueDate);
        payload["notes"] = nullable(debt.notes);
        payload["status"] = debt.status;
        payload["updated_at"] = stamp;
        write.queue(entity_type::kCustomerDebt, debt.id, payload);

        // Filed under the customer, not the debt. The amount is in minor units without a decimal
        // point: 12345 stands for 123.45.
        write.audit(audit_action::kCreateDebt, entity_type::kParty, debt.partyId,
                    QStringLiteral("تسجيل ") + debt.debtNumber + QStringLiteral(" بقيمة ") +
                        QString::number(debt.amountMinor));
        return debt.id;
    });
}

// Splits a total into equal parts 30 days apart and returns their ids in due order. The count is
// checked before it is used to work out the last due date, so that sum stays small, and the range
// check on that date covers the ones between.
std::vector<QString> ReceivableService::createInstallmentPlan(const InstallmentPlanInput& input) {
    const auto write = context_.begin({Permission::CustomersManage});
    // The last instalment falls due 30 days apart from the first, count - 1 times.
    if (input.count <= 0 || input.count > kMostInstallments || input.totalMinor <= 0 ||
        input.totalMinor > bounds::kMaxAmountMinor ||
        !text::isTypedDateInRange(input.firstDueDate) ||
        !text::isTypedDateInRange(input.firstDueDate.addDays(30 * (input.count - 1))))
        throw InvalidArgument(QStringLiteral("بيانات خطة الأقساط غير صحيحة."));

    auto& database = write.database();
    return write.transact([&] {
        party_checks::requireCustomer(database, input.partyId);
        const QDateTime now = write.now().stored();
        // Converted once, so the spacing is added to a UTC time and a clock change cannot shift an
        // instalment by an hour.
        const QDateTime firstDue = input.firstDueDate.toUTC();
        // Whole minor units, rounded down: 10000 over 3 gives 3333, and the last instalment makes
        // up the difference.
        const int64_t share = input.totalMinor / input.count;
        std::vector<QString> ids;
        for (int64_t i = 0; i < input.count; ++i) {
            // The last part is the total less the others, so the plan adds up exactly: 10000 -
            // 3333 * 2 = 3334.
            const bool last = i == input.count - 1;
            // The plan belongs to the customer alone, tied to no sale or debt. It schedules
            // amounts and does not change what he owes.
            const LocalCustomerInstallment installment{
                .id = write.newId(),
                .organizationId = kOrganizationId,
                .partyId = input.partyId,
                .documentId = std::nullopt,
                .debtId = std::nullopt,
                .installmentNumber = i + 1,
                .amountMinor = last ? input.totalMinor - share * (input.count - 1) : share,
                .paidMinor = 0,
                .dueDate = firstDue.addSecs(i * kInstallmentSpacingSeconds),
                .status = status::kScheduled,
                .notes = std::nullopt,
                .createdAt = now,
                .updatedAt = now};
            database.insert(database.customerInstallments(), installment);

            Json payload = Json::object();
            payload["party_id"] = installment.partyId;
            payload["document_id"] = nullptr;
            payload["debt_id"] = nullptr;
            payload["installment_number"] = installment.installmentNumber;
            payload["amount_minor"] = installment.amountMinor;
            payload["paid_minor"] = installment.paidMinor;
            payload["due_date"] = text::isoText(installment.dueDate);
            payload["status"] = installment.status;
            payload["notes"] = nullptr;
            // Queued one by one, since each instalment is a row of its own; nothing is queued for
            // the plan as a whole.
            write.queue(entity_type::kCustomerInstallment, installment.id, payload);
            ids.push_back(installment.id);
        }
        // A plan has no row or id of its own, so its single audit entry is filed under the
        // customer.
        write.audit(audit_action::kCreate, entity_type::kInstallmentPlan, input.partyId,
                    QStringLiteral("إنشاء خطة %1 أقساط").arg(input.count));
        return ids;
    });
}

// Stores a promise as open and returns its id. It is a note of intent: no balance changes and no
// payment is recorded.
QString ReceivableService::createCollectionPromise(const CollectionPromiseInput& input) {
    const auto write = context_.begin({Permission::CustomersManage});
    if (input.amountMinor < 1 || input.amountMinor > bounds::kMaxAmountMinor ||
        !text::isTypedDateInRange(input.promisedDate))
        throw InvalidArgument(QStringLiteral("قيمة الوعد غير صحيحة."));

    auto& database = write.database();
    // One transaction, so a promise is never left without its outbox and audit rows.
    return write.transact([&] {
        party_checks::requireCustomer(database, input.partyId);
        const QDateTime now = write.now().stored();
        // Kept apart from the payload below so that the outbox and the audit entry repeat the
        // values stored.
        const LocalCollectionPromise promise{.id = write.newId(),
                                             .organizationId = kOrganizationId,
                                             .partyId = input.partyId,
                                             .promisedAmountMinor = input.amountMinor,
                                             .promisedDate = input.promisedDate.toUTC(),
                                             .status = status::kOpen,
                                             .notes = std::nullopt,
                                             .createdAt = now,
                                             .updatedAt = now};
        database.insert(database.collectionPromises(), promise);

        Json payload = Json::object();
        payload["party_id"] = promise.partyId;
        payload["promised_amount_minor"] = promise.promisedAmountMinor;
        payload["promised_date"] = text::isoText(promise.promisedDate);
        payload["status"] = promise.status;
        payload["notes"] = nullptr;
        write.queue(entity_type::kCollectionPromise, promise.id, payload);
        write.audit(audit_action::kCreate, entity_type::kCollectionPromise, promise.id,
                    QStringLiteral("وعد سداد للعميل بقيمة ") +
                        QString::number(promise.promisedAmountMinor));
        return promise.id;
    });
}

// Settles a pending cheque. The new status decides the booking: collected posts a collection,
// bounced or cancelled takes the payment back, and pending changes no books.
void ReceivableService::updateReceivedCheckStatus(const QString& checkId,
                                                  const QString& newStatus) {
    const auto write = context_.begin({Permission::CustomersManage});
    // Looked up before the transaction, so an unknown word is refused without reading the cheque.
    const auto action = chequeAction(newStatus);
    if (!action) throw InvalidArgument(QStringLiteral("حالة الشيك غير صحيحة."));

    auto& database = write.database();
    write.transact([&] {
        const auto& cheques = database.receivedChecks();
        const auto cheque = database.select(cheques).where(cheques.id.equals(checkId)).getSingle();
        // Only a pending cheque can move, so a final status stays and neither a collection nor a
        // reversal is booked twice. Moving from pending to pending passes and just rewrites the
        // row.
        if (cheque.status != status::kPending)
            throw StateError(QStringLiteral("تمت معالجة هذا الشيك سابقًا."));
        // The payment supplies what the cheque's booking needs: the amount, the customer, and
        // whether it is still posted.
        const auto& payments = database.customerPayments();
        const auto payment =
            database.select(payments).where(payments.id.equals(cheque.paymentId)).getSingle();
        // The cheque of a reversed payment was already taken off the books: collecting it too
        // would credit the cheques account a second time.
        if (newStatus != status::kPending && payment.status != status::kPosted)
            throw StateError(QStringLiteral("الدفعة معكوسة أو ملغاة سابقًا."));

        const QDateTime now = write.now().stored();
        const bool collected = newStatus == status::kCollected;
        // Starts from a copy, so the columns not decided here keep their stored values through the
        // replace.
        LocalReceivedCheck decided = cheque;
        decided.status = newStatus;
        // Set only on collection; any other status leaves the cheque without a collection time.
        decided.collectedAt = collected ? std::optional<QDateTime>(now) : std::nullopt;
        decided.returnFeeMinor = 0;
        decided.notes = std::nullopt;
        decided.updatedAt = now;
        database.replace(cheques, decided);

        // All of this runs in the current transaction, so the cheque's status and the books change
        // together or not at all. The reversal works on the payment row read above, which the
        // checks have found still posted.
        if (collected)
            write.postJournal({.description = QStringLiteral("تحصيل شيك ") + cheque.checkNumber,
                               .lines = posting::chequeCollectionLines(payment.amountMinor),
                               .sourceId = cheque.id,
                               .sourceType = entity_type::kCheckCollection,
                               .entryDate = std::nullopt,
                               .partyId = payment.partyId});
        else if (newStatus == status::kBounced)
            customer_payments::reverseInside(write, payment, QStringLiteral("شيك مرتجع"));
        else if (newStatus == status::kCancelled)
            customer_payments::reverseInside(write, payment, QStringLiteral("إلغاء شيك"));

        // The action comes from the table at the top, so each status has its own kind of audit
        // entry.
        write.audit(*action, entity_type::kReceivedCheck, cheque.id,
                    QStringLiteral("تحديث الشيك ") + cheque.checkNumber + QStringLiteral(" إلى ") +
                        newStatus);
        // The server gets the change of status as an event of its own entity type, not the whole
        // cheque row. Its values match those just written to the cheque: no collection time unless
        // collected, a fee of 0 and no notes.
        Json event = Json::object();
        event["status"] = newStatus;
        event["collected_at"] = collected ? Json(text::isoUtc(write.now().micros)) : Json(nullptr);
        event["return_fee_minor"] = 0;
        event["notes"] = nullptr;
        write.queue(entity_type::kReceivedCheckStatus, cheque.id, event);
    });
}

}  // namespace tavro
