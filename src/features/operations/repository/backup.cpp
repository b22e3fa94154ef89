/*
 * Backs up the live SQLite file, lists and checks the copies, and prepares a restore. A backup
 * empties the write-ahead log into the main file, copies that file and then stores the time, which
 * the daily check reads to decide whether another is due. A restore first verifies the chosen file
 * and takes a safety backup, then passes the paths to the shell's hand-off, closes the database
 * and ends the process, since the live file can't be replaced while it is open here.
 */
#include "features/operations/repository/operations_repository.h"

#include "core/platform/environment.h"
#include "features/operations/repository/payload_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tavro {

namespace {

const QString kLastBackupKey = QStringLiteral("last_backup_at");
const QString kFoldersUnavailable = QStringLiteral("تعذر الوصول إلى مجلدات Windows.");

// Windows takes the path as wide characters, so a user folder with Arabic or other non-ASCII
// letters survives; elsewhere Qt's own file name encoding is used.
std::filesystem::path fsPath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Copies the whole file, replacing `to`; the file system's error reaches the caller.
void copyFile(const QString& from, const QString& to) {
    // With an error code the call reports failure without a filesystem exception, so callers meet
    // the program's own Error with both paths in it.
    std::error_code error;
    std::filesystem::copy_file(fsPath(from), fsPath(to),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        throw Error(QStringLiteral("Cannot copy %1 to %2: %3")
                        .arg(from, to, QString::fromLocal8Bit(error.message().c_str())));
}

// SQLite keeps its log, shared memory and journal beside the main file under these suffixes.
// Removing one that doesn't exist does nothing.
void removeDatabaseFiles(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

QString liveDatabasePath(const QString& appData) {
    return platform::joinPath(appData, QStringLiteral("\\TavroPOS\\tavro_pos.sqlite"));
}

// The schema version a file records, read without the opening steps (which would create a
// schema in a file that has none).
int64_t recordedSchemaVersion(const QString& path) {
    // SQLite reports 0 for a file in which no version was ever set, so 0 means no schema.
    db::Connection probe(path);
    int64_t version = 0;
    probe.query(QStringLiteral("PRAGMA user_version"), {}, [&](sqlite3_stmt* stmt) {
        version = db::readInteger(db::Connection::columnValue(stmt, 0), "user_version");
    });
    return version;
}

}  // namespace

QString OperationsRepository::backupFolder() const {
    const auto profile = platform::userProfileDir();
    if (!profile) throw StateError(kFoldersUnavailable);
    return platform::joinPath(*profile, QStringLiteral("\\Documents\\Tavro Backups"));
}

QString OperationsRepository::createBackup() {
    const auto appData = platform::appDataDir();
    if (!appData || !platform::userProfileDir()) throw StateError(kFoldersUnavailable);
    const QString livePath = liveDatabasePath(*appData);
    const QString folder = backupFolder();
    // One clock reading serves the file name, the stored time and the setting's update time, so
    // they agree.
    const int64_t nowMicros = clock_->nowMicros();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMicros / 1000, Qt::UTC);
    const QString target = platform::joinPath(
        folder, QStringLiteral("\\tavro-") +
                    now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                    QStringLiteral(".sqlite"));

    // One job on the database thread: no write can land between the checkpoint and the copy.
    database_.run([&](db::Connection& c) {
        // The copy takes the main file alone. Committed writes still in the write-ahead log would
        // be absent from the backup without this step.
        c.execute(QStringLiteral("PRAGMA wal_checkpoint(FULL)"));
        if (!QFileInfo::exists(livePath))
            throw StateError(QStringLiteral("ملف قاعدة البيانات غير موجود."));
        if (!QDir().mkpath(folder))
            throw Error(QStringLiteral("Cannot create the folder %1.").arg(folder));
        copyFile(livePath, target);
        platform::restrictToOwner(target);
    });

    // Reached after the copy has succeeded. A failed backup leaves the old time in place, so the
    // next scheduled check tries again.
    database_.insertOnConflictUpdate(
        database_.appSettings(),
        LocalAppSetting{
            .key = kLastBackupKey, .value = payload::isoUtc(nowMicros), .updatedAt = now});
    audit(QStringLiteral("backup"), QStringLiteral("database"), std::nullopt,
          QStringLiteral("إنشاء نسخة احتياطية: ") + target);
    return target;
}

void OperationsRepository::ensureScheduledBackup() {
    const auto stored = getSetting(kLastBackupKey);
    const auto last = stored ? payload::parseIsoMicros(*stored) : std::nullopt;
    // A missing or unreadable time counts as no backup yet, and one is made at once.
    if (last) {
        // Microseconds to whole hours, rounded down: 23 hours 59 minutes gives 23 and waits, and
        // 24 hours exactly makes a backup.
        const int64_t hours = (clock_->nowMicros() - *last) / 3600000000LL;
        if (hours < 24) return;
    }
    createBackup();
}

// A missing profile or folder gives an empty list, whereas backupFolder throws; hence the profile
// check before calling it.
QStringList OperationsRepository::backupFiles() {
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
        // Newest first. On equal times the greater name wins, and the names made by createBackup
        // carry the time, so the later one still leads.
        return ma != mb ? ma > mb : a.fileName() > b.fileName();
    });
    QStringList out;
    for (const QFileInfo& info : files)
        out << platform::joinPath(folder, QLatin1Char('\\') + info.fileName());
    return out;
}

