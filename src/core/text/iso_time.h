#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace tavro::text {

// ISO-8601 text of a UTC instant: "2024-05-01T09:30:00.123Z", with three more digits when the
// microseconds are not zero ("...00.123456Z"). Used for every time an operation has just taken.
QString isoUtc(int64_t microsSinceEpoch);

// ISO-8601 text of a time as it is held: "Z" for a UTC time, no zone for a local one (a time
// read back from the database). Millisecond precision.
QString isoText(const QDateTime& time);

// Reads ISO-8601 date-time text ("Z" or "+hh:mm" zones; no zone means local time) into
// microseconds since the epoch; none when the text is no such time.
std::optional<int64_t> parseIsoMicros(const QString& text);

}  // namespace tavro::text
