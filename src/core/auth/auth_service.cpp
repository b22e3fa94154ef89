/*
 * Seeds a new database with permissions, roles and a first administrator, signs accounts in, and
 * saves accounts and role grants. ensureSeeded has to run before the first sign-in on a new
 * database, because it creates the rows that login reads. A successful login publishes an
 * immutable session through an atomic pointer, and can() and require() answer from that snapshot
 * without reading the database. Saves check and hash first, then write the rows, their links and
 * an outbox row in one transaction, so a refusal thrown inside it undoes the whole save. Threads
 * share two things besides the database: the session pointer, and the set of names with a sign-in
 * under way, which a mutex guards.
 */
#include "core/auth/auth_service.h"

#include "core/domain/entity_types.h"
#include "core/domain/statuses.h"
#include "core/sync/outbox.h"

#include "core/auth/password_hasher.h"

#include <array>

namespace tavro {

namespace {

// Wrong passwords raise the stored counter through 1, 2, 3 and 4; the fifth sets the lock and puts
// the counter back to 0.
constexpr int kMaxFailedAttempts = 5;
constexpr int kLockSeconds = 900;
// Measured with QString::size(), which counts UTF-16 units, so a character outside the basic plane
// counts as two. The refusal texts in changeOwnPassword and saveUser spell out the 8 and have to
// change with it.
constexpr qsizetype kMinPasswordLength = 8;
constexpr qsizetype kMaxNameLength = 64;

// Hashed against on the unknown-name path, so that it takes as long as a wrong password.
const QString kUnknownAccountSalt = QStringLiteral("dGF2cm86IG5vIHN1Y2ggYWNjb3VudCEh");

// Must stay equal to the id of the full-grant entry in seedRoles(): ensureSeeded links the first
// account to this id, and saveRolePermissions recognises by it the role whose grants cannot be
// reduced.
const QString kAdminRoleId = QStringLiteral("role-admin");
const QString kAdminUserId = QStringLiteral("user-admin");

// One sentence for the unknown name, the inactive account and the wrong password, so the reply
// does not tell which of them applied.
QString badCredentials() {
    return QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة.");
}

QString lastAdministrator() {
    return QStringLiteral("لا يمكن إيقاف آخر مستخدم يملك إدارة المستخدمين أو سحب صلاحيته.");
}

// Plain char pointers let the table below be constexpr; ensureSeeded decodes the texts as UTF-8
// when it inserts them.
struct SeedPermission {
    Permission permission;
    const char* module;
    const char* name;
};

// The size has to follow the number of entries. One entry too many does not compile, but one too
// few leaves a value-initialised element with null texts, which ensureSeeded would insert as a
// permission. Seeding is skipped once the permissions table has rows, so an entry added here does
// not reach an existing database by itself.
constexpr std::array<SeedPermission, 30> kSeedPermissions{{
    {Permission::DashboardView, "لوحة التحكم", "عرض لوحة التحكم"},
    {Permission::PosUse, "نقطة البيع", "استخدام نقطة البيع"},
    {Permission::SalesView, "المبيعات", "عرض فواتير المبيعات"},
    {Permission::SalesCreate, "المبيعات", "إنشاء فاتورة بيع"},
    {Permission::SalesReturn, "المبيعات", "تنفيذ مرتجع مبيعات"},
    {Permission::SalesDiscount, "المبيعات", "منح خصم على الفاتورة"},
    {Permission::SalesCreditOverride, "المبيعات", "تجاوز سقف الائتمان"},
    {Permission::PurchasesView, "المشتريات", "عرض المشتريات"},
    {Permission::PurchasesManage, "المشتريات", "إدارة المشتريات ودفعات الموردين"},
    {Permission::ProductsView, "المنتجات", "عرض المنتجات والتكلفة"},
    {Permission::ProductsManage, "المنتجات", "إضافة وتعديل المنتجات"},
    {Permission::InventoryView, "المخزون", "عرض المخزون والحركات"},
    {Permission::InventoryAdjust, "المخزون", "التسوية والتالف والتحويل"},
    {Permission::CustomersView, "العملاء", "عرض العملاء وحساباتهم"},
    {Permission::CustomersManage, "العملاء", "إدارة العملاء والدفعات والديون"},
    {Permission::SuppliersView, "الموردون", "عرض الموردين وحساباتهم"},
    {Permission::SuppliersManage, "الموردون", "إدارة الموردين وطلباتهم"},
    {Permission::AccountingView, "المحاسبة", "عرض الحسابات والقيود"},
    {Permission::AccountingManage, "المحاسبة", "إنشاء وإدارة القيود"},
    {Permission::ExpensesView, "المصروفات", "عرض المصروفات"},
    {Permission::ExpensesCreate, "المصروفات", "تسجيل مصروف"},
    {Permission::ReportsView, "التقارير", "عرض التقارير التشغيلية"},
    {Permission::ReportsProfit, "التقارير", "عرض التكلفة والأرباح"},
    {Permission::ShiftsView, "الورديات", "عرض الورديات والصندوق"},
    {Permission::ShiftsManage, "الورديات", "فتح وإغلاق وحركة الصندوق"},
    {Permission::LabelsPrint, "الباركود", "طباعة ملصقات الباركود"},
    {Permission::SettingsManage, "الإعدادات", "تعديل إعدادات المنشأة"},
    {Permission::UsersManage, "الأمان", "إدارة المستخدمين والصلاحيات"},
    {Permission::BackupsManage, "الأمان", "النسخ الاحتياطي والاستعادة"},
    {Permission::SyncManage, "الأمان", "إدارة المزامنة والتعارضات"},
}};

struct SeedRole {
    const char* id;
    const char* code;
    const char* name;
    const char* description;
    std::vector<Permission> grants;  // empty: every permission
};

// Built on the first call and shared afterwards; C++ runs the initialisation once even with
// concurrent callers. ensureSeeded walks the list twice, first for the role rows and then for
// their grants.
const std::vector<SeedRole>& seedRoles() {
    static const std::vector<SeedRole> roles{
        {"role-admin", "admin", "مدير النظام", "كامل الصلاحيات", {}},
        {"role-cashier",
         "cashier",
         "كاشير",
         "المبيعات والوردية",
         {Permission::DashboardView, Permission::PosUse, Permission::SalesView,
          Permission::SalesCreate, Permission::CustomersView, Permission::ShiftsView,
          Permission::ShiftsManage}},
        {"role-accountant",
         "accountant",
         "محاسب",
         "الحسابات والتقارير",
         {Permission::DashboardView, Permission::SalesView, Permission::PurchasesView,
          Permission::CustomersView, Permission::CustomersManage, Permission::SuppliersView,
          Permission::SuppliersManage, Permission::AccountingView, Permission::AccountingManage,
          Permission::ExpensesView, Permission::ExpensesCreate, Permission::ReportsView,
          Permission::ReportsProfit}},
        {"role-stock",
         "stock_keeper",
         "أمين مخزن",
         "المنتجات والمخزون",
         {Permission::DashboardView, Permission::ProductsView, Permission::ProductsManage,
          Permission::InventoryView, Permission::InventoryAdjust, Permission::PurchasesView,
          Permission::LabelsPrint}},
    };
    return roles;
}

// Row times are whole seconds, so "now" is taken the same way and a row read back equals
// the row written.
QDateTime nowUtc(const Clock& clock) {
    return clock.nowUtc();
}

// A new account: version 0, "pending", and a password its owner must change at first sign-in.
LocalAppUser newAccount(const QString& id, const QString& username, const QString& displayName,
                        const QString& hash, const QString& salt, bool isActive,
                        const QDateTime& now) {
    return LocalAppUser{.id = id,
                        .organizationId = kOrganizationId,
                        .username = username,
                        .displayName = displayName,
                        .passwordHash = hash,
                        .passwordSalt = salt,
                        .pinHash = std::nullopt,
                        .isActive = isActive,
                        .mustChangePassword = true,
                        .failedAttempts = 0,
                        .lockedUntil = std::nullopt,
                        .lastLoginAt = std::nullopt,
                        .version = 0,
                        .syncStatus = status::kPending,
                        .createdAt = now,
                        .updatedAt = now,
                        .deletedAt = std::nullopt};
}

// The one folding of user names, used for the stored and the typed side alike: full-width
// letters, ligatures, composed and decomposed accents and every case give one name. Stored
// names are folded again when compared, so names kept in another form still match. SQLite's
// lower() folds ASCII only, so names are compared here rather than in SQL.
QString foldName(const QString& name) {
    // Full-width "ＡＤＭＩＮ" becomes "ADMIN" in the first normalisation and "admin" by case folding.
    // Folding can itself leave a sequence that is not normalised, hence the second pass. The last
    // trim is needed because normalisation can create a space at the edge: U+00A8 turns into a
    // space followed by a combining mark.
    return name.trimmed()
        .normalized(QString::NormalizationForm_KC)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_KC)
        .trimmed();
}

// Invisible and control characters would make names that look like another account's.
bool isValidName(const QString& folded) {
    // Code points rather than UTF-16 units: a letter outside the basic plane counts once towards
    // the limit, and its own category is looked up instead of those of its two surrogates.
    const QList<uint> codePoints = folded.toUcs4();
    // 64 code points pass and 65 do not. The folded name is what counts, and it can be longer than
    // the typed one: the single ligature "ﬁ" becomes two letters. An empty name passes here, so
    // saveUser refuses it beforehand.
    if (codePoints.size() > kMaxNameLength) return false;
    for (const uint c : codePoints) {
        switch (QChar::category(c)) {
            case QChar::Other_Control:
            case QChar::Other_Format:  // zero-width spaces and joiners, direction marks
            case QChar::Other_Surrogate:
            case QChar::Separator_Line:
            case QChar::Separator_Paragraph:
                return false;
            default:
                break;
        }
    }
    return true;
}

Json stringArray(const QStringList& values) {
    // Starting from an explicit array makes an empty list come out as an empty array.
    Json array = Json::array();
    for (const auto& v : values) array.push_back(v);
    return array;
}

}  // namespace

