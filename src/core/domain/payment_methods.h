#pragma once

#include <QLatin1String>

// Payment method words as stored on documents and payment entries.
namespace tavro::payment_method {

inline constexpr QLatin1String kCash{"cash"};
inline constexpr QLatin1String kCard{"card"};
inline constexpr QLatin1String kCheck{"check"};
// Expenses and supplier payments only.
inline constexpr QLatin1String kBank{"bank"};
// Customer payments only.
inline constexpr QLatin1String kBankTransfer{"bank_transfer"};
// A document paid in more than one way, and one left on account.
inline constexpr QLatin1String kMixed{"mixed"};
inline constexpr QLatin1String kCredit{"credit"};

}  // namespace tavro::payment_method
