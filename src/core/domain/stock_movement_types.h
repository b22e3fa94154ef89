#pragma once

#include <QLatin1String>
#include <QString>

// Stock movement type words as stored. A movement's quantity carries its sign; the type says
// what moved the stock.
namespace tavro::stock_movement_type {

inline constexpr QLatin1String kSaleIssue{"sale_issue"};
inline constexpr QLatin1String kPurchaseReceipt{"purchase_receipt"};
inline constexpr QLatin1String kSaleReturn{"sale_return"};
inline constexpr QLatin1String kPurchaseReturn{"purchase_return"};
inline constexpr QLatin1String kOpeningBalance{"opening_balance"};
// The stock operations' own; an adjustment and a write-off also name their journal entry's
// source by these words.
inline constexpr QLatin1String kInventoryAdjustment{"inventory_adjustment"};
inline constexpr QLatin1String kWaste{"waste"};
inline constexpr QLatin1String kTransferOut{"transfer_out"};
inline constexpr QLatin1String kTransferIn{"transfer_in"};

}  // namespace tavro::stock_movement_type

// The source type both rows of one transfer carry, with the transfer's id as their source id.
namespace tavro::stock_source {

inline constexpr QLatin1String kStockTransfer{"stock_transfer"};

}  // namespace tavro::stock_source

namespace tavro::warehouse {

// The main warehouse every sale, purchase and return moves stock in, and a count adjusts unless
// another warehouse is named.
inline const QString kMainId = QStringLiteral("cccccccc-cccc-4ccc-8ccc-cccccccccccc");

}  // namespace tavro::warehouse
