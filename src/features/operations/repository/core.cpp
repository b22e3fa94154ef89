/*
 * Supplies what the repository's other operations lean on: permission checks, unique number
 * stamps, outbox queueing, the audit trail and stored settings. A change is written to its own
 * table first and then queued as JSON under the same key or id, so the outbox describes the row
 * just stored. audit follows that pattern for its own row, which means that each audited action
 * also queues an audit_log message.
 */
#include "features/operations/repository/operations_repository.h"

#include "core/sync/outbox.h"

#include "features/operations/repository/payload_writer.h"

#include <cstdlib>

namespace tavro {

namespace {

const QString kNobodySignedIn = QStringLiteral("مدير النظام");

}  // namespace

// A null clock falls back to the system clock and an empty exitProcess to std::_Exit, which runs
// no destructors or atexit handlers. A null shell is kept as it is and resolved by shell() on use.
OperationsRepository::OperationsRepository(AppDatabase& database,
                                           std::shared_ptr<UuidGenerator> uuid, AuthService& auth,
                                           std::shared_ptr<Clock> clock,
                                           std::shared_ptr<platform::Shell> shell,
                                           ExitProcess exitProcess)
    : database_(database),
      uuid_(std::move(uuid)),
      auth_(auth),
      clock_(clock ? std::move(clock) : Clock::system()),
      shell_(std::move(shell)),
      exitProcess_(exitProcess ? std::move(exitProcess) : ExitProcess([](int code) {
          // At once: the database is already closed and the hand-off waits for this process to end.
          std::_Exit(code);
      })) {}

void OperationsRepository::require(const QString& code) const {
    auth_.require(code);
}

platform::Shell& OperationsRepository::shell() {
    return shell_ ? *shell_ : platform::Shell::instance();
}

// Gives strictly rising values even when the clock stands still or steps back: with the last value
// at 1000 and the clock at 1000 or 990, the result is 1001. A failed exchange reloads `last`, so
// `next` has to be worked out again inside the loop.
int64_t OperationsRepository::nextNumberMicros() {
    const int64_t now = clock_->nowMicros();
    int64_t last = lastNumberMicros_.load();
    int64_t next = 0;
    do {
        next = std::max(now, last + 1);
    } while (!lastNumberMicros_.compare_exchange_weak(last, next));
    return next;
}

void OperationsRepository::queue(int64_t baseVersion, const QString& entityId,
                                 const QString& entityType, const Json& payload,
                                 const QString& action) {
    queueOutboxRow(database_, *uuid_, *clock_, entityType, entityId, action, baseVersion,
                   toJsonText(payload));
}

// One clock reading serves both the row, kept in milliseconds, and the payload, formatted from
// microseconds. Without a session the entry is written under kNobodySignedIn.
void OperationsRepository::audit(const QString& action, const QString& entityType,
                                 const std::optional<QString>& entityId,
                                 const QString& description) {
    const QString id = uuid_->v4();
    const auto session = auth_.session();
    const QString userName = session ? session->user.displayName : kNobodySignedIn;
    const int64_t nowMicros = clock_->nowMicros();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMicros / 1000, Qt::UTC);
    database_.insert(database_.auditLogs(), LocalAuditLog{
                                                .id = id,
                                                .action = action,
                                                .entityType = entityType,
                                                .entityId = entityId,
                                                .description = description,
                                                .userName = userName,
                                                .createdAt = now,
                                            });
    Json payload = Json::object();
    payload["action"] = action;
    payload["entity_type"] = entityType;
    payload["entity_id"] = nullable(entityId);
    payload["description"] = description;
    payload["user_name"] = userName;
    payload["created_at"] = payload::isoUtc(nowMicros);
    queue(0, id, QStringLiteral("audit_log"), payload);
}

db::Watch<std::vector<LocalAuditLog>>* OperationsRepository::watchAuditLogs(QObject* parent) {
    const auto& logs = database_.auditLogs();
    return database_.select(logs)
        .orderBy({logs.createdAt.desc(), {QStringLiteral("rowid"), true}})
        .watch(parent);
}

std::optional<QString> OperationsRepository::getSetting(const QString& key) {
    const auto& settings = database_.appSettings();
    const auto row = database_.select(settings).where(settings.key.equals(key)).getSingleOrNull();
    if (!row) return std::nullopt;
    return row->value;
}

// Keys starting with "pos_" need pos.use and the others settings.manage, so a mixed set needs
// both. The whole set gets one audit row, but each key gets its own outbox message.
void OperationsRepository::setSettings(const SettingValues& values) {
    // Every key is checked before the first one is written.
    for (const auto& [key, value] : values)
        require(key.startsWith(QLatin1String("pos_")) ? QStringLiteral("pos.use")
                                                      : QStringLiteral("settings.manage"));

    const int64_t nowMicros = clock_->nowMicros();
    // Rounds down rather than towards zero, which matters only before 1970: -1500 microseconds
    // divides to -1, and the negative remainder takes it to -2.
    const int64_t nowMillis = nowMicros / 1000 - (nowMicros % 1000 < 0 ? 1 : 0);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMillis, Qt::UTC);
    for (const auto& [key, value] : values) {
        database_.insertOnConflictUpdate(
            database_.appSettings(), LocalAppSetting{.key = key, .value = value, .updatedAt = now});
        Json payload = Json::object();
        payload["key"] = key;
        payload["value"] = value;
        payload["updated_at"] = payload::isoUtc(nowMicros);
        // The base version is the same millisecond value stored as updatedAt, not the 0 that audit
        // passes.
        queue(nowMillis, key, QStringLiteral("app_setting"), payload);
    }
    audit(QStringLiteral("update"), QStringLiteral("settings"), std::nullopt,
          QStringLiteral("تحديث إعدادات المنشأة والطباعة"));
}

}  // namespace tavro
