/*
 * Checks how AuthService changes accounts, passwords and role grants, and what it refuses. Each
 * test starts signed in as the administrator, calls the service, then reads back the rows, the
 * session and the sync outbox to see that they agree. Ids come in a fixed sequence and time moves
 * only when a test advances the clock, so whole rows and operations can be compared exactly.
 * Refused saves are compared by error text and must leave the rows and the outbox as they were.
 */
#include "core/errors.h"
#include "support/auth_fixture.h"

#include <functional>
#include <map>

namespace tavro {
namespace {

using test::AuthFixture;

const QString kAdmin = QStringLiteral("user-admin");
const QString kNameTaken = QStringLiteral("اسم المستخدم مستخدم مسبقًا.");
const QString kRequired = QStringLiteral("اسم المستخدم والاسم والدور مطلوبة.");
const QString kShort = QStringLiteral("كلمة المرور يجب ألا تقل عن 8 أحرف.");
const QString kAdminRoleRefused = QStringLiteral("لا يمكن تقليل صلاحيات دور مدير النظام.");
const QString kLastAdministrator =
    QStringLiteral("لا يمكن إيقاف آخر مستخدم يملك إدارة المستخدمين أو سحب صلاحيته.");
const QString kInvalidName = QStringLiteral("اسم المستخدم غير صالح.");

// The arguments are filled in by one call to arg(), so a percent sign inside a value is not taken
// for a placeholder. Nothing is escaped: names must hold no quotes or backslashes, and roleIdsJson
// must already be a JSON array.
QString appUserPayload(const LocalAppUser& u, const QString& roleIdsJson) {
    return QStringLiteral(
               R"({"username":"%1","display_name":"%2","password_hash":"%3","password_salt":"%4",)"
               R"("is_active":%5,"must_change_password":%6,"role_ids":%7})")
        .arg(u.username, u.displayName, u.passwordHash, u.passwordSalt,
             u.isActive ? QStringLiteral("true") : QStringLiteral("false"),
             u.mustChangePassword ? QStringLiteral("true") : QStringLiteral("false"), roleIdsJson);
}

// Gathers the codes into a set, the form saveRolePermissions takes, so the order of permissions()
// is lost here.
QSet<QString> allCodes(AuthService& auth) {
    QSet<QString> codes;
    for (const auto& p : auth.permissions()) codes.insert(p.code);
    return codes;
}

class AccountsTest : public AuthFixture {
  protected:
    void SetUp() override {
        AuthFixture::SetUp();
        // Saving accounts and grants needs a session that holds users.manage, so the tests start
        // with one and sign in as somebody else where they need less.
        signInAsAdmin();
    }
    // The error text of a save, or empty when it went through.
    template <class F>
    QString refusal(F save) {
        try {
            save();
            return {};
        } catch (const Error& e) {
            // Only Error and its subclasses become text; any other exception leaves the helper and
            // fails the test. The text carries the kind of error as a prefix, such as "Bad state:
            // ", so comparing it checks the kind as well as the message.
            return e.text();
        }
    }
    SaveUserInput input(const QString& name, std::optional<QString> password,
                        QStringList roles = {QStringLiteral("role-cashier")}) {
        // Without an id the save creates an account. Tests that edit set the id on the returned
        // value and pass no password to keep the stored one.
        return {.id = std::nullopt,
                .username = name,
                .displayName = QStringLiteral("سارة"),
                .password = std::move(password),
                .isActive = true,
                .roleIds = std::move(roles)};
    }
};

// ---- Own password change --------------------------------------------------------------------

TEST_F(AccountsTest, OwnPasswordChangeChecksTheCurrentPasswordFirstThenTheLength) {
    // The first case breaks both rules and must get the message about the current password, which
    // shows the order of the checks. The second passes that check with seven characters, one short
    // of the minimum of eight.
    const struct {
        const char* name;
        QString current;
        QString next;
        QString text;
    } cases[] = {
        {"wrong current, short new", QStringLiteral("wrong"), QStringLiteral("short"),
         QStringLiteral("كلمة المرور الحالية غير صحيحة.")},
        {"right current, 7 characters", test::kInitialPassword, QStringLiteral("1234567"),
         QStringLiteral("Invalid argument(s): كلمة المرور الجديدة يجب ألا تقل عن 8 أحرف.")},
    };
    const auto before = user(kAdmin);
    const auto session = auth->session();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal([&] { auth->changeOwnPassword(c.current, c.next); }), c.text);
        EXPECT_EQ(user(kAdmin), before);  // and the wrong one does not count toward the lock
        EXPECT_EQ(auth->session(), session);
    }
    EXPECT_EQ(count("sync_outbox"), 0);

    auth->logout();
    // The password given is the right one and the new one is long enough, so the missing session
    // is what refuses this call.
    EXPECT_EQ(refusal([&] {
                  auth->changeOwnPassword(test::kInitialPassword, QStringLiteral("12345678"));
              }),
              QStringLiteral("الجلسة غير صالحة."));
}