// The database is held by reference and must outlive the service. `uuid` and `clock` are used
// without a null check, so both are required; `settings` may be null, and ensureSeeded then treats
// the initial password as missing.
AuthService::AuthService(AppDatabase& database, std::shared_ptr<UuidGenerator> uuid,
                         std::shared_ptr<Clock> clock,
                         std::shared_ptr<platform::InstallationSettings> settings)
    : database_(database),
      uuid_(std::move(uuid)),
      clock_(std::move(clock)),
      settings_(std::move(settings)) {}

// An empty permissions table stands for a new database. Since all the seed rows are written in one
// transaction, a failure part-way leaves that table empty and the next start seeds again from the
// beginning.
void AuthService::ensureSeeded() {
    const auto& perms = database_.permissions();
    if (!database_.select(perms).limit(1).get().empty()) {
        // A start-up that seeded but did not get to drop the password finishes the job here.
        if (settings_) settings_->discardInitialAdminPassword();
        return;
    }

    // Missing settings, a missing password and an empty one all end here, before any row is
    // written, so the next start can try again once a password is set.
    const auto initial = settings_ ? settings_->initialAdminPassword() : std::nullopt;
    if (!initial || initial->isEmpty())
        throw StateError(
            QStringLiteral(
                "No initial administrator password is set for this new database. Set the "
                "environment variable %1, or \"%2\" in %3, and start again.")
                .arg(QLatin1String(platform::InstallationSettings::kInitialAdminPasswordVariable),
                     QLatin1String(platform::InstallationSettings::kInitialAdminPasswordKey),
                     settings_ ? settings_->filePath() : QStringLiteral("the installation file")));
    // Hashed before the transaction opens, so the slow work does not hold it up.
    const QString salt = makePasswordSalt();
    const QString hash = hashPassword(*initial, salt);

    database_.transaction([&] {
        for (const auto& p : kSeedPermissions) {
            const QString code = permissionCode(p.permission);
            // The id is derived from the code, so "users.manage" is stored as "perm-users.manage"
            // and each new database gets the same permission ids.
            database_.insert(perms, LocalPermission{.id = QStringLiteral("perm-") + code,
                                                    .code = code,
                                                    .module = QString::fromUtf8(p.module),
                                                    .name = QString::fromUtf8(p.name),
                                                    .description = std::nullopt});
        }

        const QDateTime now = nowUtc(*clock_);
        for (const auto& r : seedRoles())
            database_.insert(database_.roles(),
                             LocalRole{.id = QString::fromUtf8(r.id),
                                       .organizationId = kOrganizationId,
                                       .code = QString::fromUtf8(r.code),
                                       .name = QString::fromUtf8(r.name),
                                       .description = QString::fromUtf8(r.description),
                                       .isSystem = true,
                                       .isActive = true,
                                       .version = 0,
                                       .syncStatus = status::kPending,
                                       .createdAt = now,
                                       .updatedAt = now});

        // Permissions and roles are in place before the links that name them, and the account
        // further down goes in before its role link, so no link points at a row that does not
        // exist yet.
        const auto stored = database_.select(perms).get();
        for (const auto& r : seedRoles()) {
            QSet<QString> grants;
            for (const Permission grant : r.grants) grants.insert(permissionCode(grant));
            for (const auto& p : stored) {
                // An empty grant list lets every stored permission through, which gives role-admin
                // 30 links, while role-cashier gets the 7 it lists.
                if (!r.grants.empty() && !grants.contains(p.code)) continue;
                RolePermissionsCompanion link;
                link.roleId = QString::fromUtf8(r.id);
                link.permissionId = p.id;
                database_.insert(database_.rolePermissions(), link);
            }
        }

        database_.insert(database_.appUsers(),
                         newAccount(kAdminUserId, QStringLiteral("admin"),
                                    QStringLiteral("مدير النظام"), hash, salt, true, now));
        database_.insert(database_.userRoles(),
                         UserRolesCompanion::insert(kAdminUserId, kAdminRoleId));
    });
    // Dropped after the transaction has succeeded: doing it earlier would leave a failed seeding
    // without a password for the next start. settings_ cannot be null at this point, because the
    // password check above would have thrown.
    settings_->discardInitialAdminPassword();
}

