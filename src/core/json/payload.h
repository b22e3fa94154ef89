#pragma once

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// Lets QString values go straight into JSON objects.
void to_json(nlohmann::ordered_json& j, const QString& s);
void from_json(const nlohmann::ordered_json& j, QString& s);

namespace tavro {

// JSON that keeps its keys in insertion order and its integers as exact 64-bit values.
using Json = nlohmann::ordered_json;

// Compact text with non-ASCII characters unescaped: the form of every outbox payload.
QString toJsonText(const Json& value);
// Parses JSON text; throws InvalidArgument when it is no JSON.
Json parseJson(const QString& text);

template <class T>
Json nullable(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// A time as text::isoText writes it, or null.
Json nullableIso(const std::optional<QDateTime>& time);

}  // namespace tavro
