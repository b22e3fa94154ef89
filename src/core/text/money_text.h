#pragma once

#include <QString>

#include <cstdint>

// The one way every screen, PDF and export writes an amount of minor units.
namespace tavro {

// Amount / 100 with exactly two decimals, no thousands separator, "-" when negative, then
// " ₪": -123456 is "-1234.56 ₪". Exact for every 64-bit amount.
QString moneyText(int64_t amountMinor);

// Short amount for chart labels, without currency sign. Below 1000.00 in magnitude: the whole
// amount rounded half away from zero ("999", "1000", "-0"); otherwise thousands with one
// decimal and "k" ("1.0k", "-1.3k").
QString compactMoneyText(int64_t amountMinor);

}  // namespace tavro