// The order is: take the turn for the folded name, find the account, test its lock, hash, then
// either record the failure or store the success and publish the session. The turn is held until
// the function is left, whether by return or by exception, so the next attempt on that name reads
// the counter and lock this one wrote.
std::shared_ptr<const AuthSession> AuthService::login(const QString& username,
                                                      const QString& password) {
    const QString name = foldName(username);
    {
        std::unique_lock lock(attemptsMutex_);
        // "Admin" and "ADMIN" both fold to "admin" and so wait for each other, while other names
        // pass straight through. The test and the insert happen under one hold of the mutex, so
        // two threads woken together cannot both take the name. The block then releases the mutex
        // before the slow hashing and database work.
        attemptDone_.wait(lock, [&] { return !attempting_.contains(name); });
        attempting_.insert(name);
    }
    // Gives the turn back on every way out, including the throws below. It keeps a reference to
    // `name`, which works because `name` is declared earlier and therefore destroyed later.
    struct AttemptOver {
        AuthService& auth;
        const QString& name;
        ~AttemptOver() {
            {
                std::lock_guard lock(auth.attemptsMutex_);
                auth.attempting_.remove(name);
            }
            // Waiters for different names share this condition variable. Waking a single one could
            // pick a thread whose own name is still busy, and the thread this turn was meant for
            // would sleep on.
            auth.attemptDone_.notify_all();
        }
    } attemptOver{*this, name};

    const auto& users = database_.appUsers();
    // Deleted rows are left out, so a deleted account is answered like an unknown name.
    const auto row = findUserByName(name, true);
    if (!row || !row->isActive) {
        (void)passwordMatches(password, kUnknownAccountSalt, QString());
        throw AuthenticationException(badCredentials());
    }

    const QDateTime now = nowUtc(*clock_);
    // Tested before the hash, so during the lock even the right password is refused and further
    // guesses are not counted. The comparison is strict: an account locked at 10:00:00 until
    // 10:15:00 is refused at 10:14:59 and let through to the password check at 10:15:00.
    if (row->lockedUntil && *row->lockedUntil > now)
        throw AuthenticationException(QStringLiteral("الحساب مقفل مؤقتًا. حاول لاحقًا."));

    // Hashed here, on the caller's thread: the database worker stays free meanwhile.
    const bool matches = passwordMatches(password, row->passwordSalt, row->passwordHash);

    // The failure branch relies on unset fields staying out of the update: below the limit it sets
    // just updatedAt, and the counter raised by the SQL statement must survive.
    AppUsersCompanion change;
    change.updatedAt = now;
    if (!matches) {
        // Counted in the database, not from the row read before the hash: no failure is lost
        // to another writer of the row.
        database_.transaction([&] {
            // RETURNING gives the value after the increment, so a stored 4 comes back as 5 and
            // reaches the limit. The result is empty if the row has gone in the meantime, which is
            // why that is tested before front().
            const auto counted = database_.customSelect(
                QStringLiteral("UPDATE app_users SET failed_attempts = failed_attempts + 1 "
                               "WHERE id = ? RETURNING failed_attempts"),
                {row->id});
            if (!counted.empty() &&
                counted.front().integer(QStringLiteral("failed_attempts")) >= kMaxFailedAttempts) {
                // Back to 0 together with the lock, so that five new attempts are available once
                // it runs out. A counter left at 5 would become 6 on the next wrong password and
                // lock the account again at once.
                change.failedAttempts = int64_t{0};
                change.lockedUntil = std::optional<QDateTime>(now.addSecs(kLockSeconds));
            }
            database_.update(users, change, users.id.equals(row->id));
        });
        // Thrown after the transaction has ended. Thrown inside it, the exception would roll back
        // the failure just counted, and the lock would never be reached.
        throw AuthenticationException(badCredentials());
    }

    change.failedAttempts = int64_t{0};
    // An explicitly assigned empty optional clears the stored lock; leaving the field unset would
    // keep the old time in the row.
    change.lockedUntil = std::optional<QDateTime>();
    change.lastLoginAt = std::optional<QDateTime>(now);
    database_.update(users, change, users.id.equals(row->id));
    const QSet<QString> granted = permissionsForUser(row->id);
    // The row is read again instead of reusing `row`, which still holds the old counter, lock and
    // last sign-in time.
    auto next = std::make_shared<const AuthSession>(
        AuthSession{database_.select(users).where(users.id.equals(row->id)).getSingle(), granted});
    // Replaces whatever session is present without a condition, so with two sign-ins under
    // different names the later store is the one that stays.
    setSession(next);
    return next;
}

