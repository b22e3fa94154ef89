/*
 * Builds the program's paths from environment variables and keeps its files to their owner. The
 * log, settings and database paths pass through programDataDir(), which throws when APPDATA is
 * unset, and joinPath(), which lets callers write Windows-style relative parts on either platform.
 * Outside Windows the three permission functions end in keepToOwner(), which turns a refused stat
 * or chmod into a StateError.
 */
#include "core/platform/environment.h"

#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace tavro::platform {

const char* const kAppDataUnavailable = "Windows APPDATA directory is unavailable.";

namespace {
std::optional<QString> variable(const char* name) {
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty()) return std::nullopt;
    return value;
}

[[noreturn]] void refuse(const QString& path) {
    throw StateError(QStringLiteral("Cannot make %1 private to this user.").arg(path));
}

#ifndef Q_OS_WIN
// Takes away what the group and others may do and leaves the owner's own bits: a file its
// owner made read-only stays so. A missing path has nothing to protect.
void keepToOwner(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        if (errno == ENOENT) return;
        refuse(path);
    }
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) == 0) return;
    // Mode 0644 becomes 0600 and 0755 becomes 0700. A file at 0400 has already returned above, so
    // no chmod is tried without need.
    if (::chmod(name.constData(), st.st_mode & S_IRWXU) != 0) refuse(path);
}
#endif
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
    // One separator ends up between the parts: "/home/a/" with "\x.log" drops the relative one,
    // "/home/a" with "x.log" gains one.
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

void makePrivateFolder(const QString& folder) {
    if (!QDir().mkpath(folder))
        throw StateError(QStringLiteral("Cannot create the folder %1.").arg(folder));
#ifndef Q_OS_WIN
    keepToOwner(folder);
#endif
}

void restrictToOwner(const QString& file) {
#ifdef Q_OS_WIN
    (void)file;
#else
    keepToOwner(QFileInfo(file).absolutePath());
    keepToOwner(file);
#endif
}

void createPrivateFile(const QString& file) {
#ifdef Q_OS_WIN
    // WriteOnly truncates, so an existing file must not reach open().
    QFile created(file);
    if (!created.exists() && !created.open(QIODevice::WriteOnly)) refuse(file);
#else
    // Without O_EXCL or O_TRUNC an existing file is opened with its contents intact. The mode
    // counts only for a file made here, which is why restrictToOwner() still follows for an old
    // one.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CREAT | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) refuse(file);
    ::close(fd);
    restrictToOwner(file);
#endif
}

}  // namespace tavro::platform