TEST_F(AccountsTest, OwnPasswordChangeReplacesTheSessionAndQueuesTheAccount) {
    const auto before = auth->session();
    // Moves the time away from the fixture's start, so updatedAt can match now() only if the
    // change wrote it.
    clock->advanceSeconds(10);
    auth->changeOwnPassword(test::kInitialPassword, QStringLiteral("12345678"));

    const auto row = user(kAdmin);
    EXPECT_FALSE(row.mustChangePassword);
    // A change of one's own password leaves the version as it was, while an edit through saveUser
    // raises it.
    EXPECT_EQ(row.version, 0);
    EXPECT_EQ(row.syncStatus, QStringLiteral("pending"));
    EXPECT_EQ(row.updatedAt, now());
    // The salt is made anew with the password, so the hash below has to be computed with the salt
    // read back from the row, not with the old one.
    EXPECT_NE(row.passwordSalt, before->user.passwordSalt);
    EXPECT_EQ(row.passwordHash, hashPassword(QStringLiteral("12345678"), row.passwordSalt));
    // The session holds a copy of the account row. It must be replaced along with the stored row,
    // or it would go on showing the old hash and the old must-change flag.
    EXPECT_EQ(auth->session()->user, row);
    EXPECT_EQ(auth->session()->permissions, before->permissions);

    const auto ops = outbox();
    ASSERT_EQ(ops.size(), 1u);
    // This is the first id of the sequence: the change makes no new entity, so its outbox row is
    // the first to ask for one. The base version equals the version in the row.
    EXPECT_EQ(ops[0], (SyncOperation{
                          .operationId = QStringLiteral("00000000-0000-4000-8000-000000000001"),
                          .organizationId = kOrganizationId,
                          .entityType = QStringLiteral("app_user"),
                          .entityId = kAdmin,
                          .action = QStringLiteral("upsert"),
                          .baseVersion = 0,
                          .payloadJson = appUserPayload(row, QStringLiteral(R"(["role-admin"])")),
                          .occurredAt = now(),
                          .status = QStringLiteral("pending"),
                          .attempts = 0,
                          .retryAfter = std::nullopt,
                          .lastError = std::nullopt,
                          .createdAt = now(),
                          .updatedAt = now()}));
    // The same payload written out by hand, so that the key order and the unquoted booleans are
    // checked without relying on appUserPayload().
    EXPECT_EQ(
        ops[0].payloadJson,
        QStringLiteral(R"({"username":"admin","display_name":"مدير النظام","password_hash":")") +
            row.passwordHash + QStringLiteral(R"(","password_salt":")") + row.passwordSalt +
            QStringLiteral(
                R"(","is_active":true,"must_change_password":false,"role_ids":["role-admin"]})"));

    auth->logout();
    EXPECT_THROW(auth->login(QStringLiteral("admin"), test::kInitialPassword),
                 AuthenticationException);
    EXPECT_NO_THROW(auth->login(QStringLiteral("admin"), QStringLiteral("12345678")));
}

TEST_F(AccountsTest, OwnPasswordChangeIsUndoneWhenItsOutboxRowCannotBeWritten) {
    const auto before = user(kAdmin);
    const auto session = auth->session();
    // The account is updated and its outbox row inserted as one unit. When the insert fails the
    // update has to go back too, or the device would hold a password that is not queued for sync.
    refuseOutboxInserts();
    EXPECT_THROW(auth->changeOwnPassword(test::kInitialPassword, QStringLiteral("12345678")),
                 SqliteException);
    EXPECT_EQ(user(kAdmin), before);
    // The session is compared as well, since it must not take on the new row when the write is
    // undone.
    EXPECT_EQ(auth->session(), session);
}

// ---- Saving accounts ------------------------------------------------------------------------

TEST_F(AccountsTest, SavesNeedUsersManage) {
    createUser(QStringLiteral("cashier1"), QStringLiteral("cashier-pw-1"),
               {QStringLiteral("role-cashier")});
    // Counted after createUser(), which adds an account and queues an outbox row itself, so a
    // difference at the end can come only from the refused saves.
    const auto rows = count("app_users");
    const auto ops = count("sync_outbox");
    auth->login(QStringLiteral("cashier1"), QStringLiteral("cashier-pw-1"));
    EXPECT_THROW(auth->saveUser(input(QStringLiteral("other"), QStringLiteral("other-pw-1"))),
                 AuthorizationException);
    EXPECT_THROW(auth->saveRolePermissions(QStringLiteral("role-cashier"), {}),
                 AuthorizationException);
    // Having no session is refused with the same exception type as having one without the
    // permission.
    auth->logout();
    EXPECT_THROW(auth->saveUser(input(QStringLiteral("other"), QStringLiteral("other-pw-1"))),
                 AuthorizationException);
    EXPECT_EQ(count("app_users"), rows);
    // The refused call asked for an empty set, so the cashier's seven grants show that nothing was
    // removed before the permission was checked.
    EXPECT_EQ(auth->rolePermissionCodes(QStringLiteral("role-cashier")).size(), 7);
    EXPECT_EQ(count("sync_outbox"), ops);
}