// Clears the shared pointer and writes nothing to the database. Code that already took a copy from
// session() keeps its snapshot until it lets go of it.
void AuthService::logout() {
    setSession(nullptr);
}

// The returned pointer keeps its snapshot alive even if the session is replaced meanwhile. Take it
// once and use that copy: two calls may return two different sessions.
std::shared_ptr<const AuthSession> AuthService::session() const {
    return session_.load();
}

bool AuthService::can(Permission permission) const {
    // One copy serves both the null test and the lookup, so a sign-out between the two cannot
    // leave a null pointer to follow. While signed out the answer is false.
    const auto current = session();
    return current && current->permissions.contains(permissionCode(permission));
}

void AuthService::require(Permission permission) const {
    if (!can(permission)) throw AuthorizationException();
}

// Goes from the account's links to its active roles, from those to their grants, and from the
// grants to the codes. The set merges what several roles share: with the seeded grants, cashier
// and stock keeper have 7 each and DashboardView in common, which makes 13 codes. The account's
// own state is not looked at here; login tests that before calling.
QSet<QString> AuthService::permissionsForUser(const QString& userId) {
    std::vector<QString> roleIds;
    for (const auto& link : database_.select(database_.userRoles())
                                .where(database_.userRoles().userId.equals(userId))
                                .get())
        roleIds.push_back(link.roleId);

    const auto& roles = database_.roles();
    std::vector<QString> activeRoleIds;
    for (const auto& role : database_.select(roles).where(roles.id.isIn(roleIds)).get())
        if (role.isActive) activeRoleIds.push_back(role.id);

    const auto& grants = database_.rolePermissions();
    std::vector<QString> permissionIds;
    for (const auto& grant :
         database_.select(grants).where(grants.roleId.isIn(activeRoleIds)).get())
        permissionIds.push_back(grant.permissionId);

    const auto& perms = database_.permissions();
    QSet<QString> codes;
    for (const auto& p : database_.select(perms).where(perms.id.isIn(permissionIds)).get())
        codes.insert(p.code);
    return codes;
}

