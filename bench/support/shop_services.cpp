/*
 * Builds the surroundings a benchmark runs in: a private copy of the shop file, the application's
 * services over it and a second SQLite handle. The constructor works upwards from the file to the
 * repository, each service taking the ones made before it, and the destructor goes back down
 * before it deletes the directory.
 */
#include "bench/support/shop_services.h"

#include "bench/support/shop_file_generator.h"
#include "core/auth/password_hasher.h"
#include "core/uuid.h"

#include <QCoreApplication>
#include <QDir>

#include <stdexcept>

namespace tavro::bench {

std::unique_ptr<AuthService> signedInAdministrator(AppDatabase& db, std::shared_ptr<Clock> clock) {
    const QString password = QStringLiteral("Bench-Passw0rd!");
    const QString salt = makePasswordSalt();
    // Hash and salt go straight into the row before the login, so the login does not depend on the
    // password the file held.
    db.customStatement(QStringLiteral("UPDATE app_users SET password_hash = ?, password_salt = ? "
                                      "WHERE id = 'user-admin'"),
                       {hashPassword(password, salt), salt});
    auto auth =
        std::make_unique<AuthService>(db, UuidGenerator::random(), std::move(clock), nullptr);
    auth->login(QStringLiteral("admin"), password);
    return auth;
}

ShopServices::ShopServices(const QString& benchName)
    : root(QDir::tempPath() + QStringLiteral("/tavro_%1_bench_%2")
                                  .arg(benchName)
                                  .arg(QCoreApplication::applicationPid())),
      clock(std::make_shared<FixedClock>(int64_t{1'735'000'000} * 1'000'000)) {
    // openConnection takes no path, so the profile has to be in place before it is called.
    live = preparePrivateProfile(root, cachedShopFile(factorFromEnvironment()));
    db = std::make_unique<AppDatabase>(AppDatabase::openConnection(), clock);
    db->customSelect(QStringLiteral("SELECT 1"));  // opens it: the before-open step runs
    auth = std::make_unique<AuthService>(*db, UuidGenerator::random(), clock, nullptr);
    repo = std::make_unique<OperationsRepository>(*db, UuidGenerator::random(), *auth, clock);
    if (sqlite3_open_v2(live.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        throw std::runtime_error("cannot open the shop file");
}

ShopServices::~ShopServices() {
    // Members are destroyed only after this body ends, so they are closed by hand here, users
    // before what they use, and the directory goes last.
    sqlite3_close_v2(raw);
    repo.reset();
    auth.reset();
    db.reset();
    QDir(root).removeRecursively();
}

}  // namespace tavro::bench
