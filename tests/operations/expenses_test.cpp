// Expenses: the journal entry by payment method, the cash taken out of the open shift, the
// outbox rows, the refusals and the live list.
#include "support/operations_fixture.h"

#include "core/domain/cash_movement_types.h"
#include "features/operations/stock/cash_shift_service.h"
#include "features/operations/stock/expense_service.h"
#include "support/case_names.h"
#include "support/temp_profile.h"

namespace tavro::test {
namespace {

// 2024-02-20 07:00 UTC (09:00 local): last month, as the dialog's date picker gives it.
QDateTime lastMonth() {
    return QDateTime::fromSecsSinceEpoch(1708412400).toLocalTime();
}

class ExpenseTest : public OperationsTest {
  protected:
    ExpenseService& expenses() { return repo->expenses(); }

    LocalCashShift openShift(int64_t openingCashMinor) {
        const LocalCashShift row{.id = QStringLiteral("shift-1"),
                                 .organizationId = kOrganizationId,
                                 .registerCode = QStringLiteral("POS01"),
                                 .cashierName = QStringLiteral("سعاد"),
                                 .openedAt = nowUtc().addSecs(-3600),
                                 .closedAt = std::nullopt,
                                 .openingCashMinor = openingCashMinor,
                                 .expectedCashMinor = openingCashMinor,
                                 .countedCashMinor = std::nullopt,
                                 .differenceMinor = 0,
                                 .status = status::kOpen,
                                 .notes = std::nullopt};
        db->insert(db->cashShifts(), row);
        return row;
    }
    LocalCashShift shift() { return db->select(db->cashShifts()).getSingle(); }
    std::vector<LocalExpense> expenseRows() {
        return db->select(db->expenses()).orderBy({{QStringLiteral("rowid"), false}}).get();
    }
    std::vector<LocalCashMovement> cashMovements() {
        return db->select(db->cashMovements()).orderBy({{QStringLiteral("rowid"), false}}).get();
    }
    std::vector<LocalJournalEntry> entries() {
        return db->select(db->journalEntries()).orderBy({{QStringLiteral("rowid"), false}}).get();
    }
    std::vector<QString> outboxTypes() {
        std::vector<QString> out;
        for (const auto& row : outbox()) out.push_back(row.entityType);
        return out;
    }
    QString snapshot() {
        return rowsOf(*db, db->expenses(), db->journalEntries(), db->journalLines(),
                      db->cashMovements(), db->cashShifts(), db->auditLogs(), db->syncOutbox());
    }
};

// --- the method table -----------------------------------------------------------------------

using test::PrintTo;

struct MethodCase {
    const char* name;
    const char* method;
    bool shiftOpen;
    QString creditAccount;
    bool drawerMovement;
};

class ExpenseMethodTest : public ExpenseTest, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(ExpenseMethodTest, PostsAgainstTheMethodsAccountAndTakesOnlyCashFromTheShift) {
    const auto& c = GetParam();
    signInWith({Permission::ExpensesCreate});
    if (c.shiftOpen) openShift(10000);

    expenses().createExpense(2500, u("  مرافق "), u(" فاتورة كهرباء  "), lastMonth(), u(c.method));

    const auto stored = expenseRows();
    ASSERT_EQ(stored.size(), 1u);
    const auto& e = stored[0];
    const QDateTime recorded = QDateTime::fromSecsSinceEpoch(1710058530);
    EXPECT_EQ(e, (LocalExpense{.id = e.id,
                               .organizationId = kOrganizationId,
                               .expenseNumber = u("EXP-1710058530250000"),
                               .category = u("مرافق"),
                               .description = u("فاتورة كهرباء"),
                               .amountMinor = 2500,
                               .expenseDate = lastMonth(),
                               .paymentMethod = u(c.method),
                               .version = 0,
                               .syncStatus = status::kPending,
                               .createdAt = recorded,
                               .updatedAt = recorded,
                               .deletedAt = std::nullopt}));