TEST_F(AccountsTest, CreatingStoresTheNormalisedAccountWithItsLinksAndOneOutboxRow) {
    clock->advanceSeconds(5);
    // The user name is trimmed and lower-cased, so "  NewUser " becomes "newuser". The display
    // name is trimmed but keeps its inner space.
    auth->saveUser({.id = std::nullopt,
                    .username = QStringLiteral("  NewUser "),
                    .displayName = QStringLiteral("  سارة أحمد "),
                    .password = QStringLiteral("12345678"),
                    .isActive = true,
                    .roleIds = {QStringLiteral("role-stock"), QStringLiteral("role-cashier")}});

    // The first id went to the account, the second to its outbox row.
    const auto row = user(QStringLiteral("00000000-0000-4000-8000-000000000001"));
    EXPECT_EQ(row.username, QStringLiteral("newuser"));
    EXPECT_EQ(row.displayName, QStringLiteral("سارة أحمد"));
    // A password set for somebody else has to be changed by its owner; changeOwnPassword() is what
    // clears the flag for them.
    EXPECT_TRUE(row.mustChangePassword);
    EXPECT_EQ(row.version, 0);
    EXPECT_EQ(row.syncStatus, QStringLiteral("pending"));
    EXPECT_EQ(row.createdAt, now());
    EXPECT_EQ(row.passwordHash, hashPassword(QStringLiteral("12345678"), row.passwordSalt));
    // The links come back as they were passed, stock before cashier, and the payload below lists
    // them in that same order.
    EXPECT_EQ(auth->userRoleIds(row.id),
              (QStringList{QStringLiteral("role-stock"), QStringLiteral("role-cashier")}));

    const auto ops = outbox();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].operationId, QStringLiteral("00000000-0000-4000-8000-000000000002"));
    EXPECT_EQ(ops[0].entityType, QStringLiteral("app_user"));
    EXPECT_EQ(ops[0].entityId, row.id);
    EXPECT_EQ(ops[0].baseVersion, 0);
    // The hash and the salt are spliced in from the row, because the salt is not known beforehand;
    // the rest is fixed text.
    EXPECT_EQ(
        ops[0].payloadJson,
        QStringLiteral(R"({"username":"newuser","display_name":"سارة أحمد","password_hash":")") +
            row.passwordHash + QStringLiteral(R"(","password_salt":")") + row.passwordSalt +
            QStringLiteral(R"(","is_active":true,"must_change_password":true,)"
                           R"("role_ids":["role-stock","role-cashier"]})"));
}

TEST_F(AccountsTest, RefusesIncompleteInputBeforeWritingInTheOrderOfTheChecks) {
    createUser(QStringLiteral("taken"), QStringLiteral("taken-pw-1"),
               {QStringLiteral("role-cashier")});
    const auto rows = count("app_users");
    const auto ops = count("sync_outbox");
    // Each input breaks a rule, and the expected text tells which check caught it. The last one
    // breaks two: " TAKEN " matches the stored "taken" once trimmed and folded, and "1" is too
    // short. The name is reported, so the lookup comes before the length check.
    const struct {
        const char* name;
        SaveUserInput in;
        QString text;
    } cases[] = {
        {"blank user name", input(QStringLiteral("   "), QStringLiteral("12345678")),
         QStringLiteral("Invalid argument(s): ") + kRequired},
        {"blank display name",
         [&] {
             // The lambda is called on the spot, so the table holds a finished input that differs
             // from the usual one in its display name alone.
             auto i = input(QStringLiteral("someone"), QStringLiteral("12345678"));
             i.displayName = QStringLiteral(" ");
             return i;
         }(),
         QStringLiteral("Invalid argument(s): ") + kRequired},
        {"no roles", input(QStringLiteral("someone"), QStringLiteral("12345678"), {}),
         QStringLiteral("Invalid argument(s): ") + kRequired},
        {"no password", input(QStringLiteral("someone"), std::nullopt),
         QStringLiteral("Invalid argument(s): ") + kShort},
        {"7 characters", input(QStringLiteral("someone"), QStringLiteral("1234567")),
         QStringLiteral("Invalid argument(s): ") + kShort},
        {"taken name before short password", input(QStringLiteral(" TAKEN "), QStringLiteral("1")),
         QStringLiteral("Bad state: ") + kNameTaken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal([&] { auth->saveUser(c.in); }), c.text);
    }
    // The refusals come before any write, so both counts still equal those taken after the setup.
    EXPECT_EQ(count("app_users"), rows);
    EXPECT_EQ(count("sync_outbox"), ops);
}

