/*
 * Applies a page of pulled changes in up to two passes. applyPullPage first runs the whole page
 * and its cursor in one transaction; if that throws, it undoes the files and hands the page to
 * applyChangeByChange, which isolates the changes that fail. Both passes send changes through
 * applyRemoteChange, which finds the applier in ChangeAppliers. The transaction covers the rows
 * but not the files, so the shared PageFiles is committed after it or rolled back by hand. Changes
 * left out are audited inside the transaction and logged once it has committed.
 */
#include "core/sync/pull.h"

#include "core/domain/document_types.h"
#include "core/domain/entity_types.h"
#include "core/domain/statuses.h"
#include "core/errors.h"
#include "core/platform/app_log.h"
#include "core/sync/json_keys.h"
#include "core/sync/sync_names.h"

namespace tavro::sync {

namespace {

const QString kSystemUser = QStringLiteral("مدير النظام");

// Runs inside the caller's transaction, so the cursor and the changes it covers are kept or lost
// together. The row must exist already: an update that does not touch exactly one row throws and
// undoes the page.
void storeCursor(AppDatabase& db, const Clock& clock, const QString& nextCursor) {
    const auto& states = db.syncStates();
    const QDateTime now = clock.nowUtc();
    SyncStatesCompanion position;
    position.pullCursor = std::optional<QString>(nextCursor);
    position.lastPullAt = std::optional<QDateTime>(now);
    position.updatedAt = now;
    if (db.update(states, position, states.organizationId.equals(kOrganizationId)) != 1)
        throw StateError(QStringLiteral("The sync state row is missing."));
}

// The change's entity type and id, each none when it is not a text.
std::pair<std::optional<QString>, std::optional<QString>> entityOf(const Json& change) {
    // Must not throw on a malformed change, because it also names the changes that failed for
    // being malformed.
    const auto textAt = [&](const char* key) -> std::optional<QString> {
        if (!change.is_object()) return std::nullopt;
        const auto it = change.find(key);
        if (it == change.end() || !it->is_string()) return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    return {textAt("entity_type"), textAt("entity_id")};
}

// A copy of a change fit for the log: secrets and file bytes replaced by a note.
Json loggable(const Json& value) {
    // Goes down through arrays and objects so that a secret nested in the payload is withheld too.
    // A "content_base64" text of 4000 characters becomes "[4000 characters of Base64]".
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& item : value) out.push_back(loggable(item));
        return out;
    }
    if (!value.is_object()) return value;
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& key = it.key();
        if (key == "password_hash" || key == "password_salt" || key == "pin_hash")
            out[key] = "[withheld]";
        else if (key == "content_base64" && it->is_string())
            out[key] = "[" + std::to_string(it->get_ref<const std::string&>().size()) +
                       " characters of Base64]";
        else
            out[key] = loggable(*it);
    }
    return out;
}

// Points into the page's JSON, so the page must outlive it.
struct LeftOut {
    const Json* change;
    QString error;
};

void auditLeftOut(AppDatabase& db, UuidGenerator& uuid, const QDateTime& now, const LeftOut& left) {
    const auto [type, id] = entityOf(*left.change);
    const LocalAuditLog row{
        uuid.v4(),
        kLeftOutAuditAction,
        type.value_or(QStringLiteral("sync_change")),
        id,
        QStringLiteral("تُرك تغيير مستلم من الخادم تعذر تطبيقه: %1 %2 (%3)")
            .arg(type.value_or(QStringLiteral("?")), id.value_or(QStringLiteral("?")), left.error),
        kSystemUser,
        now};
    db.insert(db.auditLogs(), row);
}

void logLeftOut(const LeftOut& left) {
    const auto [type, id] = entityOf(*left.change);
    platform::appendLogLine(
        QStringLiteral("A pulled change was left out (%1 %2): %3 The change: %4")
            .arg(type.value_or(QStringLiteral("?")), id.value_or(QStringLiteral("?")), left.error,
                 QString::fromStdString(loggable(*left.change).dump())));
}

