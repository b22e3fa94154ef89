/*
 * Signs in through auth->login and checks the refusal text, the stored user row and the current
 * session after each outcome. Time comes from a clock the tests move by hand, so lock periods and
 * timestamps can be compared exactly. Failures are counted in the user's row: the fifth sets a
 * lock, and a successful sign-in clears both counter and lock. The later tests cover parallel
 * attempts, response time and the permissions a session carries.
 */
#include "core/errors.h"
#include "support/auth_fixture.h"

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace tavro {
namespace {

using test::AuthFixture;

// The first text says the user name or password is incorrect, the second that the account is
// temporarily locked. Tests compare them exactly, since the text is what tells the two refusals
// apart.
const QString kBadCredentials = QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة.");
const QString kLocked = QStringLiteral("الحساب مقفل مؤقتًا. حاول لاحقًا.");
const QString kAdmin = QStringLiteral("user-admin");

class LoginTest : public AuthFixture {
  protected:
    // The sign-in's refusal text, or empty when it signed in.
    QString attempt(const QString& name, const QString& password) {
        // Only AuthenticationException becomes text; another exception type escapes and fails the
        // calling test. A successful attempt also leaves its session current.
        try {
            auth->login(name, password);
            return {};
        } catch (const AuthenticationException& e) {
            EXPECT_EQ(QString::fromStdString(e.what()), e.message());  // shown without a prefix
            return e.message();
        }
    }
};

TEST_F(LoginTest, NameIsTrimmedAndCaseFoldedAndTheSessionHoldsTheStoredRow) {
    // Moves time on first, so timestamps equal to now() must have been written by this sign-in.
    clock->advanceSeconds(30);
    const auto session = auth->login(QStringLiteral("  ADMIN \t"), test::kInitialPassword);
    ASSERT_TRUE(session);
    EXPECT_EQ(auth->session(), session);
    // The row is read again after the sign-in, so the session must hold the updated values and not
    // those from before the write.
    EXPECT_EQ(session->user, user(kAdmin));
    EXPECT_EQ(session->user.lastLoginAt, now());
    EXPECT_EQ(session->user.updatedAt, now());
    // Recording a sign-in leaves the version at 0 and, as the last check shows, puts nothing in
    // the outbox.
    EXPECT_EQ(session->user.version, 0);
    EXPECT_EQ(session->user.syncStatus, QStringLiteral("pending"));
    EXPECT_TRUE(session->user.mustChangePassword);  // the screen asks for a new password
    EXPECT_EQ(session->permissions.size(), 30);
    EXPECT_EQ(count("sync_outbox"), 0);
}

TEST_F(LoginTest, AccountsThatCannotSignInAreAnsweredLikeAnUnknownNameAndNotCounted) {
    const QString id = [&] {
        signInAsAdmin();
        return createUser(QStringLiteral("salma"), QStringLiteral("salma-pass-1"),
                          {QStringLiteral("role-cashier")});
    }();
    // The cases run in order on the same user. The deleted case switches isActive back on, so
    // deletion is the only reason left for the refusal.
    const struct {
        const char* name;
        std::function<void()> prepare;
        QString username;
    } cases[] = {
        {"unknown name", [] {}, QStringLiteral("nobody")},
        {"inactive",
         [&] {
             AppUsersCompanion c;
             c.isActive = false;
             db->update(db->appUsers(), c, db->appUsers().id.equals(id));
         },
         QStringLiteral("salma")},
        {"deleted",
         [&] {
             AppUsersCompanion c;
             c.isActive = true;
             c.deletedAt = std::optional<QDateTime>(now());
             db->update(db->appUsers(), c, db->appUsers().id.equals(id));
         },
         QStringLiteral("salma")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // Taken after prepare() and before the clock moves, so a counter or timestamp written by
        // the attempt would make the rows differ. The password is the right one, which leaves the
        // account's state as the cause.
        const auto before = user(id);
        clock->advanceSeconds(1);
        EXPECT_EQ(attempt(c.username, QStringLiteral("salma-pass-1")), kBadCredentials);
        EXPECT_EQ(user(id), before);
    }
}

TEST_F(LoginTest, FourFailuresThenTheRightPasswordSignsInAndResetsTheCounter) {
    for (int i = 1; i <= 4; ++i) {
        // A new time for each round shows that updatedAt was written by this attempt and not the
        // one before.
        clock->advanceSeconds(1);
        EXPECT_EQ(attempt(QStringLiteral("admin"), QStringLiteral("wrong")), kBadCredentials);
        const auto row = user(kAdmin);
        EXPECT_EQ(row.failedAttempts, i);
        EXPECT_EQ(row.updatedAt, now());
        EXPECT_FALSE(row.lockedUntil);
        EXPECT_EQ(row.version, 0);
    }
    // An empty answer means the sign-in succeeded.
    EXPECT_EQ(attempt(QStringLiteral("admin"), test::kInitialPassword), QString());
    EXPECT_EQ(user(kAdmin).failedAttempts, 0);
}

TEST_F(LoginTest, FifthFailureLocksFor900Seconds) {
    for (int i = 0; i < 5; ++i) {
        clock->advanceSeconds(2);
        // The fifth failure sets the lock but is itself still answered as wrong credentials; the
        // locked text starts with the next attempt.
        EXPECT_EQ(attempt(QStringLiteral("admin"), QStringLiteral("wrong")), kBadCredentials);
    }
    const QDateTime fifth = now();
    auto row = user(kAdmin);
    EXPECT_EQ(row.failedAttempts, 0);
    // The lock counts from the fifth failure, which comes 8 seconds after the first. The counter
    // is already back at 0 by then.
    EXPECT_EQ(row.lockedUntil, fifth.addSecs(900));

    // Within the lock even the right password is refused, and nothing is written.
    for (const int64_t later : {1, 899}) {
        // The clock is set in microseconds, hence the factor of 1000000. Second 899 is the last
        // whole second inside the lock.
        clock->set((fifth.toSecsSinceEpoch() + later) * 1000000);
        EXPECT_EQ(attempt(QStringLiteral("admin"), test::kInitialPassword), kLocked);
        EXPECT_EQ(attempt(QStringLiteral("admin"), QStringLiteral("wrong")), kLocked);
        EXPECT_EQ(user(kAdmin), row);
    }
    EXPECT_FALSE(auth->session());

    // Once it has passed, a failure starts a new series and the lock is only cleared by success.
    clock->set((fifth.toSecsSinceEpoch() + 900) * 1000000);
    // At exactly 900 seconds the lock no longer holds, so the password is checked again. The count
    // becomes 1 rather than 6, and the old lockedUntil stays in the row without blocking anyone.
    EXPECT_EQ(attempt(QStringLiteral("admin"), QStringLiteral("wrong")), kBadCredentials);
    row = user(kAdmin);
    EXPECT_EQ(row.failedAttempts, 1);
    EXPECT_EQ(row.lockedUntil, fifth.addSecs(900));
    EXPECT_EQ(attempt(QStringLiteral("admin"), test::kInitialPassword), QString());
    row = user(kAdmin);
    EXPECT_EQ(row.failedAttempts, 0);
    EXPECT_FALSE(row.lockedUntil);
}

TEST_F(LoginTest, StoredSaltThatIsNotBase64UrlCountsAsAWrongPassword) {
    AppUsersCompanion c;
    // Percent signs and spaces are outside the base64url alphabet. The right password is used
    // below, so the unreadable salt alone causes the refusal, which must be counted like any
    // other.
    c.passwordSalt = QStringLiteral("%%% not a salt %%%");
    db->update(db->appUsers(), c, db->appUsers().id.equals(kAdmin));
    EXPECT_EQ(attempt(QStringLiteral("admin"), test::kInitialPassword), kBadCredentials);
    EXPECT_EQ(user(kAdmin).failedAttempts, 1);
}

TEST_F(LoginTest, ConcurrentWrongPasswordsAreCheckedNoMoreOftenThanTheLockAllows) {
    // Eight threads with four attempts each make 32: five are answered as wrong credentials and
    // the other 27 as locked. The clock stands still, so the lock cannot run out midway.
    constexpr int kThreads = 8;
    constexpr int kEach = 4;
    std::mutex mutex;
    QStringList answers;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                const QString answer = attempt(QStringLiteral("admin"), QStringLiteral("wrong"));
                // Guards only the shared list; holding it around attempt() would run the sign-ins
                // one after another and test nothing.
                std::lock_guard lock(mutex);
                answers << answer;
            }
        });
    for (auto& t : threads) t.join();

    // If checking the password and counting the failure could interleave between threads, more
    // than five guesses would get through before the lock was set.
    EXPECT_EQ(answers.count(kBadCredentials), 5);
    EXPECT_EQ(answers.count(kLocked), kThreads * kEach - 5);
    const auto row = user(kAdmin);
    EXPECT_EQ(row.failedAttempts, 0);
    EXPECT_EQ(row.lockedUntil, now().addSecs(900));
}

