#pragma once

#include "core/auth/permissions.h"
#include "core/clock.h"
#include "core/database/app_database.h"
#include "core/json/payload.h"
#include "core/platform/installation_settings.h"
#include "core/uuid.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavro {

// Who is signed in: the account row as stored after the sign-in (or the latest own password
// change) and the permission codes of its active roles. Never changed in place.
struct AuthSession {
    LocalAppUser user;
    QSet<QString> permissions;
};

// An account as the users screen saves it.
struct SaveUserInput {
    std::optional<QString> id;        // absent: a new account
    QString username;                 // folded before use (see login)
    QString displayName;              // trimmed before use
    std::optional<QString> password;  // on an edit, absent or empty keeps the present one
    bool isActive = true;
    QStringList roleIds;  // replaces every link; its order is kept
};

// A live account with the names of its active roles, as the users screen lists it.
struct UserWithRoleNames {
    LocalAppUser user;
    QStringList roleNames;  // by name
};

// Sign-in, the signed-in session, permission checks, and the accounts, roles and grants with
// their outbox rows. Plain synchronous calls that throw on refusal; screens run them through
// runAsync. Password hashes are computed on the calling thread, never on the database worker.
class AuthService {
  public:
    // `settings` supplies the administrator's first password when the database is new.
    AuthService(AppDatabase& database, std::shared_ptr<UuidGenerator> uuid,
                std::shared_ptr<Clock> clock,
                std::shared_ptr<platform::InstallationSettings> settings);

    // Seeds the permissions, the system roles with their grants and the administrator when the
    // permissions table is empty; then drops the initial password from the installation file.
    // Throws StateError naming TAVRO_INITIAL_ADMIN_PASSWORD when a new database has none.
    void ensureSeeded();

    // The name is folded as on creation (compatibility forms, case). Throws
    // AuthenticationException with the sentence to show on refusal; an unknown name takes as
    // long as a wrong password. Attempts on one account wait for each other.
    std::shared_ptr<const AuthSession> login(const QString& username, const QString& password);
    void logout();
    // Null while signed out. Safe from any thread.
    std::shared_ptr<const AuthSession> session() const;

    bool can(Permission permission) const;
    // Throws AuthorizationException unless can(permission).
    void require(Permission permission) const;

    // The codes granted to the account through its active roles.
    QSet<QString> permissionsForUser(const QString& userId);
    void changeOwnPassword(const QString& currentPassword, const QString& newPassword);
    // The role ids of every link of the account, whatever the role's state.
    QStringList userRoleIds(const QString& userId);

    // Live accounts by display name.
    std::vector<LocalAppUser> users();
    // users(), each with its active roles' names, in one query.
    std::vector<UserWithRoleNames> usersWithRoleNames();
    // Active roles by name.
    std::vector<LocalRole> roles();
    // Every permission by module, then name.
    std::vector<LocalPermission> permissions();
    // The role's granted codes, in the order of permissions().
    QStringList rolePermissionCodes(const QString& roleId);

    // Both require Permission::UsersManage.
    void saveUser(const SaveUserInput& input);
    void saveRolePermissions(const QString& roleId, const QSet<QString>& codes);

    // Whether `database` holds a live, active account that holds "users.manage" through an
    // active role: without one nobody can sign in to manage the accounts.
    static bool hasActiveAdministrator(AppDatabase& database);

  private:
    void setSession(std::shared_ptr<const AuthSession> next);
    std::optional<LocalAppUser> findUserByName(const QString& normalizedName, bool liveOnly);
    // Inside a save's transaction: refuses a change that leaves no active account holding
    // "users.manage", since nothing in the program could then undo it.
    void ensureAnAdministratorRemains();
    bool userNameTaken(const QString& normalizedName, const std::optional<QString>& exceptId);
    // The outbox rule: drop the entity's waiting rows, add one "pending" upsert.
    void queue(const QString& entityId, const QString& entityType, const Json& payload,
               int64_t baseVersion);
    void queueUser(const LocalAppUser& user, const QStringList& roleIds);

    AppDatabase& database_;
    std::shared_ptr<UuidGenerator> uuid_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<platform::InstallationSettings> settings_;
    std::atomic<std::shared_ptr<const AuthSession>> session_;
    // The folded names with a sign-in under way: one attempt per account at a time, so that
    // concurrent guesses cannot all be checked against the same failure count.
    std::mutex attemptsMutex_;
    std::condition_variable attemptDone_;
    QSet<QString> attempting_;
};

}  // namespace tavro
