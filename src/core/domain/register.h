#pragma once

#include <QLatin1String>

namespace tavro::cash_register {

// The shop's one register: the code of every cash shift.
inline constexpr QLatin1String kCode{"POS01"};

}  // namespace tavro::cash_register