    // Posted on the expense's own date, numbered at the time of recording.
    const auto posted = entries();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].entryDate, lastMonth());
    EXPECT_EQ(posted[0].createdAt, recorded);
    EXPECT_EQ(posted[0].entryNumber, u("JE-1710058530250001"));
    EXPECT_EQ(posted[0].description, u("فاتورة كهرباء"));
    EXPECT_EQ(posted[0].sourceType, entity_type::kExpense);
    EXPECT_EQ(posted[0].sourceId, e.id);
    EXPECT_EQ(inputsOf(journalLines(posted[0].id)),
              (Lines{{chart::kOperatingExpenses, 2500, 0}, {c.creditAccount, 0, 2500}}));

    const auto movements = cashMovements();
    std::vector<QString> expectedOutbox{entity_type::kJournalEntry};
    if (c.drawerMovement) {
        ASSERT_EQ(movements.size(), 1u);
        EXPECT_EQ(movements[0].movementType, cash_movement_type::kExpense);
        EXPECT_EQ(movements[0].amountMinor, 2500);
        EXPECT_EQ(movements[0].description, u("فاتورة كهرباء"));
        EXPECT_EQ(movements[0].sourceType, QString(entity_type::kExpense));
        EXPECT_EQ(movements[0].sourceId, e.id);
        EXPECT_EQ(shift().expectedCashMinor, 7500);
        expectedOutbox.push_back(entity_type::kCashMovement);
        expectedOutbox.push_back(entity_type::kCashShift);
    } else {
        EXPECT_TRUE(movements.empty());
        if (c.shiftOpen) {
            EXPECT_EQ(shift().expectedCashMinor, 10000);
        }
    }
    expectedOutbox.push_back(entity_type::kExpense);
    EXPECT_EQ(outboxTypes(), expectedOutbox);

    const auto queued = outbox().back();
    EXPECT_EQ(queued.entityId, e.id);
    EXPECT_EQ(queued.baseVersion, 0);
    EXPECT_EQ(queued.payloadJson,
              u("{\"organization_id\":\"11111111-1111-4111-8111-111111111111\","
                "\"expense_number\":\"EXP-1710058530250000\",\"category\":\"مرافق\","
                "\"description\":\"فاتورة كهرباء\",\"amount_minor\":2500,"
                "\"expense_date\":\"2024-02-20T07:00:00.000Z\",\"payment_method\":\"%1\","
                "\"updated_at\":\"2024-03-10T08:15:30.250Z\"}")
                  .arg(u(c.method)));

    EXPECT_TRUE(auditRows().empty());
    expectBalanced();
}

INSTANTIATE_TEST_SUITE_P(
    Methods, ExpenseMethodTest,
    ::testing::Values(MethodCase{"CashInAnOpenShift", "cash", true, chart::kCashBox, true},
                      MethodCase{"CashWithoutAShift", "cash", false, chart::kCashBox, false},
                      MethodCase{"Card", "card", true, chart::kCardClearing, false},
                      MethodCase{"Cheque", "check", true, chart::kChequesForCollection, false},
                      MethodCase{"Bank", "bank", true, chart::kBank, false}),
    byName);

// --- refusals -------------------------------------------------------------------------------

struct ExpenseRefusal {
    const char* name;
    bool granted;  // expenses.create
    int64_t amountMinor;
    const char* category;
    const char* description;
    QDateTime date;
    const char* method;
};

class ExpenseRefusalTest : public ExpenseTest,
                           public ::testing::WithParamInterface<ExpenseRefusal> {};

