/*
 * Makes, lists, checks and restores file copies of the live database. A backup empties the
 * write-ahead log into the main file and copies that file in one job on the database thread, then
 * records the time and an audit row. A restore replaces nothing itself: it verifies the chosen
 * file, takes a safety backup, hands the copying to the shell and ends this process. The time
 * stored by createBackup is what ensureScheduledBackup later reads to decide whether a day has
 * passed.
 */
#include "features/operations/backup_service.h"

#include "core/domain/entity_types.h"
#include "core/platform/environment.h"
#include "core/text/iso_time.h"
#include "features/operations/settings_service.h"
#include "features/operations/write_scope.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tavro {

namespace {

const QString kLastBackupKey = QStringLiteral("last_backup_at");
const QString kFoldersUnavailable = QStringLiteral("تعذر الوصول إلى مجلدات Windows.");

std::filesystem::path fsPath(const QString& path) {
#ifdef Q_OS_WIN
    // The wide form keeps names outside the system code page, such as Arabic folder names, intact.
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Copies the whole file, replacing `to`; the file system's error reaches the caller.
void copyFile(const QString& from, const QString& to) {
    // With an error code the call reports failure instead of throwing its own exception, so the
    // caller gets an Error that names both paths.
    std::error_code error;
    std::filesystem::copy_file(fsPath(from), fsPath(to),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        throw Error(QStringLiteral("Cannot copy %1 to %2: %3")
                        .arg(from, to, QString::fromLocal8Bit(error.message().c_str())));
}

void removeDatabaseFiles(const QString& path) {
    // SQLite may leave these companions beside the file. Removing one that does not exist just
    // returns false, which is ignored.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// The schema version a file records, read without the opening steps (which would create a
// schema in a file that has none).
int64_t recordedSchemaVersion(const QString& path) {
    db::Connection probe(path);
    // SQLite reports 0 for a file in which no version was ever set, and verifyBackup rejects that.
    int64_t version = 0;
    probe.query(QStringLiteral("PRAGMA user_version"), {}, [&](sqlite3_stmt* stmt) {
        version = db::readInteger(db::Connection::columnValue(stmt, 0), "user_version");
    });
    return version;
}

}  // namespace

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
    // Checked before the write begins, so that a missing profile folder leaves no trace in the
    // database.
    if (!appData || !platform::userProfileDir()) throw StateError(kFoldersUnavailable);
    const QString livePath = platform::databaseFilePath();
    const QString folder = backupFolder();
    const auto write = context_.begin();
    auto& database = write.database();
    const QDateTime now = write.now().stored();
    const QString target = platform::joinPath(
        folder, QStringLiteral("\\tavro-") +
                    now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                    QStringLiteral(".sqlite"));

    // One job on the database thread: no write can land between the checkpoint and the copy.
    database.run([&](db::Connection& c) {
        // Recent commits may exist only in the write-ahead log. The checkpoint moves them into the
        // main file, which is the only one copied.
        c.execute(QStringLiteral("PRAGMA wal_checkpoint(FULL)"));
        if (!QFileInfo::exists(livePath))
            throw StateError(QStringLiteral("ملف قاعدة البيانات غير موجود."));
        if (!QDir().mkpath(folder))
            throw Error(QStringLiteral("Cannot create the folder %1.").arg(folder));
        copyFile(livePath, target);
        platform::restrictToOwner(target);
    });

    // Written after the copy, so a failed backup leaves the old time and the next scheduled check
    // tries again. It also means that the copy does not contain its own time or audit row.
    database.insertOnConflictUpdate(
        database.appSettings(),
        LocalAppSetting{
            .key = kLastBackupKey, .value = text::isoUtc(write.now().micros), .updatedAt = now});
    write.audit(QStringLiteral("backup"), entity_type::kDatabase, std::nullopt,
                QStringLiteral("إنشاء نسخة احتياطية: ") + target);
    return target;
}

void BackupService::ensureScheduledBackup() {
    const auto stored = settings_.getSetting(kLastBackupKey);
    // A missing or unreadable time counts as no backup at all, and one is made at once.
    const auto last = stored ? text::parseIsoMicros(*stored) : std::nullopt;
    if (last) {
        // Microseconds to whole hours, rounded down: after 23 hours and 59 minutes the result is
        // 23 and nothing happens; from 24 hours on a backup is made.
        const int64_t hours = (context_.clock().nowMicros() - *last) / 3600000000LL;
        if (hours < 24) return;
    }
    createBackup();
}

QStringList BackupService::backupFiles() {
    // Listing gives an empty result here, where backupFolder would throw.
    if (!platform::userProfileDir()) return {};
    const QString folder = backupFolder();
    const QDir dir(folder);
    if (!dir.exists()) return {};
    QFileInfoList files;
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        if (!info.isSymLink() && info.fileName().endsWith(QLatin1String(".sqlite"))) files << info;
    // Newest first. Files with equal times fall back to the name in descending order, and as the
    // names that createBackup gives hold the local time, the later one still leads.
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
    const QFileInfo info(backupPath);
    // SQLite would open a file of zero bytes as a new, empty database, so it is turned away here.
    if (!info.exists() || !info.isFile() || info.size() == 0) return false;
    // The check runs on a copy because opening a database can change it and leave companion files
    // beside it; the backup itself stays as it was. The copy is made outside the try block, so a
    // failed copy throws and is not reported as a damaged backup.
    const QString copy =
        backupPath + QStringLiteral(".verify-") + QString::number(context_.clock().nowMicros());
    copyFile(backupPath, copy);

    bool sound = false;
    try {
        // A file without a schema version is no database of ours, and one newer than this
        // program would only be stamped down by the opening steps.
        const int64_t version = recordedSchemaVersion(copy);
        if (version >= 1 && version <= AppDatabase::schemaVersion) {
            AppDatabase check(AppDatabase::directConnection(copy), context_.sharedClock());
            // SQLite answers with the single row "ok" for a sound file and with a list of problems
            // otherwise, so the first row decides.
            const auto rows = check.customSelect(QStringLiteral("PRAGMA integrity_check"));
            sound =
                !rows.empty() && db::readText(rows.front().at(0), "integrity_check").toLower() ==
                                     QLatin1String("ok");
            // Closed before the files are removed, since Windows refuses to delete a file that is
            // still open.
            check.close();
        }
    } catch (...) {
        sound = false;
    }
    removeDatabaseFiles(copy);
    return sound;
}

QString BackupService::checkLocalIntegrity() {
    const auto rows = context_.database().customSelect(QStringLiteral("PRAGMA integrity_check"));
    // Gives "ok" or the first problem only; an empty string means that the query returned no row.
    return rows.empty() ? QString() : db::readText(rows.front().at(0), "integrity_check");
}

void BackupService::scheduleRestore(const QString& backupPath, const QString& executablePath) {
    // The permission is asked for first, before a file is read or written.
    const auto write = context_.begin({Permission::BackupsManage});
    if (!verifyBackup(backupPath))
        throw StateError(QStringLiteral("النسخة المحددة تالفة أو غير صالحة."));
    // Taken after the verification, so a rejected file costs no extra backup, and before the
    // hand-off, so the present data can be brought back.
    const QString safetyBackup = createBackup();
    const auto appData = platform::appDataDir();
    if (!appData) throw StateError(QStringLiteral("مجلد APPDATA غير متوفر."));
    const QString livePath = platform::databaseFilePath();

    write.audit(QStringLiteral("restore"), entity_type::kDatabase, std::nullopt,
                QStringLiteral("جدولة استعادة ") + backupPath +
                    QStringLiteral("؛ النسخة الاحترازية ") + safetyBackup);

    // The restored file must never be opened with this file's write-ahead log: empty the log
    // now, and closing the database below removes it before the hand-off copies.
    auto& database = write.database();
    database.run(
        [](db::Connection& c) { c.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); });
    // Started while the database is still open: if the hand-off throws, the close and the exit are
    // skipped and the program can go on. The process id tells it which process to wait for.
    shell().handOffRestore(QCoreApplication::applicationPid(), backupPath, livePath,
                           executablePath);
    database.close();
    handOff_.exitProcess(0);
}

}  // namespace tavro