bool OperationsRepository::verifyBackup(const QString& backupPath) {
    const QFileInfo info(backupPath);
    // An empty file is refused here because SQLite would open it as a valid, empty database.
    if (!info.exists() || !info.isFile() || info.size() == 0) return false;
    // The check runs on a copy, since opening a database can change its schema and create files
    // beside it; the backup itself stays as it was.
    const QString copy =
        backupPath + QStringLiteral(".verify-") + QString::number(clock_->nowMicros());
    // Outside the try, so a copy that can't be made reaches the caller as an error instead of
    // being reported as a damaged backup.
    copyFile(backupPath, copy);

    bool sound = false;
    try {
        // A file without a schema version is no database of ours, and one newer than this
        // program would only be stamped down by the opening steps.
        const int64_t version = recordedSchemaVersion(copy);
        if (version >= 1 && version <= AppDatabase::schemaVersion) {
            AppDatabase check(AppDatabase::directConnection(copy), clock_);
            const auto rows = check.customSelect(QStringLiteral("PRAGMA integrity_check"));
            // SQLite answers a sound file with the single row "ok", and a damaged one with
            // descriptions of the problems.
            sound =
                !rows.empty() && db::readText(rows.front().at(0), "integrity_check").toLower() ==
                                     QLatin1String("ok");
            // Closed before the files are removed, as Windows won't delete a file that is still
            // open.
            check.close();
        }
    } catch (...) {
        // Whatever fails while opening or reading counts as not sound, and control still reaches
        // the removal of the copy.
        sound = false;
    }
    removeDatabaseFiles(copy);
    return sound;
}

QString OperationsRepository::checkLocalIntegrity() {
    const auto rows = database_.customSelect(QStringLiteral("PRAGMA integrity_check"));
    // Gives "ok" for a sound database, otherwise the first problem reported; further rows are
    // dropped.
    return rows.empty() ? QString() : db::readText(rows.front().at(0), "integrity_check");
}

void OperationsRepository::scheduleRestore(const QString& backupPath,
                                           const QString& executablePath) {
    require(QStringLiteral("backups.manage"));
    // Checked before anything is written, so a bad file leaves no safety backup and no audit line
    // behind.
    if (!verifyBackup(backupPath))
        throw StateError(QStringLiteral("النسخة المحددة تالفة أو غير صالحة."));
    const QString safetyBackup = createBackup();
    const auto appData = platform::appDataDir();
    if (!appData) throw StateError(QStringLiteral("مجلد APPDATA غير متوفر."));
    const QString livePath = liveDatabasePath(*appData);

    // Must come before the log is emptied below, because this row is itself a write that goes
    // through the log.
    audit(QStringLiteral("restore"), QStringLiteral("database"), std::nullopt,
          QStringLiteral("جدولة استعادة ") + backupPath + QStringLiteral("؛ النسخة الاحترازية ") +
              safetyBackup);

    // The restored file must never be opened with this file's write-ahead log: empty the log
    // now, and closing the database below removes it before the hand-off copies.
    database_.run(
        [](db::Connection& c) { c.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); });
    // Started while this process still has the database open, which is why it gets the process id.
    // Closing and exiting must follow straight away, and nothing may use the database after that.
    shell().handOffRestore(QCoreApplication::applicationPid(), backupPath, livePath,
                           executablePath);
    database_.close();
    exitProcess_(0);
}

}  // namespace tavro
