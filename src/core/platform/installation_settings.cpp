/*
 * Loads one installation's settings from a JSON file, with environment variables as the fallback,
 * and later removes the first administrator password from it. load() reads and checks the file,
 * picks each value through unseal(), and on Windows rewrites a file whose secrets are still plain.
 * Both platform branches supply unseal(), needsSealing(), checkOwnerOnly() and writeFile(), so the
 * reading code below them is common. fail() turns file problems into a StateError that names the
 * path. The value getters and the discard share one mutex.
 */
#include "core/platform/installation_settings.h"

#include "core/errors.h"
#include "core/platform/environment.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#ifdef Q_OS_WIN
#include <QSaveFile>

#include <wincrypt.h>
#include <windows.h>
#ifdef _MSC_VER
#pragma comment(lib, "crypt32")
#endif
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#endif

namespace tavro::platform {

namespace {

using Keys = InstallationSettings;

[[noreturn]] void fail(const QString& path, const QString& why) {
    throw StateError(QStringLiteral("The installation settings file %1 %2").arg(path, why));
}

// ---- Sealing of the secrets at rest -----------------------------------------------------------

#ifdef Q_OS_WIN
// On Windows the secrets are sealed with the user's data-protection key; the file holds
// "dpapi:" + base64 of the sealed bytes. A plain value (typed in by an installer) is accepted
// and sealed when the file is next written.
const QString kSealedPrefix = QStringLiteral("dpapi:");

// needsSealing() and writeFile() both ask this, so a new secret key has to be added here to be
// sealed at all.
bool isSecret(const QString& key) {
    return key == QLatin1String(Keys::kDeviceTokenKey) ||
           key == QLatin1String(Keys::kInitialAdminPasswordKey);
}

// A value that already has the prefix is returned untouched, so rewriting a file does not seal its
// token twice.
QString seal(const QString& plain) {
    if (plain.startsWith(kSealedPrefix)) return plain;
    QByteArray bytes = plain.toUtf8();
    DATA_BLOB in{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        throw StateError(QStringLiteral("The installation secrets could not be protected."));
    const QByteArray sealed(reinterpret_cast<const char*>(out.pbData),
                            static_cast<qsizetype>(out.cbData));
    LocalFree(out.pbData);
    return kSealedPrefix + QString::fromLatin1(sealed.toBase64());
}

// Gives a plain value back as it is, and none when Windows cannot decrypt the bytes, which pick()
// turns into an error.
std::optional<QString> unseal(const QString& stored) {
    if (!stored.startsWith(kSealedPrefix)) return stored;
    QByteArray sealed = QByteArray::fromBase64(stored.mid(kSealedPrefix.size()).toLatin1());
    DATA_BLOB in{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(sealed.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return std::nullopt;
    const QString plain = QString::fromUtf8(reinterpret_cast<const char*>(out.pbData),
                                            static_cast<qsizetype>(out.cbData));
    // The text has been copied out by now. LocalFree alone would leave the secret readable in
    // freed memory.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
}

// An empty or null secret also counts as unsealed, since toString() gives an empty string without
// the prefix; a missing key does not.
bool needsSealing(const QJsonObject& object) {
    for (auto it = object.begin(); it != object.end(); ++it)
        if (isSecret(it.key()) && !it.value().toString().startsWith(kSealedPrefix)) return true;
    return false;
}

void checkOwnerOnly(const QString&) {}  // the profile folder's access list guards the file

// Takes the object by value, so sealing alters this copy and not the caller's. QSaveFile replaces
// the old file only in commit(), so a failure before that leaves it whole.
void writeFile(const QString& path, QJsonObject object) {
    for (auto it = object.begin(); it != object.end(); ++it)
        if (isSecret(it.key())) it.value() = seal(it.value().toString());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) < 0 || !file.commit())
        fail(path, QStringLiteral("could not be written."));
}
#else
// Elsewhere the file itself is the protection: it must be the owner's alone.
std::optional<QString> unseal(const QString& stored) {
    return stored;
}
bool needsSealing(const QJsonObject&) {
    return false;
}

// Judges by the mode bits: 0600 and 0400 pass, 0640 and 0644 do not. stat follows a symbolic link,
// so the target is what is examined.
void checkOwnerOnly(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        fail(path, QStringLiteral("cannot be examined."));
    if (!S_ISREG(st.st_mode)) fail(path, QStringLiteral("is not a regular file."));
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        fail(path,
             QStringLiteral("is open to other users. It holds secrets: make it readable by its "
                            "owner only (chmod 600) and start again."));
}

// Written to a fresh owner-only file and renamed over the old one, so the secrets are never
// readable by others, not even for a moment, and a crash leaves the old file whole.
void writeFile(const QString& path, const QJsonObject& object) {
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // The template is the target's own path plus a suffix, so the temporary file lies in the same
    // folder; rename() would fail across file systems.
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) fail(path, QStringLiteral("could not be written."));
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    // write() may take only part of the bytes, so the loop goes on from `done`: with 300 bytes and
    // a first write of 200, the second asks for 100. An interrupted call is retried; a result of 0
    // or any other error ends the loop with `ok` false.
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    // `ok` stands last here and in the next line so that fsync and close run even after a failed
    // write; the other way round the descriptor would leak. Syncing before the rename keeps the
    // new name from pointing at unwritten data after a crash.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        fail(path, QStringLiteral("could not be written."));
    }
}
#endif

// ---- Reading ---------------------------------------------------------------------------------

// The file's object, or none when there is no file.
std::optional<QJsonObject> readFile(const QString& path) {
    if (!QFileInfo::exists(path)) return std::nullopt;
    checkOwnerOnly(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fail(path, QStringLiteral("cannot be read."));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // The parser's message names only an offset, never the text around it.
    if (error.error != QJsonParseError::NoError)
        fail(path, QStringLiteral("is not valid JSON (%1 at offset %2).")
                       .arg(error.errorString())
                       .arg(error.offset));
    if (!doc.isObject()) fail(path, QStringLiteral("must hold one JSON object."));
    const QJsonObject object = doc.object();
    for (const char* key : {Keys::kSyncBaseUrlKey, Keys::kDeviceIdKey, Keys::kDeviceTokenKey,
                            Keys::kInitialAdminPasswordKey}) {
        // An absent key and an explicit null both count as not given. A number must be refused
        // here, because toString() in pick() would make it an empty string and silently fall back
        // to the environment.
        const QJsonValue v = object.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull() && !v.isString())
            fail(path, QStringLiteral("gives \"%1\" as other than text.").arg(QLatin1String(key)));
    }
    return object;
}

// The file's value when it has a non-empty one, else the environment's.
QString pick(const std::optional<QJsonObject>& file, const QString& path, const char* key,
             const char* variable) {
    if (file) {
        const QString stored = file->value(QLatin1String(key)).toString();
        if (!stored.isEmpty()) {
            const auto plain = unseal(stored);
            if (!plain)
                fail(path, QStringLiteral("holds \"%1\" sealed for another user.")
                               .arg(QLatin1String(key)));
            // Tested again after unsealing, since a sealed empty text is not empty as stored; it
            // too falls through to the environment.
            if (!plain->isEmpty()) return *plain;
        }
    }
    return qEnvironmentVariable(variable);
}

}  // namespace

