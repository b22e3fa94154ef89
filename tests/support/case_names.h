#pragma once

// Table cases name their tests and print in failures by their `name`:
//   INSTANTIATE_TEST_SUITE_P(Uses, SomeTest, ::testing::ValuesIn(kCases), test::byName);
// GoogleTest finds PrintTo by the case type's own namespace, so a test file brings the printer
// in there with `using test::PrintTo;`.

#include <QString>

#include <ostream>
#include <string>

namespace tavro::test {

template <class Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// For a case type outside this namespace: TAVRO_PRINT_CASE(Case) beside it.
#define TAVRO_PRINT_CASE(Type)                                       \
    [[maybe_unused]] void PrintTo(const Type& c, std::ostream* os) { \
        *os << c.name;                                               \
    }

inline constexpr auto byName = [](const auto& info) { return std::string(info.param.name); };

inline QString u(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace tavro::test
