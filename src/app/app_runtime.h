#pragma once

#include "core/sync/sync_policy.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavro {

class AppDatabase;
class AuthService;
class ProductRepository;
class OperationsRepository;
class SyncEngine;
namespace platform {
class InstallationSettings;
}

// What the start-up sequence tells as it goes, from the thread it runs on: each step as it
// begins (its index in AppRuntime::startupSteps()), and a start-up backup that failed, which no
// longer stops the start-up. Either may be empty.
struct StartupReport {
    std::function<void(int step)> stepStarted;
    std::function<void(const QString& error)> backupFailed;
};

// The composition root: creates the shared services in their fixed order, runs their start-up
// work and holds them for the life of the process. Each service is set once; setting one twice,
// or reading one before it is set, is a StateError that names it.
class AppRuntime {
  public:
    AppRuntime() = delete;

    // The start-up sequence, once per process; a second call after a success returns at once.
    // Throws the first failure; the services stored before it stay stored. A start-up backup
    // that fails goes to `report` (to the error output without one) and the sequence goes on.
    static void initialize(const StartupReport& report = {});
    // initialize in two halves: the database, sign-in, catalogue and operations with their
    // start-up work, safe on any thread, then on the user-interface thread the sync engine,
    // which owns a thread and timers of its own.
    static void openServices(const StartupReport& report = {});
    static void startServices(const StartupReport& report = {});
    static bool initialized();

    // What each step of the start-up does, as the start-up view shows it.
    static const QStringList& startupSteps();

    static AppDatabase& database();
    static AuthService& auth();
    static ProductRepository& products();
    static OperationsRepository& operations();
    // Set only when the installation names a sync server and a device.
    static SyncEngine& sync();
    static bool hasSync();
    static std::shared_ptr<platform::InstallationSettings> installationSettings();

    static void setDatabase(std::unique_ptr<AppDatabase> database);
    static void setAuth(std::unique_ptr<AuthService> auth);
    static void setProducts(std::unique_ptr<ProductRepository> products);
    static void setOperations(std::unique_ptr<OperationsRepository> operations);
    static void setSync(std::unique_ptr<SyncEngine> sync);
};

}  // namespace tavro
