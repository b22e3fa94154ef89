#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace tavro::platform {

// The settings of one installation that live outside the database: the sync server's base
// address, this device's id and token, and the administrator's first password until the
// administrator is seeded. They are kept in one file in the program's folder; a setting the
// file lacks is taken from the environment.
//
// The device token and the initial password are secrets: nothing here shows, logs or copies
// them anywhere but the file. On Linux the file must be readable by its owner only; on Windows
// the secrets are sealed with the user's data-protection key.
class InstallationSettings {
  public:
    // File keys and the environment variables that stand in for them.
    static constexpr const char* kSyncBaseUrlKey = "sync_base_url";
    static constexpr const char* kDeviceIdKey = "device_id";
    static constexpr const char* kDeviceTokenKey = "device_token";
    static constexpr const char* kInitialAdminPasswordKey = "initial_admin_password";
    static constexpr const char* kSyncBaseUrlVariable = "TAVRO_SYNC_BASE_URL";
    static constexpr const char* kDeviceIdVariable = "TAVRO_DEVICE_ID";
    static constexpr const char* kDeviceTokenVariable = "TAVRO_DEVICE_TOKEN";
    static constexpr const char* kInitialAdminPasswordVariable = "TAVRO_INITIAL_ADMIN_PASSWORD";

    // programDataDir() joined with "installation.json".
    static QString defaultFilePath();

    // Reads the file at `filePath` (a missing file holds nothing) and then the environment.
    // Throws StateError when the file cannot be read, is no JSON object, holds a value that is
    // not text, or (on Linux) can be read or written by anyone but its owner.
    static std::shared_ptr<InstallationSettings> load(const QString& filePath);
    static std::shared_ptr<InstallationSettings> load() { return load(defaultFilePath()); }

    InstallationSettings(const InstallationSettings&) = delete;
    InstallationSettings& operator=(const InstallationSettings&) = delete;

    const QString& filePath() const { return filePath_; }

    // Empty when neither the file nor the environment gives one.
    QString syncBaseUrl() const;
    QString deviceId() const;
    QString deviceToken() const;
    std::optional<QString> initialAdminPassword() const;

    // Forgets the initial password and removes it from the file (rewritten owner-only).
    // Called once the administrator exists; a value from the environment is only forgotten.
    void discardInitialAdminPassword();

  private:
    explicit InstallationSettings(QString filePath) : filePath_(std::move(filePath)) {}

    QString filePath_;
    mutable std::mutex mutex_;
    QString syncBaseUrl_;
    QString deviceId_;
    QString deviceToken_;
    std::optional<QString> initialAdminPassword_;
};

}  // namespace tavro::platform
