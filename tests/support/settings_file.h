/*
 * Gives tests a JSON settings file on disk, written from text values with a chosen file mode and
 * read back as an object, and removes the environment variables that carry installation values.
 */
#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace tavro::test {

// Writes an installation settings file with the given text values and file mode.
inline void writeSettingsFile(const QString& path,
                              std::initializer_list<std::pair<const char*, QString>> values,
                              QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner) {
    QJsonObject object;
    // Inserting replaces, so a key given twice keeps its last value.
    for (const auto& [key, value] : values) object.insert(QLatin1String(key), value);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write settings");
    file.write(QJsonDocument(object).toJson());
    file.close();
    // Set after the content is written and closed, so a mode without write permission can be asked
    // for too.
    file.setPermissions(mode);
}

// A file that cannot be opened and one that is not a JSON object both give an empty object.
inline QJsonObject readSettingsFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

inline void clearInstallationVariables() {
    for (const char* name : {"TAVRO_SYNC_BASE_URL", "TAVRO_DEVICE_ID", "TAVRO_DEVICE_TOKEN",
                             "TAVRO_INITIAL_ADMIN_PASSWORD"})
        qunsetenv(name);
}

}  // namespace tavro::test
