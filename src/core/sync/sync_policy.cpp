/*
 * Turns the settings texts of the sync policy into a SyncPolicy, with parseSeconds vetting the
 * interval text and readSyncPolicy filling in a default for an absent key and clamping the seconds
 * to the engine's range.
 */
#include "core/sync/sync_policy.h"

#include "core/sync/sync_engine.h"

#include <algorithm>
#include <cstdint>

namespace tavro {

namespace {

// The interval text as seconds: an optionally signed decimal integer that fits 64 bits.
std::optional<int64_t> parseSeconds(const QString& text) {
    const QString trimmed = text.trimmed();
    qsizetype digitsFrom = 0;
    if (trimmed.startsWith(u'-') || trimmed.startsWith(u'+')) digitsFrom = 1;
    if (trimmed.size() == digitsFrom) return std::nullopt;
    for (qsizetype i = digitsFrom; i < trimmed.size(); ++i) {
        if (trimmed[i] < u'0' || trimmed[i] > u'9') return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace

SyncPolicy readSyncPolicy(const std::function<std::optional<QString>(const QString&)>& getSetting) {
    const auto text = [&](const char* key) {
        return getSetting(QString::fromLatin1(key)).value_or(QStringLiteral("true"));
    };
    SyncPolicy policy;
    const std::optional<QString> intervalText = getSetting(QStringLiteral("sync_interval_seconds"));
    // Unreadable text falls back to 60 before the clamp, while a readable number moves to the
    // nearest limit: "5" gives 15 and "100000" gives 86400, but a row of twenty nines overflows 64
    // bits and gives 60.
    const int64_t seconds = parseSeconds(intervalText.value_or(QStringLiteral("60"))).value_or(60);
    policy.interval = std::chrono::seconds(std::clamp<int64_t>(
        seconds, SyncEngine::kMinimumInterval.count(), SyncEngine::kMaximumInterval.count()));
    // Just the exact text "true" switches on: "TRUE" or "1" reads as off, an absent key as on.
    policy.enabled = text("sync_enabled") == QLatin1String("true");
    policy.syncOnStart = text("sync_on_start") == QLatin1String("true");
    policy.retryFailed = text("sync_retry_failed") == QLatin1String("true");
    return policy;
}

}  // namespace tavro