void AuthService::changeOwnPassword(const QString& currentPassword, const QString& newPassword) {
    const auto current = session();
    if (!current) throw AuthenticationException(QStringLiteral("الجلسة غير صالحة."));
    if (!passwordMatches(currentPassword, current->user.passwordSalt, current->user.passwordHash))
        throw AuthenticationException(QStringLiteral("كلمة المرور الحالية غير صحيحة."));
    if (newPassword.size() < kMinPasswordLength)
        throw InvalidArgument(QStringLiteral("كلمة المرور الجديدة يجب ألا تقل عن 8 أحرف."));

    const QString salt = makePasswordSalt();
    const QString hash = hashPassword(newPassword, salt);
    const auto& users = database_.appUsers();
    const QString userId = current->user.id;

    // The change and its outbox row commit together, so a failure cannot leave a new
    // password that never reaches the server.
    const LocalAppUser stored = database_.transaction([&] {
        AppUsersCompanion change;
        change.passwordHash = hash;
        change.passwordSalt = salt;
        // Clears the flag that newAccount sets, since the owner has now chosen the password.
        change.mustChangePassword = false;
        change.syncStatus = status::kPending;
        change.updatedAt = nowUtc(*clock_);
        database_.update(users, change, users.id.equals(userId));
        // Read back inside the transaction, so the outbox row and the new session both carry what
        // was actually stored.
        LocalAppUser row = database_.select(users).where(users.id.equals(userId)).getSingle();
        queueUser(row, userRoleIds(userId));
        return row;
    });

    // Only the session this change started from is replaced: a sign-out meanwhile stays one.
    auto expected = current;
    // The snapshot must be renewed because the check at the top compares with the session's hash;
    // with the old one in place, a second change would still ask for the previous password. The
    // permissions are carried over, as a password change does not touch grants. If the exchange
    // fails, the password change stands and the other session is left alone.
    session_.compare_exchange_strong(
        expected, std::make_shared<const AuthSession>(AuthSession{stored, current->permissions}));
}

