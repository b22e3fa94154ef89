/*
 * Turns the values of parsed JSON objects into Qt and C++ types, throwing a FormatException that
 * names the key when a value cannot be taken. Lookups start in find; required readers go on
 * through required, while the optional texts, integers and booleans go through given, which folds
 * null into absent. Integers then pass isInt64 and bounded. Date readers share parseIsoMicros,
 * which works in microseconds, and cut its result down to the milliseconds QDateTime holds.
 */
#include "core/sync/json_keys.h"

#include "core/domain/amount_bounds.h"
#include "core/errors.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include <string_view>

namespace tavro::sync::keys {

namespace {

// Being noreturn, it lets callers use the value right after their check without a return of their
// own.
[[noreturn]] void fail(const char* key, const char* kind) {
    throw FormatException(QStringLiteral("The key \"%1\" must hold %2.")
                              .arg(QLatin1String(key), QLatin1String(kind)));
}

// The pointer leads into the given object and lasts only as long as that object is unchanged.
// Anything but an object gives null, so a key looked up in an array or a text counts as missing.
const Json* find(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A null value gets through here and is then refused by the caller's type check, with the same
// message as a missing key.
const Json& required(const Json& object, const char* key, const char* kind) {
    const Json* value = find(object, key);
    if (!value) fail(key, kind);
    return *value;
}

// Present and not null.
const Json* given(const Json& object, const char* key) {
    const Json* value = find(object, key);
    return value && !value->is_null() ? value : nullptr;
}

// Unsigned numbers are tested first because the JSON library also counts them as integers:
// 9223372036854775808 would pass as one and turn negative when read as int64_t. A number with a
// fraction part, even 5.0, is refused.
bool isInt64(const Json& v) {
    if (v.is_number_unsigned())
        return v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return v.is_number_integer();
}

// Amounts ("_minor") and quantities ("_milli") beyond the program's bounds would make its sums
// leave 64 bits: such a change is refused like a malformed one.
int64_t bounded(const char* key, int64_t value) {
    // The key's ending picks the bound: "credit_limit_minor" is held to the amount range,
    // "minimum_stock_milli" to the quantity range, and "tax_rate_bps" passes as it is.
    const std::string_view name(key);
    const bool amount = name.ends_with("_minor");
    const bool quantity = name.ends_with("_milli");
    if ((amount && !bounds::amountInRange(value)) || (quantity && !bounds::quantityInRange(value)))
        throw FormatException(
            QStringLiteral("The key \"%1\" holds %2, beyond the largest %3.")
                .arg(QLatin1String(key))
                .arg(value)
                .arg(amount ? QStringLiteral("amount") : QStringLiteral("quantity")));
    return value;
}

}  // namespace

QString text(const Json& object, const char* key) {
    const Json& v = required(object, key, "a text");
    if (!v.is_string()) fail(key, "a text");
    return QString::fromStdString(v.get<std::string>());
}

int64_t integer(const Json& object, const char* key) {
    const Json& v = required(object, key, "an integer");
    if (!isInt64(v)) fail(key, "an integer");
    return bounded(key, v.get<int64_t>());
}

bool boolean(const Json& object, const char* key) {
    const Json& v = required(object, key, "true or false");
    if (!v.is_boolean()) fail(key, "true or false");
    return v.get<bool>();
}

// Returns a reference into the given object, which must outlive its use.
const Json& array(const Json& object, const char* key) {
    const Json& v = required(object, key, "an array");
    if (!v.is_array()) fail(key, "an array");
    return v;
}

const Json& object(const Json& object, const char* key) {
    const Json& v = required(object, key, "an object");
    if (!v.is_object()) fail(key, "an object");
    return v;
}

// Only absent and null give none; a value of another type still throws.
std::optional<QString> optionalText(const Json& object, const char* key) {
    const Json* v = given(object, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) fail(key, "a text or null");
    return QString::fromStdString(v->get<std::string>());
}

std::optional<int64_t> optionalInteger(const Json& object, const char* key) {
    const Json* v = given(object, key);
    if (!v) return std::nullopt;
    if (!isInt64(*v)) fail(key, "an integer or null");
    return bounded(key, v->get<int64_t>());
}

std::optional<bool> optionalBoolean(const Json& object, const char* key) {
    const Json* v = given(object, key);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) fail(key, "true, false or null");
    return v->get<bool>();
}

QDateTime requiredDate(const Json& object, const char* key) {
    const QString value = text(object, key);
    const auto micros = parseIsoMicros(value);
    if (!micros) fail(key, "an ISO-8601 time");
    // Division rounds toward zero, so a negative remainder takes one more off to round down: -1500
    // microseconds gives -1 with remainder -500, hence -2 milliseconds.
    return QDateTime::fromMSecsSinceEpoch(*micros / 1000 - (*micros % 1000 < 0 ? 1 : 0),
                                          QTimeZone::utc());
}

std::optional<QDateTime> optionalDate(const Json& object, const char* key) {
    const Json* v = find(object, key);
    return v ? date(*v) : std::nullopt;
}

std::optional<QDateTime> date(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    const auto micros = parseIsoMicros(QString::fromStdString(value.get<std::string>()));
    if (!micros) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*micros / 1000 - (*micros % 1000 < 0 ? 1 : 0),
                                          QTimeZone::utc());
}

