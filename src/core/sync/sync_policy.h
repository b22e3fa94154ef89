#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace tavro {

// The four settings keys of the sync policy.
namespace sync_policy_key {
inline const QString kEnabled = QStringLiteral("sync_enabled");
inline const QString kOnStart = QStringLiteral("sync_on_start");
inline const QString kInterval = QStringLiteral("sync_interval_seconds");
inline const QString kRetryFailed = QStringLiteral("sync_retry_failed");
}  // namespace sync_policy_key

// The sync policy as the start-up and the settings page read it from the settings table.
struct SyncPolicy {
    std::chrono::seconds interval{60};
    bool enabled = true;
    bool syncOnStart = true;
    bool retryFailed = true;
    bool operator==(const SyncPolicy&) const = default;
};

// Reads the four policy keys through `getSetting` (none when a key is absent), in their fixed
// order. The interval is a decimal integer, optionally signed; any other text counts as 60
// seconds. It is clamped to the engine's range here already.
SyncPolicy readSyncPolicy(const std::function<std::optional<QString>(const QString&)>& getSetting);

}  // namespace tavro
