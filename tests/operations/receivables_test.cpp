// Debts, instalment plans, collection promises and the decision on a received cheque: rows,
// journal entries, payloads, outbox order, audit rows and refusals.
#include "payments_fixture.h"

#include <functional>
#include <string_view>

namespace tavro::test {
namespace {

using test::PrintTo;
using Lines = std::vector<JournalLineInput>;

// --- typed dates -------------------------------------------------------------------------------

// A date outside the years every device reads back is refused with the operation's own text,
// and nothing is written; the years' edges are taken.
TEST_F(PaymentsTest, DatesOutsideTheReadableYearsAreRefused) {
    signInAdmin();
    // The local hides the fixture method of the same name, so the call has to go through this->; a
    // bare customer() here would name the variable being initialised.
    const QString customer = this->customer();
    const QString invoice = creditSale(customer, 5000);
    // Noon on the first of the month leaves twelve hours on either side, so the shift between
    // local time and UTC does not carry a date at the edge of the range into another year.
    const auto at = [](int year, int month = 6) {
        return QDateTime(QDate(year, month, 1), QTime(12, 0));
    };
    struct Case {
        const char* name;
        std::function<void()> write;
        const char* message;
    };
    // Each builder returns a closure to be run later. The inner lambda copies its captures because
    // the due parameter is gone once the builder returns; capturing it by reference would leave it
    // dangling.
    const auto debt = [&](QDateTime due) {
        return [=, this] {
            receivables().createCustomerDebt({.amountMinor = 100,
                                              .description = u("دين"),
                                              .dueDate = due,
                                              .notes = std::nullopt,
                                              .partyId = customer});
        };
    };
    // The count is a parameter because a plan can start inside the range and still run out of it,
    // so the last due date matters as much as the first.
    const auto plan = [&](QDateTime first, int64_t count) {
        return [=, this] {
            receivables().createInstallmentPlan(
                {.count = count, .firstDueDate = first, .partyId = customer, .totalMinor = 1200});
        };
    };
    const auto promise = [&](QDateTime date) {
        return [=, this] {
            receivables().createCollectionPromise(
                {.amountMinor = 100, .promisedDate = date, .partyId = customer});
        };
    };
    // The cheque's date is checked by the payment operation, not by receivables(). The 100 is well
    // within the invoice of 5000, which leaves the due date as the one thing to refuse.
    const auto cheque = [&](QDateTime due) {
        return [=, this] {
            auto input = byCheque(toInvoice(customer, invoice, 100));
            input.checkDueDate = due;
            payments().recordCustomerPayment(input);
        };
    };
    // Each case breaks the date rule alone and keeps valid amounts. The plan from 2199-10-01 with
    // six instalments thirty days apart reaches 2200-01-29 with the fifth and 2200-02-28 with the
    // sixth, so it is refused although its first date is fine.
    const Case refused[] = {
        {"debt due in 2200", debt(at(2200)), "أدخل مبلغ الدين وسببه بشكل صحيح."},
        {"plan from 1899", plan(at(1899), 2), "بيانات خطة الأقساط غير صحيحة."},
        {"plan ending in 2200", plan(at(2199, 10), 6), "بيانات خطة الأقساط غير صحيحة."},
        {"promise in 1899", promise(at(1899)), "قيمة الوعد غير صحيحة."},
        {"cheque due in 2200", cheque(at(2200)), "رقم الشيك والبنك وتاريخ الاستحقاق مطلوبة."},
    };
    // Taken once before the loop: every refusal is compared with the same state, so a row left
    // behind by one case would show there and in the cases after it.
    const QString before = snapshot();
    for (const Case& c : refused) {
        try {
            c.write();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const InvalidArgument& e) {
            EXPECT_EQ(e.message(), u(c.message)) << c.name;
        }
        EXPECT_EQ(snapshot(), before) << c.name;
    }
    // These run after the refusals because they do write, which would spoil the comparison with
    // the snapshot. Together they touch both ends, January 1900 and December 2199.
    const std::vector<std::function<void()>> taken{debt(at(2199, 12)), plan(at(1900, 1), 2),
                                                   promise(at(2199, 12)), cheque(at(1900, 1))};
    for (const auto& write : taken) EXPECT_NO_THROW(write());
}

// --- debts ---------------------------------------------------------------------------------------

TEST_F(PaymentsTest, ADebtIsPostedAgainstSalesQueuedAndAudited) {
    signInAdmin();
    const QString customer = this->customer();
    // Marks where this operation's own outbox rows begin, so that anything queued by the setup
    // stays out of the order checked below.
    const size_t outboxBefore = outbox().size();
    // 2024-04-15 12:00 local, as the editor's date picker gives it.
    const QDateTime due = QDateTime::fromSecsSinceEpoch(1713171600).toLocalTime();
    // The padded description and the blank notes are deliberate input: the row below must hold the
    // trimmed text, and notes made of spaces alone must become null.
    const QString id = receivables().createCustomerDebt({.amountMinor = 4200,
                                                         .description = u("  رصيد افتتاحي "),
                                                         .dueDate = due,
                                                         .notes = u("  "),
                                                         .partyId = customer});

    const auto& debts = db->customerDebts();
    const auto row = db->select(debts).where(debts.id.equals(id)).getSingle();
    // The debt number is copied from the row itself because its tail is not predictable here; its
    // start is checked separately below. All other fields are compared with fixed values, so a
    // change in any column fails the test.
    EXPECT_EQ(row, (LocalCustomerDebt{.id = id,
                                      .organizationId = kOrganizationId,
                                      .partyId = customer,
                                      .debtNumber = row.debtNumber,
                                      .amountMinor = 4200,
                                      .description = u("رصيد افتتاحي"),
                                      .debtDate = nowUtc(),
                                      .dueDate = QDateTime::fromSecsSinceEpoch(1713171600),
                                      .notes = std::nullopt,
                                      .status = status::kOpen,
                                      .version = 0,
                                      .syncStatus = status::kPending,
                                      .createdAt = nowUtc(),
                                      .updatedAt = nowUtc()}));
    // The digits come from the fixture's clock: 2024-03-10T08:15:30.250Z is 1710058530.250 seconds
    // after the epoch. A prefix match leaves the rest of the number open.
    EXPECT_TRUE(row.debtNumber.startsWith(u("DEBT-17100585302500")));
    // The two lines must balance: the customer's receivable is debited with 4200 and sales is
    // credited with the same amount, under the trimmed description.
    EXPECT_EQ(postedLines(entity_type::kCustomerDebt, id, u("رصيد افتتاحي"), customer),
              (Lines{{chart::kReceivables, 4200, 0}, {chart::kSales, 0, 4200}}));
    EXPECT_EQ(outboxTypesSince(outboxBefore),
              (std::vector<QString>{entity_type::kJournalEntry, entity_type::kCustomerDebt,
                                    entity_type::kAuditLog}));
    // The whole string is compared, so key order, explicit nulls and the millisecond format count
    // as well as the values. The due date picked as 12:00 local goes out as 09:00 UTC.
    EXPECT_EQ(queued(entity_type::kCustomerDebt, id).payloadJson,
              u("{\"organization_id\":\"11111111-1111-4111-8111-111111111111\","
                "\"party_id\":\"%1\",\"debt_number\":\"%2\",\"amount_minor\":4200,"
                "\"description\":\"رصيد افتتاحي\",\"debt_date\":\"2024-03-10T08:15:30.250Z\","
                "\"due_date\":\"2024-04-15T09:00:00.000Z\",\"notes\":null,\"status\":\"open\","
                "\"updated_at\":\"2024-03-10T08:15:30.250Z\"}")
                  .arg(customer, row.debtNumber));
    // The audit row is filed under the customer and not under the debt; the debt can be traced
    // through its number in the description.
    const auto audit = auditRows().back();
    EXPECT_EQ(audit.action, u("create_debt"));
    EXPECT_EQ(audit.entityType, entity_type::kParty);
    EXPECT_EQ(audit.entityId, customer);
    EXPECT_EQ(audit.description, u("تسجيل ") + row.debtNumber + u(" بقيمة 4200"));
    EXPECT_EQ(balanceOf(customer), 4200);
    expectBalancesMatchTheAccount();
}

// The limit is inclusive: 3000 from the sale plus 2000 of debt gives exactly 5000 and passes,
// while one more unit would give 5001 and is refused.
TEST_F(PaymentsTest, ADebtMayBringTheBalanceExactlyToTheLimitAndNoFurther) {
    signInAdmin();
    const QString limited = customer(5000);
    creditSale(limited, 3000);
    debt(limited, 2000);
    EXPECT_EQ(balanceOf(limited), 5000);
    EXPECT_THROW(debt(limited, 1), StateError);
    // A limit of 0 is no limit.
    const QString unlimited = customer(0);
    debt(unlimited, 1'000'000'000);
    EXPECT_EQ(balanceOf(unlimited), 1'000'000'000);
    expectBalancesMatchTheAccount();
}

// The limit is checked on the balance read with the write, so two debts that each fit but not
// together never both pass.
TEST_F(PaymentsTest, TwoDebtsAtOnceNeverPassTheLimitTogether) {
    signInAdmin();
    // A race may not show on a single try, so it is repeated, each round with a new customer whose
    // balance starts from zero.
    for (int round = 0; round < 10; ++round) {
        const QString limited = customer(1000);
        const auto add = [&] { debt(limited, 600); };
        // Either debt of 600 fits the limit of 1000, but both would make 1200. A result of 1 with
        // a balance of 600 shows that exactly one went through; 0 would mean that they blocked
        // each other.
        EXPECT_EQ(bothAtOnce(add, add), 1) << "round " << round;
        EXPECT_EQ(balanceOf(limited), 600);
    }
    expectBalancesMatchTheAccount();
}

// One refused debt: the input, the state of the customer and of the signed-in user, and how the
// refusal must look. The test reads the flags to prepare that state and to decide which exception
// type is acceptable.
struct DebtRefusal {
    // Also steers the test: the name UnknownCustomer makes it swap in a party id that does not
    // exist, so renaming that case changes what it checks.
    const char* name;
    int64_t amountMinor;
    const char* description;
    // Zero stands for no limit, so a case with 0 cannot be refused for its balance.
    int64_t creditLimitMinor;
    bool active;
    bool granted;
    const char* message;  // empty: the database refuses
    // True when the refusal must be an InvalidArgument about the values passed in; false when a
    // StateError about the customer is expected.
    bool input;
};

class DebtRefusalTest : public PaymentsTest, public ::testing::WithParamInterface<DebtRefusal> {};

TEST_P(DebtRefusalTest, RefusesAndWritesNothing) {
    const auto& c = GetParam();
    signInAdmin();
    QString party = customer(c.creditLimitMinor);
    // The sale is made while the customer is still active and the administrator signed in. Its 900
    // is what brings the OneAboveTheLimit case over the limit: 900 plus 101 is 1001 against 1000.
    creditSale(party, 900);
    // The flag is set directly in the table, so the test does not depend on another operation for
    // making a customer inactive.
    if (!c.active) db->customStatement(u("UPDATE parties SET is_active = 0 WHERE id = ?"), {party});
    // The string_view makes this a comparison of text; comparing the const char pointers would
    // compare addresses.
    if (std::string_view(c.name) == "UnknownCustomer") party = u("party-none");
    if (!c.granted) {
        auth->logout();
        signInWith({Permission::CustomersView});
    }
    // Taken after the change of user, so that rows written by signing in or out are not mistaken
    // for something the refused debt left behind.
    const QString before = snapshot();
    try {
        receivables().createCustomerDebt({.amountMinor = c.amountMinor,
                                          .description = u(c.description),
                                          .dueDate = std::nullopt,
                                          .notes = std::nullopt,
                                          .partyId = party});
        ADD_FAILURE() << "no error";
    } catch (const AuthorizationException&) {
        // The case without permission also has a zero amount and an empty reason. Getting this
        // exception and not InvalidArgument shows that the permission is checked before the input.
        EXPECT_FALSE(c.granted);
    } catch (const InvalidArgument& e) {
        EXPECT_TRUE(c.input);
        EXPECT_EQ(e.message(), u(c.message));
    } catch (const StateError& e) {
        EXPECT_FALSE(c.input);
        // A case with an empty message accepts any text, because the wording is then not part of
        // the rule being tested.
        if (*c.message) {
            EXPECT_EQ(e.message(), u(c.message));
        }
    } catch (const Error&) {
        // The general handler stands last because the first matching one is taken; placed earlier,
        // it would swallow the specific types. It accepts an error just for cases that name no
        // message.
        EXPECT_FALSE(*c.message);
    }
    EXPECT_EQ(snapshot(), before);
}

// One text covers both a wrong amount and a blank reason, so the cases that share it differ in
// input and not in the expected message.
const char* const kBadDebt = "أدخل مبلغ الدين وسببه بشكل صحيح.";

// The amounts sit right at the edges: 0 and -1 for the lower bound, 101 on top of the 900 sale for
// the credit limit. The blank reason mixes spaces and a tab, so trimming spaces alone would let it
// through.
INSTANTIATE_TEST_SUITE_P(
    Cases, DebtRefusalTest,
    ::testing::Values(DebtRefusal{"WithoutPermission", 0, "", 0, true, false, "", false},
                      DebtRefusal{"AmountZero", 0, "دين", 0, true, true, kBadDebt, true},
                      DebtRefusal{"AmountBelowZero", -1, "دين", 0, true, true, kBadDebt, true},
                      DebtRefusal{"BlankReason", 100, " \t ", 0, true, true, kBadDebt, true},
                      // Refused even without a limit.
                      DebtRefusal{"InactiveCustomer", 100, "دين", 0, false, true,
                                  "حساب العميل موقوف.", false},
                      DebtRefusal{"OneAboveTheLimit", 101, "دين", 1000, true, true,
                                  "الدين الجديد يتجاوز سقف ائتمان العميل.", false},
                      DebtRefusal{"UnknownCustomer", 100, "دين", 0, true, true, "", false}),
    byName);

// --- instalment plans ----------------------------------------------------------------------------

struct SplitCase {
    const char* name;
    int64_t totalMinor;
    int64_t count;
    // In instalment order and adding up to the total; the length must equal the count, since it is
    // compared with the number of rows.
    std::vector<int64_t> amounts;
};

class InstallmentSplitTest : public PaymentsTest,
                             public ::testing::WithParamInterface<SplitCase> {};

// The split is whole-number division with the remainder added to the last instalment, so no unit
// is lost: 10000 over 3 gives 3333, 3333 and 10000 - 6666 = 3334.
TEST_P(InstallmentSplitTest, TheLastInstalmentCarriesTheRemainderAndEachFallsThirtyDaysOn) {
    const auto& c = GetParam();
    signInAdmin();
    const QString customer = this->customer();
    // 2024-04-09 11:00 local, 30 days after now as the dialog proposes.
    const QDateTime first = QDateTime::fromSecsSinceEpoch(1712649600).toLocalTime();
    const size_t outboxBefore = outbox().size();
    const auto ids = receivables().createInstallmentPlan(
        {.count = c.count, .firstDueDate = first, .partyId = customer, .totalMinor = c.totalMinor});

    // Sorting by rowid returns the rows in the order they were written. The creation times are all
    // equal under the fixed clock and could not tell them apart.
    const auto rows =
        db->select(db->customerInstallments()).orderBy({{QStringLiteral("rowid"), false}}).get();
    // An assertion that stops the test, because the loop below indexes the returned ids by row and
    // relies on the counts agreeing.
    ASSERT_EQ(rows.size(), c.amounts.size());
    std::vector<int64_t> amounts;
    std::vector<QString> expectedOutbox;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        amounts.push_back(r.amountMinor);
        // 2592000 seconds are thirty days, so the steps are fixed lengths and not calendar months:
        // from 2024-04-09 the third instalment, with i = 2, falls on 2024-06-08. The cast keeps
        // the sum in signed 64-bit arithmetic.
        const QDateTime due = QDateTime::fromSecsSinceEpoch(1712649600 + int64_t(i) * 2592000);
        // The amount is taken from the row here and proves nothing by itself; the amounts are
        // compared with the case after the loop.
        EXPECT_EQ(r, (LocalCustomerInstallment{.id = ids[i],
                                               .organizationId = kOrganizationId,
                                               .partyId = customer,
                                               .documentId = std::nullopt,
                                               .debtId = std::nullopt,
                                               .installmentNumber = int64_t(i) + 1,
                                               .amountMinor = r.amountMinor,
                                               .paidMinor = 0,
                                               .dueDate = due,
                                               .status = u("scheduled"),
                                               .notes = std::nullopt,
                                               .createdAt = nowUtc(),
                                               .updatedAt = nowUtc()}));
        EXPECT_EQ(queued(entity_type::kCustomerInstallment, r.id).payloadJson,
                  u("{\"party_id\":\"%1\",\"document_id\":null,\"debt_id\":null,"
                    "\"installment_number\":%2,\"amount_minor\":%3,\"paid_minor\":0,"
                    "\"due_date\":\"%4\",\"status\":\"scheduled\",\"notes\":null}")
                      .arg(customer)
                      .arg(i + 1)
                      .arg(r.amountMinor)
                      .arg(due.toUTC().toString(Qt::ISODateWithMs)));
        // One queue row for each instalment, followed by a single audit row for the whole plan,
        // which is added after the loop.
        expectedOutbox.push_back(entity_type::kCustomerInstallment);
    }
    EXPECT_EQ(amounts, c.amounts);
    expectedOutbox.push_back(entity_type::kAuditLog);
    EXPECT_EQ(outboxTypesSince(outboxBefore), expectedOutbox);
    const auto audit = auditRows().back();
    EXPECT_EQ(audit.action, u("create"));
    // The plan has no id of its own, as the operation returns instalment ids, so the audit row
    // names the customer instead.
    EXPECT_EQ(audit.entityType, u("installment_plan"));
    EXPECT_EQ(audit.entityId, customer);
    EXPECT_EQ(audit.description, u("إنشاء خطة %1 أقساط").arg(c.count));
    // A reminder only: nothing is posted and nothing is owed more.
    EXPECT_TRUE(db->select(db->journalEntries()).get().empty());
    EXPECT_EQ(balanceOf(customer), 0);
}

// With fewer units than instalments the division gives 0: for 2 over 3 the rows are 0, 0 and 2.
// Such zero instalments are accepted and still written, so the row count matches the count asked
// for.
INSTANTIATE_TEST_SUITE_P(
    Splits, InstallmentSplitTest,
    ::testing::Values(SplitCase{"ThreeOfOneHundred", 10000, 3, {3333, 3333, 3334}},
                      SplitCase{"MoreInstalmentsThanUnits", 2, 3, {0, 0, 2}},
                      SplitCase{"One", 999, 1, {999}},
                      SplitCase{"EvenSplit", 1200, 4, {300, 300, 300, 300}}),
    byName);

// The limit of 360 is inclusive. At thirty days each the plan spans about thirty years from 2024,
// well inside the readable years, so the count alone decides.
TEST_F(PaymentsTest, APlanOfThreeHundredAndSixtyIsTakenAndOneMoreIsNot) {
    signInAdmin();
    const QString customer = this->customer();
    EXPECT_EQ(
        receivables()
            .createInstallmentPlan(
                {.count = 360, .firstDueDate = nowUtc(), .partyId = customer, .totalMinor = 36000})
            .size(),
        360u);
    // Taken after the accepted plan, whose rows must stay untouched by the refusals that follow.
    const QString before = snapshot();
    struct Case {
        int64_t count;
        int64_t total;
    };
    // 361 keeps the same 100 per instalment as the accepted plan, so it differs in the count
    // alone. The others put zero and a negative number in each field in turn; a count of 0 must be
    // caught before the total is divided by it.
    for (const Case c : {Case{361, 36100}, Case{0, 100}, Case{-1, 100}, Case{3, 0}, Case{3, -9}}) {
        try {
            receivables().createInstallmentPlan({.count = c.count,
                                                 .firstDueDate = nowUtc(),
                                                 .partyId = customer,
                                                 .totalMinor = c.total});
            ADD_FAILURE() << c.count << " of " << c.total;
        } catch (const InvalidArgument& e) {
            EXPECT_EQ(e.message(), u("بيانات خطة الأقساط غير صحيحة.")) << c.count;
        }
    }
    // The foreign key refuses a plan for nobody before anything of it is written.
    EXPECT_THROW(
        receivables().createInstallmentPlan(
            {.count = 3, .firstDueDate = nowUtc(), .partyId = u("party-none"), .totalMinor = 300}),
        Error);
    EXPECT_EQ(snapshot(), before);
}

// --- collection promises -------------------------------------------------------------------------

TEST_F(PaymentsTest, APromiseIsWrittenWithItsOutboxAndAuditRowsOrNotAtAll) {
    signInAdmin();
    const QString customer = this->customer();
    const size_t outboxBefore = outbox().size();
    // 2024-03-17T08:00:00Z, passed in as local time; the row and the payload must both give back
    // the same instant.
    const QDateTime promised = QDateTime::fromSecsSinceEpoch(1710662400).toLocalTime();
    const QString id = receivables().createCollectionPromise(
        {.amountMinor = 2500, .promisedDate = promised, .partyId = customer});

    // No filter is needed, as this promise is the first row written to the table.
    const auto row = db->select(db->collectionPromises()).getSingle();
    EXPECT_EQ(row,
              (LocalCollectionPromise{.id = id,
                                      .organizationId = kOrganizationId,
                                      .partyId = customer,
                                      .promisedAmountMinor = 2500,
                                      .promisedDate = QDateTime::fromSecsSinceEpoch(1710662400),
                                      .status = status::kOpen,
                                      .notes = std::nullopt,
                                      .createdAt = nowUtc(),
                                      .updatedAt = nowUtc()}));
    // There is no journal entry among the types: a promise moves no money, so it leaves the
    // accounts alone.
    EXPECT_EQ(outboxTypesSince(outboxBefore),
              (std::vector<QString>{entity_type::kCollectionPromise, entity_type::kAuditLog}));
    EXPECT_EQ(queued(entity_type::kCollectionPromise, id).payloadJson,
              u("{\"party_id\":\"%1\",\"promised_amount_minor\":2500,"
                "\"promised_date\":\"2024-03-17T08:00:00.000Z\",\"status\":\"open\","
                "\"notes\":null}")
                  .arg(customer));
    const auto audit = auditRows().back();
    EXPECT_EQ(audit.action, u("create"));
    EXPECT_EQ(audit.entityType, entity_type::kCollectionPromise);
    EXPECT_EQ(audit.entityId, id);
    EXPECT_EQ(audit.description, u("وعد سداد للعميل بقيمة 2500"));

    const QString before = snapshot();
    try {
        receivables().createCollectionPromise(
            {.amountMinor = 0, .promisedDate = promised, .partyId = customer});
        ADD_FAILURE() << "no error";
    } catch (const InvalidArgument& e) {
        EXPECT_EQ(e.message(), u("قيمة الوعد غير صحيحة."));
    }
    EXPECT_THROW(receivables().createCollectionPromise(
                     {.amountMinor = 10, .promisedDate = promised, .partyId = u("party-none")}),
                 Error);
    // Covers both refusals at once: the zero amount, stopped by the input check, and the unknown
    // customer, stopped by the database.
    EXPECT_EQ(snapshot(), before);

    // Should the audit row fail after the promise row, the promise goes with it.
    db->customStatement(
        u("CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_logs BEGIN "
          "SELECT RAISE(ABORT, 'audit refused'); END"));
    EXPECT_THROW(receivables().createCollectionPromise(
                     {.amountMinor = 10, .promisedDate = promised, .partyId = customer}),
                 Error);
    db->customStatement(u("DROP TRIGGER refuse_audit"));
    // The first snapshot still holds after the third failure, which means the promise, its queue
    // row and the audit row are written in one transaction.
    EXPECT_EQ(snapshot(), before);
}

// --- received cheques ----------------------------------------------------------------------------

// A cheque payment of 1500 to an invoice of 5000, still pending.
class ChequeTest : public PaymentsTest {
  protected:
    void SetUp() override {
        // The base setup comes first because the database, the clock and the sign-in used below
        // come from it. The sale must precede the payment, which names its invoice.
        PaymentsTest::SetUp();
        signInAdmin();
        customerId = customer();
        invoiceId = creditSale(customerId, 5000);
        paymentId =
            payments().recordCustomerPayment(byCheque(toInvoice(customerId, invoiceId, 1500)));
        chequeId = cheques().at(0).id;
        // Seven days pass between payment and decision, so the times of the decision,
        // 2024-03-17T08:15:30.250Z, differ from those of the creation, and a stale timestamp would
        // be noticed.
        clock->advanceSeconds(7 * 86400);
    }
    LocalReceivedCheck cheque() { return cheques().at(0); }
    // Turns a refusal into its text and success into an empty string, so one comparison covers
    // both and a failing test prints the reason. It uses text(), which puts a prefix such as "Bad
    // state: " before some messages, unlike the bare message() compared elsewhere.
    QString decide(const QString& status) {
        try {
            receivables().updateReceivedCheckStatus(chequeId, status);
        } catch (const Error& e) {
            return e.text();
        }
        return QString();
    }

    // Filled by SetUp. A test may overwrite chequeId to aim decide() at another cheque.
    QString customerId, invoiceId, paymentId, chequeId;
};

// One decision and its traces. The status doubles as the word passed in, the value stored and the
// ending of the audit action; the reason matters just where reversed is true.
struct ChequeCase {
    const char* name;
    const char* status;
    // Types in the order in which they must be queued, repeats included.
    std::vector<QString> outbox;
    bool reversed;
    const char* reason;  // of the reversal
};

class ChequeDecisionTest : public ChequeTest, public ::testing::WithParamInterface<ChequeCase> {};

// Checks one decision through everything it touches: the cheque row, the journal, the payment with
// its invoice, the audit trail and the queued event.
TEST_P(ChequeDecisionTest, RewritesTheChequePostsOrReversesAndQueuesTheEventLast) {
    const auto& c = GetParam();
    const size_t outboxBefore = outbox().size();
    const auto before = cheque();
    ASSERT_EQ(decide(u(c.status)), QString());

    const bool collected = std::string_view(c.status) == "collected";
    // Starts from the row as it was and changes the three fields a decision may touch, so an
    // unexpected change to any other column fails the comparison.
    auto expected = before;
    expected.status = u(c.status);
    expected.collectedAt = collected ? std::optional(nowUtc()) : std::nullopt;
    expected.updatedAt = nowUtc();
    EXPECT_EQ(cheque(), expected);
    EXPECT_EQ(outboxTypesSince(outboxBefore), c.outbox);

    const auto& entries = db->journalEntries();
    // Looked up by type and not by cheque, so that a decision other than collection is shown to
    // post no collection entry at all.
    const auto collections =
        db->select(entries).where(entries.sourceType.equals(entity_type::kCheckCollection)).get();
    if (collected) {
        // Collection moves the 1500 from the account of cheques awaiting collection to the cash
        // box. The receivable is not involved, as the payment already settled it.
        EXPECT_EQ(
            postedLines(entity_type::kCheckCollection, chequeId, u("تحصيل شيك 100234"), customerId),
            (Lines{{chart::kCashBox, 1500, 0}, {chart::kChequesForCollection, 0, 1500}}));
    } else {
        EXPECT_TRUE(collections.empty());
    }
    const auto payment = paymentRow(paymentId);
    // Bouncing and cancelling undo the whole payment: the customer owes the 1500 again and nothing
    // of the invoice counts as paid. The cheques account is credited here just as on collection,
    // so the cheque leaves it once on either path.
    if (c.reversed) {
        EXPECT_EQ(payment.status, status::kReversed);
        EXPECT_EQ(payment.notes, u("عكس: ") + u(c.reason));
        EXPECT_EQ(paidOf(invoiceId), 0);
        EXPECT_EQ(
            postedLines(entity_type::kCustomerPaymentReversal, paymentId,
                        u("عكس ") + payment.paymentNumber + u(": ") + u(c.reason), customerId),
            (Lines{{chart::kReceivables, 1500, 0}, {chart::kChequesForCollection, 0, 1500}}));
        EXPECT_EQ(queued(entity_type::kCustomerPaymentStatus, paymentId).payloadJson,
                  u("{\"status\":\"reversed\",\"reason\":\"%1\"}").arg(u(c.reason)));
    } else {
        // Without a reversal the payment and its share of the invoice stay as they were, even when
        // the cheque is still pending.
        EXPECT_EQ(payment.status, status::kPosted);
        EXPECT_EQ(paidOf(invoiceId), 1500);
    }
    const auto audit = auditRows().back();
    EXPECT_EQ(audit.action, u("check_") + u(c.status));
    EXPECT_EQ(audit.entityType, u("received_check"));
    EXPECT_EQ(audit.entityId, chequeId);
    EXPECT_EQ(audit.description, u("تحديث الشيك 100234 إلى ") + u(c.status));
    const auto event = queued(entity_type::kReceivedCheckStatus, chequeId);
    EXPECT_EQ(event.baseVersion, 0);
    // The quotes belong to the inserted value and not to the template, so that a missing
    // collection time becomes a JSON null and not the string "null".
    EXPECT_EQ(event.payloadJson,
              u("{\"status\":\"%1\",\"collected_at\":%2,\"return_fee_minor\":0,\"notes\":null}")
                  .arg(u(c.status), collected ? u("\"2024-03-17T08:15:30.250Z\"") : u("null")));
    expectBalancesMatchTheAccount();
}

const QString kJ = entity_type::kJournalEntry, kA = entity_type::kAuditLog,
              kP = entity_type::kCustomerPaymentStatus, kC = entity_type::kReceivedCheckStatus;

// Bouncing and cancelling queue the same types and differ in the reason alone. Setting pending
// posts nothing but is still audited and sent. The cheque's event closes each list, after the
// payment status where there is one.
INSTANTIATE_TEST_SUITE_P(
    States, ChequeDecisionTest,
    ::testing::Values(ChequeCase{"Collected", "collected", {kJ, kA, kC}, false, ""},
                      ChequeCase{"Bounced", "bounced", {kJ, kA, kA, kP, kA, kC}, true, "شيك مرتجع"},
                      ChequeCase{
                          "Cancelled", "cancelled", {kJ, kA, kA, kP, kA, kC}, true, "إلغاء شيك"},
                      ChequeCase{"StillPending", "pending", {kA, kC}, false, ""}),
    byName);

// Repeating the same word is refused as well: a second "collected" would otherwise post the 1500
// to the cash box twice.
TEST_F(ChequeTest, ADecidedChequeIsNeverDecidedAgain) {
    ASSERT_EQ(decide(u("collected")), QString());
    const QString before = snapshot();
    for (const char* status : {"collected", "bounced", "cancelled", "pending"})
        EXPECT_EQ(decide(u(status)), u("Bad state: تمت معالجة هذا الشيك سابقًا.")) << status;
    EXPECT_EQ(snapshot(), before);
    expectBalancesMatchTheAccount();
}

// A payment reversed by hand already took the cheque off the books: no decision may credit the
// cheques account again, and the cheque stays pending.
TEST_F(ChequeTest, TheChequeOfAReversedPaymentCannotBeCollectedBouncedOrCancelled) {
    payments().reverseCustomerPayment(paymentId, u("خطأ"));
    // Taken after the manual reversal, so its own entries count as the starting state and just the
    // refused decisions are measured.
    const QString before = snapshot();
    for (const char* status : {"collected", "bounced", "cancelled"})
        EXPECT_EQ(decide(u(status)), u("Bad state: الدفعة معكوسة أو ملغاة سابقًا.")) << status;
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(cheque().status, status::kPending);
    expectBalancesMatchTheAccount();
}

// The words are matched exactly: a capital letter or an empty string is refused just like a word
// that does not exist.
TEST_F(ChequeTest, RefusesAnUnknownWordAnUnknownChequeAndAMissingPermission) {
    const QString before = snapshot();
    for (const char* status : {"returned", "Collected", ""})
        EXPECT_EQ(decide(u(status)), u("Invalid argument(s): حالة الشيك غير صحيحة.")) << status;
    EXPECT_EQ(snapshot(), before);
    chequeId = u("check-none");
    // Any error will do here, because the wording for an unknown cheque is not part of the rule.
    EXPECT_NE(decide(u("collected")), QString());
    auth->logout();
    signInWith({Permission::CustomersView});
    // A new snapshot is needed, as the change of user may write rows of its own.
    const QString signedIn = snapshot();
    // Back to the real cheque, so that the refusal below can come from the missing permission and
    // not from the unknown id.
    chequeId = cheques().at(0).id;
    EXPECT_EQ(decide(u("collected")), u("لا تملك صلاحية تنفيذ هذه العملية."));
    EXPECT_EQ(snapshot(), signedIn);
    EXPECT_EQ(cheque().status, status::kPending);
}

// What another device makes of the payloads: the same debt, instalments, promise and cheque.
TEST_F(ChequeTest, ThePayloadsReadBackTheSameThroughTheSyncAppliers) {
    OtherDevice other(*this);
    other.copyReferences();
    // The payment has to be pulled before the cheque is decided: it brings the cheque to the other
    // device, and the later status event needs that row to update.
    other.pull(u("customer_payment"));

    const QString debtId = receivables().createCustomerDebt({.amountMinor = 700,
                                                             .description = u("أجرة توصيل"),
                                                             .dueDate = nowUtc().addDays(10),
                                                             .notes = u(" بالتقسيط "),
                                                             .partyId = customerId});
    // 700 over 3 does not divide evenly and gives 233, 233 and 234, so the comparison also covers
    // the remainder in the last row.
    receivables().createInstallmentPlan(
        {.count = 3, .firstDueDate = nowUtc(), .partyId = customerId, .totalMinor = 700});
    receivables().createCollectionPromise(
        {.amountMinor = 700, .promisedDate = nowUtc().addDays(7), .partyId = customerId});
    ASSERT_EQ(decide(u("collected")), QString());
    for (const char* type :
         {"customer_debt", "customer_installment", "collection_promise", "received_check_status"})
        other.pull(u(type));

    // Sync status and version are levelled out before comparing, because the debt's payload
    // carries neither and they may differ between the devices.
    auto debtOf = [&](AppDatabase& database) {
        const auto& table = database.customerDebts();
        auto row = database.select(table).where(table.id.equals(debtId)).getSingle();
        row.syncStatus = QString();
        row.version = 0;
        return row;
    };
    EXPECT_EQ(debtOf(*other.db), debtOf(*db));
    EXPECT_EQ(rowsOf(*other.db, other.db->customerInstallments()),
              rowsOf(*db, db->customerInstallments()));
    EXPECT_EQ(rowsOf(*other.db, other.db->collectionPromises()),
              rowsOf(*db, db->collectionPromises()));
    // The cheque came there with its payment, a week after it was made here.
    auto chequeOf = [](AppDatabase& database) {
        auto row = database.select(database.receivedChecks()).getSingle();
        row.createdAt = QDateTime();
        return row;
    };
    EXPECT_EQ(chequeOf(*other.db), chequeOf(*db));
}

}  // namespace
}  // namespace tavro::test
