/*
 * Forwards each helper to the context's shared services with the time taken at begin(), so all
 * rows of an operation carry the same now.
 */
#include "features/operations/write/write_scope.h"

namespace tavro {

// baseVersion comes before action here, but queueOutboxRow() takes action first.
void WriteScope::queue(const QString& entityType, const QString& entityId, const Json& payload,
                       int64_t baseVersion, const QString& action) const {
    queueOutboxRow(context_.database_, *context_.uuid_, now_.stored(), entityType, entityId, action,
                   baseVersion, toJsonText(payload));
}

LocalAuditLog WriteScope::audit(AuditAction action, const QString& entityType,
                                const std::optional<QString>& entityId,
                                const QString& description) const {
    return context_.auditLog_.record(now_, action, entityType, entityId, description);
}

QString WriteScope::postJournal(const JournalPosting& posting) const {
    return context_.poster_.post(now_, posting);
}

// Insert the document's payments before calling this, because the poster reads them back from the
// database.
QString WriteScope::postDocumentJournal(const LocalDocument& document,
                                        const std::vector<LocalDocumentLine>& lines) const {
    return context_.poster_.postDocument(now_, document, lines);
}

}  // namespace tavro
