#pragma once

#include "core/json/payload.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// Typed readers of the keys of the server's answers and pulled changes. A required key must
// be present with the named JSON type; an optional one may be absent or null. A wrong or
// missing required key throws FormatException naming the key, which fails the page it is in.
namespace tavro::sync::keys {

QString text(const Json& object, const char* key);
int64_t integer(const Json& object, const char* key);
bool boolean(const Json& object, const char* key);
const Json& array(const Json& object, const char* key);
const Json& object(const Json& object, const char* key);

std::optional<QString> optionalText(const Json& object, const char* key);
std::optional<int64_t> optionalInteger(const Json& object, const char* key);
std::optional<bool> optionalBoolean(const Json& object, const char* key);

// A required time: ISO-8601 text, parsed strictly.
QDateTime requiredDate(const Json& object, const char* key);
// An optional time read leniently: none when absent, null, not a text or not parsable.
std::optional<QDateTime> optionalDate(const Json& object, const char* key);

// The lenient reading of one value: a text that parses as an ISO-8601 date or date-time gives
// that time, anything else none. Never fails.
std::optional<QDateTime> date(const Json& value);

// ISO-8601 text to microseconds since the epoch: "2024-05-01", "2024-05-01T09:30",
// "2024-05-01T09:30:00.123456", "T" or a blank between date and time, and "Z", "+03:00",
// "+0300" or "+03" as zone. A time without a zone is this device's local time. None when the
// text is no such time (out-of-range fields included).
std::optional<int64_t> parseIsoMicros(const QString& text);

// The local ISO form the push sends: "2024-05-01T12:30:00.000", no zone.
QString localIsoText(const QDateTime& time);

}  // namespace tavro::sync::keys