TEST_P(ExpenseRefusalTest, RefusesAndWritesNothing) {
    const auto& c = GetParam();
    if (c.granted)
        signInWith({Permission::ExpensesCreate});
    else
        signInWith({Permission::ExpensesView, Permission::ShiftsManage});
    openShift(10000);
    const QString before = snapshot();

    try {
        expenses().createExpense(c.amountMinor, u(c.category), u(c.description), c.date,
                                 u(c.method));
        ADD_FAILURE() << "no error";
    } catch (const AuthorizationException& e) {
        EXPECT_FALSE(c.granted);
        EXPECT_EQ(e.message(), u("لا تملك صلاحية تنفيذ هذه العملية."));
    } catch (const InvalidArgument& e) {
        EXPECT_TRUE(c.granted);
        EXPECT_EQ(e.message(), u("بيانات المصروف غير صحيحة."));
    }
    EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpenseRefusalTest,
    ::testing::Values(
        // The permission comes before the arguments.
        ExpenseRefusal{"WithoutPermission", false, 0, "", "", lastMonth(), "wire"},
        ExpenseRefusal{"BlankCategory", true, 2500, " \t", "كهرباء", lastMonth(), "cash"},
        ExpenseRefusal{"BlankDescription", true, 2500, "مرافق", "  ", lastMonth(), "cash"},
        ExpenseRefusal{"AmountZero", true, 0, "مرافق", "كهرباء", lastMonth(), "cash"},
        ExpenseRefusal{"AmountBelowZero", true, -100, "مرافق", "كهرباء", lastMonth(), "cash"},
        // Any other method word would reach the cash box account with no drawer movement.
        ExpenseRefusal{"UnknownMethod", true, 2500, "مرافق", "كهرباء", lastMonth(), "wire"},
        ExpenseRefusal{"MethodInCapitals", true, 2500, "مرافق", "كهرباء", lastMonth(), "Cash"},
        ExpenseRefusal{"MethodWithBlanks", true, 2500, "مرافق", "كهرباء", lastMonth(), " cash"},
        ExpenseRefusal{"NoMethod", true, 2500, "مرافق", "كهرباء", lastMonth(), ""},
        ExpenseRefusal{"NoDate", true, 2500, "مرافق", "كهرباء", QDateTime(), "cash"},
        // Years another device could not read back.
        ExpenseRefusal{"Year1899", true, 2500, "مرافق", "كهرباء",
                       QDateTime(QDate(1899, 12, 31), QTime(12, 0)), "cash"},
        ExpenseRefusal{"Year2200", true, 2500, "مرافق", "كهرباء",
                       QDateTime(QDate(2200, 1, 1), QTime(12, 0)), "cash"}),
    byName);

// --- the drawer and the list ----------------------------------------------------------------

TEST_F(ExpenseTest, ACashExpenseAboveTheExpectedCashTakesItBelowZero) {
    signInWith({Permission::ExpensesCreate});
    openShift(1000);
    expenses().createExpense(4000, u("صيانة"), u("تصليح الثلاجة"), nowUtc(), u("cash"));
    EXPECT_EQ(shift().expectedCashMinor, -3000);
    expectBalanced();
}

TEST_F(ExpenseTest, TheListShowsLiveExpensesLatestDateFirstAndFollowsNewOnes) {
    signInWith({Permission::ExpensesCreate});
    expenses().createExpense(100, u("أ"), u("قديم"), lastMonth(), u("card"));
    expenses().createExpense(200, u("أ"), u("حديث"), nowUtc(), u("bank"));
    expenses().createExpense(300, u("أ"), u("مؤرشف"), nowUtc().addDays(-1), u("check"));
    ExpensesCompanion archived;
    archived.deletedAt = std::optional<QDateTime>(nowUtc());
    const auto& table = db->expenses();
    db->update(table, archived, table.description.equals(u("مؤرشف")));

    std::unique_ptr<db::Watch<std::vector<LocalExpense>>> watch(expenses().watchExpenses());
    auto descriptions = [&] {
        std::vector<QString> out;
        for (const auto& e : watch->value()) out.push_back(e.description);
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return watch->ready(); }));
    EXPECT_EQ(descriptions(), (std::vector<QString>{u("حديث"), u("قديم")}));

    expenses().createExpense(400, u("أ"), u("وسط"), nowUtc().addDays(-2), u("cash"));
    ASSERT_TRUE(waitUntil([&] { return watch->value().size() == 3; }));
    EXPECT_EQ(descriptions(), (std::vector<QString>{u("حديث"), u("وسط"), u("قديم")}));
}

}  // namespace
}  // namespace tavro::test
