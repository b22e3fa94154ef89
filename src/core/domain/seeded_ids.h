#pragma once

#include <QLatin1String>

// Ids of the rows every database is seeded with; products, documents and stock refer to them.
namespace tavro::seeded {

inline constexpr QLatin1String kGeneralCategoryId{"aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"};
inline constexpr QLatin1String kPieceUnitId{"bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"};
inline constexpr QLatin1String kKilogramUnitId{"dddddddd-dddd-4ddd-8ddd-dddddddddddd"};
// Receives every stock movement of documents and returns.
inline constexpr QLatin1String kMainWarehouseId{"cccccccc-cccc-4ccc-8ccc-cccccccccccc"};

}  // namespace tavro::seeded
