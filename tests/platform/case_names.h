#pragma once

#include <QString>

#include <ostream>
#include <string>

namespace tavro::platform {

inline QString u(const char* text) {
    return QString::fromUtf8(text);
}

// Cases print and name their tests by their `name`.
template <class Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

inline constexpr auto byName = [](const auto& info) { return std::string(info.param.name); };

}  // namespace tavro::platform