QStringList AuthService::userRoleIds(const QString& userId) {
    // Insertion order is the order the roles were given in; the key index would sort them.
    QStringList ids;
    // This works because saveUser deletes an account's links and inserts them again in the given
    // order, so their rowids rise in that order. It also needs user_roles to remain a table that
    // has a rowid.
    for (const auto& row : database_.customSelect(
             QStringLiteral("SELECT role_id FROM user_roles WHERE user_id = ? ORDER BY rowid"),
             {userId}))
        ids.push_back(row.text(QStringLiteral("role_id")));
    return ids;
}

std::vector<LocalAppUser> AuthService::users() {
    const auto& t = database_.appUsers();
    return database_.select(t).where(t.deletedAt.isNull()).orderBy({t.displayName.asc()}).get();
}

// The inner join in parentheses is made before the outer one, so an account whose roles are all
// inactive still gets a row, with a null role name; testing is_active in the WHERE clause would
// drop that account. Ordering by id after the display name keeps two accounts with the same
// display name from mixing their rows.
std::vector<UserWithRoleNames> AuthService::usersWithRoleNames() {
    // One row per account and active role (or one with no role); an account's rows are
    // adjacent.
    const auto rows = database_.customSelect(QStringLiteral(
        "SELECT u.*, r.name AS role_name FROM app_users u "
        "LEFT JOIN (user_roles ur JOIN roles r ON r.id = ur.role_id AND r.is_active = 1) "
        "ON ur.user_id = u.id "
        "WHERE u.deleted_at IS NULL ORDER BY u.display_name, u.id, r.name"));
    const auto& t = database_.appUsers();
    std::vector<UserWithRoleNames> users;
    for (const auto& row : rows) {
        // A new entry starts when the id changes. Comparing with just the last entry is enough
        // because the query keeps each account's rows together.
        if (users.empty() || users.back().user.id != row.text(QStringLiteral("id")))
            users.push_back({t.map(row), {}});
        if (auto name = row.nullableText(QStringLiteral("role_name")))
            users.back().roleNames.push_back(*name);
    }
    return users;
}

std::vector<LocalRole> AuthService::roles() {
    const auto& t = database_.roles();
    return database_.select(t).where(t.isActive.equals(true)).orderBy({t.name.asc()}).get();
}

std::vector<LocalPermission> AuthService::permissions() {
    const auto& t = database_.permissions();
    return database_.select(t).orderBy({t.module.asc(), t.name.asc()}).get();
}

QStringList AuthService::rolePermissionCodes(const QString& roleId) {
    const auto& grants = database_.rolePermissions();
    QSet<QString> granted;
    for (const auto& g : database_.select(grants).where(grants.roleId.equals(roleId)).get())
        granted.insert(g.permissionId);
    QStringList codes;
    // Walking permissions() instead of the grants is what gives the result its order; the set
    // answers membership.
    for (const auto& p : permissions())
        if (granted.contains(p.id)) codes.push_back(p.code);
    return codes;
}

