#pragma once

#include "core/auth/auth_service.h"
#include "core/clock.h"
#include "core/database/app_database.h"
#include "features/operations/operations_repository.h"

#include <QString>

#include <sqlite3.h>

#include <memory>

namespace tavro::bench {

// An authentication service over `db` signed in as the shop file's administrator (his
// password is set anew for it).
std::unique_ptr<AuthService> signedInAdministrator(AppDatabase& db, std::shared_ptr<Clock> clock);

// A private profile holding a copy of the shop file as the live database, the services over it
// at a fixed time, and a second, read-only handle for the hand-written statements.
struct ShopServices {
    explicit ShopServices(const QString& benchName);
    ~ShopServices();
    ShopServices(const ShopServices&) = delete;
    ShopServices& operator=(const ShopServices&) = delete;

    QString root;
    QString live;
    std::shared_ptr<FixedClock> clock;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<OperationsRepository> repo;
    sqlite3* raw = nullptr;
};

}  // namespace tavro::bench
