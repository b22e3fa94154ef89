#pragma once

#include "core/database/sql_value.h"
#include "core/errors.h"
#include "core/json/payload.h"
#include "core/sync/json_keys.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Declarative readers of pulled payloads: one entry per JSON key, naming its column (a field of
// a partial row or a row) and whether the key is required, has a default, or may be absent.
// The JSON type a key must hold follows from the column's type.
namespace tavro::sync::keymap {

namespace detail {

// The plain value type behind a column field: T of db::Value<T>, std::optional<T> or T.
template <class M>
struct Stored {
    using type = M;
};
template <class T>
struct Stored<db::Value<T>> {
    using type = typename Stored<T>::type;
};
template <class T>
struct Stored<std::optional<T>> {
    using type = T;
};

template <class T>
T readRequired(const Json& payload, const char* key) {
    if constexpr (std::is_same_v<T, QString>)
        return keys::text(payload, key);
    else if constexpr (std::is_same_v<T, int64_t>)
        return keys::integer(payload, key);
    else if constexpr (std::is_same_v<T, bool>)
        return keys::boolean(payload, key);
    else
        return keys::requiredDate(payload, key);
}

// Dates read leniently here: an unreadable optional time counts as absent.
template <class T>
std::optional<T> readOptional(const Json& payload, const char* key) {
    if constexpr (std::is_same_v<T, QString>)
        return keys::optionalText(payload, key);
    else if constexpr (std::is_same_v<T, int64_t>)
        return keys::optionalInteger(payload, key);
    else if constexpr (std::is_same_v<T, bool>)
        return keys::optionalBoolean(payload, key);
    else
        return keys::optionalDate(payload, key);
}

}  // namespace detail

// Fills one column of `row` from `payload`; `now` is the change's current time.
template <class Row>
using Field = std::function<void(Row& row, const Json& payload, const QDateTime& now)>;

template <class Row>
using Fields = std::vector<Field<Row>>;

// A key that must be present with the column's JSON type.
template <class Row, class M>
Field<Row> required(const char* key, M Row::*column) {
    using T = typename detail::Stored<M>::type;
    return [key, column](Row& row, const Json& payload, const QDateTime&) {
        row.*column = detail::readRequired<T>(payload, key);
    };
}

// A key that may be absent or null: the column is then left out, so a save keeps what is
// stored (and a new row takes the column's default).
template <class Row, class M>
Field<Row> optional(const char* key, M Row::*column) {
    using T = typename detail::Stored<M>::type;
    return [key, column](Row& row, const Json& payload, const QDateTime&) {
        if (auto value = detail::readOptional<T>(payload, key)) row.*column = std::move(*value);
    };
}

// A key that may be absent or null and then takes `fallback`.
template <class Row, class M>
Field<Row> orDefault(const char* key, M Row::*column, typename detail::Stored<M>::type fallback) {
    using T = typename detail::Stored<M>::type;
    return [key, column, fallback](Row& row, const Json& payload, const QDateTime&) {
        row.*column = detail::readOptional<T>(payload, key).value_or(fallback);
    };
}

// A lenient time that is now when absent, null or unreadable.
template <class Row, class M>
Field<Row> dateOrNow(const char* key, M Row::*column) {
    return [key, column](Row& row, const Json& payload, const QDateTime& now) {
        row.*column = keys::optionalDate(payload, key).value_or(now);
    };
}

// A key of a partial update of a nullable column: absent or null clears the column.
template <class Row, class M>
Field<Row> clearing(const char* key, M Row::*column) {
    using T = typename detail::Stored<M>::type;
    return [key, column](Row& row, const Json& payload, const QDateTime&) {
        row.*column = detail::readOptional<T>(payload, key);
    };
}

// Reads every field of `fields` into `row`.
template <class Row>
void read(Row& row, const Fields<Row>& fields, const Json& payload, const QDateTime& now) {
    if (!payload.is_object())
        throw FormatException(QStringLiteral("A pulled record is not a JSON object."));
    for (const auto& field : fields) field(row, payload, now);
}

template <class Row>
Row read(const Fields<Row>& fields, const Json& payload, const QDateTime& now) {
    Row row;
    read(row, fields, payload, now);
    return row;
}

// The items of an optional array key: empty when absent or null.
inline const Json& items(const Json& payload, const char* key) {
    static const Json empty = Json::array();
    const auto it = payload.find(key);
    if (it == payload.end() || it->is_null()) return empty;
    if (!it->is_array())
        throw FormatException(
            QStringLiteral("The key \"%1\" must hold an array.").arg(QLatin1String(key)));
    return *it;
}

}  // namespace tavro::sync::keymap
