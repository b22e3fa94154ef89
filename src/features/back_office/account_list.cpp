#include "features/back_office/account_list.h"

namespace tavro::back_office {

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
        if (filter.hideZero && balance.debitMinor == 0 && balance.creditMinor == 0) continue;
        if (filter.postableOnly && !account.isPostable) continue;
        rows.push_back(static_cast<int>(i));
    }
    return rows;
}

const std::vector<AccountTypeEntry>& accountTypeEntries() {
    static const std::vector<AccountTypeEntry> entries{
        {QStringLiteral("all"), QStringLiteral("كل الأنواع")},
        {QStringLiteral("asset"), QStringLiteral("الأصول")},
        {QStringLiteral("liability"), QStringLiteral("الالتزامات")},
        {QStringLiteral("revenue"), QStringLiteral("الإيرادات")},
        {QStringLiteral("cost_of_sales"), QStringLiteral("تكلفة المبيعات")},
        {QStringLiteral("expense"), QStringLiteral("المصروفات")},
    };
    return entries;
}

QString natureWords(const LocalAccount& account) {
    return account.normalBalance == QLatin1String("debit") ? QStringLiteral("مدين")
                                                           : QStringLiteral("دائن");
}

}  // namespace tavro::back_office
