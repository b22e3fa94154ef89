#pragma once

#include <QLatin1String>

// Party kind words as stored. A party of kind "both" is a customer and a supplier.
namespace tavro::party_kind {

inline constexpr QLatin1String kCustomer{"customer"};
inline constexpr QLatin1String kSupplier{"supplier"};
inline constexpr QLatin1String kBoth{"both"};

}  // namespace tavro::party_kind
