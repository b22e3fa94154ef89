#include "core/auth/auth_service.h"
#include "support/auth_fixture.h"
#include "support/qt_printers.h"

#include <QRandomGenerator>

namespace tavro {
namespace {

using test::AuthFixture;

// The users screen's list as it was read before the join: the accounts, then each account's
// role ids named through the active roles, in the role list's order.
std::vector<std::pair<LocalAppUser, QStringList>> rowByRow(AuthService& auth) {
    std::vector<std::pair<LocalAppUser, QStringList>> result;
    const std::vector<LocalRole> roles = auth.roles();
    for (const LocalAppUser& user : auth.users()) {
        const QStringList ids = auth.userRoleIds(user.id);
        QStringList names;
        for (const LocalRole& role : roles) {
            if (ids.contains(role.id)) names << role.name;
        }
        result.emplace_back(user, names);
    }
    return result;
}

class UsersWithRoleNamesTest : public AuthFixture {};

TEST_F(UsersWithRoleNamesTest, GivesWhatTheRowByRowReadGivesOnGeneratedAccounts) {
    signInAsAdmin();
    const QStringList roleIds = {"role-admin", "role-cashier", "role-accountant", "role-stock"};
    QRandomGenerator random(20240501);
    for (int i = 0; i < 40; ++i) {
        QStringList picked;
        for (const QString& id : roleIds) {
            if (random.bounded(3) == 0) picked.prepend(id);
        }
        if (picked.isEmpty()) picked << roleIds[random.bounded(4)];
        // Some display names repeat, so the order of equal names shows too.
        const QString id =
            createUser(QStringLiteral("user%1").arg(i), QStringLiteral("Pass-word-1"), picked);
        db->customStatement(QStringLiteral("UPDATE app_users SET display_name = ? WHERE id = ?"),
                            {QStringLiteral("حساب %1").arg(random.bounded(25)), id});
        if (i % 7 == 3) {
            db->customStatement(QStringLiteral("UPDATE app_users SET deleted_at = 1 WHERE id = ?"),
                                {id});
        }
    }
    // A role out of use drops out of every account's list.
    db->customStatement(QStringLiteral("UPDATE roles SET is_active = 0 WHERE id = 'role-stock'"));

    const auto expected = rowByRow(*auth);
    const auto joined = auth->usersWithRoleNames();
    ASSERT_EQ(joined.size(), expected.size());
    for (size_t i = 0; i < joined.size(); ++i) {
        // Equal display names may come in either order; compare each with its own account.
        const auto same = std::find_if(expected.begin(), expected.end(), [&](const auto& e) {
            return e.first.id == joined[i].user.id;
        });
        ASSERT_NE(same, expected.end());
        EXPECT_EQ(joined[i].user, same->first);
        EXPECT_EQ(joined[i].roleNames, same->second) << joined[i].user.username.toStdString();
        EXPECT_EQ(joined[i].user.displayName, expected[i].first.displayName);
    }
}

TEST_F(UsersWithRoleNamesTest, KeepsAnAccountWhoseRolesAreAllOutOfUse) {
    signInAsAdmin();
    const QString id = createUser(QStringLiteral("stock"), QStringLiteral("Pass-word-1"),
                                  {QStringLiteral("role-stock")});
    db->customStatement(QStringLiteral("UPDATE roles SET is_active = 0 WHERE id = 'role-stock'"));
    const auto users = auth->usersWithRoleNames();
    const auto found =
        std::find_if(users.begin(), users.end(), [&](const auto& u) { return u.user.id == id; });
    ASSERT_NE(found, users.end());
    EXPECT_TRUE(found->roleNames.isEmpty());
}

}  // namespace
}  // namespace tavro