QString InstallationSettings::defaultFilePath() {
    return joinPath(programDataDir(), QStringLiteral("\\installation.json"));
}

std::shared_ptr<InstallationSettings> InstallationSettings::load(const QString& filePath) {
    const auto file = readFile(filePath);
    // make_shared cannot reach the private constructor. The fields are filled without the mutex
    // because no other thread has the object yet.
    std::shared_ptr<InstallationSettings> s(new InstallationSettings(filePath));
    s->syncBaseUrl_ = pick(file, filePath, kSyncBaseUrlKey, kSyncBaseUrlVariable);
    s->deviceId_ = pick(file, filePath, kDeviceIdKey, kDeviceIdVariable);
    s->deviceToken_ = pick(file, filePath, kDeviceTokenKey, kDeviceTokenVariable);
    const QString initial =
        pick(file, filePath, kInitialAdminPasswordKey, kInitialAdminPasswordVariable);
    if (!initial.isEmpty()) s->initialAdminPassword_ = initial;
    // Comes after the picks, so a file with a secret that cannot be unsealed has already thrown
    // and is not rewritten. Outside Windows needsSealing() is false and load() never writes.
    if (file && needsSealing(*file)) writeFile(filePath, *file);
    return s;
}

QString InstallationSettings::syncBaseUrl() const {
    std::lock_guard lock(mutex_);
    return syncBaseUrl_;
}

QString InstallationSettings::deviceId() const {
    std::lock_guard lock(mutex_);
    return deviceId_;
}

QString InstallationSettings::deviceToken() const {
    std::lock_guard lock(mutex_);
    return deviceToken_;
}

std::optional<QString> InstallationSettings::initialAdminPassword() const {
    std::lock_guard lock(mutex_);
    return initialAdminPassword_;
}

void InstallationSettings::discardInitialAdminPassword() {
    // Held through the rewrite, so two calls cannot interleave their reading and writing. Memory
    // is cleared first: if the file step throws, initialAdminPassword() already gives none while
    // the file may still hold the password.
    std::lock_guard lock(mutex_);
    initialAdminPassword_.reset();
    // Programs this process starts (PowerShell, lp) must not inherit the secret.
    qunsetenv(kInitialAdminPasswordVariable);
    // Read afresh so that only this one key changes on disk.
    auto file = readFile(filePath_);
    if (!file || !file->contains(QLatin1String(kInitialAdminPasswordKey))) return;
    file->remove(QLatin1String(kInitialAdminPasswordKey));
    writeFile(filePath_, *file);
}

}  // namespace tavro::platform
