#pragma once

#include "core/accounting/business_numbers.h"
#include "core/accounting/posting_rules.h"
#include "core/clock.h"
#include "core/database/app_database.h"
#include "core/uuid.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace tavro {

// One entry to post.
struct JournalPosting {
    QString description;  // the entry's and every line's
    std::vector<JournalLineInput> lines;
    QString sourceId;
    QString sourceType;
    std::optional<QDateTime> entryDate = std::nullopt;  // none: the operation's now
    std::optional<QString> partyId = std::nullopt;      // on every line
};

// Writes journal entries: the entry, its numbered lines and its outbox row, in one transaction.
class JournalPoster {
  public:
    JournalPoster(AppDatabase& database, UuidGenerator& uuid, BusinessNumbers& numbers);

    // Refuses lines that do not balance above zero with a StateError naming the source.
    // Returns the entry's id.
    QString post(const Instant& now, const JournalPosting& posting);

    // A sale or a purchase by the document rule, with the payment entries stored for it.
    QString postDocument(const Instant& now, const LocalDocument& document,
                         const std::vector<LocalDocumentLine>& lines);

  private:
    AppDatabase& database_;
    UuidGenerator& uuid_;
    BusinessNumbers& numbers_;
};

}  // namespace tavro
