#pragma once

#include <QLatin1String>

// Words of the catalogue as stored.
namespace tavro::product_type {

// A product whose stock is counted.
inline constexpr QLatin1String kStock{"stock"};

}  // namespace tavro::product_type

namespace tavro::movement_type {

inline constexpr QLatin1String kOpeningBalance{"opening_balance"};

}  // namespace tavro::movement_type

namespace tavro::movement_source {

inline constexpr QLatin1String kProductOpening{"product_opening"};

}  // namespace tavro::movement_source
