#pragma once

#include <QLatin1String>

#include <cstdint>

// Document type words as stored; each is also the source type of the document's journal entry.
namespace tavro::document_type {

inline constexpr QLatin1String kSale{"sale"};
inline constexpr QLatin1String kPurchase{"purchase"};
inline constexpr QLatin1String kSaleReturn{"sale_return"};
inline constexpr QLatin1String kPurchaseReturn{"purchase_return"};

}  // namespace tavro::document_type

// A document bought or sold on credit without a due date falls due this long after its date.
namespace tavro::document_due {

inline constexpr int64_t kAfterSeconds = int64_t{30} * 24 * 3600;
inline constexpr int64_t kAfterMicros = kAfterSeconds * 1000000;

}  // namespace tavro::document_due
