#pragma once

#include <QString>

#include <optional>

namespace tavro::platform {

// The APPDATA folder, or none when the variable is missing or empty.
std::optional<QString> appDataDir();
// The USERPROFILE folder, or none when the variable is missing or empty.
std::optional<QString> userProfileDir();

// `base` joined with a relative path written with backslashes ("\TavroPOS\tavro_pos.sqlite"),
// using this platform's separator.
QString joinPath(const QString& base, const QString& windowsRelative);

// APPDATA joined with "\TavroPOS"; throws the state error of a missing APPDATA.
QString programDataDir();
// The database file under programDataDir().
QString databaseFilePath();

extern const char* const kAppDataUnavailable;

}  // namespace tavro::platform
