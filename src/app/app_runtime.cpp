#include "app/app_runtime.h"

#include "core/auth/auth_service.h"
#include "core/clock.h"
#include "core/database/app_database.h"
#include "core/errors.h"
#include "core/platform/installation_settings.h"
#include "core/uuid.h"
#include "features/operations/backup_service.h"

#include <atomic>
#include <mutex>

namespace tavro {

namespace {

// A service field that is set once. The service is never destroyed: the process has no orderly
// shutdown, and tearing down the database worker during static destruction would race it.
template <class T>
class SetOnce {
  public:
    explicit SetOnce(const char* name) : name_(name) {}

    void set(std::unique_ptr<T> value) {
        std::lock_guard lock(mutex_);
        if (value_) throw StateError(QStringLiteral("AppRuntime.%1 is already set.").arg(name_));
        value_ = value.release();
    }
    T& get() const {
        std::lock_guard lock(mutex_);
        if (!value_) throw StateError(QStringLiteral("AppRuntime.%1 is not set.").arg(name_));
        return *value_;
    }

  private:
    const char* name_;
    mutable std::mutex mutex_;
    T* value_ = nullptr;
};

SetOnce<AppDatabase>& databaseField() {
    static auto* field = new SetOnce<AppDatabase>("database");
    return *field;
}
SetOnce<AuthService>& authField() {
    static auto* field = new SetOnce<AuthService>("auth");
    return *field;
}
std::shared_ptr<platform::InstallationSettings>& installation() {
    static auto* settings = new std::shared_ptr<platform::InstallationSettings>;
    return *settings;
}
std::atomic<bool> initializedFlag{false};

}  // namespace

void AppRuntime::initialize() {
    if (initializedFlag) return;
    const std::shared_ptr<UuidGenerator> uuid = UuidGenerator::random();
    const std::shared_ptr<Clock> clock = Clock::system();

    setDatabase(std::make_unique<AppDatabase>(AppDatabase::openConnection(), clock));
    // The first statement opens the file and creates or migrates the schema.
    database().customSelect(QStringLiteral("SELECT 1"));
    recordPendingRestore(database(), *uuid);

    installation() = platform::InstallationSettings::load();
    setAuth(std::make_unique<AuthService>(database(), uuid, clock, installation()));
    auth().ensureSeeded();

    initializedFlag = true;
}

bool AppRuntime::initialized() {
    return initializedFlag;
}

AppDatabase& AppRuntime::database() {
    return databaseField().get();
}
AuthService& AppRuntime::auth() {
    return authField().get();
}
std::shared_ptr<platform::InstallationSettings> AppRuntime::installationSettings() {
    return installation();
}

void AppRuntime::setDatabase(std::unique_ptr<AppDatabase> database) {
    databaseField().set(std::move(database));
}
void AppRuntime::setAuth(std::unique_ptr<AuthService> auth) {
    authField().set(std::move(auth));
}

}  // namespace tavro
