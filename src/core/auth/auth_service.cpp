#include "core/auth/auth_service.h"

#include "core/sync/outbox.h"

#include "core/auth/password_hasher.h"

#include <array>

namespace tavro {

namespace {

constexpr int kMaxFailedAttempts = 5;
constexpr int kLockSeconds = 900;
constexpr qsizetype kMinPasswordLength = 8;
constexpr qsizetype kMaxNameLength = 64;

// Hashed against on the unknown-name path, so that it takes as long as a wrong password.
const QString kUnknownAccountSalt = QStringLiteral("dGF2cm86IG5vIHN1Y2ggYWNjb3VudCEh");

const QString kAdminRoleId = QStringLiteral("role-admin");
const QString kAdminUserId = QStringLiteral("user-admin");
const QString kUsersManage = QStringLiteral("users.manage");

QString badCredentials() {
    return QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة.");
}

QString lastAdministrator() {
    return QStringLiteral("لا يمكن إيقاف آخر مستخدم يملك إدارة المستخدمين أو سحب صلاحيته.");
}

struct SeedPermission {
    const char* code;
    const char* module;
    const char* name;
};

constexpr std::array<SeedPermission, 30> kSeedPermissions{{
    {"dashboard.view", "لوحة التحكم", "عرض لوحة التحكم"},
    {"pos.use", "نقطة البيع", "استخدام نقطة البيع"},
    {"sales.view", "المبيعات", "عرض فواتير المبيعات"},
    {"sales.create", "المبيعات", "إنشاء فاتورة بيع"},
    {"sales.return", "المبيعات", "تنفيذ مرتجع مبيعات"},
    {"sales.discount", "المبيعات", "منح خصم على الفاتورة"},
    {"sales.credit_override", "المبيعات", "تجاوز سقف الائتمان"},
    {"purchases.view", "المشتريات", "عرض المشتريات"},
    {"purchases.manage", "المشتريات", "إدارة المشتريات ودفعات الموردين"},
    {"products.view", "المنتجات", "عرض المنتجات والتكلفة"},
    {"products.manage", "المنتجات", "إضافة وتعديل المنتجات"},
    {"inventory.view", "المخزون", "عرض المخزون والحركات"},
    {"inventory.adjust", "المخزون", "التسوية والتالف والتحويل"},
    {"customers.view", "العملاء", "عرض العملاء وحساباتهم"},
    {"customers.manage", "العملاء", "إدارة العملاء والدفعات والديون"},
    {"suppliers.view", "الموردون", "عرض الموردين وحساباتهم"},
    {"suppliers.manage", "الموردون", "إدارة الموردين وطلباتهم"},
    {"accounting.view", "المحاسبة", "عرض الحسابات والقيود"},
    {"accounting.manage", "المحاسبة", "إنشاء وإدارة القيود"},
    {"expenses.view", "المصروفات", "عرض المصروفات"},
    {"expenses.create", "المصروفات", "تسجيل مصروف"},
    {"reports.view", "التقارير", "عرض التقارير التشغيلية"},
    {"reports.profit", "التقارير", "عرض التكلفة والأرباح"},
    {"shifts.view", "الورديات", "عرض الورديات والصندوق"},
    {"shifts.manage", "الورديات", "فتح وإغلاق وحركة الصندوق"},
    {"labels.print", "الباركود", "طباعة ملصقات الباركود"},
    {"settings.manage", "الإعدادات", "تعديل إعدادات المنشأة"},
    {"users.manage", "الأمان", "إدارة المستخدمين والصلاحيات"},
    {"backups.manage", "الأمان", "النسخ الاحتياطي والاستعادة"},
    {"sync.manage", "الأمان", "إدارة المزامنة والتعارضات"},
}};

struct SeedRole {
    const char* id;
    const char* code;
    const char* name;
    const char* description;
    std::vector<const char*> grants;  // empty: every permission
};

const std::vector<SeedRole>& seedRoles() {
    static const std::vector<SeedRole> roles{
        {"role-admin", "admin", "مدير النظام", "كامل الصلاحيات", {}},
        {"role-cashier",
         "cashier",
         "كاشير",
         "المبيعات والوردية",
         {"dashboard.view", "pos.use", "sales.view", "sales.create", "customers.view",
          "shifts.view", "shifts.manage"}},
        {"role-accountant",
         "accountant",
         "محاسب",
         "الحسابات والتقارير",
         {"dashboard.view", "sales.view", "purchases.view", "customers.view", "customers.manage",
          "suppliers.view", "suppliers.manage", "accounting.view", "accounting.manage",
          "expenses.view", "expenses.create", "reports.view", "reports.profit"}},
        {"role-stock",
         "stock_keeper",
         "أمين مخزن",
         "المنتجات والمخزون",
         {"dashboard.view", "products.view", "products.manage", "inventory.view",
          "inventory.adjust", "purchases.view", "labels.print"}},
    };
    return roles;
}

// Row times are whole seconds, so "now" is taken the same way and a row read back equals
// the row written.
QDateTime nowUtc(const Clock& clock) {
    return QDateTime::fromSecsSinceEpoch(clock.nowSeconds(), Qt::UTC);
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
                        .syncStatus = QStringLiteral("pending"),
                        .createdAt = now,
                        .updatedAt = now,
                        .deletedAt = std::nullopt};
}

// The one folding of user names, used for the stored and the typed side alike: full-width
// letters, ligatures, composed and decomposed accents and every case give one name. Stored
// names are folded again when compared, so names kept in another form still match. SQLite's
// lower() folds ASCII only, so names are compared here rather than in SQL.
QString foldName(const QString& name) {
    return name.trimmed()
        .normalized(QString::NormalizationForm_KC)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_KC)
        .trimmed();
}