TEST_F(AccountsTest, NamesAreComparedWithOneCaseFoldingOnBothSides) {
    // Stored as they might arrive from the server: not lower-cased, and twice in different case.
    auto stored = user(kAdmin);
    for (const auto& [id, name] : {std::pair{QStringLiteral("u-1"), QStringLiteral("ÉLODIE")},
                                   std::pair{QStringLiteral("u-2"), QStringLiteral("Maria")},
                                   std::pair{QStringLiteral("u-3"), QStringLiteral("MARIA")}}) {
        // Inserting directly goes round the folding that saveUser applies. The rows are copies of
        // the administrator's, hash and salt included, so test::kInitialPassword opens them too;
        // the last sign-in of this test depends on that.
        stored.id = id;
        stored.username = name;
        db->insert(db->appUsers(), stored);
    }
    const struct {
        const char* name;
        QString typed;
    } cases[] = {
        {"non-ASCII capitals stored", QStringLiteral("élodie")},
        {"two stored matches", QStringLiteral("maria")},
        {"ASCII with blanks", QStringLiteral(" Admin ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "maria" matches both u-2 and u-3. The lookup has to cope with several rows and still
        // answer that the name is taken, instead of failing because it expected one.
        EXPECT_EQ(refusal([&] { auth->saveUser(input(c.typed, QStringLiteral("12345678"))); }),
                  QStringLiteral("Bad state: ") + kNameTaken);
    }

    // A new non-ASCII name is stored folded and signs in whatever its case.
    auth->saveUser(input(QStringLiteral("ÖZGÜR"), QStringLiteral("12345678")));
    // The query compares with the folded spelling, so finding one row shows that folding took
    // place before the insert and not just when names are compared.
    EXPECT_EQ(db->select(db->appUsers())
                  .where(db->appUsers().username.equals(QStringLiteral("özgür")))
                  .get()
                  .size(),
              1u);
    EXPECT_NO_THROW(auth->login(QStringLiteral(" Özgür "), QStringLiteral("12345678")));
    // And the stored capitals of ÉLODIE are found from lower case.
    EXPECT_NO_THROW(auth->login(QStringLiteral("élodie"), test::kInitialPassword));
}

TEST_F(AccountsTest, EditingWithoutPasswordKeepsTheHashClearsMustChangeAndRaisesTheVersion) {
    const QString id = createUser(QStringLiteral("nour"), QStringLiteral("nour-pass-1"),
                                  {QStringLiteral("role-cashier")});
    // Sign-in bookkeeping that an edit must not touch.
    AppUsersCompanion bookkeeping;
    // Three failed attempts and a lock 100 seconds ahead are values a fresh account would not
    // have, so an edit that reset them would show in the comparison below.
    bookkeeping.failedAttempts = int64_t{3};
    bookkeeping.lockedUntil = std::optional<QDateTime>(now().addSecs(100));
    db->update(db->appUsers(), bookkeeping, db->appUsers().id.equals(id));
    // Read after the bookkeeping was written, so the expected row carries those values too.
    const auto before = user(id);

    clock->advanceSeconds(7);
    // The password here is present but empty, and it is treated like a missing one: the stored
    // hash and salt stay.
    auth->saveUser({.id = id,
                    .username = QStringLiteral("NOUR"),
                    .displayName = QStringLiteral("نور"),
                    .password = QString(),
                    .isActive = false,
                    .roleIds = {QStringLiteral("role-accountant")}});

    const auto row = user(id);
    // copyWith takes the fields not named here from the earlier row, so comparing whole rows also
    // proves that the attempts, the lock and the creation time were left alone. The must-change
    // flag ends up false because no password was given.
    EXPECT_EQ(row, before.copyWith({.username = QStringLiteral("nour"),
                                    .displayName = QStringLiteral("نور"),
                                    .passwordHash = before.passwordHash,
                                    .passwordSalt = before.passwordSalt,
                                    .isActive = false,
                                    .mustChangePassword = false,
                                    .version = 1,
                                    .syncStatus = QStringLiteral("pending"),
                                    .updatedAt = now()}));
    EXPECT_EQ(auth->userRoleIds(id), QStringList{QStringLiteral("role-accountant")});
    const auto ops = outbox();
    ASSERT_EQ(ops.size(), 1u);  // the creation's row was replaced
    // The operation carries the version after the edit, 1, and not the 0 the account was created
    // with.
    EXPECT_EQ(ops[0].baseVersion, 1);
    EXPECT_EQ(ops[0].payloadJson, appUserPayload(row, QStringLiteral(R"(["role-accountant"])")));
}

TEST_F(AccountsTest, EditingWithAShortPasswordIsAcceptedAndAsksForANewOne) {
    const QString id = createUser(QStringLiteral("rami"), QStringLiteral("rami-pass-1"),
                                  {QStringLiteral("role-cashier")});
    // The minimum of eight characters is checked when an account is created, not when one is
    // edited. "abc" is therefore stored, and the flag makes its owner choose another.
    auth->saveUser({.id = id,
                    .username = QStringLiteral("rami"),
                    .displayName = QStringLiteral("رامي"),
                    .password = QStringLiteral("abc"),
                    .isActive = true,
                    .roleIds = {QStringLiteral("role-cashier")}});
    const auto row = user(id);
    EXPECT_TRUE(row.mustChangePassword);
    EXPECT_EQ(row.passwordHash, hashPassword(QStringLiteral("abc"), row.passwordSalt));
}

TEST_F(AccountsTest, OutboxRuleKeepsOneWaitingRowBesideAConflict) {
    const QString id = createUser(QStringLiteral("hadi"), QStringLiteral("hadi-pass-1"),
                                  {QStringLiteral("role-cashier")});
    SyncOutboxCompanion mark;
    mark.status = QStringLiteral("conflict");
    // At this point the account's creation is its single outbox row, so filtering by entity id
    // marks just that one.
    db->update(db->syncOutbox(), mark, db->syncOutbox().entityId.equals(id));
    // Failed and pending both count as waiting. The user now has one row in conflict and two
    // waiting ones, a state reached by inserting directly, since a save would have replaced the
    // waiting row.
    for (const char* status : {"failed", "pending"}) {
        auto extra = SyncOutboxCompanion::insert(QStringLiteral("extra-") + QLatin1String(status),
                                                 kOrganizationId, QStringLiteral("app_user"), id,
                                                 QStringLiteral("upsert"), 0, QStringLiteral("{}"),
                                                 now(), now(), now());
        extra.status = QString::fromLatin1(status);
        db->insert(db->syncOutbox(), extra);
    }
    // Another entity's waiting row is not this one's.
    db->insert(db->syncOutbox(),
               SyncOutboxCompanion::insert(QStringLiteral("other"), kOrganizationId,
                                           QStringLiteral("role"), id, QStringLiteral("upsert"), 0,
                                           QStringLiteral("{}"), now(), now(), now()));

    auto edit = input(QStringLiteral("hadi"), std::nullopt);
    // The id turns the input into an edit of the existing account; without it the name would be
    // refused as taken.
    edit.id = id;
    auth->saveUser(edit);

    std::map<QString, QString> statusById;
    for (const auto& op : outbox())
        statusById[op.operationId] = op.entityType + QLatin1Char(':') + op.status;
    // Four rows stood before the edit: the conflict, the two extras and the role's. The edit
    // removes the extras and adds one of its own, which leaves three.
    EXPECT_EQ(statusById.size(), 3u);
    EXPECT_FALSE(statusById.contains(QStringLiteral("extra-failed")));
    EXPECT_FALSE(statusById.contains(QStringLiteral("extra-pending")));
    // This row has the same entity id but another entity type, so it survives only if the cleanup
    // matches on both.
    EXPECT_EQ(statusById[QStringLiteral("other")], QStringLiteral("role:pending"));
    int conflicts = 0, pending = 0;
    for (const auto& [opId, what] : statusById) {
        // The comparison adds 1 when it holds and 0 otherwise. The new row's id is not spelled out
        // here, so the rows are counted by type and status.
        conflicts += what == QStringLiteral("app_user:conflict");
        pending += what == QStringLiteral("app_user:pending");
    }
    EXPECT_EQ(conflicts, 1);
    EXPECT_EQ(pending, 1);
}

TEST_F(AccountsTest, FailedSaveLeavesNothing) {
    const QString id = createUser(QStringLiteral("lina"), QStringLiteral("lina-pass-1"),
                                  {QStringLiteral("role-cashier")});
    const auto before = user(id);
    const auto ops = outbox();
    const struct {
        // Each action is put off in a lambda, so it runs inside the loop under its own trace, and
        // the state is checked after each one.
        const char* name;
        std::function<void()> save;
    } cases[] = {
        {"unknown role on create",
         [&] {
             // The account itself is acceptable and the bad role is the sole obstacle, so a row
             // for "ghost" left behind would mean that the account was kept without its link.
             auth->saveUser(input(QStringLiteral("ghost"), QStringLiteral("12345678"),
                                  {QStringLiteral("role-nope")}));
         }},
        {"unknown role on edit",
         [&] {
             // The valid role comes first, so a link already written for role-stock has to be
             // undone when role-nope fails.
             auto edit = input(QStringLiteral("lina"), std::nullopt,
                               {QStringLiteral("role-stock"), QStringLiteral("role-nope")});
             edit.id = id;
             auth->saveUser(edit);
         }},
        {"missing account",
         [&] {
             auto edit = input(QStringLiteral("ghost"), std::nullopt);
             // An id that matches no account is an error. It must not fall back to creating one,
             // and the count of accounts below would show it.
             edit.id = QStringLiteral("no-such-id");
             auth->saveUser(edit);
         }},
        {"outbox row refused",
         [&] {
             // Called inside the lambda so that the refusal is not yet in force for the cases
             // before it; those have to fail for their own reasons.
             refuseOutboxInserts();
             auto edit = input(QStringLiteral("lina"), QStringLiteral("new-pass-1"),
                               {QStringLiteral("role-stock")});
             edit.id = id;
             auth->saveUser(edit);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.save(), Error);
        EXPECT_EQ(user(id), before);
        EXPECT_EQ(auth->userRoleIds(id), QStringList{QStringLiteral("role-cashier")});
        EXPECT_EQ(outbox(), ops);
        // The administrator and lina are the two accounts; "ghost" must not have become a third.
        EXPECT_EQ(count("app_users"), 2);
    }
}

TEST_F(AccountsTest, ListsLiveAccountsActiveRolesAndOrderedPermissions) {
    createUser(QStringLiteral("zed"), QStringLiteral("zed-pass-1"),
               {QStringLiteral("role-cashier")});
    const QString gone = createUser(QStringLiteral("amal"), QStringLiteral("amal-pass-1"),
                                    {QStringLiteral("role-cashier")});
    AppUsersCompanion del;
    // An account is removed by setting deletedAt. The row stays in the table, so users() has to
    // filter it out.
    del.deletedAt = std::optional<QDateTime>(now());
    db->update(db->appUsers(), del, db->appUsers().id.equals(gone));
    RolesCompanion off;
    off.isActive = false;
    db->update(db->roles(), off, db->roles().id.equals(QStringLiteral("role-stock")));

    QStringList names;
    for (const auto& u : auth->users()) names << u.displayName;
    // "amal" is gone, and the Latin name comes before the Arabic one.
    EXPECT_EQ(names, (QStringList{QStringLiteral("zed"), QStringLiteral("مدير النظام")}));
    QStringList roles;
    for (const auto& r : auth->roles()) roles << r.id;
    // The inactive role-stock is left out, and the others do not come in the order of their ids.
    EXPECT_EQ(roles, (QStringList{QStringLiteral("role-cashier"), QStringLiteral("role-accountant"),
                                  QStringLiteral("role-admin")}));
    const auto perms = auth->permissions();
    ASSERT_EQ(perms.size(), 30u);
    // Only the two ends and the size are checked here. The full order is spelled out in the
    // payload of the administrator role's test.
    EXPECT_EQ(perms.front().code, QStringLiteral("sync.manage"));
    EXPECT_EQ(perms.back().code, QStringLiteral("pos.use"));
}

// ---- Role grants ----------------------------------------------------------------------------

TEST_F(AccountsTest, AdministratorRoleMustKeepEveryPermission) {
    QSet<QString> missingOne = allCodes(*auth);
    missingOne.remove(QStringLiteral("backups.manage"));
    // One real code is swapped for an unknown one, so the set has 30 entries again, as many as
    // there are permissions. Comparing sizes would let it pass; the check has to look for each
    // code.
    QSet<QString> thirtyWithAStranger = missingOne;
    thirtyWithAStranger.insert(QStringLiteral("no.such_code"));
    ASSERT_EQ(thirtyWithAStranger.size(), 30);
    for (const auto& codes : {missingOne, thirtyWithAStranger, QSet<QString>{}}) {
        EXPECT_EQ(refusal([&] { auth->saveRolePermissions(QStringLiteral("role-admin"), codes); }),
                  QStringLiteral("Bad state: ") + kAdminRoleRefused);
    }
    EXPECT_EQ(auth->rolePermissionCodes(QStringLiteral("role-admin")).size(), 30);
    EXPECT_EQ(count("sync_outbox"), 0);

    QSet<QString> everyCodeAndAStranger = allCodes(*auth);
    everyCodeAndAStranger.insert(QStringLiteral("no.such_code"));
    // With 31 entries, one of them unknown, the save goes through: the rule asks that no real code
    // be missing, and the stranger is dropped.
    auth->saveRolePermissions(QStringLiteral("role-admin"), everyCodeAndAStranger);
    const auto ops = outbox();
    ASSERT_EQ(ops.size(), 1u);
    // A QSet has no order of its own, so the ids must be put in a fixed one before they are
    // written. They follow permissions(), from sync.manage to pos.use, and the unknown code is not
    // among them.
    EXPECT_EQ(
        ops[0].payloadJson,
        QStringLiteral(
            R"({"code":"admin","name":"مدير النظام","description":"كامل الصلاحيات","is_system":true,"is_active":true,)"
            R"("permission_ids":["perm-sync.manage","perm-users.manage","perm-backups.manage","perm-settings.manage",)"
            R"("perm-labels.print","perm-reports.view","perm-reports.profit","perm-customers.manage",)"
            R"("perm-customers.view","perm-sales.create","perm-sales.credit_override","perm-sales.return",)"
            R"("perm-sales.view","perm-sales.discount","perm-accounting.manage","perm-accounting.view",)"
            R"("perm-inventory.adjust","perm-inventory.view","perm-purchases.manage","perm-purchases.view",)"
            R"("perm-expenses.create","perm-expenses.view","perm-products.manage","perm-products.view",)"
            R"("perm-suppliers.manage","perm-suppliers.view","perm-shifts.view","perm-shifts.manage",)"
            R"("perm-dashboard.view","perm-pos.use"]})"));
}

TEST_F(AccountsTest, ReplacingGrantsRewritesThemAndQueuesTheRole) {
    clock->advanceSeconds(3);
    // Three codes go in and two come back: "no.such" is dropped without an error, and the rest
    // follow the order of permissions(), not the order given here.
    auth->saveRolePermissions(
        QStringLiteral("role-cashier"),
        {QStringLiteral("pos.use"), QStringLiteral("reports.view"), QStringLiteral("no.such")});
    EXPECT_EQ(auth->rolePermissionCodes(QStringLiteral("role-cashier")),
              (QStringList{QStringLiteral("reports.view"), QStringLiteral("pos.use")}));
    const auto role = db->select(db->roles())
                          .where(db->roles().id.equals(QStringLiteral("role-cashier")))
                          .getSingle();
    // Saving grants marks the role as pending and stamps it, but leaves its version alone, unlike
    // an edit of an account.
    EXPECT_EQ(role.version, 0);
    EXPECT_EQ(role.syncStatus, QStringLiteral("pending"));
    EXPECT_EQ(role.updatedAt, now());

    // An empty set is allowed for this role and takes away its grants; only the administrator role
    // has to keep them.
    auth->saveRolePermissions(QStringLiteral("role-cashier"), {});
    EXPECT_TRUE(auth->rolePermissionCodes(QStringLiteral("role-cashier")).isEmpty());
    const auto ops = outbox();
    ASSERT_EQ(ops.size(), 1u);
    // Each of the two saves took one id. The second replaced the first one's waiting row, so the
    // single row left has the second id and the empty list.
    EXPECT_EQ(ops[0].operationId, QStringLiteral("00000000-0000-4000-8000-000000000002"));
    EXPECT_EQ(ops[0].entityType, QStringLiteral("role"));
    EXPECT_EQ(ops[0].entityId, QStringLiteral("role-cashier"));
    EXPECT_EQ(ops[0].action, QStringLiteral("upsert"));
    EXPECT_EQ(ops[0].baseVersion, 0);
    EXPECT_EQ(
        ops[0].payloadJson,
        QStringLiteral(R"({"code":"cashier","name":"كاشير","description":"المبيعات والوردية",)"
                       R"("is_system":true,"is_active":true,"permission_ids":[]})"));
}

TEST_F(AccountsTest, RoleWithoutDescriptionGivesNull) {
    RolesCompanion noText;
    noText.description = std::optional<QString>();
    // Assigning an empty optional writes NULL to the column, while fields left unassigned are not
    // part of the update. The payload must then hold a bare null, not an empty string.
    db->update(db->roles(), noText, db->roles().id.equals(QStringLiteral("role-stock")));
    auth->saveRolePermissions(QStringLiteral("role-stock"), {QStringLiteral("labels.print")});
    EXPECT_EQ(outbox().at(0).payloadJson,
              QStringLiteral(
                  R"({"code":"stock_keeper","name":"أمين مخزن","description":null,)"
                  R"("is_system":true,"is_active":true,"permission_ids":["perm-labels.print"]})"));
}

TEST_F(AccountsTest, GrantChangeTakesEffectOnTheSignedInUserAtOnce) {
    const QStringList granted = auth->rolePermissionCodes(QStringLiteral("role-accountant"));
    QSet<QString> accountant(granted.begin(), granted.end());
    // The manager will save grants after signing in, so this role needs users.manage besides its
    // usual codes.
    accountant.insert(QStringLiteral("users.manage"));
    auth->saveRolePermissions(QStringLiteral("role-accountant"), accountant);
    createUser(QStringLiteral("manager"), QStringLiteral("manager-pw-1"),
               {QStringLiteral("role-accountant")});
    auth->login(QStringLiteral("manager"), QStringLiteral("manager-pw-1"));
    ASSERT_TRUE(auth->can(Permission::ReportsView));
    // Taken before the change, to show that refreshing the permissions leaves the account row in
    // the session alone.
    const auto row = auth->session()->user;

    accountant.remove(QStringLiteral("reports.view"));
    // The signed-in user changes the role they hold. No new sign-in follows, so can() has to see
    // the change in the running session.
    auth->saveRolePermissions(QStringLiteral("role-accountant"), accountant);
    EXPECT_FALSE(auth->can(Permission::ReportsView));
    // The neighbouring permission is still there, so the session was reloaded and not just
    // emptied.
    EXPECT_TRUE(auth->can(Permission::ReportsProfit));
    EXPECT_EQ(auth->session()->user, row);
}

TEST_F(AccountsTest, GrantChangeIsUndoneWhenItsOutboxRowCannotBeWritten) {
    // Without this step now() would still equal the fixture's start, and the check of updatedAt at
    // the end could not tell an undone write from a kept one.
    clock->advanceSeconds(5);
    refuseOutboxInserts();
    EXPECT_THROW(auth->saveRolePermissions(QStringLiteral("role-cashier"), {}), SqliteException);
    EXPECT_EQ(auth->rolePermissionCodes(QStringLiteral("role-cashier")).size(), 7);
    EXPECT_EQ(db->select(db->roles())
                  .where(db->roles().id.equals(QStringLiteral("role-cashier")))
                  .getSingle()
                  .updatedAt,
              at(kStart));
}

// ---- The last administrator -----------------------------------------------------------------

class LastAdministratorTest : public AccountsTest {
  protected:
    SaveUserInput admin(bool active, QStringList roles) {
        // The names are read from the stored row and no password is given, so a save changes only
        // the active flag and the roles under test, and no other check can refuse it.
        const auto row = user(kAdmin);
        return {.id = kAdmin,
                .username = row.username,
                .displayName = row.displayName,
                .password = std::nullopt,
                .isActive = active,
                .roleIds = std::move(roles)};
    }
    const QString refused = QStringLiteral("Bad state: ") + kLastAdministrator;
};

TEST_F(LastAdministratorTest, SavesThatLeaveNobodyManagingUsersAreRefusedAndChangeNothing) {
    const struct {
        const char* name;
        SaveUserInput in;
    } cases[] = {
        {"deactivating oneself", admin(false, {QStringLiteral("role-admin")})},
        {"taking away one's admin role", admin(true, {QStringLiteral("role-cashier")})},
    };
    const auto before = user(kAdmin);
    const auto links = auth->userRoleIds(kAdmin);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal([&] { auth->saveUser(c.in); }), refused);
        EXPECT_EQ(user(kAdmin), before);
        EXPECT_EQ(auth->userRoleIds(kAdmin), links);
        // No account was created so far, so an empty outbox means that the refused saves queued
        // nothing.
        EXPECT_EQ(count("sync_outbox"), 0);
    }

    // With a second active administrator the same saves go through.
    createUser(QStringLiteral("deputy"), QStringLiteral("deputy-pass"),
               {QStringLiteral("role-admin")});
    // The saves run one after the other on the same account. The first leaves it inactive, the
    // second makes it active again as a cashier; the deputy keeps managing users throughout, so
    // neither is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal([&] { auth->saveUser(c.in); }), QString());
    }
}

