#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

// Point-in-time texts shared by the dashboard, the audit log, the cash shifts and settings.
namespace tavro {

// "dd/MM/yyyy HH:mm" from the time's own fields, in whatever zone it carries: a UTC time is
// written with its UTC fields, a local time with its local ones. The year is not padded.
// Seconds are dropped, not rounded. Empty for an invalid time.
QString dateTimeText(const QDateTime& time);

// "yyyy-MM-dd HH:mm:ss.zzz" in local time, the year padded to at least four digits. Empty for
// an invalid time.
QString longLocalTimeText(const QDateTime& time);

// The same for microseconds since the Unix epoch, with six fraction digits when the time has
// a microsecond part other than 0 and three (milliseconds) otherwise.
QString longLocalTimeTextFromMicros(int64_t microsSinceEpoch);

}  // namespace tavro
