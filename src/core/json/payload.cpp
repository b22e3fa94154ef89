/*
 * Moves text between QString and JSON as UTF-8, and turns the JSON library's parse failures into
 * the program's own InvalidArgument.
 */
#include "core/json/payload.h"

#include "core/errors.h"
#include "core/text/iso_time.h"

void to_json(nlohmann::ordered_json& j, const QString& s) {
    j = s.toStdString();
}

void from_json(const nlohmann::ordered_json& j, QString& s) {
    s = QString::fromStdString(j.get<std::string>());
}

namespace tavro {

QString toJsonText(const Json& value) {
    // Invalid UTF-8 comes out as the replacement character; with the library's default handler
    // dump would throw instead.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json parseJson(const QString& text) {
    try {
        return Json::parse(text.toStdString());
    } catch (const Json::exception& e) {
        throw InvalidArgument(QString::fromUtf8(e.what()));
    }
}

Json nullableIso(const std::optional<QDateTime>& time) {
    return time ? Json(text::isoText(*time)) : Json(nullptr);
}

}  // namespace tavro
