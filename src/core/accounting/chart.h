#pragma once

#include <QLatin1String>

// The ids of the chart of accounts, as stored. Group accounts take no postings.
namespace tavro::chart {

inline constexpr QLatin1String kAssets{"acc-1"};
inline constexpr QLatin1String kCurrentAssets{"acc-11"};
inline constexpr QLatin1String kCashBox{"acc-111"};
// Card money waits here until the card company pays it to the bank.
inline constexpr QLatin1String kCardClearing{"acc-112"};
inline constexpr QLatin1String kReceivables{"acc-113"};
inline constexpr QLatin1String kInventory{"acc-114"};
inline constexpr QLatin1String kChequesForCollection{"acc-115"};
inline constexpr QLatin1String kBank{"acc-116"};

inline constexpr QLatin1String kLiabilities{"acc-2"};
inline constexpr QLatin1String kPayables{"acc-21"};
inline constexpr QLatin1String kTaxPayable{"acc-22"};

inline constexpr QLatin1String kRevenue{"acc-4"};
inline constexpr QLatin1String kSales{"acc-41"};

inline constexpr QLatin1String kCostOfSales{"acc-5"};
inline constexpr QLatin1String kCostOfGoodsSold{"acc-51"};

inline constexpr QLatin1String kExpenses{"acc-6"};
inline constexpr QLatin1String kOperatingExpenses{"acc-61"};

}  // namespace tavro::chart