TEST_F(LoginTest, AnUnknownNameTakesAsLongAsAWrongPassword) {
    // The quickest of several interleaved runs, so that a busy machine slows both names alike;
    // the hash costs tens of milliseconds and a look-up alone well under one.
    auto timed = [&](const QString& name) {
        // Measures real elapsed time, which the hand-moved clock cannot show.
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(attempt(name, QStringLiteral("wrong")), kBadCredentials);
        return timer.nsecsElapsed();
    };
    qint64 known = std::numeric_limits<qint64>::max();
    qint64 unknown = known;
    // Five rounds is the most this can run: the fifth failure locks admin, so a sixth would be
    // answered with the locked text and fail the check in timed().
    for (int i = 0; i < 5; ++i) {
        known = std::min(known, timed(QStringLiteral("admin")));
        unknown = std::min(unknown, timed(QStringLiteral("nobody")));
    }
    // The unknown name must take more than a third of the known one's time. With 30 ms for the
    // known name, a 1 ms look-up fails (3 is not above 30), while a full hash passes easily.
    EXPECT_GT(unknown * 3, known) << "unknown " << unknown << " ns, known " << known << " ns";
}

TEST_F(LoginTest, FailedAttemptKeepsTheCurrentSession) {
    const auto session = auth->login(QStringLiteral("admin"), test::kInitialPassword);
    EXPECT_EQ(attempt(QStringLiteral("admin"), QStringLiteral("wrong")), kBadCredentials);
    EXPECT_EQ(auth->session(), session);
}