// The page again, change by change, each in its own savepoint. A change may have failed only
// because a record later in the page was not there yet: the failed ones go again while that
// helps, except one whose entity a later change of the page has written since.
std::vector<LeftOut> applyChangeByChange(AppDatabase& db, const Clock& clock,
                                         const ChangeAppliers& appliers, const Json& changes,
                                         const QString& nextCursor) {
    PageFiles& files = appliers.files();
    std::vector<LeftOut> leftOut;
    // Deferred reference checks are not switched on for this pass, so a missing reference can fail
    // at the change that makes it, where the savepoint undoes that change alone.
    db.transaction([&] {
        const size_t count = changes.size();
        std::vector<std::pair<std::optional<QString>, std::optional<QString>>> entities;
        entities.reserve(count);
        for (const Json& change : changes) entities.push_back(entityOf(change));
        std::vector<bool> applied(count, false);
        std::vector<QString> errors(count);
        const auto attempt = [&](size_t i) {
            const size_t mark = files.mark();
            try {
                db.transaction([&] { applyRemoteChange(db, appliers, changes[i]); });
                applied[i] = true;
                return true;
            } catch (...) {
                // The savepoint has already undone the rows; the files written since the mark must
                // be removed separately.
                files.rollbackTo(mark);
                errors[i] = errorText(std::current_exception());
                return false;
            }
        };
        // If changes 2 and 5 write the same entity, 2 failed and 5 was applied, another try of 2
        // could put older data over newer. A change without a readable type or id is not held back
        // by this.
        const auto writtenLater = [&](size_t i) {
            if (!entities[i].first || !entities[i].second) return false;
            for (size_t j = i + 1; j < count; ++j)
                if (applied[j] && entities[j] == entities[i]) return true;
            return false;
        };
        std::vector<size_t> failed;
        for (size_t i = 0; i < count; ++i)
            if (!attempt(i)) failed.push_back(i);
        // Goes on while a round applies at least one change, so it ends. If change 0 needs 1 and 1
        // needs 2, the first pass applies 2, the first round applies 1 and the second applies 0.
        for (bool progress = !failed.empty(); progress;) {
            progress = false;
            std::vector<size_t> still;
            for (size_t i : failed) {
                if (!writtenLater(i) && attempt(i))
                    progress = true;
                else
                    still.push_back(i);
            }
            failed.swap(still);
        }
        const QDateTime now = clock.nowUtc();
        for (size_t i : failed) {
            leftOut.push_back({&changes[i], errors[i]});
            auditLeftOut(db, appliers.uuid(), now, leftOut.back());
        }
        // The cursor moves past the changes left out as well, so the same page does not stop the
        // pull again.
        storeCursor(db, clock, nextCursor);
    });
    return leftOut;
}

}  // namespace

bool RemoteChange::isDelete() const {
    return action == action::kDelete;
}

// Read on demand, so a type whose applier does not ask for a version may come without one.
int64_t RemoteChange::version() const {
    return keys::integer(raw, "version");
}

// Adding a type a second time replaces its applier.
void ChangeAppliers::add(const QString& entityType, ChangeApplier applier) {
    appliers_.insert(entityType, std::move(applier));
}

void ChangeAppliers::add(const QStringList& entityTypes, const ChangeApplier& applier) {
    for (const QString& type : entityTypes) add(type, applier);
}

// The pointer leads into the hash, so it must not be kept across a later add.
const ChangeApplier* ChangeAppliers::find(const QString& entityType) const {
    const auto it = appliers_.constFind(entityType);
    return it == appliers_.cend() ? nullptr : &*it;
}

// An equal version is not newer: with 5 held, a change at 5 is refused and one at 6 is applied.
bool isNewerThanLocal(std::optional<int64_t> localVersion, int64_t changeVersion) {
    return !localVersion || changeVersion > *localVersion;
}

