#include "features/operations/system/backup_service.h"

#include "core/auth/auth_service.h"
#include "core/database/running_totals.h"
#include "core/domain/audit_actions.h"
#include "core/domain/entity_types.h"
#include "core/platform/app_log.h"
#include "core/platform/environment.h"
#include "core/text/iso_time.h"
#include "features/operations/system/settings_service.h"
#include "features/operations/write/audit_log.h"
#include "features/operations/write/write_scope.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tavro {

namespace {

const QString kLastBackupKey = QStringLiteral("last_backup_at");
const QString kFoldersUnavailable = QStringLiteral("تعذر الوصول إلى مجلدات Windows.");
const QString kDamagedBackup = QStringLiteral("النسخة المحددة تالفة أو غير صالحة.");
const QString kNoAdministrator = QStringLiteral("النسخة المحددة لا تحتوي على حساب مدير نشط.");
// SQLite refuses file paths of 512 bytes or more.
constexpr qsizetype kLongestSqlitePath = 480;
// A copy is written under this ending and renamed once whole, so a listing never sees a torn one.
const QString kPartial = QStringLiteral(".partial");

std::filesystem::path fsPath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Copies the whole file, replacing `to`; the file system's error reaches the caller.
void copyFile(const QString& from, const QString& to) {
    std::error_code error;
    std::filesystem::copy_file(fsPath(from), fsPath(to),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        throw Error(QStringLiteral("Cannot copy %1 to %2: %3")
                        .arg(from, to, QString::fromLocal8Bit(error.message().c_str())));
}

// Makes the file's contents durable before it is renamed into place.
void syncToDisk(const QString& path) {
    QFile file(path);
    bool ok = file.open(QIODevice::ReadWrite);
#ifdef Q_OS_WIN
    ok = ok && ::_commit(file.handle()) == 0;
#else
    ok = ok && ::fsync(file.handle()) == 0;
#endif
    if (!ok) throw Error(QStringLiteral("Cannot write %1 to disk.").arg(path));
}

void removeDatabaseFiles(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// Copies the database that `source` has open into a new file at `to`, through SQLite's online
// backup: the copy takes the pages of one snapshot, the log's included, and the live file is
// never opened a second time (on POSIX, closing a second handle of it would drop every lock
// this process holds on it, and the next outside reader would delete the log we write into).
void backUpInto(sqlite3* source, const QString& from, const QString& to) {
    platform::createPrivateFile(to);
    sqlite3* target = nullptr;
    auto fail = [&](const QString& reason) {
        sqlite3_close_v2(target);
        throw Error(QStringLiteral("Cannot copy %1 to %2: %3").arg(from, to, reason));
    };
    if (sqlite3_open_v2(QFile::encodeName(to).constData(), &target, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(target ? sqlite3_errmsg(target) : "out of memory"));
    // The copy is a new file made durable once it is whole (syncToDisk): no journal of its own.
    sqlite3_exec(target, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr,
                 nullptr);
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup) fail(QString::fromUtf8(sqlite3_errmsg(target)));
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errstr(stepped != SQLITE_DONE ? stepped : finished)));
    if (sqlite3_close(target) != SQLITE_OK) {
        target = nullptr;
        throw Error(QStringLiteral("Cannot copy %1 to %2: the copy did not close.").arg(from, to));
    }
}

// Backs up the database `source` has open into `folder` as "<stem>.sqlite", or
// "<stem>-2.sqlite", "<stem>-3.sqlite", ... when that name is taken: a backup is never
// replaced. The copy is whole and on disk before it gets its name. Returns the path.
QString storeBackupCopy(sqlite3* source, const QString& from, const QString& folder,
                        const QString& stem) {
    const QString temp = platform::joinPath(folder, QLatin1Char('\\') + stem + kPartial);
    try {
        QFile::remove(temp);
        if (QFile::encodeName(temp).size() < kLongestSqlitePath) {
            backUpInto(source, from, temp);
        } else {
            // SQLite opens no path this long: the copy is made in a short folder, then moved.
            QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/tavro-XXXXXX"));
            if (!scratch.isValid())
                throw Error(QStringLiteral("Cannot create a temporary folder: ") +
                            scratch.errorString());
            const QString near = scratch.filePath(QStringLiteral("backup.sqlite"));
            backUpInto(source, from, near);
            copyFile(near, temp);
            platform::restrictToOwner(temp);
        }
        syncToDisk(temp);
        for (int n = 1;; ++n) {
            const QString target = platform::joinPath(
                folder, QLatin1Char('\\') + stem +
                            (n > 1 ? QLatin1Char('-') + QString::number(n) : QString()) +
                            QStringLiteral(".sqlite"));
            const QFileInfo info(target);
            if (info.exists() || info.isSymLink()) continue;
            // Never over an existing file, even one that appeared since the look.
            if (QFile::rename(temp, target)) return target;
            const QFileInfo now(target);
            if (!now.exists() && !now.isSymLink())
                throw Error(QStringLiteral("Cannot rename %1 to %2.").arg(temp, target));
        }
    } catch (...) {
        removeDatabaseFiles(temp);
        throw;
    }
}

// The restore's audit row, kept beside the database: the restore replaces the file that holds
// it, and the next start writes it into the restored one.
QString pendingRestorePath() {
    return platform::joinPath(platform::programDataDir(), QStringLiteral("\\pending_restore.json"));
}

// What the program started again by a restore writes to standard error.
QString restartErrorLogPath() {
    return platform::joinPath(platform::programDataDir(), QStringLiteral("\\tavro_pos.stderr.log"));
}

void writePendingRestore(const QString& path, const LocalAuditLog& row, const Instant& at) {
    QJsonObject record;
    record.insert(QStringLiteral("id"), row.id);
    record.insert(QStringLiteral("created_at"), text::isoUtc(at.micros));
    record.insert(QStringLiteral("user_name"), row.userName);
    record.insert(QStringLiteral("description"), row.description);
    const QByteArray bytes = QJsonDocument(record).toJson(QJsonDocument::Compact);

    const QString temp = path + kPartial;
    QFile::remove(temp);
    platform::createPrivateFile(temp);
    QFile file(temp);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(bytes) == bytes.size() && file.flush();
    file.close();
    std::error_code error;
    if (written) {
        syncToDisk(temp);
        std::filesystem::rename(fsPath(temp), fsPath(path), error);
    }
    if (!written || error) {
        QFile::remove(temp);
        throw Error(QStringLiteral("Cannot write %1.").arg(path));
    }
}

// The record's audit row and its time, or none when the file does not read as one.
std::optional<std::pair<LocalAuditLog, Instant>> readPendingRestore(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    const QString id = record.value(QStringLiteral("id")).toString();
    const auto at = text::parseIsoMicros(record.value(QStringLiteral("created_at")).toString());
    if (id.isEmpty() || !at) return std::nullopt;
    const Instant instant{*at};
    return std::pair{LocalAuditLog{
                         .id = id,
                         .action = QStringLiteral("restore"),
                         .entityType = entity_type::kDatabase,
                         .entityId = std::nullopt,
                         .description = record.value(QStringLiteral("description")).toString(),
                         .userName = record.value(QStringLiteral("user_name")).toString(),
                         .createdAt = instant.stored(),
                     },
                     instant};
}

// The schema version a file records, read without the opening steps (which would create a
// schema in a file that has none).
int64_t recordedSchemaVersion(const QString& path) {
    db::Connection probe(path);
    int64_t version = 0;
    probe.query(QStringLiteral("PRAGMA user_version"), {}, [&](sqlite3_stmt* stmt) {
        version = db::readInteger(db::Connection::columnValue(stmt, 0), "user_version");
    });
    return version;
}

}  // namespace

