#pragma once

#include <QString>

#include <cstdint>

namespace tavro {

// Thousandths as units with exactly three decimals: 2500 is "2.500", -1 is "-0.001". Exact for
// every 64-bit value, whatever the locale.
QString quantityText(int64_t milli);

}  // namespace tavro
