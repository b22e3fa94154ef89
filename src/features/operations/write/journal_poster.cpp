/*
 * Turns a posting into a journal entry, its numbered lines and one outbox row that holds the whole
 * entry as JSON. post() checks the lines, fixes the id, number and dates, and then writes
 * everything in a transaction. postDocument() derives the lines of a document from its stored
 * payments and goes through post(), so the same check covers it.
 */
#include "features/operations/write/journal_poster.h"

#include "core/domain/entity_types.h"
#include "core/domain/statuses.h"
#include "core/json/payload.h"
#include "core/sync/outbox.h"
#include "core/text/iso_time.h"

namespace tavro {

JournalPoster::JournalPoster(AppDatabase& database, UuidGenerator& uuid, BusinessNumbers& numbers)
    : database_(database), uuid_(uuid), numbers_(numbers) {}

QString JournalPoster::post(const Instant& now, const JournalPosting& posting) {
    // Tested before an entry number is drawn or a row is written, so a refused posting leaves
    // nothing behind from this call.
    if (!posting::isPostable(posting.lines))
        throw StateError(QStringLiteral("القيد المحاسبي غير متوازن للعملية %1/%2.")
                             .arg(posting.sourceType, posting.sourceId));

    const QDateTime created = now.stored();
    const QString entryId = uuid_.v4();
    // entryDate takes the posting's own date when there is one, while createdAt is the operation's
    // now in both cases, so a back-dated entry still shows when it was recorded.
    const LocalJournalEntry entry{
        .id = entryId,
        .organizationId = kOrganizationId,
        .entryNumber = numbers_.nextEntryNumber(now.micros),
        .entryDate = posting.entryDate.value_or(created),
        .description = posting.description,
        .sourceType = posting.sourceType,
        .sourceId = posting.sourceId,
        .status = status::kPosted,
        .createdAt = created,
    };

    Json payloadLines = Json::array();
    // JournalService calls this from inside a transaction of its own, so transaction() has to
    // accept nesting here.
    database_.transaction([&] {
        database_.insert(database_.journalEntries(), entry);
        int64_t number = 0;
        for (const auto& given : posting.lines) {
            // Numbers start at 1 and follow the order of posting.lines: three lines are stored as
            // 1, 2 and 3.
            const LocalJournalLine line{
                .id = uuid_.v4(),
                .journalEntryId = entryId,
                .lineNumber = ++number,
                .accountId = given.accountId,
                .partyId = posting.partyId,
                .description = posting.description,
                .debitMinor = given.debitMinor,
                .creditMinor = given.creditMinor,
            };
            database_.insert(database_.journalLines(), line);
            // The payload is read from the stored line, so both sides carry the same line id and
            // number.
            Json item = Json::object();
            item["id"] = line.id;
            item["line_number"] = line.lineNumber;
            item["account_id"] = line.accountId;
            item["party_id"] = nullable(line.partyId);
            item["description"] = line.description;
            item["debit_minor"] = line.debitMinor;
            item["credit_minor"] = line.creditMinor;
            payloadLines.push_back(std::move(item));
        }

        Json payload = Json::object();
        payload["entry_number"] = entry.entryNumber;
        payload["entry_date"] =
            posting.entryDate ? text::isoText(*posting.entryDate) : text::isoUtc(now.micros);
        payload["description"] = posting.description;
        payload["source_type"] = posting.sourceType;
        payload["source_id"] = posting.sourceId;
        payload["status"] = entry.status;
        payload["created_at"] = text::isoUtc(now.micros);
        // The lines travel inside the entry's payload and get no outbox rows of their own.
        payload["lines"] = std::move(payloadLines);
        queueOutboxRow(database_, uuid_, created, entity_type::kJournalEntry, entryId,
                       outbox_action::kUpsert, 0, toJsonText(payload));
    });
    return entryId;
}

QString JournalPoster::postDocument(const Instant& now, const LocalDocument& document,
                                    const std::vector<LocalDocumentLine>& lines) {
    // Payments come from the database while the document and its lines are passed in, so the
    // payment rows must be written before this call or the entry is built without them.
    const auto& payments = database_.documentPayments();
    const auto entries = database_.select(payments)
                             .where(payments.documentId.equals(document.id))
                             .orderBy({{QStringLiteral("rowid"), false}})
                             .get();
    // With no entryDate the entry is dated at the operation's now, not at a date held by the
    // document.
    return post(now, {.description = posting::documentDescription(document),
                      .lines = posting::documentLines(document, lines, entries),
                      .sourceId = document.id,
                      .sourceType = document.documentType,
                      .entryDate = std::nullopt,
                      .partyId = document.partyId});
}

}  // namespace tavro
