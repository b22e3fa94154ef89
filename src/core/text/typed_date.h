#pragma once

#include <QDateTime>

#include <optional>

namespace tavro::text {

// The years a date typed by a user may fall in. Dates outside them are refused where they are
// typed, so that every device can read them back from a payload.
inline constexpr int kFirstTypedYear = 1900;
inline constexpr int kLastTypedYear = 2199;

// Whether `time` is valid and falls in those years, in this device's local time.
inline bool isTypedDateInRange(const QDateTime& time) {
    if (!time.isValid()) return false;
    const int year = time.toLocalTime().date().year();
    return year >= kFirstTypedYear && year <= kLastTypedYear;
}

// An absent date passes; a present one must be in range.
inline bool isTypedDateInRange(const std::optional<QDateTime>& time) {
    return !time || isTypedDateInRange(*time);
}

}  // namespace tavro::text