TEST_F(LastAdministratorTest, ARoleChangeThatLeavesNobodyManagingUsersIsRefused) {
    // The administrator manages users through the cashier role alone.
    const QString cashier = QStringLiteral("role-cashier");
    QSet<QString> withUsersManage;
    for (const auto& code : auth->rolePermissionCodes(cashier)) withUsersManage.insert(code);
    // Copied before users.manage is added, so this set is the cashier's original grants and
    // differs from the other by that one code.
    QSet<QString> without = withUsersManage;
    withUsersManage.insert(QStringLiteral("users.manage"));
    // The order matters: the cashier role has to grant users.manage before the administrator is
    // moved to it, or the move itself would be refused as removing the last manager.
    auth->saveRolePermissions(cashier, withUsersManage);
    auth->saveUser(admin(true, {cashier}));
    const auto grants = auth->rolePermissionCodes(cashier);
    const auto ops = count("sync_outbox");

    // The account is not touched here, only the role it depends on. The guard therefore has to
    // look at who could still manage users after the change, whichever call makes it.
    EXPECT_EQ(refusal([&] { auth->saveRolePermissions(cashier, without); }), refused);
    EXPECT_EQ(auth->rolePermissionCodes(cashier), grants);
    EXPECT_EQ(count("sync_outbox"), ops);
    EXPECT_TRUE(auth->can(Permission::UsersManage));
}

