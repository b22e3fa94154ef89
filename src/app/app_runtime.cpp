/*
 * Brings the application's services up in a fixed order and holds them for the whole process. Each
 * service sits in a set-once field that the static accessors read, so asking for one before its
 * step has run throws StateError. Start-up has two halves: openServices makes the database, users,
 * repositories, ledger and backup, and startServices adds synchronization and marks the runtime as
 * initialized. Both halves use one id generator and one clock, kept in function-level statics
 * between them.
 */
#include "app/app_runtime.h"

#include "core/auth/auth_service.h"
#include "core/clock.h"
#include "core/database/app_database.h"
#include "core/errors.h"
#include "core/platform/installation_settings.h"
#include "core/sync/change_appliers.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_engine.h"
#include "core/uuid.h"
#include "features/operations/operations_repository.h"
#include "features/operations/system/backup_service.h"
#include "features/operations/system/settings_service.h"
#include "features/operations/write/journal_service.h"
#include "features/products/product_repository.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <mutex>

namespace tavro {

namespace {

// A service field that is set once. The service is never destroyed: the process has no orderly
// shutdown, and tearing down the database worker during static destruction would race it.
template <class T>
class SetOnce {
  public:
    // Only the pointer is kept, so the name has to be a string literal or live as long.
    explicit SetOnce(const char* name) : name_(name) {}

    // On a second call the exception leaves the first service in place, and the rejected one is
    // destroyed with the argument. Ownership is released only after the check.
    void set(std::unique_ptr<T> value) {
        std::lock_guard lock(mutex_);
        if (value_) throw StateError(QStringLiteral("AppRuntime.%1 is already set.").arg(name_));
        value_ = value.release();
    }
    // The reference stays valid after the lock is released, because a stored service is neither
    // replaced nor deleted. The lock covers the pointer, not the use of the service.
    T& get() const {
        std::lock_guard lock(mutex_);
        if (!value_) throw StateError(QStringLiteral("AppRuntime.%1 is not set.").arg(name_));
        return *value_;
    }
    bool isSet() const {
        std::lock_guard lock(mutex_);
        return value_ != nullptr;
    }

