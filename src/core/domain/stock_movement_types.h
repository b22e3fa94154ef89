#pragma once

#include <QLatin1String>
#include <QString>

// Stock movement type words as stored, and the warehouse that documents move stock in.
namespace tavro::stock_movement_type {

inline constexpr QLatin1String kPurchaseReceipt{"purchase_receipt"};
inline constexpr QLatin1String kSaleIssue{"sale_issue"};
inline constexpr QLatin1String kSaleReturn{"sale_return"};
inline constexpr QLatin1String kPurchaseReturn{"purchase_return"};

}  // namespace tavro::stock_movement_type

namespace tavro::warehouse {

// The main warehouse every sale, purchase and return moves stock in.
inline const QString kMainId = QStringLiteral("cccccccc-cccc-4ccc-8ccc-cccccccccccc");

}  // namespace tavro::warehouse
