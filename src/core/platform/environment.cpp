#include "core/platform/environment.h"

#include "core/errors.h"

#include <QDir>

namespace tavro::platform {

const char* const kAppDataUnavailable = "Windows APPDATA directory is unavailable.";

namespace {
std::optional<QString> variable(const char* name) {
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty()) return std::nullopt;
    return value;
}
}  // namespace

std::optional<QString> appDataDir() {
    return variable("APPDATA");
}
std::optional<QString> userProfileDir() {
    return variable("USERPROFILE");
}

QString joinPath(const QString& base, const QString& windowsRelative) {
#ifdef Q_OS_WIN
    const QChar sep = QLatin1Char('\\');
#else
    const QChar sep = QLatin1Char('/');
#endif
    QString relative = windowsRelative;
    relative.replace(QLatin1Char('\\'), sep);
    if (base.endsWith(sep) && relative.startsWith(sep)) relative.remove(0, 1);
    if (!base.endsWith(sep) && !relative.startsWith(sep)) relative.prepend(sep);
    return base + relative;
}

QString programDataDir() {
    const auto appData = appDataDir();
    if (!appData) throw StateError(QString::fromUtf8(kAppDataUnavailable));
    return joinPath(*appData, QStringLiteral("\\TavroPOS"));
}

QString databaseFilePath() {
    return joinPath(programDataDir(), QStringLiteral("\\tavro_pos.sqlite"));
}

}  // namespace tavro::platform
