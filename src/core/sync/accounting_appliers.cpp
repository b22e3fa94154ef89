/*
 * Writes pulled journal entries and card settlements into the local accounting tables. A pulled
 * journal entry replaces what the device holds for the same source, while a card settlement marks
 * its payment settled and posts an entry of its own only when none exists for it. Both look an
 * entry up by source type and source id, which lets the two changes arrive in either order: an
 * entry posted here gives way to the pulled one, and a pulled one stops the settlement from
 * posting another.
 */
#include "core/accounting/posting_rules.h"
#include "core/domain/document_types.h"
#include "core/domain/entity_types.h"
#include "core/sync/applier_support.h"
#include "core/sync/appliers.h"

// Journal entries with their lines, and card settlements with the entry they post.
namespace tavro::sync {

namespace {

using namespace keymap;

using Entry = LocalJournalEntry;
// The entry's id and organization are not listed because applyJournalEntry sets them, the id from
// the change itself.
const Fields<Entry> kJournalEntryKeys = {
    required("entry_number", &Entry::entryNumber),
    required("description", &Entry::description),
    required("source_type", &Entry::sourceType),
    required("source_id", &Entry::sourceId),
    required("status", &Entry::status),
    required("entry_date", &Entry::entryDate),
    required("created_at", &Entry::createdAt),
};

using JournalLine = JournalLinesCompanion;
// The link to the entry is not read from the line: applyJournalEntry fills in journalEntryId, so a
// line cannot end up under another entry.
const Fields<JournalLine> kJournalLineKeys = {
    required("id", &JournalLine::id),
    required("account_id", &JournalLine::accountId),
    required("line_number", &JournalLine::lineNumber),
    required("debit_minor", &JournalLine::debitMinor),
    required("credit_minor", &JournalLine::creditMinor),
    optional("party_id", &JournalLine::partyId),
    orDefault("description", &JournalLine::description, QString()),
};

void applyCardSettlement(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                         const Json& payload) {
    AppDatabase& db = c.db;
    const QString paymentId = keys::text(payload, "payment_id");
    const auto& entryPayments = db.documentPayments();
    DocumentPaymentsCompanion settled;
    settled.reference = keys::optionalText(payload, "reference");
    settled.status = QString(status::kSettled);
    // Runs before the check for an existing entry, so a settlement pulled again still refreshes
    // the payment's reference and status though it posts nothing new.
    db.update(entryPayments, settled, entryPayments.id.equals(paymentId));

    const auto& entries = db.journalEntries();
    // Looks by source and not by entry id, because an entry pulled from the server carries an id
    // this device did not choose. Without this check, applying the same settlement twice would
    // post its amount twice.
    if (!db.select(entries)
             .where(entries.sourceType.equals(QString(entity_type::kCardSettlement)) &&
                    entries.sourceId.equals(change.entityId))
             .limit(1)
             .get()
             .empty())
        return;
    const int64_t amount = keys::integer(payload, "amount_minor");

    // Posted by the rule of a settlement made here: the way the document went, numbered by the
    // writers' generator.
    const auto entry = rowById(db, entryPayments, paymentId);
    const auto document = entry ? rowById(db, db.documents(), entry->documentId) : std::nullopt;
    const bool purchase = document && document->documentType == document_type::kPurchase;
    const QString description = posting::cardSettlementDescription();

    // Made before the entry is written because every line below refers to it.
    const QString entryId = c.uuid->v4();
    // The values are matched by position, so they must follow the field order of
    // LocalJournalEntry. The settlement's id goes in as the source id, which is what the check
    // above searches for next time.
    const LocalJournalEntry posted{entryId,
                                   kOrganizationId,
                                   c.numbers->nextEntryNumber(c.clock->nowMicros()),
                                   now,
                                   description,
                                   QString(entity_type::kCardSettlement),
                                   change.entityId,
                                   QString(status::kPosted),
                                   now};
    db.insert(entries, posted);
    std::vector<JournalLinesCompanion> lines;
    for (const auto& given : posting::cardSettlementLines(purchase, amount)) {
        JournalLinesCompanion row;
        row.id = c.uuid->v4();
        row.journalEntryId = entryId;
        // The size is taken before the line is added, so numbering starts at 1: the first line
        // gets 0 + 1, the second 1 + 1.
        row.lineNumber = static_cast<int64_t>(lines.size()) + 1;
        row.accountId = given.accountId;
        row.partyId = std::optional<QString>();
        row.description = description;
        row.debitMinor = given.debitMinor;
        row.creditMinor = given.creditMinor;
        lines.push_back(std::move(row));
    }
    db.batch([&](db::Batch& batch) { batch.insertAll(db.journalLines(), lines); });
}

// Removes the lines first, so that no line is left pointing at an entry that is gone.
void deleteEntry(AppDatabase& db, const QString& entryId) {
    const auto& lines = db.journalLines();
    db.deleteWhere(lines, lines.journalEntryId.equals(entryId));
    const auto& entries = db.journalEntries();
    db.deleteWhere(entries, entries.id.equals(entryId));
}

// Reads the entry and all its lines before the first write. No version is compared: the pulled
// entry overwrites the local one each time it is applied.
void applyJournalEntry(const ApplierContext& c, const QDateTime& now, const RemoteChange& change,
                       const Json& payload) {
    AppDatabase& db = c.db;
    auto entry = read(kJournalEntryKeys, payload, now);
    std::vector<JournalLinesCompanion> lines;
    for (const Json& item : items(payload, "lines")) {
        auto line = read(kJournalLineKeys, item, now);
        line.journalEntryId = change.entityId;
        lines.push_back(std::move(line));
    }
    // One entry per source: every local entry of the source under another id gives way, so a
    // source a server left under two ids still leaves exactly this one.
    const auto& entries = db.journalEntries();
    // If the source has local entry A and the change carries id B, A goes with its lines and B is
    // written below. An entry already under B is skipped here because it is updated in place.
    for (const auto& other : db.select(entries)
                                 .where(entries.sourceType.equals(entry.sourceType) &&
                                        entries.sourceId.equals(entry.sourceId))
                                 .get())
        if (other.id != change.entityId) deleteEntry(db, other.id);
    entry.id = change.entityId;
    entry.organizationId = kOrganizationId;
    db.insertOnConflictUpdate(entries, entry);
    const auto& lineTable = db.journalLines();
    // The lines are replaced as a whole: if the entry had three lines and now comes with two,
    // updating by id alone would leave the third behind and upset the balance of debit and credit.
    db.deleteWhere(lineTable, lineTable.journalEntryId.equals(change.entityId));
    db.batch([&](db::Batch& batch) { batch.insertAll(lineTable, lines); });
}

}  // namespace

// Each applier keeps its own copy of the context, but the copies share one database, clock, id
// generator and number generator.
void registerAccountingAppliers(ChangeAppliers& appliers, const ApplierContext& context) {
    appliers.add(entity_type::kCardSettlement, bindApplier(context, applyCardSettlement));
    appliers.add(entity_type::kJournalEntry, bindApplier(context, applyJournalEntry));
}

}  // namespace tavro::sync