// An absent id creates an account and a present one edits it. Everything that can be refused from
// the input, and the hashing, comes before the transaction; the check for a remaining
// administrator has to wait until the new state is written.
void AuthService::saveUser(const SaveUserInput& input) {
    require(Permission::UsersManage);
    const QString username = foldName(input.username.trimmed());
    const QString displayName = input.displayName.trimmed();
    QStringList roleIds = input.roleIds;
    // Keeps the first occurrence, so A, B, A becomes A, B. Without it the same link would be
    // inserted twice below.
    roleIds.removeDuplicates();
    if (username.isEmpty() || displayName.isEmpty() || roleIds.isEmpty())
        throw InvalidArgument(QStringLiteral("اسم المستخدم والاسم والدور مطلوبة."));
    if (!isValidName(username)) throw InvalidArgument(QStringLiteral("اسم المستخدم غير صالح."));

    // The account's own id is passed along, so an edit that keeps the name does not clash with
    // itself.
    if (userNameTaken(username, input.id))
        throw StateError(QStringLiteral("اسم المستخدم مستخدم مسبقًا."));

    const bool creating = !input.id.has_value();
    const bool newPassword = input.password && !input.password->isEmpty();
    if (creating && (!input.password || input.password->size() < kMinPasswordLength))
        throw InvalidArgument(QStringLiteral("كلمة المرور يجب ألا تقل عن 8 أحرف."));
    QString salt;
    QString hash;
    if (newPassword) {
        salt = makePasswordSalt();
        hash = hashPassword(*input.password, salt);
    }

    const QDateTime now = nowUtc(*clock_);
    const auto& users = database_.appUsers();
    // The account, its links and its outbox row commit together.
    database_.transaction([&] {
        QString id;
        if (creating) {
            id = uuid_->v4();
            database_.insert(
                users, newAccount(id, username, displayName, hash, salt, input.isActive, now));
        } else {
            id = *input.id;
            // Fields not named in the copy below, such as the failure counter, the lock and the
            // creation time, carry over from this row, so it is read inside the transaction that
            // replaces it.
            const LocalAppUser row = database_.select(users).where(users.id.equals(id)).getSingle();
            database_.replace(users,
                              row.copyWith({.username = username,
                                            .displayName = displayName,
                                            .passwordHash = newPassword ? hash : row.passwordHash,
                                            .passwordSalt = newPassword ? salt : row.passwordSalt,
                                            .isActive = input.isActive,
                                            .mustChangePassword = newPassword,
                                            .version = row.version + 1,
                                            .syncStatus = status::kPending,
                                            .updatedAt = now}));
        }

        // The links are replaced as a whole rather than compared, which also renews their order
        // for userRoleIds. For a new account there is nothing to delete.
        database_.deleteWhere(database_.userRoles(), database_.userRoles().userId.equals(id));
        for (const auto& roleId : roleIds)
            database_.insert(database_.userRoles(), UserRolesCompanion::insert(id, roleId));

        // Has to follow the link changes, because it judges the state as it would be committed. If
        // the one account managing users is moved to role-cashier, no active holder of
        // "users.manage" is found, the exception leaves the transaction, and the old links remain.
        ensureAnAdministratorRemains();
        queueUser(database_.select(users).where(users.id.equals(id)).getSingle(), roleIds);
    });
}

// Replaces all grants of the role with the given codes. The inserts walk the known permissions, so
// a code that matches none of them is ignored.
void AuthService::saveRolePermissions(const QString& roleId, const QSet<QString>& codes) {
    require(Permission::UsersManage);
    const auto all = permissions();
    // Every code, not just as many codes: a look-alike set must not strip the administrator.
    if (roleId == kAdminRoleId)
        for (const auto& p : all)
            if (!codes.contains(p.code))
                throw StateError(QStringLiteral("لا يمكن تقليل صلاحيات دور مدير النظام."));

    const QDateTime now = nowUtc(*clock_);
    const auto& roles = database_.roles();
    const auto& grants = database_.rolePermissions();
    database_.transaction([&] {
        database_.deleteWhere(grants, grants.roleId.equals(roleId));
        QStringList grantedIds;
        for (const auto& p : all) {
            if (!codes.contains(p.code)) continue;
            RolePermissionsCompanion link;
            link.roleId = roleId;
            link.permissionId = p.id;
            database_.insert(grants, link);
            grantedIds.push_back(p.id);
        }
        RolesCompanion change;
        change.syncStatus = status::kPending;
        change.updatedAt = now;
        database_.update(roles, change, roles.id.equals(roleId));
        // role-admin keeps every code by the check above, but the last active account with
        // "users.manage" may hold it through another role; taking it from that role is refused
        // here.
        ensureAnAdministratorRemains();

        // Read after the update, so the queued row describes the role as stored. The payload
        // carries the full grant list, not the difference.
        const LocalRole role = database_.select(roles).where(roles.id.equals(roleId)).getSingle();
        Json payload = Json::object();
        payload["code"] = role.code;
        payload["name"] = role.name;
        payload["description"] = nullable(role.description);
        payload["is_system"] = role.isSystem;
        payload["is_active"] = role.isActive;
        payload["permission_ids"] = stringArray(grantedIds);
        queue(role.id, entity_type::kRole, payload, role.version);
    });

    // The signed-in user's checks follow the new grants at once.
    for (auto current = session(); current;) {
        auto next = std::make_shared<const AuthSession>(
            AuthSession{current->user, permissionsForUser(current->user.id)});
        if (session_.compare_exchange_strong(current, next)) break;
    }
}

