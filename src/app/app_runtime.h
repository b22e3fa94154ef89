#pragma once

#include "core/sync/sync_policy.h"

#include <QString>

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

// The composition root: creates the shared services in their fixed order, runs their start-up
// work and holds them for the life of the process. Each service is set once; setting one twice,
// or reading one before it is set, is a StateError that names it.
class AppRuntime {
  public:
    AppRuntime() = delete;

    // The start-up sequence, once per process; a second call after a success returns at once.
    // Throws the first failure; the services stored before it stay stored.
    static void initialize();
    static bool initialized();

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