// ---- User names -----------------------------------------------------------------------------

TEST_F(AccountsTest, NamesAreFoldedByCompatibilityAndCaseBeforeTheyAreStoredOrCompared) {
    // Lower-casing alone would not join these names. Full-width letters and the ligature need
    // compatibility folding, "e" with a combining accent has to be composed into one letter, and
    // the final sigma must fold to the ordinary one. The names themselves differ from case to
    // case, so the accounts do not collide.
    const struct {
        const char* name;
        QString created;
        QString stored;
        QString lookAlike;  // refused as taken, and signs in to the same account
    } cases[] = {
        {"full-width letters", QStringLiteral("ＳＡＬＭＡ"), QStringLiteral("salma"),
         QStringLiteral("Salma")},
        {"combining accent", QStringLiteral("Re\u0301ne"), QStringLiteral("r\u00e9ne"),
         QStringLiteral("R\u00c9NE")},
        {"Greek final sigma", QStringLiteral("ΣΟΦΙΑΣ"), QStringLiteral("σοφιασ"),
         QStringLiteral("σοφιας")},
        {"ligature", QStringLiteral("ﬁras"), QStringLiteral("firas"), QStringLiteral("FIRAS")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auth->saveUser(input(c.created, QStringLiteral("12345678")));
        // Searched by the exact folded spelling, which shows what was stored and not merely that
        // two spellings compare equal.
        EXPECT_EQ(
            db->select(db->appUsers()).where(db->appUsers().username.equals(c.stored)).get().size(),
            1u);
        EXPECT_EQ(refusal([&] { auth->saveUser(input(c.lookAlike, QStringLiteral("12345678"))); }),
                  QStringLiteral("Bad state: ") + kNameTaken);
        // A second service on the same database has a session of its own. Signing in through it
        // leaves the administrator signed in on auth, which the next case needs for its save.
        auto other = std::make_unique<AuthService>(*db, uuid, clock, settings);
        EXPECT_EQ(other->login(c.lookAlike, QStringLiteral("12345678"))->user.username, c.stored);
    }
}

TEST_F(AccountsTest, InvisibleCharactersAndOverlongNamesAreRefused) {
    const auto rows = count("app_users");
    const QString invalid = QStringLiteral("Invalid argument(s): ") + kInvalidName;
    // The limit is 64 characters and applies after folding: 63 letters and one "ffi" ligature are
    // 64 before it and 66 after, so they are refused. The Arabic name shows that characters are
    // counted and not UTF-8 bytes, of which it has 128.
    const struct {
        const char* name;
        QString username;
        // Empty text marks the names that are accepted, matching what refusal() returns when the
        // save goes through.
        QString text;
    } cases[] = {
        {"zero-width space", QStringLiteral("sal\u200Bma"), invalid},
        {"zero-width joiner", QStringLiteral("sal\u200Dma"), invalid},
        {"byte order mark", QStringLiteral("\uFEFFsalma"), invalid},
        {"right-to-left override", QStringLiteral("sal\u202Ema"), invalid},
        {"tab inside", QStringLiteral("sal\tma"), invalid},
        {"escape", QStringLiteral("sal\x1bma"), invalid},
        {"65 characters", QString(65, QLatin1Char('a')), invalid},
        {"66 after folding", QString(63, QLatin1Char('a')) + QStringLiteral("ﬃ"), invalid},
        {"64 characters", QString(64, QLatin1Char('b')), QString()},
        {"64 Arabic letters", QString(64, QChar(0x0633)), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal([&] { auth->saveUser(input(c.username, QStringLiteral("12345678"))); }),
                  c.text);
    }
    // The two names of exactly 64 characters were stored; the refused ones added no rows.
    EXPECT_EQ(count("app_users"), rows + 2);
}

}  // namespace
}  // namespace tavro