std::optional<int64_t> parseIsoMicros(const QString& text) {
    // Groups 1 to 3 hold the date, 4 to 7 hour, minute, second and fraction, and 8 the zone. The
    // anchors refuse text before or after the time.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?)"
        R"((Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const auto m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The pattern checks digits only; this refuses days such as 2024-02-30.
    if (!day.isValid()) return std::nullopt;
    const bool hasTime = m.capturedLength(4) > 0;
    const int hour = hasTime ? m.captured(4).toInt() : 0;
    const int minute = hasTime ? m.captured(5).toInt() : 0;
    const int second = m.capturedLength(6) > 0 ? m.captured(6).toInt() : 0;
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    int64_t fraction = 0;  // microseconds
    // Pads or cuts the fraction to six digits: "5" becomes 500000, and "123456789" becomes 123456
    // without rounding.
    if (m.capturedLength(7) > 0)
        fraction = m.captured(7).left(6).leftJustified(6, u'0').toLongLong();
    const QString zone = m.captured(8);
    // A zone needs a time to apply to, so "2024-05-01Z" gives none.
    if (!zone.isEmpty() && !hasTime) return std::nullopt;

    const QTime clock(hour, minute, second);
    int64_t seconds = 0;
    if (zone.isEmpty()) {
        const QDateTime local(day, clock, Qt::LocalTime);
        if (!local.isValid()) return std::nullopt;
        seconds = local.toSecsSinceEpoch();
    } else {
        int offset = 0;
        if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) != 0) {
            // "+03:30" becomes "0330", so the offset is (3 * 60 + 30) * 60 = 12600 seconds; "+03"
            // leaves the minutes at 0.
            const QString digits = QString(zone.mid(1)).remove(u':');
            const int hours = digits.left(2).toInt();
            const int minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
            if (hours > 23 || minutes > 59) return std::nullopt;
            offset = (hours * 60 + minutes) * 60 * (zone.startsWith(u'-') ? -1 : 1);
        }
        // The clock is read as if it were UTC and the offset taken away: 12:00+03:00 becomes 09:00
        // UTC.
        seconds = QDateTime(day, clock, QTimeZone::utc()).toSecsSinceEpoch() - offset;
    }
    // The fraction counts forward from the whole second before 1970 too: half a second before the
    // epoch is -1 * 1000000 + 500000 = -500000.
    return seconds * 1000000 + fraction;
}

// With no zone in the text, parseIsoMicros gives the same moment back only on a device in the same
// time zone.
QString localIsoText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

}  // namespace tavro::sync::keys