  private:
    const char* name_;
    mutable std::mutex mutex_;
    T* value_ = nullptr;
};

// There is one holder for each type T, not for each name: two fields of the same type would share
// a holder and the name it was first given.
template <class T>
SetOnce<T>& field(const char* name) {
    static auto* value = new SetOnce<T>(name);
    return *value;
}
SetOnce<AppDatabase>& databaseField() {
    return field<AppDatabase>("database");
}
SetOnce<AuthService>& authField() {
    return field<AuthService>("auth");
}
SetOnce<ProductRepository>& productsField() {
    return field<ProductRepository>("products");
}
SetOnce<OperationsRepository>& operationsField() {
    return field<OperationsRepository>("operations");
}
SetOnce<SyncEngine>& syncField() {
    return field<SyncEngine>("sync");
}
// Null until seedAuth has loaded the settings; createSync dereferences it, so it must come later.
std::shared_ptr<platform::InstallationSettings>& installation() {
    static auto* settings = new std::shared_ptr<platform::InstallationSettings>;
    return *settings;
}
// Set near the end of startServices and not cleared here, so it turns the later calls of both
// halves into no-ops.
std::atomic<bool> initializedFlag{false};

void printLine(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

// --- the start-up steps, in their order ----------------------------------------------------

void openDatabase(const std::shared_ptr<Clock>& clock) {
    // Stored first, because the statement below reaches the database through the field.
    AppRuntime::setDatabase(std::make_unique<AppDatabase>(AppDatabase::openConnection(), clock));
    // The first statement opens the file and creates or migrates the schema.
    AppRuntime::database().customSelect(QStringLiteral("SELECT 1"));
}

void seedAuth(const std::shared_ptr<UuidGenerator>& uuid, const std::shared_ptr<Clock>& clock) {
    // Loaded before the AuthService is made, which takes the settings in its constructor.
    installation() = platform::InstallationSettings::load();
    AppRuntime::setAuth(
        std::make_unique<AuthService>(AppRuntime::database(), uuid, clock, installation()));
    AppRuntime::auth().ensureSeeded();
}

// Takes the auth service by accessor, so seedAuth must have run; the same holds for
// createOperations.
void createProducts(const std::shared_ptr<UuidGenerator>& uuid,
                    const std::shared_ptr<Clock>& clock) {
    AppRuntime::setProducts(std::make_unique<ProductRepository>(AppRuntime::database(), uuid,
                                                                AppRuntime::auth(), clock));
}

void createOperations(const std::shared_ptr<UuidGenerator>& uuid,
                      const std::shared_ptr<Clock>& clock) {
    AppRuntime::setOperations(std::make_unique<OperationsRepository>(AppRuntime::database(), uuid,
                                                                     AppRuntime::auth(), clock));
}

// A failed backup leaves the data as it was and the last backup where it is: the shop can go on
// selling, so it is told instead of being locked out of its own program.
void makeDueBackup(const StartupReport& report) {
    // This is the only start-up step whose exceptions stop here; a failure in any other leaves the
    // calling half. Without a backupFailed callback the text goes to stderr.
    try {
        AppRuntime::operations().backup().ensureScheduledBackup();
    } catch (...) {
        const QString error = errorText(std::current_exception());
        if (report.backupFailed)
            report.backupFailed(error);
        else
            printLine(error);
    }
}

// The engine exists only when the installation names a server and a device.
void createSync(const std::shared_ptr<UuidGenerator>& uuid, const std::shared_ptr<Clock>& clock) {
    const auto& settings = *installation();
    if (settings.syncBaseUrl().isEmpty() || settings.deviceId().isEmpty()) {
        printLine(
            QStringLiteral("Sync is off: no sync server address or device id is set "
                           "(%1 and %2, or %3 and %4).")
                .arg(QString::fromLatin1(platform::InstallationSettings::kSyncBaseUrlKey),
                     QString::fromLatin1(platform::InstallationSettings::kDeviceIdKey),
                     QString::fromLatin1(platform::InstallationSettings::kSyncBaseUrlVariable),
                     QString::fromLatin1(platform::InstallationSettings::kDeviceIdVariable)));
        // The sync field stays unset, so hasSync() is false, startSync returns at once and sync()
        // throws. The device token is not part of this test.
        return;
    }
    auto api = std::make_unique<SyncApi>(settings.syncBaseUrl(), settings.deviceId(),
                                         settings.deviceToken());
    // The engine goes into its field before its appliers are registered, since they are reached
    // through sync(). This is also why it is not started here but in startSync.
    AppRuntime::setSync(
        std::make_unique<SyncEngine>(AppRuntime::database(), std::move(api), clock));
    // Every pulled change type has its applier before the first cycle can run.
    sync::registerChangeAppliers(
        AppRuntime::sync().appliers(),
        {AppRuntime::database(), clock, uuid, AppRuntime::operations().businessNumbers()});
}

// The interval from the settings is forced into the engine's limits: below the minimum it becomes
// the minimum, above the maximum the maximum. The engine is started even when the policy is not
// enabled, and gets that flag as an argument.
void startSync(const SyncPolicy& policy) {
    if (!AppRuntime::hasSync()) return;
    SyncEngine& engine = AppRuntime::sync();
    const auto interval =
        std::clamp(policy.interval, SyncEngine::kMinimumInterval, SyncEngine::kMaximumInterval);
    engine.start(interval, policy.enabled, policy.syncOnStart, policy.retryFailed);
}

// The values are positions in startupSteps(): kPostLedger is 2 and names the third text. A new
// step has to be added at the same place in both.
enum Step { kOpenDatabase, kSeedAuth, kPostLedger, kBackup, kSync };

void report(const StartupReport& r, Step step) {
    if (r.stepStarted) r.stepStarted(step);
}

// Made in the first half, used in the second.
std::shared_ptr<UuidGenerator>& sharedUuid() {
    static auto* uuid = new std::shared_ptr<UuidGenerator>;
    return *uuid;
}
std::shared_ptr<Clock>& sharedClock() {
    static auto* clock = new std::shared_ptr<Clock>;
    return *clock;
}

}  // namespace

// The texts shown for each step, in the order of Step; stepStarted receives the index into this
// list.
const QStringList& AppRuntime::startupSteps() {
    static const QStringList steps{
        QStringLiteral("فتح قاعدة البيانات وتجهيز فهارسها وإجمالياتها"),
        QStringLiteral("تجهيز المستخدمين والصلاحيات"),
        QStringLiteral("ترحيل القيود المحاسبية"),
        QStringLiteral("النسخة الاحتياطية اليومية"),
        QStringLiteral("تشغيل المزامنة"),
    };
    return steps;
}

void AppRuntime::initialize(const StartupReport& r) {
    if (initializedFlag) return;
    openServices(r);
    startServices(r);
}

// Runs once: the guard looks at a flag that only startServices sets, so a second call between the
// two halves reaches setDatabase and throws. The order is fixed by the accessors, as each step
// uses services stored by earlier ones.
void AppRuntime::openServices(const StartupReport& r) {
    if (initializedFlag) return;
    const std::shared_ptr<UuidGenerator> uuid = UuidGenerator::random();
    const std::shared_ptr<Clock> clock = Clock::system();
    sharedUuid() = uuid;
    sharedClock() = clock;

    report(r, kOpenDatabase);
    openDatabase(clock);
    recordPendingRestore(database(), *uuid);
    report(r, kSeedAuth);
    seedAuth(uuid, clock);
    createProducts(uuid, clock);
    createOperations(uuid, clock);
    report(r, kPostLedger);
    // Needs the operations repository. An exception here ends the start-up before the backup is
    // tried.
    operations().journal().ensureAccountingLedger();
    report(r, kBackup);
    makeDueBackup(r);
}

// Needs openServices to have finished: the generator, the clock, the installation settings and the
// operations repository all come from there.
void AppRuntime::startServices(const StartupReport& r) {
    if (initializedFlag) return;
    report(r, kSync);
    createSync(sharedUuid(), sharedClock());
    // Read through the operations repository, and also when there is no engine to use it.
    const SyncPolicy policy =
        readSyncPolicy([](const QString& key) { return operations().settings().getSetting(key); });

    // Set before the engine starts, so work it begins already finds initialized() true. If an
    // earlier line throws, the flag stays false.
    initializedFlag = true;
    startSync(policy);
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
ProductRepository& AppRuntime::products() {
    return productsField().get();
}
OperationsRepository& AppRuntime::operations() {
    return operationsField().get();
}
SyncEngine& AppRuntime::sync() {
    return syncField().get();
}
// The check to make before sync(), which throws on an installation without a server address or
// device id.
bool AppRuntime::hasSync() {
    return syncField().isSet();
}
std::shared_ptr<platform::InstallationSettings> AppRuntime::installationSettings() {
    return installation();
}

// The setters take ownership for the rest of the process, and a second call for the same service
// throws.
void AppRuntime::setDatabase(std::unique_ptr<AppDatabase> database) {
    databaseField().set(std::move(database));
}
void AppRuntime::setAuth(std::unique_ptr<AuthService> auth) {
    authField().set(std::move(auth));
}
void AppRuntime::setProducts(std::unique_ptr<ProductRepository> products) {
    productsField().set(std::move(products));
}
void AppRuntime::setOperations(std::unique_ptr<OperationsRepository> operations) {
    operationsField().set(std::move(operations));
}
void AppRuntime::setSync(std::unique_ptr<SyncEngine> sync) {
    syncField().set(std::move(sync));
}

}  // namespace tavro
