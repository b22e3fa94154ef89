/*
 * Gives each sync test an empty database, a fixed clock, predictable ids and a fake server, and
 * takes them down in dependency order. SetUp builds these, while the engine comes later through
 * makeEngine, so a test can seed rows first. The remaining helpers write and read the same
 * database directly: some through the outbox writer, others through plain SQL that works on
 * whichever table is named.
 */
#include "sync_fixture.h"

#include "core/sync/outbox.h"

#include <QDir>

#include <ctime>

namespace tavro::test {

namespace {
// Local times in these tests are Asia/Jerusalem's, whatever the runner's zone.
const bool kZoneSet = [] {
    qputenv("TZ", "Asia/Jerusalem");
    tzset();
    return true;
}();
}  // namespace

void SyncTest::SetUp() {
    // Everything under APPDATA goes, so it must already point at a throwaway folder. This has to
    // precede openConnection, or the test would start with the previous test's rows.
    QDir(qEnvironmentVariable("APPDATA")).removeRecursively();
    clock = std::make_shared<FixedClock>(kStartMicros);
    uuid = std::make_shared<SequenceUuidGenerator>();
    db = std::make_unique<AppDatabase>(AppDatabase::openConnection(), clock);
    db->customSelect(QStringLiteral("SELECT 1"));
    server = std::make_unique<FakeSyncServer>();
}

void SyncTest::TearDown() {
    // The engine holds a reference to the database, so it goes first.
    engine.reset();
    db.reset();
    server.reset();
}

std::unique_ptr<SyncApi> SyncTest::makeApi(SyncApiLimits limits, QString baseUrl, QString token) {
    return std::make_unique<SyncApi>(
        baseUrl.isEmpty() ? server->baseUrl() : baseUrl, FakeSyncServer::kDeviceId,
        token.isEmpty() ? FakeSyncServer::kDeviceToken : token, limits);
}

// Replaces any engine made earlier, so the returned reference lasts until the next call or
// TearDown; statuses keeps what the earlier one emitted.
SyncEngine& SyncTest::makeEngine(SyncApiLimits limits) {
    SyncEngine::Options options;
    options.secondLength = std::chrono::milliseconds(10);
    engine = std::make_unique<SyncEngine>(*db, makeApi(limits), clock, options);
    QObject::connect(engine.get(), &SyncEngine::statusStream, engine.get(),
                     [this](SyncEngineStatus s) { statuses.push_back(s); });
    // Off until a test turns it on, so no timer runs unasked.
    engine->configure(std::chrono::seconds(60), false, false, true);
    return *engine;
}

QString SyncTest::queue(const QString& entityType, const QString& entityId,
                        const QString& payloadJson, int64_t baseVersion, const QString& action) {
    queueOutboxRow(*db, *uuid, *clock, entityType, entityId, action, baseVersion, payloadJson);
    // queueOutboxRow is handed the generator rather than an id, so the id is read back from the
    // entity's row with the highest rowid.
    const auto& o = db->syncOutbox();
    return db->select(o)
        .where(o.entityType.equals(entityType) && o.entityId.equals(entityId))
        .orderBy({{QStringLiteral("rowid"), true}})
        .limit(1)
        .getSingle()
        .operationId;
}

std::vector<SyncOperation> SyncTest::outbox() {
    return db->select(db->syncOutbox()).orderBy({{QStringLiteral("rowid"), false}}).get();
}

std::optional<SyncOperation> SyncTest::outboxRow(const QString& operationId) {
    const auto& o = db->syncOutbox();
    return db->select(o).where(o.operationId.equals(operationId)).getSingleOrNull();
}

void SyncTest::insertRow(const QString& table, const QString& id, const QString& syncStatus,
                         int64_t version) {
    const auto columns = db->customSelect(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    QStringList names;
    std::vector<db::SqlValue> values;
    for (const auto& c : columns) {
        const QString name = c.text(QStringLiteral("name"));
        if (name == QLatin1String("id")) {
            values.emplace_back(id);
        } else if (name == QLatin1String("sync_status")) {
            values.emplace_back(syncStatus);
        } else if (name == QLatin1String("version")) {
            values.emplace_back(version);
        } else if (c.integer(QStringLiteral("notnull")) != 0 &&
                   db::isNull(c.value(QStringLiteral("dflt_value")))) {
            // Reached for a column that is NOT NULL and has no default. The id is part of the
            // text, so unique columns do not clash: a name column of row c-1 becomes name-c-1.
            const QString type = c.text(QStringLiteral("type")).toUpper();
            if (type.contains(QLatin1String("INT")))
                values.emplace_back(int64_t{0});
            else
                values.emplace_back(name + QLatin1Char('-') + id);
        } else {
            // Skips the append below too, which keeps names and values the same length.
            continue;
        }
        names << name;
    }
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
    db->customStatement(QStringLiteral("PRAGMA foreign_keys = OFF"));
    db->customStatement(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, names.join(u','), marks.join(u',')),
                        values);
    db->customStatement(QStringLiteral("PRAGMA foreign_keys = ON"));
}

std::optional<std::pair<QString, int64_t>> SyncTest::syncStateOf(const QString& table,
                                                                 const QString& id) {
    const auto rows = db->customSelect(
        QStringLiteral("SELECT sync_status, version FROM %1 WHERE id = ?").arg(table), {id});
    if (rows.empty()) return std::nullopt;
    return std::make_pair(rows[0].text(QStringLiteral("sync_status")),
                          rows[0].integer(QStringLiteral("version")));
}

SyncState SyncTest::syncState() {
    return db->select(db->syncStates()).getSingle();
}

}  // namespace tavro::test
