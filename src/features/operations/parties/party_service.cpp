/*
 * Saves, archives, restores and merges parties in the local database and leaves the outbox and
 * audit rows that go with each change. The four operations share one shape: open a write scope
 * with a right, then read the stored row, check it, write it, queue it and audit it inside a
 * single transaction. The right taken at the start rests on what the caller says or on the
 * operation itself, so save, archive and restore check again against the kind stored. Archiving
 * leans on the customer balance and the supplier due, and merging re-points the source's records
 * before archiving it.
 */
#include "features/operations/parties/party_service.h"

#include "core/domain/amount_bounds.h"
#include "core/domain/audit_actions.h"
#include "core/domain/entity_types.h"
#include "core/domain/party_kinds.h"
#include "core/domain/statuses.h"
#include "core/json/payload.h"
#include "core/text/iso_time.h"
#include "features/operations/parties/customer_reads.h"
#include "features/operations/parties/supplier_reads.h"
#include "features/operations/write/write_scope.h"

#include <vector>

namespace tavro {

namespace {

// A fixed order by rowid, so that firstOther picks the same party each time when several match.
const db::OrderingTerm kStoredOrder{QStringLiteral("rowid"), false};

// The gate for unknown kinds. rightOf cannot serve as one, because it answers CustomersManage for
// a word it does not know.
bool isKind(const QString& kind) {
    return kind == party_kind::kCustomer || kind == party_kind::kSupplier ||
           kind == party_kind::kBoth;
}

// "both" counts as a customer here, so mergeCustomers accepts such a party as its target; it
// refuses one as its source with a check of its own.
bool isCustomerKind(const QString& kind) {
    return kind == party_kind::kCustomer || kind == party_kind::kBoth;
}

// The right a kind's writes need at the start of an operation.
Permission rightOf(const QString& kind) {
    // Anything but "supplier" falls to the customers' right, "both" included. For an existing
    // "both" party storedRights then asks for the suppliers' right as well.
    return kind == party_kind::kSupplier ? Permission::SuppliersManage
                                         : Permission::CustomersManage;
}

// The rights a stored party's kind demands of whoever rewrites it: a "both" party is the
// customers' and the suppliers' alike.
std::vector<Permission> storedRights(const QString& kind) {
    if (kind == party_kind::kBoth)
        return {Permission::CustomersManage, Permission::SuppliersManage};
    return {rightOf(kind)};
}

// Runs inside the transaction on the row just read, because the kind the caller passed may differ
// from it. A stored "both" party sent in as "customer" passes the first check with CustomersManage
// alone and is stopped here without SuppliersManage.
void requireStored(const WriteContext& context, const LocalParty& stored) {
    for (const Permission right : storedRights(stored.kind)) context.auth().require(right);
}

// Blank text becomes no value instead of an empty string: "  " gives none, " 12 " gives "12".
// saveParty relies on this to skip the duplicate checks for a missing phone or tax number;
// otherwise two parties without a phone would clash.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// isoUtc takes microseconds and Qt gives milliseconds, hence the factor: 1500 ms goes in as
// 1500000.
QString isoOf(const QDateTime& time) {
    return text::isoUtc(time.toMSecsSinceEpoch() * 1000);
}

// The whole row goes out each time, with optional columns present even when empty, so a cleared
// field or a lifted archive mark reaches the server as a change. The id is not in here; callers
// hand it to the queue beside the payload.
Json partyPayload(const LocalParty& party) {
    Json payload = Json::object();
    payload["organization_id"] = party.organizationId;
    payload["kind"] = party.kind;
    payload["code"] = party.code;
    payload["name"] = party.name;
    payload["phone"] = nullable(party.phone);
    payload["contact_name"] = nullable(party.contactName);
    payload["address"] = nullable(party.address);
    payload["tax_number"] = nullable(party.taxNumber);
    payload["credit_limit_minor"] = party.creditLimitMinor;
    payload["notes"] = nullable(party.notes);
    payload["is_active"] = party.isActive;
    payload["updated_at"] = isoOf(party.updatedAt);
    payload["deleted_at"] = party.deletedAt ? Json(isoOf(*party.deletedAt)) : Json(nullptr);
    return payload;
}

// Amounts in the archive refusal: units with exactly two decimals, no separators.
QString plainAmount(int64_t minor) {
    // Negating the smallest 64-bit value would overflow, so 1 is added before the negation and
    // given back in unsigned arithmetic: -12345 becomes 12344, then 12345.
    const bool negative = minor < 0;
    const uint64_t magnitude =
        negative ? static_cast<uint64_t>(-(minor + 1)) + 1 : static_cast<uint64_t>(minor);
    // The sign is written apart because the whole part may be 0: -5 gives "-0.05". The remainder
    // is padded to two digits, so 1205 gives "12.05" and not "12.5".
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) +
           QLatin1Char('.') + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// For callers that need the party to exist. saveParty looks up its id with getSingleOrNull
// instead, since there a missing row means an insert.
LocalParty storedParty(AppDatabase& database, const QString& id) {
    const auto& parties = database.parties();
    return database.select(parties).where(parties.id.equals(id)).getSingle();
}

// The first other party that matches, if any: sync can leave several, and the message names one.
std::optional<LocalParty> firstOther(AppDatabase& database, const db::Expr& match,
                                     const QString& excludedId) {
    // The party being saved is excluded, or an edit that keeps its own code or phone would be
    // refused as a duplicate of itself.
    const auto& parties = database.parties();
    auto found = database.select(parties)
                     .where(match && !parties.id.equals(excludedId))
                     .orderBy({kStoredOrder})
                     .limit(1)
                     .get();
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

}  // namespace

// Only a reference is kept, so the context must outlive the service.
PartyService::PartyService(WriteContext& context) : context_(context) {}

// Creates or edits, depending on whether a row with the given id is stored. Input that can be
// judged alone is checked before the transaction; whatever depends on other rows is checked within
// it.
void PartyService::saveParty(const PartyInput& input) {
    const auto write = context_.begin({rightOf(input.kind)});
    if (!isKind(input.kind)) throw InvalidArgument(QStringLiteral("نوع الطرف غير صحيح."));
    // 0 is accepted, and the credit check then applies no limit, as it looks only at limits above
    // 0.
    if (input.creditLimitMinor < 0 || input.creditLimitMinor > bounds::kMaxAmountMinor)
        throw InvalidArgument(QStringLiteral("سقف الائتمان غير صحيح."));
    // Trimmed before the checks, so a code of blanks is refused and the duplicate search compares
    // the text that will be stored.
    const QString code = input.code.trimmed();
    const QString name = input.name.trimmed();
    if (code.isEmpty() || name.isEmpty())
        throw InvalidArgument(QStringLiteral("الرمز والاسم مطلوبان."));
    const auto phone = trimmedOrNone(input.phone);
    const auto taxNumber = trimmedOrNone(input.taxNumber);

    auto& database = write.database();
    const auto& parties = database.parties();
    write.transact([&] {
        // An id that names no stored row is kept, and the party is inserted under it.
        const QString id = input.id ? *input.id : write.newId();
        std::optional<LocalParty> stored;
        if (input.id)
            stored = database.select(parties).where(parties.id.equals(id)).getSingleOrNull();
        if (stored) requireStored(context_, *stored);

        // Archived parties count here, unlike in the phone and tax number checks below: a code
        // stays taken after its party is archived.
        if (firstOther(database, parties.code.equals(code), id))
            throw StateError(QStringLiteral("رمز العميل مستخدم مسبقًا."));
        // Only live parties hold a phone number, so one left on an archived party can be used
        // again.
        if (phone) {
            if (const auto other = firstOther(
                    database, parties.phone.equals(*phone) && parties.deletedAt.isNull(), id))
                throw StateError(QStringLiteral("رقم الهاتف مستخدم للعميل ") + other->name +
                                 QLatin1Char('.'));
        }
        if (taxNumber) {
            if (const auto other = firstOther(
                    database, parties.taxNumber.equals(*taxNumber) && parties.deletedAt.isNull(),
                    id))
                throw StateError(QStringLiteral("الرقم الضريبي مستخدم للعميل ") + other->name +
                                 QLatin1Char('.'));
        }

        // replace writes whole rows, so a column left out here would be lost on an edit. The
        // archive mark is carried over from the stored row: editing an archived party does not
        // bring it back.
        const LocalParty row{
            .id = id,
            .organizationId = kOrganizationId,
            .kind = input.kind,
            .code = code,
            .name = name,
            .phone = phone,
            .contactName = trimmedOrNone(input.contactName),
            .address = trimmedOrNone(input.address),
            .taxNumber = taxNumber,
            .creditLimitMinor = input.creditLimitMinor,
            .notes = trimmedOrNone(input.notes),
            .isActive = input.isActive,
            .version = stored ? stored->version : 0,
            .syncStatus = status::kPending,
            .createdAt = stored ? stored->createdAt : write.now().stored(),
            .updatedAt = write.now().stored(),
            .deletedAt = stored ? stored->deletedAt : std::nullopt,
        };
        // Decided by the row found, not by input.id, which may be set for a party not stored yet.
        if (stored)
            database.replace(parties, row);
        else
            database.insert(parties, row);

        // The payload is what the table now holds, so the server gets exactly the local row.
        const LocalParty written = storedParty(database, id);
        write.queue(entity_type::kParty, id, partyPayload(written), written.version);
        if (stored)
            write.audit(audit_action::kUpdate, entity_type::kParty, id,
                        QStringLiteral("تعديل ") + name);
        else
            write.audit(audit_action::kCreate, entity_type::kParty, id,
                        QStringLiteral("إنشاء ") + name);
    });
}

// Archives by setting deletedAt; the row stays, and so do the records that refer to it.
void PartyService::deleteParty(const LocalParty& party) {
    const auto write = context_.begin({rightOf(party.kind)});
    auto& database = write.database();
    write.transact([&] {
        // The screen's row may be stale: the stored one decides and is what gets written.
        LocalParty stored = storedParty(database, party.id);
        requireStored(context_, stored);
        // Each side is asked only of the kinds that have it, and counts as 0 otherwise. A "both"
        // party is asked for both.
        const int64_t balance =
            stored.kind == party_kind::kSupplier ? 0 : customer_balance::of(database, stored.id);
        const int64_t due = stored.kind == party_kind::kCustomer
                                ? 0
                                : supplier_due::summaryOf(database, stored.id).dueMinor;
        // The two sides are not set off against each other: a party that owes 300 and is owed 300
        // is still refused. A negative balance, which is credit in the customer's favour, blocks
        // archiving too.
        if (balance != 0 || due != 0)
            throw StateError(QStringLiteral("لا يمكن الأرشفة قبل تسوية الأرصدة. ذمم العملاء: ") +
                             plainAmount(balance) + QStringLiteral(" ₪، مستحقات المورد: ") +
                             plainAmount(due) + QStringLiteral(" ₪."));

        stored.deletedAt = write.now().stored();
        stored.updatedAt = write.now().stored();
        stored.syncStatus = status::kPending;
        database.replace(database.parties(), stored);
        // Goes out as a delete, yet with the full row, whose deleted_at carries the time of
        // archiving.
        write.queue(entity_type::kParty, stored.id, partyPayload(stored), stored.version,
                    outbox_action::kDelete);
        write.audit(audit_action::kArchive, entity_type::kParty, stored.id,
                    QStringLiteral("أرشفة ") + stored.name);
    });
}

// Undoes an archive made by deleteParty or by a merge. Records that a merge moved to the target
// stay there.
void PartyService::restoreParty(const LocalParty& party) {
    const auto write = context_.begin({rightOf(party.kind)});
    auto& database = write.database();
    write.transact([&] {
        LocalParty stored = storedParty(database, party.id);
        requireStored(context_, stored);
        stored.deletedAt = std::nullopt;
        // A merge also switches the source off, so clearing deletedAt alone would leave a party
        // that createCustomerDebt refuses as suspended.
        stored.isActive = true;
        stored.updatedAt = write.now().stored();
        stored.syncStatus = status::kPending;
        database.replace(database.parties(), stored);
        write.queue(entity_type::kParty, stored.id, partyPayload(stored), stored.version);
        write.audit(audit_action::kRestore, entity_type::kParty, stored.id,
                    QStringLiteral("استعادة ") + stored.name);
    });
}

// Moves the records first and then archives the source, all in one transaction, so no reader finds
// half of them moved. The target's own row is not rewritten.
void PartyService::mergeCustomers(const QString& sourceId, const QString& targetId) {
    const auto write = context_.begin({Permission::CustomersManage});
    if (sourceId == targetId) throw InvalidArgument(QStringLiteral("اختر عميلين مختلفين."));
    auto& database = write.database();
    write.transact([&] {
        // Both rows are read inside the transaction, so their kind and archive state hold until
        // the records have moved.
        LocalParty source = storedParty(database, sourceId);
        const LocalParty target = storedParty(database, targetId);
        if (!isCustomerKind(source.kind) || !isCustomerKind(target.kind))
            throw StateError(QStringLiteral("يمكن دمج العملاء فقط."));
        if (source.deletedAt || target.deletedAt)
            throw StateError(QStringLiteral("لا يمكن دمج عميل مؤرشف."));
        // Its purchases, supplier payments, orders and product links would stay on an archived
        // party.
        if (source.kind == party_kind::kBoth)
            throw StateError(QStringLiteral("لا يمكن دمج عميل مسجل كمورد أيضًا."));
        // Only two different numbers conflict. If either side has none the merge goes on, and the
        // target's number stays as it is.
        if (source.taxNumber && target.taxNumber && *source.taxNumber != *target.taxNumber)
            throw StateError(
                QStringLiteral("لا يمكن دمج عميلين برقمي ضريبة مختلفين دون تصحيح البيانات أولًا."));

        // One update per table; the merge event carries the re-pointing, so these rows get no
        // outbox rows of their own.
        const std::vector<db::SqlValue> repoint{targetId, QString(status::kPending), sourceId};
        // These updates also mark the moved rows as pending; the next group has only its party
        // changed.
        for (const char* table : {"documents", "customer_debts", "customer_payments"})
            database.customWrite(QStringLiteral("UPDATE \"%1\" SET \"party_id\" = ?, "
                                                "\"sync_status\" = ? WHERE \"party_id\" = ?")
                                     .arg(QLatin1String(table)),
                                 repoint, {{QLatin1String(table), db::UpdateKind::Update}});
        // Journal lines move along with the documents, debts and payments, so the ledger by party
        // keeps agreeing with the customer's records.
        for (const char* table : {"customer_installments", "collection_promises", "journal_lines"})
            database.customWrite(
                QStringLiteral("UPDATE \"%1\" SET \"party_id\" = ? WHERE \"party_id\" = ?")
                    .arg(QLatin1String(table)),
                {targetId, sourceId}, {{QLatin1String(table), db::UpdateKind::Update}});

        source.deletedAt = write.now().stored();
        source.updatedAt = write.now().stored();
        source.isActive = false;
        source.syncStatus = status::kPending;
        // Earlier notes are kept and the merge is added on a new line. With no earlier notes the
        // text would begin with that line break, which trimmed() removes.
        source.notes = (source.notes.value_or(QString()) + QLatin1Char('\n') +
                        QStringLiteral("دُمج مع ") + target.name)
                           .trimmed();
        database.replace(database.parties(), source);
        write.queue(entity_type::kParty, source.id, partyPayload(source), source.version,
                    outbox_action::kDelete);

        // Appended, never coalesced: a second merge into the same customer must not replace
        // the first one's event while it waits.
        Json merge = Json::object();
        // The two ids and the time are the whole event: which rows moved has to be worked out from
        // source_id.
        merge["source_id"] = sourceId;
        merge["target_id"] = targetId;
        merge["merged_at"] = text::isoUtc(write.now().micros);
        const QDateTime now = write.now().stored();
        // Inserted straight into the outbox under a fresh id, bypassing write.queue, with the
        // target as the entity.
        database.insert(database.syncOutbox(),
                        SyncOutboxCompanion::insert(
                            write.newId(), kOrganizationId, entity_type::kCustomerMerge, targetId,
                            outbox_action::kUpsert, 0, toJsonText(merge), now, now, now));

        // Filed under the target, the party that lives on, and naming both with their codes so the
        // source can still be traced.
        write.audit(audit_action::kMerge, entity_type::kParty, targetId,
                    QStringLiteral("دمج ") + source.name + QStringLiteral(" (") + source.code +
                        QStringLiteral(") في ") + target.name + QStringLiteral(" (") + target.code +
                        QLatin1Char(')'));
    });
}

}  // namespace tavro