// Invisible and control characters would make names that look like another account's.
bool isValidName(const QString& folded) {
    const QList<uint> codePoints = folded.toUcs4();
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
    Json array = Json::array();
    for (const auto& v : values) array.push_back(v);
    return array;
}

}  // namespace

AuthService::AuthService(AppDatabase& database, std::shared_ptr<UuidGenerator> uuid,
                         std::shared_ptr<Clock> clock,
                         std::shared_ptr<platform::InstallationSettings> settings)
    : database_(database),
      uuid_(std::move(uuid)),
      clock_(std::move(clock)),
      settings_(std::move(settings)) {}

void AuthService::ensureSeeded() {
    const auto& perms = database_.permissions();
    if (!database_.select(perms).limit(1).get().empty()) {
        // A start-up that seeded but did not get to drop the password finishes the job here.
        if (settings_) settings_->discardInitialAdminPassword();
        return;
    }

    const auto initial = settings_ ? settings_->initialAdminPassword() : std::nullopt;
    if (!initial || initial->isEmpty())
        throw StateError(
            QStringLiteral(
                "No initial administrator password is set for this new database. Set the "
                "environment variable %1, or \"%2\" in %3, and start again.")
                .arg(QLatin1String(platform::InstallationSettings::kInitialAdminPasswordVariable),
                     QLatin1String(platform::InstallationSettings::kInitialAdminPasswordKey),
                     settings_ ? settings_->filePath() : QStringLiteral("the installation file")));
    const QString salt = makePasswordSalt();
    const QString hash = hashPassword(*initial, salt);

    database_.transaction([&] {
        for (const auto& p : kSeedPermissions) {
            const QString code = QString::fromUtf8(p.code);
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
                                       .syncStatus = QStringLiteral("pending"),
                                       .createdAt = now,
                                       .updatedAt = now});

        const auto stored = database_.select(perms).get();
        for (const auto& r : seedRoles()) {
            QSet<QString> grants;
            for (const char* code : r.grants) grants.insert(QString::fromUtf8(code));
            for (const auto& p : stored) {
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
    settings_->discardInitialAdminPassword();
}

std::shared_ptr<const AuthSession> AuthService::login(const QString& username,
                                                      const QString& password) {
    const QString name = foldName(username);
    {
        std::unique_lock lock(attemptsMutex_);
        attemptDone_.wait(lock, [&] { return !attempting_.contains(name); });
        attempting_.insert(name);
    }
    struct AttemptOver {
        AuthService& auth;
        const QString& name;
        ~AttemptOver() {
            {
                std::lock_guard lock(auth.attemptsMutex_);
                auth.attempting_.remove(name);
            }
            auth.attemptDone_.notify_all();
        }
    } attemptOver{*this, name};

    const auto& users = database_.appUsers();
    const auto row = findUserByName(name, true);
    if (!row || !row->isActive) {
        (void)passwordMatches(password, kUnknownAccountSalt, QString());
        throw AuthenticationException(badCredentials());
    }

    const QDateTime now = nowUtc(*clock_);
    if (row->lockedUntil && *row->lockedUntil > now)
        throw AuthenticationException(QStringLiteral("الحساب مقفل مؤقتًا. حاول لاحقًا."));

    // Hashed here, on the caller's thread: the database worker stays free meanwhile.
    const bool matches = passwordMatches(password, row->passwordSalt, row->passwordHash);

    AppUsersCompanion change;
    change.updatedAt = now;
    if (!matches) {
        // Counted in the database, not from the row read before the hash: no failure is lost
        // to another writer of the row.
        database_.transaction([&] {
            const auto counted = database_.customSelect(
                QStringLiteral("UPDATE app_users SET failed_attempts = failed_attempts + 1 "
                               "WHERE id = ? RETURNING failed_attempts"),
                {row->id});
            if (!counted.empty() &&
                counted.front().integer(QStringLiteral("failed_attempts")) >= kMaxFailedAttempts) {
                change.failedAttempts = int64_t{0};
                change.lockedUntil = std::optional<QDateTime>(now.addSecs(kLockSeconds));
            }
            database_.update(users, change, users.id.equals(row->id));
        });
        throw AuthenticationException(badCredentials());
    }

    change.failedAttempts = int64_t{0};
    change.lockedUntil = std::optional<QDateTime>();
    change.lastLoginAt = std::optional<QDateTime>(now);
    database_.update(users, change, users.id.equals(row->id));
    const QSet<QString> granted = permissionsForUser(row->id);
    auto next = std::make_shared<const AuthSession>(
        AuthSession{database_.select(users).where(users.id.equals(row->id)).getSingle(), granted});
    setSession(next);
    return next;
}

void AuthService::logout() {
    setSession(nullptr);
}

std::shared_ptr<const AuthSession> AuthService::session() const {
    return session_.load();
}

bool AuthService::can(const QString& code) const {
    const auto current = session();
    return current && current->permissions.contains(code);
}

void AuthService::require(const QString& code) const {
    if (!can(code)) throw AuthorizationException();
}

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
        change.mustChangePassword = false;
        change.syncStatus = QStringLiteral("pending");
        change.updatedAt = nowUtc(*clock_);
        database_.update(users, change, users.id.equals(userId));
        LocalAppUser row = database_.select(users).where(users.id.equals(userId)).getSingle();
        queueUser(row, userRoleIds(userId));
        return row;
    });

    // Only the session this change started from is replaced: a sign-out meanwhile stays one.
    auto expected = current;
    session_.compare_exchange_strong(
        expected, std::make_shared<const AuthSession>(AuthSession{stored, current->permissions}));
}