void recordPendingRestore(AppDatabase& database, UuidGenerator& uuid) {
    const QString path = pendingRestorePath();
    if (!QFileInfo::exists(path)) return;
    if (const auto pending = readPendingRestore(path)) {
        const auto& [row, at] = *pending;
        database.transaction([&] {
            // A hand-off that could not copy left the old file, which holds the row already.
            const auto& logs = database.auditLogs();
            if (database.select(logs).where(logs.id.equals(row.id)).get().empty())
                writeAuditRow(database, uuid, row, at);
        });
    } else {
        platform::appendLogLine(QStringLiteral("Unreadable restore record removed: ") + path);
    }
    QFile::remove(path);
}

BackupService::BackupService(WriteContext& context, SettingsService& settings,
                             RestoreHandOff handOff)
    : context_(context), settings_(settings), handOff_(std::move(handOff)) {
    if (!handOff_.exitProcess)
        handOff_.exitProcess = [](int code) {
            // At once: the database is already closed and the hand-off waits for this process
            // to end.
            std::_Exit(code);
        };
}

platform::Shell& BackupService::shell() {
    return handOff_.shell ? *handOff_.shell : platform::Shell::instance();
}

QString BackupService::backupFolder() const {
    const auto profile = platform::userProfileDir();
    if (!profile) throw StateError(kFoldersUnavailable);
    return platform::joinPath(*profile, QStringLiteral("\\Documents\\Tavro Backups"));
}