TEST_F(LoginTest, OnlyActiveRolesGrantAndChecksReadTheSession) {
    // With no session, can() answers false and require() throws.
    EXPECT_FALSE(auth->can(Permission::DashboardView));
    try {
        auth->require(Permission::DashboardView);
        FAIL();
    } catch (const AuthorizationException& e) {
        EXPECT_EQ(QString::fromStdString(e.what()),
                  QStringLiteral("لا تملك صلاحية تنفيذ هذه العملية."));
    }

    signInAsAdmin();
    createUser(QStringLiteral("mona"), QStringLiteral("mona-pass-1"),
               {QStringLiteral("role-cashier"), QStringLiteral("role-stock")});
    RolesCompanion off;
    off.isActive = false;
    // Switched off before mona signs in, because the session's permissions are gathered at that
    // point.
    db->update(db->roles(), off, db->roles().id.equals(QStringLiteral("role-stock")));

    const auto session = auth->login(QStringLiteral("mona"), QStringLiteral("mona-pass-1"));
    EXPECT_EQ(session->permissions, auth->permissionsForUser(session->user.id));
    // All seven come from role-cashier, the one role of hers still active.
    EXPECT_EQ(session->permissions.size(), 7);
    EXPECT_TRUE(auth->can(Permission::PosUse));
    EXPECT_FALSE(auth->can(Permission::LabelsPrint));  // only the inactive role grants it
    // A check names its permission by constant; only the exact stored code is that permission.
    EXPECT_EQ(permissionFromCode(QStringLiteral("POS.USE")), std::nullopt);
    EXPECT_EQ(permissionFromCode(QStringLiteral("pos.use")), Permission::PosUse);
    EXPECT_NO_THROW(auth->require(Permission::ShiftsManage));
    EXPECT_THROW(auth->require(Permission::UsersManage), AuthorizationException);

    // Signing out takes the permissions away with the session, so a check that passed a moment ago
    // now fails.
    auth->logout();
    EXPECT_FALSE(auth->session());
    EXPECT_FALSE(auth->can(Permission::PosUse));
}

}  // namespace
}  // namespace tavro
