/*
 * Turns waiting outbox rows into push operations and folds the server's answer back into the
 * outbox and the entity tables. selectPushBatch picks the rows, operationObject gives each its
 * wire form, and applyPushResults pairs the results with the batch by operation id. An accepted or
 * duplicate result removes its row, a conflict parks it, and an unknown or absent result costs it
 * an attempt. The batch given to applyPushResults has to be the one that was sent, since results
 * for other ids are dropped.
 */
#include "core/sync/push.h"

#include "core/domain/document_types.h"
#include "core/domain/entity_types.h"
#include "core/domain/statuses.h"
#include "core/errors.h"
#include "core/platform/app_log.h"
#include "core/sync/json_keys.h"
#include "core/sync/sync_names.h"

#include <QHash>

namespace tavro::sync {

namespace {

// The text form of a conflict result's "server_version": the number or text itself, null
// when it has none.
QString versionText(const Json& result) {
    const auto it = result.find("server_version");
    // A missing key and a JSON null end the same way.
    if (it == result.end() || it->is_null()) return QStringLiteral("null");
    // A text version is taken without its JSON quotes, which dump() would keep, so 7 and "7" both
    // come out as 7.
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

// The entity types whose writers queue the record's own version as base version.
bool isVersionBased(const QString& entityType) {
    return entityType == entity_type::kProduct || entityType == entity_type::kCategory ||
           entityType == entity_type::kParty;
}

// An accepted version of a row that a newer edit replaced in flight: the entity holds it, and
// the newer edit's waiting row is based on it.
void recordInFlightVersion(AppDatabase& db, const SyncOperation& sent, int64_t version) {
    const auto table = markedTable(sent.entityType);
    if (!table) return;
    // The table name comes from the fixed list of markedTable, never from the server.
    db.customWrite(
        QStringLiteral("UPDATE %1 SET version = ? WHERE id = ? AND version < ?").arg(*table),
        {version, sent.entityId, version}, {{*table, db::UpdateKind::Update}});
    // For other types the entity's version is all there is to record; their waiting rows keep the
    // base version they were queued with.
    if (!isVersionBased(sent.entityType)) return;
    const auto& outbox = db.syncOutbox();
    SyncOutboxCompanion rebased;
    rebased.baseVersion = version;
    // Rows in conflict are not rebased. The lessThan test keeps a base version from going
    // backwards: when version 5 is accepted, a waiting row based on 4 moves to 5 and one based on
    // 6 stays.
    db.update(outbox, rebased,
              outbox.entityType.equals(sent.entityType) && outbox.entityId.equals(sent.entityId) &&
                  outbox.status.isIn({status::kPending, status::kFailed}) &&
                  outbox.baseVersion.lessThan(version));
}

}  // namespace

// The count is read and written back in one transaction. applyPushResult calls this from inside
// its own transaction, so the two can nest.
void countAttempt(AppDatabase& db, const Clock& clock, const QString& operationId,
                  const QString& why) {
    const auto& outbox = db.syncOutbox();
    db.transaction([&] {
        const auto row =
            db.select(outbox).where(outbox.operationId.equals(operationId)).getSingleOrNull();
        if (!row || row->status == status::kConflict) return;
        const QDateTime now = clock.nowUtc();
        SyncOutboxCompanion change;
        change.attempts = row->attempts + 1;
        change.updatedAt = now;
        // With a limit of 5, the first four attempts only raise the count and leave status and
        // retryAfter as they were. The fifth marks the row failed and holds it for 2 minutes, the
        // sixth for 4.
        if (row->attempts + 1 >= kAttemptsBeforeFailed) {
            change.status = status::kFailed;
            change.lastError = std::optional<QString>(why);
            change.retryAfter =
                std::optional<QDateTime>(now.addSecs(backOffMinutes(row->attempts + 1) * 60));
        }
        db.update(outbox, change, outbox.operationId.equals(operationId));
    });
}

int64_t backOffMinutes(int64_t attempts) {
    // Counts below the limit are raised to zero steps, because a shift by a negative number is
    // undefined.
    const int64_t steps = std::max<int64_t>(attempts - kAttemptsBeforeFailed, 0);
    // Attempt 5 gives 2 minutes, attempt 9 gives 2 << 4 = 32, and attempt 10 would give 64 and is
    // held at 60. Testing for 5 steps before shifting also keeps a very large count from shifting
    // past the width of the integer.
    return steps >= 5 ? 60 : std::min<int64_t>(int64_t{2} << steps, 60);
}

std::vector<SyncOperation> selectPushBatch(AppDatabase& db, const QDateTime& now,
                                           bool retryFailed) {
    const auto& outbox = db.syncOutbox();
    // Rows in conflict are in neither list, so they are not sent again from here.
    const std::vector<QString> statuses =
        retryFailed ? std::vector<QString>{status::kPending, status::kFailed}
                    : std::vector<QString>{status::kPending};
    // retryFailed does not cut a back-off short: a failed row whose retryAfter still lies ahead is
    // left out. The rowid settles equal createdAt values, which could otherwise come out in either
    // order.
    return db.select(outbox)
        .where(outbox.status.isIn(statuses) &&
               (outbox.retryAfter.isNull() || outbox.retryAfter.lessOrEqual(now)))
        .orderBy({outbox.createdAt.asc(), {QStringLiteral("rowid"), false}})
        .limit(kPushBatchSize)
        .get();
}

Json operationObject(const SyncOperation& row) {
    Json payload = parseJson(row.payloadJson);
    // An array, number or null payload stops here, and the message carries the operation id so
    // that the row can be found.
    if (!payload.is_object())
        throw FormatException(QStringLiteral("The payload of outbox row %1 is not a JSON object.")
                                  .arg(row.operationId));
    Json op = Json::object();
    op["operation_id"] = row.operationId;
    op["entity_type"] = row.entityType;
    op["entity_id"] = row.entityId;
    op["action"] = row.action;
    op["base_version"] = row.baseVersion;
    op["occurred_at"] = keys::localIsoText(row.occurredAt);
    op["payload"] = std::move(payload);
    return op;
}

// Table names are spliced into SQL text because a name cannot be a bound parameter, so this fixed
// list decides what may appear there. The four document types share one table.
std::optional<QString> markedTable(const QString& entityType) {
    static const QHash<QString, QString> tables{
        {entity_type::kProduct, QStringLiteral("products")},
        {entity_type::kParty, QStringLiteral("parties")},
        {entity_type::kCategory, QStringLiteral("categories")},
        {document_type::kSale, QStringLiteral("documents")},
        {document_type::kPurchase, QStringLiteral("documents")},
        {document_type::kSaleReturn, QStringLiteral("documents")},
        {document_type::kPurchaseReturn, QStringLiteral("documents")},
        {entity_type::kExpense, QStringLiteral("expenses")},
        {entity_type::kCustomerPayment, QStringLiteral("customer_payments")},
        {entity_type::kCustomerDebt, QStringLiteral("customer_debts")},
        {entity_type::kPurchaseOrder, QStringLiteral("purchase_orders")},
        {entity_type::kSupplierPayment, QStringLiteral("supplier_payments")},
    };
    const auto it = tables.find(entityType);
    if (it == tables.end()) return std::nullopt;
    return *it;
}

// True means that the type has a table, not that a row was changed: an id that matches nothing
// passes silently. Without a version the stored one is left as it is.
bool markEntity(AppDatabase& db, const QString& entityType, const QString& entityId,
                const QString& status, std::optional<int64_t> version) {
    const auto table = markedTable(entityType);
    if (!table) return false;
    // The table name comes from the fixed list above, never from the server.
    if (version)
        db.customWrite(
            QStringLiteral("UPDATE %1 SET sync_status = ?, version = ? WHERE id = ?").arg(*table),
            {status, *version, entityId}, {{*table, db::UpdateKind::Update}});
    else
        db.customWrite(QStringLiteral("UPDATE %1 SET sync_status = ? WHERE id = ?").arg(*table),
                       {status, entityId}, {{*table, db::UpdateKind::Update}});
    return true;
}

void applyPushResult(AppDatabase& db, const Clock& clock, const SyncOperation& sent,
                     const Json& result) {
    const QString& operationId = sent.operationId;
    const auto& outbox = db.syncOutbox();
    db.transaction([&] {
        const QString status = keys::text(result, "status");
        // The row is looked up again because the outbox may have changed since the batch was read.
        const auto row =
            db.select(outbox).where(outbox.operationId.equals(operationId)).getSingleOrNull();
        if (!row) {
            // Replaced by a newer edit while in flight.
            const auto version = result.find("server_version");
            if ((status == result::kAccepted || status == result::kDuplicate) &&
                version != result.end() && !version->is_null())
                recordInFlightVersion(db, sent, keys::integer(result, "server_version"));
            return;
        }
        // A duplicate is handled like an acceptance: the operation needs no further sending.
        if (status == result::kAccepted || status == result::kDuplicate) {
            // The delete comes before the search for other rows; in the other order this row would
            // find itself and the entity would not be marked synced.
            db.deleteWhere(outbox, outbox.operationId.equals(operationId));
            const bool othersRemain = db.select(outbox)
                                          .where(outbox.entityType.equals(row->entityType) &&
                                                 outbox.entityId.equals(row->entityId))
                                          .limit(1)
                                          .getSingleOrNull()
                                          .has_value();
            // With two rows queued for an entity, accepting the first leaves its status alone. The
            // table test comes first because the version argument is read before markEntity could
            // decline the type, so types without a table need no "server_version".
            if (!othersRemain && markedTable(row->entityType))
                markEntity(db, row->entityType, row->entityId, status::kSynced,
                           keys::integer(result, "server_version"));
        } else if (status == result::kConflict) {
            SyncOutboxCompanion conflict;
            conflict.status = status::kConflict;
            // The error text carries the server's version, for example server_version_conflict:7.
            conflict.lastError = std::optional<QString>(QStringLiteral("server_version_conflict:") +
                                                        versionText(result));
            conflict.updatedAt = clock.nowUtc();
            db.update(outbox, conflict, outbox.operationId.equals(operationId));
            // No version is passed, so the entity keeps the one it had.
            markEntity(db, row->entityType, row->entityId, status::kConflict);
        } else {
            // The row stays to be sent again, but not for ever.
            countAttempt(db, clock, operationId, QStringLiteral("unknown_result:") + status);
        }
    });
}

void applyPushResults(AppDatabase& db, const Clock& clock, const std::vector<SyncOperation>& batch,
                      const Json& answer) {
    const Json& results = keys::array(answer, "results");
    QHash<QString, const SyncOperation*> sent;
    // The map holds pointers into `batch`, which stays unchanged for the whole call.
    for (const SyncOperation& row : batch) sent.insert(row.operationId, &row);
    QSet<QString> answered;
    for (const Json& result : results) {
        if (!result.is_object())
            throw FormatException(QStringLiteral("A push result is not a JSON object."));
        const QString operationId = keys::text(result, "operation_id");
        const auto it = sent.constFind(operationId);
        if (it == sent.cend() || answered.contains(operationId)) {
            platform::appendLogLine(
                (it == sent.cend()
                     ? QStringLiteral(
                           "Push result ignored: operation %1 was not in the batch sent.")
                     : QStringLiteral("Push result ignored: operation %1 was answered twice."))
                    .arg(operationId));
            continue;
        }
        applyPushResult(db, clock, **it, result);
        // Noted only after the result was applied; a second result for the same id is then
        // skipped.
        answered.insert(operationId);
    }
    // Reached only when no result threw, so an answer that breaks off part way costs the remaining
    // rows no attempt.
    for (const SyncOperation& row : batch)
        if (!answered.contains(row.operationId))
            countAttempt(db, clock, row.operationId, QStringLiteral("missing_result"));
}

}  // namespace tavro::sync
