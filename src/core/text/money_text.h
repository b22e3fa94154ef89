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

// `value` with exactly one decimal, rounded half away from zero from the double's exact binary
// value (1.15 is held as 1.1499... and gives "1.1"; 1.25 is exact and gives "1.3"; C's printf
// would round such ties to even). "-" when the value is below zero, also when it rounds to
// "-0.0". For finite values below 1e30 in magnitude: changes in percent and quantities.
QString oneDecimalText(double value);

}  // namespace tavro