QStringList AuthService::userRoleIds(const QString& userId) {
    // Insertion order is the order the roles were given in; the key index would sort them.
    QStringList ids;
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
    for (const auto& p : permissions())
        if (granted.contains(p.id)) codes.push_back(p.code);
    return codes;
}

void AuthService::saveUser(const SaveUserInput& input) {
    require(kUsersManage);
    const QString username = foldName(input.username.trimmed());
    const QString displayName = input.displayName.trimmed();
    QStringList roleIds = input.roleIds;
    roleIds.removeDuplicates();
    if (username.isEmpty() || displayName.isEmpty() || roleIds.isEmpty())
        throw InvalidArgument(QStringLiteral("اسم المستخدم والاسم والدور مطلوبة."));
    if (!isValidName(username)) throw InvalidArgument(QStringLiteral("اسم المستخدم غير صالح."));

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
            const LocalAppUser row = database_.select(users).where(users.id.equals(id)).getSingle();
            database_.replace(users,
                              row.copyWith({.username = username,
                                            .displayName = displayName,
                                            .passwordHash = newPassword ? hash : row.passwordHash,
                                            .passwordSalt = newPassword ? salt : row.passwordSalt,
                                            .isActive = input.isActive,
                                            .mustChangePassword = newPassword,
                                            .version = row.version + 1,
                                            .syncStatus = QStringLiteral("pending"),
                                            .updatedAt = now}));
        }

        database_.deleteWhere(database_.userRoles(), database_.userRoles().userId.equals(id));
        for (const auto& roleId : roleIds)
            database_.insert(database_.userRoles(), UserRolesCompanion::insert(id, roleId));

        ensureAnAdministratorRemains();
        queueUser(database_.select(users).where(users.id.equals(id)).getSingle(), roleIds);
    });
}

