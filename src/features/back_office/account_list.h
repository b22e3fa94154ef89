#pragma once

#include "features/operations/figures/journal_reads.h"

#include <QString>

#include <cstdint>
#include <vector>

// What the accounts page shows of the balances it read: cards, filters, words.
namespace tavro::back_office {

struct AccountFilter {
    QString search;
    QString accountType = QStringLiteral("all");
    bool hideZero = false;
    bool postableOnly = false;
    bool operator==(const AccountFilter&) const = default;
};

struct AccountCards {
    int64_t debitMinor = 0;
    int64_t creditMinor = 0;
    int64_t differenceMinor() const { return debitMinor - creditMinor; }
    bool balanced() const { return debitMinor == creditMinor; }
    bool operator==(const AccountCards&) const = default;
};

// Over every account read, whatever the filters.
AccountCards accountCards(const std::vector<AccountBalance>& balances);
// Indexes of the accounts that pass the filter, in the read's order.
std::vector<int> listedAccounts(const std::vector<AccountBalance>& balances,
                                const AccountFilter& filter);

// The filter's entries in order: the stored word and its label ("all" first).
struct AccountTypeEntry {
    QString word;
    QString label;    // in the filter
    QString rowText;  // in rows and the export
};
const std::vector<AccountTypeEntry>& accountTypeEntries();

// The row's word of a stored account type; an unknown one as stored.
QString accountTypeWords(const QString& accountType);
// The ledger's word of a journal source; an unknown one ("sale_return") as stored.
QString journalSourceWords(const QString& sourceType);

// "مدين" for a debit-natured account, else "دائن".
QString natureWords(const LocalAccount& account);

// The export: header and one line per listed account, the three amounts unquoted.
QString trialBalanceCsv(const std::vector<AccountBalance>& balances, const std::vector<int>& rows);

}  // namespace tavro::back_office
