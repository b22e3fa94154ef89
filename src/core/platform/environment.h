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

// The shop's files hold password hashes and the books. On Windows the profile's access list
// already keeps them to their owner; elsewhere these take every right away from the group and
// others (new files 0600, folders 0700) and leave the owner's as they are. Each throws
// StateError naming the path when the system refuses.

// Makes `folder` and any missing parents; `folder` itself is then its owner's alone.
void makePrivateFolder(const QString& folder);

// `file` (when it exists) and the folder that holds it become their owner's alone.
void restrictToOwner(const QString& file);

// Creates `file` empty and owner-only when it is missing, so that it is never readable by
// others, not even for a moment; an existing one is restricted as restrictToOwner does.
void createPrivateFile(const QString& file);

}  // namespace tavro::platform