QString BackupService::createBackup() {
    const auto appData = platform::appDataDir();
    if (!appData || !platform::userProfileDir()) throw StateError(kFoldersUnavailable);
    const QString livePath = platform::databaseFilePath();
    const QString folder = backupFolder();
    const auto write = context_.begin();
    auto& database = write.database();
    const QDateTime now = write.now().stored();
    const QString stem =
        QStringLiteral("tavro-") + now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));

    // One job on the database thread: the copy is one snapshot of this connection, and two
    // backups of this process never pick the same name.
    QString target;
    database.run([&](db::Connection& c) {
        if (!QFileInfo::exists(livePath))
            throw StateError(QStringLiteral("ملف قاعدة البيانات غير موجود."));
        platform::makePrivateFolder(folder);
        target = storeBackupCopy(c.handle(), livePath, folder, stem);
    });

    database.insertOnConflictUpdate(
        database.appSettings(),
        LocalAppSetting{
            .key = kLastBackupKey, .value = text::isoUtc(write.now().micros), .updatedAt = now});
    write.audit(audit_action::kBackup, entity_type::kDatabase, std::nullopt,
                QStringLiteral("إنشاء نسخة احتياطية: ") + target);
    return target;
}

void BackupService::ensureScheduledBackup() {
    const auto stored = settings_.getSetting(kLastBackupKey);
    const auto last = stored ? text::parseIsoMicros(*stored) : std::nullopt;
    if (last) {
        const int64_t hours = (context_.clock().nowMicros() - *last) / 3600000000LL;
        if (hours < 24) return;
    }
    createBackup();
}

QStringList BackupService::backupFiles() {
    if (!platform::userProfileDir()) return {};
    const QString folder = backupFolder();
    const QDir dir(folder);
    if (!dir.exists()) return {};
    QFileInfoList files;
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        if (!info.isSymLink() && info.fileName().endsWith(QLatin1String(".sqlite"))) files << info;
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime ma = a.lastModified();
        const QDateTime mb = b.lastModified();
        return ma != mb ? ma > mb : a.fileName() > b.fileName();
    });
    QStringList out;
    for (const QFileInfo& info : files)
        out << platform::joinPath(folder, QLatin1Char('\\') + info.fileName());
    return out;
}

bool BackupService::verifyBackup(const QString& backupPath) {
    return inspectBackup(backupPath) != BackupState::Damaged;
}

