#pragma once

#include <QStringView>

#include <cstdint>
#include <optional>

// Amounts typed into entry fields. Usage:
//   typedAmount(u"12,5", AmountKind::Money, DecimalComma::Accepted)         -> 1250
//   parseTypedAmount(u"0,5", AmountKind::Quantity, DecimalComma::Refused)   -> none
//   typedPercentBps(u"150", DecimalComma::Accepted)                         -> 10000
// Most fields take "," as "." and count unreadable text as 0 (typedAmount); fields that
// accept "." only pass DecimalComma::Refused, and fields that must tell unreadable text from
// 0 call parseTypedAmount.
namespace tavro {

// What a typed number counts: main units of money (x 100) or units of quantity (x 1000).
enum class AmountKind : int64_t { Money = 100, Quantity = 1000 };

// Whether "," stands for the decimal point.
enum class DecimalComma { Accepted, Refused };

// The text (blanks around it allowed) as a plain decimal number with an optional sign, point
// and exponent, taken as a double, multiplied by the kind's factor and rounded half away from
// zero: "1.005" money is 100 (1.005 is held as 1.00499...), "12.345" is 1235. None for empty
// or unreadable text, "nan", "inf", an overflowing exponent ("1e400") and a result outside
// 64 bits ("9e18" money).
std::optional<int64_t> parseTypedAmount(QStringView text, AmountKind kind, DecimalComma comma);

// parseTypedAmount, with unreadable text counting as 0.
int64_t typedAmount(QStringView text, AmountKind kind, DecimalComma comma);

// A typed percentage limited to 0..100, in basis points (12.5 is 1250); unreadable text is 0.
int64_t typedPercentBps(QStringView text, DecimalComma comma);

}  // namespace tavro