void AuthService::setSession(std::shared_ptr<const AuthSession> next) {
    session_.store(std::move(next));
}

// `normalizedName` must already have gone through foldName, since just the stored side is folded
// here.
std::optional<LocalAppUser> AuthService::findUserByName(const QString& normalizedName,
                                                        bool liveOnly) {
    const auto& users = database_.appUsers();
    auto query = database_.select(users);
    if (liveOnly) query = query.where(users.deletedAt.isNull());
    std::optional<LocalAppUser> found;
    for (auto& row : query.get()) {
        if (foldName(row.username) != normalizedName) continue;
        // Stored names "Admin" and "ADMIN" both match "admin". The scan therefore goes on after
        // the first match, and an ambiguous name ends in an error instead of a sign-in to
        // whichever row came first.
        if (found) throw StateError(QStringLiteral("Expected at most one result, but found more."));
        found = std::move(row);
    }
    return found;
}

// Static and given its database, so the question can also be asked of a database other than the
// one a service works on.
bool AuthService::hasActiveAdministrator(AppDatabase& database) {
    // The grant rule of permissionsForUser: links to active roles of live, active accounts.
    const auto rows = database.customSelect(
        QStringLiteral("SELECT EXISTS (SELECT 1 FROM app_users u "
                       "JOIN user_roles ur ON ur.user_id = u.id "
                       "JOIN roles r ON r.id = ur.role_id AND r.is_active = 1 "
                       "JOIN role_permissions rp ON rp.role_id = r.id "
                       "JOIN permissions p ON p.id = rp.permission_id AND p.code = ? "
                       "WHERE u.is_active = 1 AND u.deleted_at IS NULL) AS remains"),
        {QString(permissionCode(Permission::UsersManage))});
    // SELECT EXISTS yields exactly one row, holding 0 or 1, so front() has something to read even
    // when no account matches.
    return rows.front().integer(QStringLiteral("remains")) != 0;
}

void AuthService::ensureAnAdministratorRemains() {
    if (!hasActiveAdministrator(database_)) throw StateError(lastAdministrator());
}

bool AuthService::userNameTaken(const QString& normalizedName,
                                const std::optional<QString>& exceptId) {
    // Any match counts, deleted accounts included, however many there are.
    for (const auto& row : database_.select(database_.appUsers()).get())
        if (foldName(row.username) == normalizedName && (!exceptId || row.id != *exceptId))
            return true;
    return false;
}

// Both callers, queueUser and saveRolePermissions, run this inside their open transaction, so the
// outbox row is committed or rolled back with the change it describes.
void AuthService::queue(const QString& entityId, const QString& entityType, const Json& payload,
                        int64_t baseVersion) {
    queueOutboxRow(database_, *uuid_, *clock_, entityType, entityId, outbox_action::kUpsert,
                   baseVersion, toJsonText(payload));
}

// Sends the whole account rather than the changed fields: a new outbox row takes the place of the
// entity's waiting ones, so a partial payload would lose an earlier change not yet sent. The
// caller supplies the role ids because the account row does not hold them, and they must match the
// stored links. Failure counter, lock and last sign-in are left out, and login queues nothing.
void AuthService::queueUser(const LocalAppUser& user, const QStringList& roleIds) {
    Json payload = Json::object();
    payload["username"] = user.username;
    payload["display_name"] = user.displayName;
    payload["password_hash"] = user.passwordHash;
    payload["password_salt"] = user.passwordSalt;
    payload["is_active"] = user.isActive;
    payload["must_change_password"] = user.mustChangePassword;
    payload["role_ids"] = stringArray(roleIds);
    queue(user.id, entity_type::kAppUser, payload, user.version);
}

}  // namespace tavro