// The checks run on a copy, upgraded as the restored file would be at its first start. The copy
// lives in a short folder of its own (SQLite refuses paths over 512 bytes), which goes away
// with everything in it however the check ends, a failed copy included.
BackupService::BackupState BackupService::inspectBackup(const QString& backupPath) {
    const QFileInfo info(backupPath);
    if (!info.exists() || !info.isFile() || info.size() == 0) return BackupState::Damaged;
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/tavro-XXXXXX"));
    if (!scratch.isValid())
        throw Error(QStringLiteral("Cannot create a temporary folder: ") + scratch.errorString());
    const QString copy =
        scratch.filePath(QStringLiteral("verify-") + QString::number(context_.clock().nowMicros()) +
                         QStringLiteral(".sqlite"));
    struct RemoveCopy {
        const QString& path;
        ~RemoveCopy() { removeDatabaseFiles(path); }
    } removeCopy{copy};
    copyFile(backupPath, copy);

    try {
        // A file without a schema version is no database of ours, and one newer than this
        // program would only be stamped down by the opening steps.
        const int64_t version = recordedSchemaVersion(copy);
        if (version < 1 || version > AppDatabase::schemaVersion) return BackupState::Damaged;
        AppDatabase check(AppDatabase::directConnection(copy), context_.sharedClock());
        const auto rows = check.customSelect(QStringLiteral("PRAGMA integrity_check"));
        const bool sound =
            !rows.empty() &&
            db::readText(rows.front().at(0), "integrity_check").toLower() == QLatin1String("ok");
        // Restored without an active account that manages users, nobody could sign in to put
        // one back (an older file has no accounts at all).
        const BackupState state = !sound ? BackupState::Damaged
                                  : AuthService::hasActiveAdministrator(check)
                                      ? BackupState::Sound
                                      : BackupState::NoAdministrator;
        check.close();
        return state;
    } catch (...) {
        return BackupState::Damaged;
    }
}

namespace {
QString integrityOf(db::Connection& c) {
    QString result;
    bool first = true;
    c.query(QStringLiteral("PRAGMA integrity_check"), {}, [&](sqlite3_stmt* stmt) {
        if (std::exchange(first, false))
            result = db::readText(db::Connection::columnValue(stmt, 0), "integrity_check");
    });
    return result;
}
}  // namespace

QString BackupService::checkLocalIntegrity() {
    db::Connection check(platform::databaseFilePath(), db::Connection::Access::ReadOnly);
    return integrityOf(check);
}

IntegrityReport BackupService::checkIntegrity() {
    auto& database = context_.database();
    running_totals::ensure(database);
    IntegrityReport report;
    {
        db::Connection check(platform::databaseFilePath(), db::Connection::Access::ReadOnly);
        report.integrity = integrityOf(check);
        if (report.integrity == QLatin1String("ok"))
            for (const QString& table : running_totals::differingTables(check))
                report.rebuiltFigures << table;
    }
    // Summed again whole: the writes since the comparison are counted as well.
    if (!report.rebuiltFigures.isEmpty()) running_totals::rebuild(database);
    return report;
}

void BackupService::scheduleRestore(const QString& backupPath, const QString& executablePath) {
    const auto write = context_.begin({Permission::BackupsManage});
    switch (inspectBackup(backupPath)) {
        case BackupState::Damaged:
            throw StateError(kDamagedBackup);
        case BackupState::NoAdministrator:
            throw StateError(kNoAdministrator);
        case BackupState::Sound:
            break;
    }
    const QString safetyBackup = createBackup();
    const auto appData = platform::appDataDir();
    if (!appData) throw StateError(QStringLiteral("مجلد APPDATA غير متوفر."));
    const QString livePath = platform::databaseFilePath();

    const LocalAuditLog audit =
        write.audit(audit_action::kRestore, entity_type::kDatabase, std::nullopt,
                    QStringLiteral("جدولة استعادة ") + backupPath +
                        QStringLiteral("؛ النسخة الاحترازية ") + safetyBackup);
    // The row above goes with the file the restore replaces; the next start writes it again.
    const QString pending = pendingRestorePath();
    writePendingRestore(pending, audit, write.now());

    // The restored file must never be opened with this file's write-ahead log: empty the log
    // now, and closing the database below removes it before the hand-off copies.
    auto& database = write.database();
    database.run(
        [](db::Connection& c) { c.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); });
    try {
        shell().handOffRestore(QCoreApplication::applicationPid(), backupPath, livePath,
                               executablePath, restartErrorLogPath());
    } catch (...) {
        // The program keeps running on this file, which holds the row already.
        QFile::remove(pending);
        throw;
    }
    database.close();
    handOff_.exitProcess(0);
}

}  // namespace tavro
