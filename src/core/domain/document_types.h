#pragma once

#include <QLatin1String>

// Document type words as stored; each is also the source type of the document's journal entry.
namespace tavro::document_type {

inline constexpr QLatin1String kSale{"sale"};
inline constexpr QLatin1String kPurchase{"purchase"};
inline constexpr QLatin1String kSaleReturn{"sale_return"};
inline constexpr QLatin1String kPurchaseReturn{"purchase_return"};

}  // namespace tavro::document_type
