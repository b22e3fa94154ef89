#pragma once

#include <QLatin1String>

namespace tavro::warehouse {

// The warehouse every file is seeded with: documents and returns move their stock through it,
// and a count adjusts it unless another warehouse is named.
inline constexpr QLatin1String kMain{"cccccccc-cccc-4ccc-8ccc-cccccccccccc"};

}  // namespace tavro::warehouse
