#pragma once

#include "core/database/app_database.h"
#include "features/operations/read_context.h"

#include <QDateTime>
#include <QLatin1String>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavro {

// One account's totals over a period.
struct AccountBalance {
    LocalAccount account;
    int64_t debitMinor = 0;
    int64_t creditMinor = 0;

    // Positive while the account stands on its normal side.
    int64_t balanceMinor() const {
        return account.normalBalance == QLatin1String("debit") ? debitMinor - creditMinor
                                                               : creditMinor - debitMinor;
    }
    bool operator==(const AccountBalance&) const = default;
};

// One line of an account's ledger with the entry it belongs to.
struct AccountLedgerLine {
    LocalJournalEntry entry;
    LocalJournalLine line;
    bool operator==(const AccountLedgerLine&) const = default;
};

// Where a page of an account's ledger ended: the last line's entry date and line id.
struct LedgerPosition {
    int64_t entryDateSeconds = 0;
    QString lineId;
    bool operator==(const LedgerPosition&) const = default;
};

// The entry a document posted (none when it has none) and its lines.
struct DocumentJournal {
    std::optional<LocalJournalEntry> entry;
    std::vector<LocalJournalLine> lines;
};

// The journal's reads: account balances, an account's ledger, a document's entry.
class JournalReads {
  public:
    explicit JournalReads(ReadContext context);

    // One entry per account by code; only "posted" entries dated in [from, to).
    std::vector<AccountBalance> accountBalances(const std::optional<QDateTime>& from = std::nullopt,
                                                const std::optional<QDateTime>& to = std::nullopt);
    // The account's lines of "posted" entries dated in [from, to), newest entry date first.
    std::vector<AccountLedgerLine> accountLedger(const QString& accountId,
                                                 const std::optional<QDateTime>& from,
                                                 const std::optional<QDateTime>& to);
    // At most `limit` of those lines after `after` (from the newest when none), newest entry
    // date first and then by line id, so pages neither skip nor repeat lines of equal dates.
    std::vector<AccountLedgerLine> accountLedgerPage(const QString& accountId,
                                                     const std::optional<QDateTime>& from,
                                                     const std::optional<QDateTime>& to,
                                                     const std::optional<LedgerPosition>& after,
                                                     int limit);
    // How many lines accountLedger gives.
    int64_t accountLedgerCount(const QString& accountId, const std::optional<QDateTime>& from,
                               const std::optional<QDateTime>& to);
    DocumentJournal documentJournal(const QString& documentId);

  private:
    ReadContext context_;
};

}  // namespace tavro
