/*
 * Writes pulled changes about customers and suppliers into the device's tables. The key tables
 * pair payload keys with row fields and say what stands in for a missing key. An applier reads the
 * payload through its table, then saves: versioned records go through saveVersioned, instalments
 * and promises are upserted directly, and status changes and merges update rows already held. A
 * customer payment also moves the paid amount of its documents, which must happen once, so its
 * appliers compare the row held before the save with the new status. registerPartyAppliers binds
 * the appliers to their entity types.
 */
#include "core/domain/entity_types.h"
#include "core/sync/applier_support.h"
#include "core/sync/appliers.h"

#include <algorithm>

// Customers and suppliers, what customers owe and pay (debts, payments with their allocations and
// cheques, instalments, promises, cheque states, merges) and what the shop pays its suppliers.
namespace tavro::sync {

namespace {

using namespace keymap;

using Party = PartiesCompanion;
// "deleted_at" is not in this table because its value depends on the change's action as well as on
// the payload; applyParty sets it.
const Fields<Party> kPartyKeys = {
    required("kind", &Party::kind),
    required("code", &Party::code),
    required("name", &Party::name),
    optional("phone", &Party::phone),
    optional("contact_name", &Party::contactName),
    optional("address", &Party::address),
    optional("tax_number", &Party::taxNumber),
    optional("notes", &Party::notes),
    orDefault("credit_limit_minor", &Party::creditLimitMinor, 0),
    orDefault("is_active", &Party::isActive, true),
    dateOrNow("updated_at", &Party::updatedAt),
};

using CustomerPayment = CustomerPaymentsCompanion;
// A payload without a "status" counts as posted, so a payment new to the device then pays its
// documents.
const Fields<CustomerPayment> kCustomerPaymentKeys = {
    required("party_id", &CustomerPayment::partyId),
    optional("document_id", &CustomerPayment::documentId),
    required("payment_number", &CustomerPayment::paymentNumber),
    required("amount_minor", &CustomerPayment::amountMinor),
    required("payment_method", &CustomerPayment::paymentMethod),
    optional("notes", &CustomerPayment::notes),
    optional("reference", &CustomerPayment::reference),
    orDefault("status", &CustomerPayment::status, QString(status::kPosted)),
    optional("reversed_payment_id", &CustomerPayment::reversedPaymentId),
    required("payment_date", &CustomerPayment::paymentDate),
    dateOrNow("updated_at", &CustomerPayment::updatedAt),
};

using Allocation = LocalPaymentAllocation;
// The payload's allocations are read without a payment id; applyCustomerPayment fills it in from
// the change they came with.
const Fields<Allocation> kAllocationKeys = {
    required("id", &Allocation::id),
    required("amount_minor", &Allocation::amountMinor),
    optional("document_id", &Allocation::documentId),
    optional("debt_id", &Allocation::debtId),
};

using Check = ReceivedChecksCompanion;
// The cheque has an id of its own, apart from the payment's. A later status change names the
// cheque by that id, see applyCheckStatus.
const Fields<Check> kCheckKeys = {
    required("id", &Check::id),
    required("check_number", &Check::checkNumber),
    required("bank_name", &Check::bankName),
    required("status", &Check::status),
    required("due_date", &Check::dueDate),
    optional("collected_at", &Check::collectedAt),
    orDefault("return_fee_minor", &Check::returnFeeMinor, 0),
    optional("notes", &Check::notes),
};

// The partial update of a cheque's status: none clears.
const Fields<Check> kCheckStatusKeys = {
    required("status", &Check::status),
    clearing("collected_at", &Check::collectedAt),
    orDefault("return_fee_minor", &Check::returnFeeMinor, 0),
    clearing("notes", &Check::notes),
};

using Debt = CustomerDebtsCompanion;
const Fields<Debt> kDebtKeys = {
    required("party_id", &Debt::partyId),         required("debt_number", &Debt::debtNumber),
    required("description", &Debt::description),  required("status", &Debt::status),
    required("amount_minor", &Debt::amountMinor), required("debt_date", &Debt::debtDate),
    optional("due_date", &Debt::dueDate),         optional("notes", &Debt::notes),
    dateOrNow("updated_at", &Debt::updatedAt),
};

using Installment = CustomerInstallmentsCompanion;
const Fields<Installment> kInstallmentKeys = {
    required("party_id", &Installment::partyId),
    required("status", &Installment::status),
    optional("document_id", &Installment::documentId),
    optional("debt_id", &Installment::debtId),
    optional("notes", &Installment::notes),
    required("installment_number", &Installment::installmentNumber),
    required("amount_minor", &Installment::amountMinor),
    orDefault("paid_minor", &Installment::paidMinor, 0),
    required("due_date", &Installment::dueDate),
};

using Promise = CollectionPromisesCompanion;
const Fields<Promise> kPromiseKeys = {
    required("party_id", &Promise::partyId),
    required("status", &Promise::status),
    required("promised_amount_minor", &Promise::promisedAmountMinor),
    required("promised_date", &Promise::promisedDate),
    optional("notes", &Promise::notes),
};

using SupplierPayment = SupplierPaymentsCompanion;
const Fields<SupplierPayment> kSupplierPaymentKeys = {
    required("supplier_id", &SupplierPayment::supplierId),
    required("payment_number", &SupplierPayment::paymentNumber),
    required("payment_method", &SupplierPayment::paymentMethod),
    optional("document_id", &SupplierPayment::documentId),
    optional("reference", &SupplierPayment::reference),
    optional("notes", &SupplierPayment::notes),
    required("amount_minor", &SupplierPayment::amountMinor),
    required("payment_date", &SupplierPayment::paymentDate),
    dateOrNow("updated_at", &SupplierPayment::updatedAt),
};

void applyParty(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                const Json& payload) {
    AppDatabase& db = c.db;
    // The callback sets the archive mark through archivedAt: a delete stamps it with now, a null
    // "deleted_at" restores the party, and a payload without the key leaves the stored mark as it
    // is.
    saveVersioned(db, db.parties(), kPartyKeys, change, payload, now, [&](Party& row, const auto&) {
        row.deletedAt = archivedAt(change, payload, now);
    });
}

// Moves a document's paid amount by `delta`, kept within 0..total.
void movePaidAmount(AppDatabase& db, const QDateTime& now, const QString& documentId,
                    int64_t delta) {
    const auto& documents = db.documents();
    const auto document = rowById(db, documents, documentId);
    // A document the device does not hold is passed over, so the payment itself is still kept.
    if (!document) return;
    DocumentsCompanion paid;
    // With a total of 10000 and 8000 paid, a delta of 5000 gives 10000 and a delta of -9000 gives
    // 0. The inner max turns a negative total into an upper bound of 0, because std::clamp is
    // undefined when the upper bound lies below the lower one.
    paid.paidMinor = std::clamp(document->paidMinor + delta, int64_t{0},
                                std::max(document->totalMinor, int64_t{0}));
    paid.updatedAt = now;
    db.update(documents, paid, documents.id.equals(documentId));
}

// Each document a payment pays, with the amount: its allocations to documents when it has any
// (its own "document_id" then is one of them and must not count again), else its document.
std::vector<std::pair<QString, int64_t>> paidDocuments(const std::vector<Allocation>& allocations,
                                                       const std::optional<QString>& documentId,
                                                       int64_t amount) {
    std::vector<std::pair<QString, int64_t>> out;
    // Allocations to debts are left out of the result. A payment of 500 with 300 allocated to
    // document A and 200 to a debt yields only A with 300.
    for (const auto& allocation : allocations)
        if (allocation.documentId) out.emplace_back(*allocation.documentId, allocation.amountMinor);
    // The test is on the allocations, not on `out`: a payment allocated wholly to debts must not
    // fall back to its own document and pay it as well.
    if (allocations.empty() && documentId) out.emplace_back(*documentId, amount);
    return out;
}

std::vector<Allocation> storedAllocations(AppDatabase& db, const QString& paymentId) {
    const auto& table = db.paymentAllocations();
    return db.select(table).where(table.paymentId.equals(paymentId)).get();
}

// A held payment that turns from posted to reversed gives back what it paid, as a reversal
// made on this device does.
void reverseIfTurned(AppDatabase& db, const QDateTime& now, const LocalCustomerPayment& held,
                     const QString& newStatus) {
    // Only the turn itself counts. Once the held row is reversed, a repeated reversal stops here,
    // so the amounts are not given back twice.
    if (held.status != status::kPosted || newStatus != status::kReversed) return;
    // The same split that paid the documents is used to give back, this time from the stored
    // allocations, since a status change carries none. The caller passes the row as it was before
    // the update.
    for (const auto& [documentId, amount] :
         paidDocuments(storedAllocations(db, held.id), held.documentId, held.amountMinor))
        movePaidAmount(db, now, documentId, -amount);
}

void applyCustomerPayment(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                          const Json& payload) {
    AppDatabase& db = c.db;
    const auto& payments = db.customerPayments();
    // Read before the save, which may overwrite the row: the old status and the fact that there
    // was no row are both needed at the end.
    const auto held = rowById(db, payments, change.entityId);
    const bool saved = saveVersioned(db, payments, kCustomerPaymentKeys, change, payload, now,
                                     [](CustomerPayment&, const auto&) {});
    // When the row was not saved, the allocations, the cheque and the paid amounts must stay as
    // they are too.
    if (!saved) return;
    const QString& id = change.entityId;
    // Read back so that the steps below work with the status, document and amount as stored,
    // including a status filled in by default.
    const auto payment = rowById(db, payments, id);

    // The payload may hold a list under "allocations" or one object under "allocation". The list
    // wins when both are there, and a null counts as a missing key. An empty list is still a list,
    // so the single form is then not looked at.
    std::vector<Allocation> allocations;
    const auto list = payload.find("allocations");
    const auto single = payload.find("allocation");
    if (list != payload.end() && !list->is_null()) {
        for (const Json& item : keys::array(payload, "allocations"))
            allocations.push_back(read(kAllocationKeys, item, now));
    } else if (single != payload.end() && !single->is_null()) {
        allocations.push_back(read(kAllocationKeys, keys::object(payload, "allocation"), now));
    }
    // Stored before the paid amounts move, because reverseIfTurned reads the allocations from the
    // table. They are upserted, so a payment that arrives again updates its allocations instead of
    // failing on their ids. Stored allocations the payload does not name are not removed here.
    for (auto& allocation : allocations) {
        allocation.paymentId = id;
        allocation.createdAt = now;
        db.insertOnConflictUpdate(db.paymentAllocations(), allocation);
    }

    // The cheque is optional, and null counts as none. Like the allocations, it is tied to the
    // payment by the change's id rather than by a key of its own.
    const auto checkKey = payload.find("check");
    if (checkKey != payload.end() && !checkKey->is_null()) {
        auto check = read(kCheckKeys, keys::object(payload, "check"), now);
        check.paymentId = id;
        check.createdAt = now;
        check.updatedAt = now;
        db.insertOnConflictUpdate(db.receivedChecks(), check);
    }

    // The paid amounts move only on the payment's first arrival; a later version of a held payment
    // must not add them again. A payment that arrives already reversed moves nothing, as its net
    // effect is zero.
    if (!held) {
        // New to the device: it pays its documents here as it did where it was made.
        if (payment->status == status::kPosted)
            for (const auto& [documentId, amount] :
                 paidDocuments(allocations, payment->documentId, payment->amountMinor))
                movePaidAmount(db, now, documentId, amount);
    } else {
        // The payment has had its effect on the documents already, so the one thing left to carry
        // over is a turn to reversed.
        reverseIfTurned(db, now, *held, payment->status);
    }
}

void applyCustomerPaymentStatus(const ApplierContext& c, const QDateTime& now,
                                const RemoteChange& change, const Json& payload) {
    AppDatabase& db = c.db;
    const auto& payments = db.customerPayments();
    const QString newStatus = keys::text(payload, "status");
    const auto held = rowById(db, payments, change.entityId);
    // With no payment to update there is nothing to give back either, so the change ends here
    // without an error.
    if (!held) return;
    // Only the status and the sync status are set, so the update leaves the payment's other
    // columns alone. No version is compared on this path.
    CustomerPaymentsCompanion row;
    row.status = newStatus;
    row.syncStatus = QString(status::kSynced);
    db.update(payments, row, payments.id.equals(change.entityId));
    // `held` still shows the status from before the update; reading the row again here would hide
    // the turn.
    reverseIfTurned(db, now, *held, newStatus);
}

void applyCustomerDebt(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                       const Json& payload) {
    saveVersioned(c.db, c.db.customerDebts(), kDebtKeys, change, payload, now,
                  [](Debt&, const auto&) {});
}

void applyInstallment(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                      const Json& payload) {
    // No version is compared for instalments: a change that gets this far overwrites the row with
    // its id, so the order in which changes are applied decides which one stays.
    auto row = read(kInstallmentKeys, payload, now);
    row.id = change.entityId;
    row.organizationId = kOrganizationId;
    row.createdAt = now;
    row.updatedAt = now;
    c.db.insertOnConflictUpdate(c.db.customerInstallments(), row);
}

void applyPromise(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                  const Json& payload) {
    // Handled like an instalment: an upsert by the change's id, with no version test.
    auto row = read(kPromiseKeys, payload, now);
    row.id = change.entityId;
    row.organizationId = kOrganizationId;
    row.createdAt = now;
    row.updatedAt = now;
    c.db.insertOnConflictUpdate(c.db.collectionPromises(), row);
}

void applyCheckStatus(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                      const Json& payload) {
    auto row = read(kCheckStatusKeys, payload, now);
    row.updatedAt = now;
    const auto& checks = c.db.receivedChecks();
    // The change's entity id is the cheque's id, not the payment's. When the device does not hold
    // the cheque, the update matches no row and nothing is created.
    c.db.update(checks, row, checks.id.equals(change.entityId));
}

// Merges one customer into another by moving the source's records to the target. Both ids come
// from the payload, not from the change's entity id. Applying it again is harmless, since no row
// points at the source any more unless one was added in between.
void applyCustomerMerge(const ApplierContext& c, const QDateTime&, const RemoteChange&,
                        const Json& payload) {
    AppDatabase& db = c.db;
    const QString source = keys::text(payload, "source_id");
    const QString target = keys::text(payload, "target_id");
    // The companion arrives empty and gets the party id alone, so the rows keep their amounts,
    // statuses and other columns. It works for any table whose rows and companion have a partyId.
    const auto repoint = [&](const auto& table, auto companion) {
        companion.partyId = target;
        db.update(table, companion, table.partyId.equals(source));
    };
    repoint(db.documents(), DocumentsCompanion{});
    repoint(db.customerDebts(), CustomerDebtsCompanion{});
    repoint(db.customerPayments(), CustomerPaymentsCompanion{});
    repoint(db.customerInstallments(), CustomerInstallmentsCompanion{});
    repoint(db.collectionPromises(), CollectionPromisesCompanion{});
}

void applySupplierPayment(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                          const Json& payload) {
    // Only the payment's own row is written; the document named by "document_id" is not touched
    // here.
    saveVersioned(c.db, c.db.supplierPayments(), kSupplierPaymentKeys, change, payload, now,
                  [](SupplierPayment&, const auto&) {});
}

}  // namespace

// Must run before the first pull, because a change whose type has no applier is skipped while the
// cursor still moves on. A payment and its status are separate types, as the status payload lacks
// the keys a full payment requires.
void registerPartyAppliers(ChangeAppliers& appliers, const ApplierContext& context) {
    appliers.add(entity_type::kParty, bindApplier(context, applyParty));
    appliers.add(entity_type::kCustomerPayment, bindApplier(context, applyCustomerPayment));
    appliers.add(entity_type::kCustomerPaymentStatus,
                 bindApplier(context, applyCustomerPaymentStatus));
    appliers.add(entity_type::kCustomerDebt, bindApplier(context, applyCustomerDebt));
    appliers.add(entity_type::kCustomerInstallment, bindApplier(context, applyInstallment));
    appliers.add(entity_type::kCollectionPromise, bindApplier(context, applyPromise));
    appliers.add(entity_type::kReceivedCheckStatus, bindApplier(context, applyCheckStatus));
    appliers.add(entity_type::kCustomerMerge, bindApplier(context, applyCustomerMerge));
    appliers.add(entity_type::kSupplierPayment, bindApplier(context, applySupplierPayment));
}

}  // namespace tavro::sync