void AuthService::saveRolePermissions(const QString& roleId, const QSet<QString>& codes) {
    require(kUsersManage);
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
        change.syncStatus = QStringLiteral("pending");
        change.updatedAt = now;
        database_.update(roles, change, roles.id.equals(roleId));
        ensureAnAdministratorRemains();

        const LocalRole role = database_.select(roles).where(roles.id.equals(roleId)).getSingle();
        Json payload = Json::object();
        payload["code"] = role.code;
        payload["name"] = role.name;
        payload["description"] = nullable(role.description);
        payload["is_system"] = role.isSystem;
        payload["is_active"] = role.isActive;
        payload["permission_ids"] = stringArray(grantedIds);
        queue(role.id, QStringLiteral("role"), payload, role.version);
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

std::optional<LocalAppUser> AuthService::findUserByName(const QString& normalizedName,
                                                        bool liveOnly) {
    const auto& users = database_.appUsers();
    auto query = database_.select(users);
    if (liveOnly) query = query.where(users.deletedAt.isNull());
    std::optional<LocalAppUser> found;
    for (auto& row : query.get()) {
        if (foldName(row.username) != normalizedName) continue;
        if (found) throw StateError(QStringLiteral("Expected at most one result, but found more."));
        found = std::move(row);
    }
    return found;
}

void AuthService::ensureAnAdministratorRemains() {
    // The grant rule of permissionsForUser: links to active roles of live, active accounts.
    const auto rows = database_.customSelect(
        QStringLiteral("SELECT EXISTS (SELECT 1 FROM app_users u "
                       "JOIN user_roles ur ON ur.user_id = u.id "
                       "JOIN roles r ON r.id = ur.role_id AND r.is_active = 1 "
                       "JOIN role_permissions rp ON rp.role_id = r.id "
                       "JOIN permissions p ON p.id = rp.permission_id AND p.code = ? "
                       "WHERE u.is_active = 1 AND u.deleted_at IS NULL) AS remains"),
        {kUsersManage});
    if (rows.front().integer(QStringLiteral("remains")) == 0) throw StateError(lastAdministrator());
}

bool AuthService::userNameTaken(const QString& normalizedName,
                                const std::optional<QString>& exceptId) {
    // Any match counts, deleted accounts included, however many there are.
    for (const auto& row : database_.select(database_.appUsers()).get())
        if (foldName(row.username) == normalizedName && (!exceptId || row.id != *exceptId))
            return true;
    return false;
}

void AuthService::queue(const QString& entityId, const QString& entityType, const Json& payload,
                        int64_t baseVersion) {
    queueOutboxRow(database_, *uuid_, *clock_, entityType, entityId, QStringLiteral("upsert"),
                   baseVersion, toJsonText(payload));
}

void AuthService::queueUser(const LocalAppUser& user, const QStringList& roleIds) {
    Json payload = Json::object();
    payload["username"] = user.username;
    payload["display_name"] = user.displayName;
    payload["password_hash"] = user.passwordHash;
    payload["password_salt"] = user.passwordSalt;
    payload["is_active"] = user.isActive;
    payload["must_change_password"] = user.mustChangePassword;
    payload["role_ids"] = stringArray(roleIds);
    queue(user.id, QStringLiteral("app_user"), payload, user.version);
}

}  // namespace tavro
