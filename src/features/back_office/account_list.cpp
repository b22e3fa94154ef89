/*
 * Turns a list of account balances into what is shown and exported of it: grand totals, a filtered
 * list, display words and CSV text. The filter yields indexes rather than copies, and
 * trialBalanceCsv takes such indexes back, so both must be used with the same balances vector. The
 * account type entries serve the filter's choices and the words of rows and export alike.
 */
#include "features/back_office/account_list.h"

#include "core/text/csv.h"
#include "core/text/labels.h"

namespace tavro::back_office {

// Sums in integer minor units, so balanced() can compare exactly. Debits of 1500 against credits
// of 1200 give a difference of 300. An empty list gives zero totals and counts as balanced.
AccountCards accountCards(const std::vector<AccountBalance>& balances) {
    AccountCards cards;
    for (const AccountBalance& balance : balances) {
        cards.debitMinor += balance.debitMinor;
        cards.creditMinor += balance.creditMinor;
    }
    return cards;
}

std::vector<int> listedAccounts(const std::vector<AccountBalance>& balances,
                                const AccountFilter& filter) {
    // Search ignores case and outer spaces. An empty key matches every account; otherwise it may
    // occur anywhere in the code or the name.
    const QString key = filter.search.trimmed().toLower();
    std::vector<int> rows;
    for (size_t i = 0; i < balances.size(); ++i) {
        const AccountBalance& balance = balances[i];
        const LocalAccount& account = balance.account;
        if (!key.isEmpty() && !account.code.toLower().contains(key) &&
            !account.name.toLower().contains(key))
            continue;
        if (filter.accountType != QLatin1String("all") && account.accountType != filter.accountType)
            continue;
        // Tests the two totals, not their net: an account with 500 debit and 500 credit stays
        // listed.
        if (filter.hideZero && balance.debitMinor == 0 && balance.creditMinor == 0) continue;
        if (filter.postableOnly && !account.isPostable) continue;
        // Stores the position in balances: if only the first and third of three accounts pass, the
        // result is {0, 2}.
        rows.push_back(static_cast<int>(i));
    }
    return rows;
}

const std::vector<AccountTypeEntry>& accountTypeEntries() {
    // Built once, so the returned reference stays valid. The first field is compared with stored
    // account types and must match them exactly; the other two are display text.
    static const std::vector<AccountTypeEntry> entries{
        {QStringLiteral("all"), QStringLiteral("كل الأنواع"), QStringLiteral("—")},
        {QStringLiteral("asset"), QStringLiteral("الأصول"), QStringLiteral("أصل")},
        {QStringLiteral("liability"), QStringLiteral("الالتزامات"), QStringLiteral("التزام")},
        {QStringLiteral("revenue"), QStringLiteral("الإيرادات"), QStringLiteral("إيراد")},
        {QStringLiteral("cost_of_sales"), QStringLiteral("تكلفة المبيعات"),
         QStringLiteral("تكلفة مبيعات")},
        {QStringLiteral("expense"), QStringLiteral("المصروفات"), QStringLiteral("مصروف")},
    };
    return entries;
}

QString natureWords(const LocalAccount& account) {
    return account.normalBalance == QLatin1String("debit") ? QStringLiteral("مدين")
                                                           : QStringLiteral("دائن");
}

}  // namespace tavro::back_office

namespace tavro::back_office {

QString accountTypeWords(const QString& accountType) {
    for (const AccountTypeEntry& entry : accountTypeEntries()) {
        // "all" is a filter choice and not an account type, so its dash is never given out as a
        // row's word.
        if (entry.word == accountType && entry.word != QLatin1String("all")) return entry.rowText;
    }
    return accountType;
}

QString journalSourceWords(const QString& sourceType) {
    static const std::vector<std::pair<QString, QString>> words{
        {QStringLiteral("sale"), QStringLiteral("مبيعات")},
        {QStringLiteral("purchase"), QStringLiteral("مشتريات")},
        {QStringLiteral("expense"), QStringLiteral("مصروف")},
        {QStringLiteral("customer_payment"), QStringLiteral("قبض عميل")},
        {QStringLiteral("supplier_payment"), QStringLiteral("دفع مورد")},
        {QStringLiteral("opening"), QStringLiteral("رصيد افتتاحي")},
    };
    for (const auto& [word, text] : words) {
        if (word == sourceType) return text;
    }
    return sourceType;
}

QString trialBalanceCsv(const std::vector<AccountBalance>& balances, const std::vector<int>& rows) {
    csv::CsvText out(QStringLiteral("الكود,الحساب,النوع,طبيعة الرصيد,مدين,دائن,الرصيد"));
    for (int i : rows) {
        // The index is not range-checked, so rows must come from this same balances vector.
        const AccountBalance& b = balances[static_cast<size_t>(i)];
        // The seven fields follow the order of the header line above.
        out.addLine({csv::quoted(b.account.code), csv::quoted(b.account.name),
                     csv::quoted(accountTypeWords(b.account.accountType)),
                     csv::quoted(natureWords(b.account)), csv::amount(b.debitMinor),
                     csv::amount(b.creditMinor), csv::amount(b.balanceMinor())});
    }
    return out.text();
}

}  // namespace tavro::back_office