bool isArchivableType(const QString& entityType) {
    static const QSet<QString> types{
        entity_type::kProduct,          entity_type::kCategory,   entity_type::kParty,
        document_type::kSale,           document_type::kPurchase, document_type::kSaleReturn,
        document_type::kPurchaseReturn, entity_type::kExpense};
    return types.contains(entityType);
}

// An absent value leaves the column alone, while a present but empty one writes null. The two must
// not be mixed up, or changes without the key would restore archived rows.
db::Value<std::optional<QDateTime>> archivedAt(const RemoteChange& change, const Json& payload,
                                               const QDateTime& now) {
    if (change.isDelete()) return std::optional<QDateTime>(now);
    const auto it = payload.find("deleted_at");
    if (it == payload.end()) return db::Value<std::optional<QDateTime>>::absent();
    if (it->is_null()) return std::optional<QDateTime>();
    if (const auto time = keys::date(*it)) return std::optional<QDateTime>(*time);
    return db::Value<std::optional<QDateTime>>::absent();
}

void applyRemoteChange(AppDatabase& db, const ChangeAppliers& appliers, const Json& change) {
    if (!change.is_object())
        throw FormatException(QStringLiteral("A pulled change is not a JSON object."));
    const QString entityType = keys::text(change, "entity_type");
    const QString entityId = keys::text(change, "entity_id");

    // A local change of the entity still waits (or conflicts): the server's copy would
    // overwrite it. The cursor moves past this change all the same.
    const auto& outbox = db.syncOutbox();
    if (db.select(outbox)
            .where(outbox.entityType.equals(entityType) && outbox.entityId.equals(entityId))
            .limit(1)
            .getSingleOrNull())
        return;

    const ChangeApplier* applier = appliers.find(entityType);
    if (!applier) return;
    const Json& payload = keys::object(change, "payload");
    const auto action = change.find("action");
    // A missing action, or one that is not text, becomes an empty string and so does not count as
    // a delete.
    const RemoteChange remote{entityType, entityId,
                              action != change.end() && action->is_string()
                                  ? QString::fromStdString(action->get<std::string>())
                                  : QString(),
                              change, &appliers.files()};
    (*applier)(remote, payload);
}

bool applyPullPage(AppDatabase& db, const Clock& clock, const ChangeAppliers& appliers,
                   const Json& page) {
    // Both keys are read before the transaction starts, so a page without them fails as a whole
    // and is not retried change by change.
    const Json& changes = keys::array(page, "changes");
    const QString nextCursor = keys::text(page, "next_cursor");
    PageFiles& files = appliers.files();
    std::vector<LeftOut> leftOut;
    try {
        db.transaction([&] {
            // References are checked at the commit: the order inside a page does not matter.
            db.customStatement(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
            for (const Json& change : changes) applyRemoteChange(db, appliers, change);
            storeCursor(db, clock, nextCursor);
        });
        // Waits for the database commit, which can itself fail on a deferred reference; existing
        // files must not be replaced before that.
        files.commit();
    } catch (...) {
        // Clears the first pass's files before the second pass writes them again.
        files.rollback();
        try {
            leftOut = applyChangeByChange(db, clock, appliers, changes, nextCursor);
        } catch (...) {
            files.rollback();
            throw;
        }
        files.commit();
    }
    for (const LeftOut& left : leftOut) logLeftOut(left);
    return keys::boolean(page, "has_more");
}

std::optional<QString> storedPullCursor(AppDatabase& db) {
    const auto& states = db.syncStates();
    const auto state =
        db.select(states).where(states.organizationId.equals(kOrganizationId)).getSingleOrNull();
    if (!state) throw StateError(QStringLiteral("The sync state row is missing."));
    // An empty result means the row holds no cursor, which is not the same as the missing row that
    // throws above.
    return state->pullCursor;
}

}  // namespace tavro::sync
