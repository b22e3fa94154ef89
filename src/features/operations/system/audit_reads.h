#pragma once

#include "core/database/app_database.h"
#include "features/operations/read_context.h"

#include <QObject>
#include <QString>

#include <optional>
#include <stop_token>
#include <vector>

namespace tavro {

// The longest list the audit panel shows.
inline constexpr int kAuditLogListLimit = 100;

// What the audit list is narrowed by: one exact action (none: every action) and a search text
// found in the description or the user name, whatever the letters' case.
struct AuditLogFilter {
    std::optional<QString> action;
    QString search;
    bool operator==(const AuditLogFilter&) const = default;
};

// The newest rows that pass a filter, newest first.
struct AuditLogMatches {
    AuditLogFilter filter;
    std::vector<LocalAuditLog> rows;
    // Every row of the log was looked at, so `rows` holds every match there is.
    bool complete = false;
};

// The search text as it is compared: surrounding blanks removed, in lower case.
QString auditSearchKey(const QString& search);

// The rule on one loaded row: the action is the filter's (or the filter has none), and the
// search key is empty or found in the lower-case description or user name.
bool auditRowMatches(const LocalAuditLog& row, const AuditLogFilter& filter);

// When `previous` saw every match of its filter and `next` can only keep fewer rows (the same
// action or a narrower one, a search key that contains the previous one), the matches of `next`
// taken from `previous` without reading the log again; else none.
std::optional<AuditLogMatches> narrowedMatches(const AuditLogMatches& previous,
                                               const AuditLogFilter& next,
                                               int limit = kAuditLogListLimit);

// The audit log as the settings page lists it.
class AuditReads {
  public:
    explicit AuditReads(ReadContext context);

    // The first `limit` rows that pass `filter`, newest `created_at` first and, within one
    // second, the later-written row first. Reads the log in pages, newest first, and stops at
    // `limit` matches; rows that match rarely are then looked for in one pass over the rest.
    // A requested stop ends the read early with an incomplete result.
    AuditLogMatches latestMatches(const AuditLogFilter& filter, int limit = kAuditLogListLimit,
                                  std::stop_token stop = {});

    // Emits changed() at once and again after every write to the audit log.
    db::WatchBase* watchChanges(QObject* parent = nullptr);

  private:
    ReadContext context_;
};

}  // namespace tavro
