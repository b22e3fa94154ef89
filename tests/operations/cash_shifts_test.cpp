// Cash shifts: opening, closing, manual movements, the recording of other writers' cash, the
// shift list's totals and the choice of the current shift when sync brings a second one.
#include "support/operations_fixture.h"

#include "support/temp_profile.h"

#include "core/domain/cash_movement_types.h"
#include "features/operations/stock/cash_book.h"
#include "features/operations/stock/cash_shift_service.h"
#include "features/operations/write/write_scope.h"

namespace tavro::test {
namespace {

namespace move = cash_movement_type;

// Runs the cash shift service against a test database and checks what is stored after each call:
// shift rows, movements, outbox rows and audit rows. An open shift carries a running expected
// cash, which movements raise or lower and which closing compares with the counted cash. Cash
// arrives by two routes: manual movements through the service, and recordAsWriter, which calls the
// cash book inside another writer's transaction. The tests follow a shift from opening to closing,
// then cover refusals, rollback, several open shifts at once and the summaries. insertSyncedShift
// writes straight to the table, so it can set up states the service refuses to create.
class CashShiftTest : public OperationsTest {
  protected:
    CashShiftService& cash() { return repo->cash(); }

    // Records a cash effect as a writer of another area does: inside its own operation.
    void recordAsWriter(const CashEntry& entry) {
        // The context takes the fixture's own id source, user and clock, so the movement gets the
        // same test time as the calls made through the service.
        WriteContext context(*db, uuid, *auth, clock);
        const auto write = context.begin();
        write.transact([&] { cash_book::recordInOpenShift(write, entry); });
    }
    // The entry names its source document by type and id. Both end up in the stored movement,
    // where a manual movement has neither.
    CashEntry sale(int64_t amount, const QString& id = QStringLiteral("doc-1")) {
        return {.amountMinor = amount,
                .description = QStringLiteral("POS01-S-1"),
                .type = move::kSale,
                .sourceType = QString(document_type::kSale),
                .sourceId = id};
    }
    // Reads the stored row afresh on each call, so a check after a write sees the table and not a
    // copy taken earlier.
    LocalCashShift shift(const QString& id) {
        const auto& t = db->cashShifts();
        return db->select(t).where(t.id.equals(id)).getSingle();
    }
    // Rows come in the order of insertion. Time could not order them, since a test may record
    // several movements without advancing the clock.
    std::vector<LocalCashMovement> movements() {
        return db->select(db->cashMovements()).orderBy({{QStringLiteral("rowid"), false}}).get();
    }
    // A shift as sync stores one from another device.
    LocalCashShift insertSyncedShift(const QString& id, const QDateTime& openedAt) {
        // Opening and expected cash start equal at 2000, as for a shift without movements, so a
        // later expected cash shows directly what was recorded into it.
        const LocalCashShift row{.id = id,
                                 .organizationId = kOrganizationId,
                                 .registerCode = QStringLiteral("POS01"),
                                 .cashierName = QStringLiteral("جهاز آخر"),
                                 .openedAt = openedAt,
                                 .closedAt = std::nullopt,
                                 .openingCashMinor = 2000,
                                 .expectedCashMinor = 2000,
                                 .countedCashMinor = std::nullopt,
                                 .differenceMinor = 0,
                                 .status = status::kOpen,
                                 .notes = std::nullopt};
        // A plain insert adds no outbox row and no audit row, and it skips the check for a shift
        // that is already open. That is how a test gets two open shifts.
        db->insert(db->cashShifts(), row);
        return row;
    }
    // Row counts of the four tables a cash write can touch. Equal counts show that no row was
    // added or removed, not that contents are unchanged, so tests also compare the shift row
    // itself where that matters.
    struct Counts {
        size_t shifts, movements, outbox, audits;
        bool operator==(const Counts&) const = default;
    };
    Counts counts() {
        return {db->select(db->cashShifts()).get().size(), movements().size(), outbox().size(),
                auditRows().size()};
    }
};

// Follows one shift through a whole day and checks the exact outbox texts at three points: after
// opening, after the movements and after closing. The later figures build on the earlier ones, so
// changing one amount changes the rest of the test.
TEST_F(CashShiftTest, ADayOfTheDrawerKeepsTheExpectedCashAndCoalescesTheShiftRow) {
    // The shift permission alone is granted, which shows that opening, moving and closing need no
    // other.
    signInWith({Permission::ShiftsManage});
    EXPECT_EQ(cash().currentCashShift(), std::nullopt);
    // The spaces around the name are there to be trimmed. The stored name and the payload below
    // hold it without them.
    cash().openCashShift(QStringLiteral("  سعاد  "), 10000);
    const auto opened = cash().currentCashShift();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->cashierName, QStringLiteral("سعاد"));
    EXPECT_EQ(opened->registerCode, QStringLiteral("POS01"));
    EXPECT_EQ(opened->openedAt, nowUtc());
    EXPECT_EQ(opened->expectedCashMinor, 10000);
    EXPECT_EQ(opened->status, status::kOpen);

    {
        const auto rows = outbox();
        // Opening queues two rows, the shift first and its audit entry second.
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].entityType, entity_type::kCashShift);
        EXPECT_EQ(rows[0].entityId, opened->id);
        // The payload is compared as text, so the order of the keys and the explicit nulls count
        // too. The opening time here comes straight from the clock: UTC with milliseconds.
        EXPECT_EQ(rows[0].payloadJson,
                  QStringLiteral("{\"register_code\":\"POS01\",\"cashier_name\":\"سعاد\","
                                 "\"opened_at\":\"2024-03-10T08:15:30.250Z\",\"closed_at\":null,"
                                 "\"opening_cash_minor\":10000,\"expected_cash_minor\":10000,"
                                 "\"counted_cash_minor\":null,\"difference_minor\":0,"
                                 "\"status\":\"open\",\"notes\":null}"));
        EXPECT_EQ(rows[1].entityType, entity_type::kAuditLog);
        const auto audits = auditRows();
        ASSERT_EQ(audits.size(), 1u);
        EXPECT_EQ(audits[0].action, QStringLiteral("open"));
        EXPECT_EQ(audits[0].entityType, entity_type::kCashShift);
        EXPECT_EQ(audits[0].entityId, opened->id);
        EXPECT_EQ(audits[0].description, QStringLiteral("فتح وردية POS01"));
    }

    // Moves the movements a minute past the opening, so their 08:16:30 cannot be confused with the
    // shift's 08:15:30.
    clock->advanceSeconds(60);
    recordAsWriter(sale(5000));
    cash().addCashMovement(1000, QStringLiteral("فكة"), move::kDeposit);
    cash().addCashMovement(500, QStringLiteral("سحب"), move::kWithdrawal);
    // 10000 at opening + 5000 sale + 1000 deposit - 500 withdrawal = 15500.
    EXPECT_EQ(shift(opened->id).expectedCashMinor, 15500);

    const auto moved = movements();
    ASSERT_EQ(moved.size(), 3u);
    // The id is generated, so the expected row borrows it from the stored one. Every other column
    // is compared with a known value.
    EXPECT_EQ(moved[0], (LocalCashMovement{.id = moved[0].id,
                                           .shiftId = opened->id,
                                           .movementType = QString(move::kSale),
                                           .amountMinor = 5000,
                                           .description = QStringLiteral("POS01-S-1"),
                                           .sourceType = QString(document_type::kSale),
                                           .sourceId = QStringLiteral("doc-1"),
                                           .occurredAt = nowUtc()}));
    // A manual movement belongs to no document, so its source stays null.
    EXPECT_EQ(moved[1].sourceType, std::nullopt);
    EXPECT_EQ(moved[2].description, QStringLiteral("سحب"));

    // The shift's waiting row was rewritten at every movement, keeping its place ahead of
    // them; the opening's audit row stays.
    const auto rows = outbox();
    // Five rows are expected although the shift changed three times after opening: its waiting row
    // is replaced each time instead of a new one being added.
    std::vector<QString> types;
    for (const auto& row : rows) types.push_back(row.entityType);
    EXPECT_EQ(types, (std::vector<QString>{entity_type::kCashShift, entity_type::kAuditLog,
                                           entity_type::kCashMovement, entity_type::kCashMovement,
                                           entity_type::kCashMovement}));
    EXPECT_EQ(rows[2].entityId, moved[0].id);
    // The payload names its shift by id, so the shift's row has to stand ahead of it in the queue
    // for a receiver that works in order.
    EXPECT_EQ(rows[2].payloadJson,
              QStringLiteral("{\"shift_id\":\"") + opened->id +
                  QStringLiteral("\",\"movement_type\":\"sale\",\"amount_minor\":5000,"
                                 "\"description\":\"POS01-S-1\",\"source_type\":\"sale\","
                                 "\"source_id\":\"doc-1\","
                                 "\"occurred_at\":\"2024-03-10T08:16:30.250Z\"}"));
    EXPECT_EQ(rows[4].payloadJson,
              QStringLiteral("{\"shift_id\":\"") + opened->id +
                  QStringLiteral("\",\"movement_type\":\"withdrawal\",\"amount_minor\":500,"
                                 "\"description\":\"سحب\",\"source_type\":null,"
                                 "\"source_id\":null,"
                                 "\"occurred_at\":\"2024-03-10T08:16:30.250Z\"}"));
    // Read back: the opening time is now local text without a zone.
    EXPECT_EQ(rows[0].payloadJson,
              QStringLiteral("{\"register_code\":\"POS01\",\"cashier_name\":\"سعاد\","
                             "\"opened_at\":\"2024-03-10T10:15:30.000\",\"closed_at\":null,"
                             "\"opening_cash_minor\":10000,\"expected_cash_minor\":15500,"
                             "\"counted_cash_minor\":null,\"difference_minor\":0,"
                             "\"status\":\"open\",\"notes\":null}"));
    EXPECT_EQ(auditRows().size(), 1u) << "manual movements leave no audit row";

    clock->advanceSeconds(3600);
    // Notes made only of spaces are stored as null, not as an empty text.
    cash().closeCashShift(15000, QStringLiteral("   "));
    const auto closed = shift(opened->id);
    EXPECT_EQ(closed.status, status::kClosed);
    EXPECT_EQ(closed.closedAt, nowUtc());
    EXPECT_EQ(closed.countedCashMinor, 15000);
    // The difference is counted minus expected, 15000 - 15500 = -500, so a shortage is negative
    // and a surplus positive.
    EXPECT_EQ(closed.differenceMinor, -500);
    EXPECT_EQ(closed.notes, std::nullopt);
    // Closing keeps the expected cash as it was. The counted amount goes into its own column and
    // does not replace it.
    EXPECT_EQ(closed.expectedCashMinor, 15500);
    EXPECT_EQ(outbox().back().entityType, entity_type::kAuditLog);
    // Closing rewrote the same waiting row once more, so the queue holds a single shift row with
    // the final state, while the close audit went to the end.
    const auto shiftRow = outbox().front();  // still ahead of its movements
    // The closing time is the start plus 60 and 3600 seconds, 09:16:30 UTC, written as local time
    // two hours ahead. The milliseconds are gone because the value was read back from the
    // database.
    EXPECT_EQ(shiftRow.payloadJson,
              QStringLiteral("{\"register_code\":\"POS01\",\"cashier_name\":\"سعاد\","
                             "\"opened_at\":\"2024-03-10T10:15:30.000\","
                             "\"closed_at\":\"2024-03-10T11:16:30.000\","
                             "\"opening_cash_minor\":10000,\"expected_cash_minor\":15500,"
                             "\"counted_cash_minor\":15000,\"difference_minor\":-500,"
                             "\"status\":\"closed\",\"notes\":null}"));
    const auto audits = auditRows();
    ASSERT_EQ(audits.size(), 2u);
    EXPECT_EQ(audits[1].action, QStringLiteral("close"));
    EXPECT_EQ(audits[1].description, QStringLiteral("إغلاق الوردية ومطابقة الصندوق"));
    EXPECT_EQ(cash().currentCashShift(), std::nullopt);

    // After closing nothing records into it, and a new shift can open.
    recordAsWriter(sale(700));
    // With no shift open, recording the 700 is silently skipped: the writer's transaction still
    // succeeds, and no movement is stored. A manual movement in the same state is refused instead.
    EXPECT_EQ(shift(opened->id).expectedCashMinor, 15500);
    EXPECT_EQ(movements().size(), 3u);
    // Zero is a valid opening amount; the refusal cases below start at -1.
    cash().openCashShift(QStringLiteral("سعاد"), 0);
    EXPECT_TRUE(cash().currentCashShift());
}

// Records one movement of each listed type as a writer would and checks the sign of its effect on
// the expected cash, then takes more out than the drawer holds.
TEST_F(CashShiftTest, EveryMovementTypeMovesTheExpectedCashItsWay) {
    signInAdmin();
    cash().openCashShift(QStringLiteral("سعاد"), 1000);
    const QString id = cash().currentCashShift()->id;
    // Each type is paired with its direction: +1 for cash coming into the drawer, -1 for cash
    // going out. A purchase return brings money in and a sale return pays it out.
    const std::vector<std::pair<QLatin1String, int64_t>> cases{
        {move::kSale, +1},           {move::kDeposit, +1},    {move::kCustomerPayment, +1},
        {move::kPurchaseReturn, +1}, {move::kPurchase, -1},   {move::kSaleReturn, -1},
        {move::kExpense, -1},        {move::kWithdrawal, -1}, {move::kSupplierPayment, -1}};
    for (const auto& [type, sign] : cases) {
        const int64_t before = shift(id).expectedCashMinor;
        // The entry leaves out its source, which shows that the cash book accepts a movement
        // without a document.
        recordAsWriter({.amountMinor = 100, .description = QStringLiteral("x"), .type = type});
        EXPECT_EQ(shift(id).expectedCashMinor - before, sign * 100) << type.data();
    }
    // A withdrawal beyond the drawer is taken and leaves the expected cash below zero.
    EXPECT_EQ(shift(id).expectedCashMinor, 900);
    // The four incoming and five outgoing movements of 100 left 1000 + 400 - 500 = 900. Taking
    // 5000 out of that gives -4100, with no refusal.
    cash().addCashMovement(5000, QStringLiteral("سحب"), move::kWithdrawal);
    EXPECT_EQ(shift(id).expectedCashMinor, 900 - 5000);
}

// One refused call, with the state it needs and the exact error it must give.
struct Refusal {
    const char* name;
    // Whether a shift is opened before the call, so that a refusal can be tied to the presence or
    // the absence of an open shift.
    bool openFirst;
    std::function<void(CashShiftService&)> call;
    // Tells the two kinds of error apart: true for StateError, where the drawer is in the wrong
    // state, false for InvalidArgument, where the given values are wrong.
    bool stateError;
    const char* text;
};
TAVRO_PRINT_CASE(Refusal)

class CashShiftRefusalTest : public CashShiftTest, public ::testing::WithParamInterface<Refusal> {};

// Runs each case against a fresh fixture and compares the counts and the current shift before and
// after the call. An exception of another type is not caught here and fails the test by itself.
TEST_P(CashShiftRefusalTest, RefusesWithItsSentenceAndWritesNothing) {
    signInAdmin();
    if (GetParam().openFirst) cash().openCashShift(QStringLiteral("سعاد"), 1000);
    // Taken after the optional opening, whose own rows would otherwise look like a write by the
    // refused call.
    const auto before = counts();
    const auto current = cash().currentCashShift();
    try {
        GetParam().call(cash());
        // This records the failure without leaving the test, so the comparisons after the catch
        // blocks still show what the accepted call wrote.
        ADD_FAILURE() << "not refused";
    } catch (const StateError& e) {
        EXPECT_TRUE(GetParam().stateError);
        EXPECT_EQ(e.message(), QString::fromUtf8(GetParam().text));
    } catch (const InvalidArgument& e) {
        EXPECT_FALSE(GetParam().stateError);
        EXPECT_EQ(e.message(), QString::fromUtf8(GetParam().text));
    }
    EXPECT_EQ(counts(), before);
    // Compares the whole shift, or its absence. This notices a changed column, which the counts
    // would miss.
    EXPECT_EQ(cash().currentCashShift(), current);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CashShiftRefusalTest,
    ::testing::Values(
        Refusal{"OpenWithBlankName", false,
                [](auto& c) { c.openCashShift(QStringLiteral("   "), 0); }, false,
                "اسم الكاشير والرصيد الافتتاحي مطلوبان."},
        Refusal{"OpenWithNegativeCash", false,
                [](auto& c) { c.openCashShift(QStringLiteral("سعاد"), -1); }, false,
                "اسم الكاشير والرصيد الافتتاحي مطلوبان."},
        Refusal{"OpenWhileOpen", true, [](auto& c) { c.openCashShift(QStringLiteral("ب"), 0); },
                true, "توجد وردية مفتوحة بالفعل."},
        // The missing shift is reported before the bad count.
        Refusal{"CloseWithoutShift", false, [](auto& c) { c.closeCashShift(-5, QString()); }, true,
                "لا توجد وردية مفتوحة."},
        Refusal{"CloseWithNegativeCount", true, [](auto& c) { c.closeCashShift(-1, QString()); },
                false, "المبلغ المعدود غير صحيح."},
        Refusal{"MovementOfOtherType", true,
                [](auto& c) { c.addCashMovement(100, QStringLiteral("x"), move::kSale); }, false,
                "حركة الصندوق غير صحيحة."},
        Refusal{"MovementOfZero", true,
                [](auto& c) { c.addCashMovement(0, QStringLiteral("x"), move::kDeposit); }, false,
                "حركة الصندوق غير صحيحة."},
        Refusal{"MovementWithoutShift", false,
                [](auto& c) { c.addCashMovement(100, QStringLiteral("x"), move::kDeposit); }, true,
                "يجب فتح وردية أولًا."}),
    [](const auto& info) { return std::string(info.param.name); });

// Each call is also wrong in its arguments, and no shift is open. Getting AuthorizationException
// from all three shows that the permission is checked before the values and before the state.
TEST_F(CashShiftTest, TheThreeWritesNeedTheShiftPermissionBeforeAnyCheck) {
    signInWith({Permission::SalesCreate});
    const auto before = counts();
    EXPECT_THROW(cash().openCashShift(QString(), -1), AuthorizationException);
    EXPECT_THROW(cash().closeCashShift(-1, QString()), AuthorizationException);
    EXPECT_THROW(cash().addCashMovement(0, QString(), QString()), AuthorizationException);
    EXPECT_EQ(counts(), before);
}

// A statement that fails at a chosen step, to see each write undone whole.
// Inserts and updates: the next change of an entity rewrites its waiting outbox row in place.
void failInsertsInto(AppDatabase& database, const QString& table, const QString& when) {
    // One trigger guards one kind of statement, so two are made, named fail_<table>_INSERT and
    // fail_<table>_UPDATE. Tests drop them by these names. ABORT undoes only the failing
    // statement, so the earlier steps disappear only if the surrounding transaction rolls back.
    for (const char* write : {"INSERT", "UPDATE"})
        database.customStatement(QStringLiteral("CREATE TEMP TRIGGER fail_%1_%3 BEFORE %3 ON %1 "
                                                "WHEN %2 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                     .arg(table, when, QLatin1String(write)));
}

// Makes a late step fail in opening, in a manual movement and in closing, and then in a foreign
// writer's transaction. Each stage continues from the state the one before left, so the order of
// the blocks matters.
TEST_F(CashShiftTest, AFailureLateInAnyOfTheThreeWritesUndoesAllOfIt) {
    signInAdmin();
    // Opening: the audit row fails after the shift and its outbox row were written.
    failInsertsInto(*db, QStringLiteral("audit_logs"), QStringLiteral("1"));
    auto before = counts();
    EXPECT_ANY_THROW(cash().openCashShift(QStringLiteral("سعاد"), 100));
    EXPECT_EQ(counts(), before);
    // Both triggers have to go before the real opening, which writes an audit row as well.
    db->customStatement(QStringLiteral("DROP TRIGGER fail_audit_logs_INSERT"));
    db->customStatement(QStringLiteral("DROP TRIGGER fail_audit_logs_UPDATE"));
    cash().openCashShift(QStringLiteral("سعاد"), 100);
    // A full copy of the row, used as the reference for all later comparisons. Its expected cash
    // is 100 and has to stay so through each failed write.
    const auto open = *cash().currentCashShift();

    // A manual movement: the shift's outbox row fails after the movement and the increment.
    failInsertsInto(*db, QStringLiteral("sync_outbox"),
                    QStringLiteral("NEW.entity_type = 'cash_shift'"));
    before = counts();
    EXPECT_ANY_THROW(cash().addCashMovement(50, QStringLiteral("x"), move::kDeposit));
    EXPECT_EQ(counts(), before);
    // The counts cannot show an increment that was left behind, so the row is compared too: 100,
    // not 150.
    EXPECT_EQ(shift(open.id), open);

    // Closing: the shift's outbox row fails after the closing columns were written.
    EXPECT_ANY_THROW(cash().closeCashShift(100, QStringLiteral("عد")));
    EXPECT_EQ(shift(open.id), open);
    EXPECT_EQ(counts(), before);

    // A writer's transaction that fails after recording takes the cash back with it.
    db->customStatement(QStringLiteral("DROP TRIGGER fail_sync_outbox_INSERT"));
    // With both outbox triggers gone the recording below succeeds, so only the exception thrown
    // after it can undo the cash.
    db->customStatement(QStringLiteral("DROP TRIGGER fail_sync_outbox_UPDATE"));
    WriteContext context(*db, uuid, *auth, clock);
    const auto write = context.begin();
    // The transaction has to pass the exception on to the caller as well as roll back.
    EXPECT_THROW(write.transact([&] {
        cash_book::recordInOpenShift(write, sale(900));
        throw StateError(QStringLiteral("later step"));
    }),
                 StateError);
    EXPECT_EQ(shift(open.id), open);
    EXPECT_EQ(counts(), before);
}

// Commits a sale between reading the shift and closing it. The close has to use the stored figure,
// or the difference would ignore the sale.
TEST_F(CashShiftTest, ClosingCountsAgainstTheStoredExpectedCashNotTheOneFirstRead) {
    signInAdmin();
    cash().openCashShift(QStringLiteral("سعاد"), 1000);
    // The close dialog shows the shift as read now...
    const auto shown = *cash().currentCashShift();
    // ...while a sale is committed at the register.
    recordAsWriter(sale(2500));
    cash().closeCashShift(3600, QStringLiteral(" عجز بسيط "));

    const auto closed = shift(shown.id);
    EXPECT_EQ(closed.expectedCashMinor, 3500);
    // 3600 counted - (1000 + 2500) expected = 100. Measured against the shift as first shown, with
    // 1000 expected, it would have been 2600.
    EXPECT_EQ(closed.differenceMinor, 100);
    EXPECT_EQ(closed.notes, QStringLiteral("عجز بسيط"));
    // Closing must leave the opening data alone, so these columns are compared with the earlier
    // copy.
    EXPECT_EQ(closed.openingCashMinor, shown.openingCashMinor);
    EXPECT_EQ(closed.openedAt, shown.openedAt);
    EXPECT_EQ(closed.cashierName, shown.cashierName);
}

// Puts three open shifts side by side and closes them one after another. The current one is the
// latest opened each time, so they close as synced-tie, then the local one, then synced-older.
TEST_F(CashShiftTest, OfTwoOpenShiftsTheLatestOpenedIsCurrentAndClosingItLeavesTheOther) {
    signInAdmin();
    cash().openCashShift(QStringLiteral("سعاد"), 1000);
    const QString local = cash().currentCashShift()->id;
    // An older shift of another device arrives by sync: the local one stays current.
    insertSyncedShift(QStringLiteral("synced-older"), nowUtc().addSecs(-600));
    EXPECT_EQ(cash().currentCashShift()->id, local);
    // One opened in the same second as the local one: the one stored last wins the tie.
    insertSyncedShift(QStringLiteral("synced-tie"), nowUtc());
    EXPECT_EQ(cash().currentCashShift()->id, QStringLiteral("synced-tie"));

    recordAsWriter(sale(300));
    // Only the current shift takes the sale, 2000 + 300 = 2300, and the local one keeps its 1000.
    EXPECT_EQ(shift(QStringLiteral("synced-tie")).expectedCashMinor, 2300);
    EXPECT_EQ(shift(local).expectedCashMinor, 1000);
    // Any open shift blocks a new opening, even when it came from another device.
    EXPECT_THROW(cash().openCashShift(QStringLiteral("ب"), 0), StateError);

    // Closing takes no shift id and acts on the current one, so the counted amounts below follow
    // the order in which the shifts become current.
    cash().closeCashShift(2300, QString());
    EXPECT_EQ(shift(QStringLiteral("synced-tie")).status, status::kClosed);
    EXPECT_EQ(cash().currentCashShift()->id, local);
    cash().closeCashShift(1000, QString());
    EXPECT_EQ(cash().currentCashShift()->id, QStringLiteral("synced-older"));
    cash().closeCashShift(2000, QString());
    EXPECT_EQ(cash().currentCashShift(), std::nullopt);
    EXPECT_THROW(cash().closeCashShift(0, QString()), StateError);
}

class CashShiftSummaryTest : public CashShiftTest, public ::testing::WithParamInterface<int> {};

// Few shifts are looked up by the movement index, many by one read of all movements; both
// give the same summaries.
TEST_P(CashShiftSummaryTest, TotalsEachShiftsMovementsByTypeNewestFirst) {
    signInAdmin();
    const int shiftCount = GetParam();
    std::vector<LocalCashShift> shifts;
    for (int s = 0; s < shiftCount; ++s)
        shifts.push_back(insertSyncedShift(
            QStringLiteral("shift-%1").arg(s, 3, 10, QLatin1Char('0')), nowUtc().addSecs(s)));
    WriteContext context(*db, uuid, *auth, clock);
    // Each type has its own power of ten, so the digits of a total tell which types went into it
    // and how often. A total of 1100 can only be a deposit of 100 and a purchase return of 1000.
    const std::vector<std::pair<QLatin1String, int64_t>> amounts{{move::kSale, 1},
                                                                 {move::kCustomerPayment, 10},
                                                                 {move::kDeposit, 100},
                                                                 {move::kPurchaseReturn, 1000},
                                                                 {move::kWithdrawal, 10000},
                                                                 {move::kExpense, 100000},
                                                                 {move::kPurchase, 1000000},
                                                                 {move::kSupplierPayment, 10000000},
                                                                 {move::kSaleReturn, 100000000}};
    // Every shift gets each type once, at rising times; the first shift's twice.
    for (int round = 0; round < 2; ++round)
        for (int s = 0; s < (round == 0 ? shiftCount : 1); ++s)
            for (const auto& [type, amount] : amounts) {
                // A second between movements keeps their stored times distinct, which the
                // newest-first check relies on.
                clock->advanceSeconds(1);
                const auto write = context.begin();
                // Records into a named shift instead of the current one, because all shifts here
                // are open and only the latest would otherwise get movements.
                cash_book::record(write, shifts[static_cast<size_t>(s)],
                                  {.amountMinor = amount, .description = type, .type = type});
            }

    // Given out of order, and one shift twice.
    std::vector<LocalCashShift> given{shifts.back(), shifts.front(), shifts.back()};
    const auto summaries = cash().cashShiftSummaries(given);
    ASSERT_EQ(summaries.size(), 3u);
    // The results follow the order given, duplicates included, and carry the shift as it was
    // passed in.
    for (size_t i = 0; i < given.size(); ++i) EXPECT_EQ(summaries[i].shift, given[i]);
    EXPECT_EQ(summaries[0], summaries[2]);

    // With one shift the last is also the first and so got both rounds; otherwise the second round
    // passed it by.
    const int64_t k = shiftCount == 1 ? 2 : 1;  // rounds the last shift got
    const auto& last = summaries[0];
    EXPECT_EQ(last.movements.size(), static_cast<size_t>(9 * k));
    EXPECT_EQ(last.cashSalesMinor, 1 * k);
    EXPECT_EQ(last.customerReceiptsMinor, 10 * k);
    // Deposits of 100 and purchase returns of 1000 are summed together.
    EXPECT_EQ(last.depositsMinor, 1100 * k);
    EXPECT_EQ(last.withdrawalsMinor, 10000 * k);
    // Expenses of 100000, purchases of 1000000 and supplier payments of 10000000 make up this
    // total. The sale return of 100000000 appears in none of the totals checked here, and is not
    // taken off the cash sales either.
    EXPECT_EQ(last.expensesMinor, 11100000 * k);
    const auto& first = summaries[1];
    EXPECT_EQ(first.movements.size(), 18u);
    EXPECT_EQ(first.cashSalesMinor, 2);
    for (size_t i = 1; i < first.movements.size(); ++i)
        EXPECT_GE(first.movements[i - 1].occurredAt, first.movements[i].occurredAt);
    // The sale return is last in the list of amounts, so it was recorded latest and has to come
    // first.
    EXPECT_EQ(first.movements.front().movementType, move::kSaleReturn);
    EXPECT_EQ(cash().cashShiftSummaries({}).size(), 0u);

    // Counted: the grouped sums and the count give the same figures, and one shift's
    // movements read alone are the ones the full summary holds.
    const auto counted = cash().cashShiftSummaries(given, CashShiftService::Movements::Counted);
    ASSERT_EQ(counted.size(), summaries.size());
    for (size_t i = 0; i < given.size(); ++i) {
        // A copy of the full summary becomes the expected counted one: the same figures and
        // movement count, but with the list of movements emptied.
        CashShiftSummary expected = summaries[i];
        EXPECT_EQ(expected.movementCount, static_cast<int64_t>(expected.movements.size()));
        // Comparing the lists whole also requires the same newest-first order.
        EXPECT_EQ(cash().shiftMovements(given[i].id), expected.movements);
        expected.movements.clear();
        EXPECT_EQ(counted[i], expected);
    }
}

// One shift is the case where first and last coincide, three is a short list and 70 a long one.
// Keep sizes on both sides of the point where the service changes its way of reading, or one of
// the two goes untested.
INSTANTIATE_TEST_SUITE_P(Sizes, CashShiftSummaryTest, ::testing::Values(1, 3, 70),
                         [](const auto& info) { return std::to_string(info.param) + "Shifts"; });

// Checks that the watched list updates itself when a row is inserted directly, and that the order
// comes from the opening time, not from the insertion.
TEST_F(CashShiftTest, TheShiftListIsWatchedLatestOpenedFirst) {
    signInAdmin();
    cash().openCashShift(QStringLiteral("سعاد"), 0);
    // The test takes ownership of the returned watch and holds it to the end. Its first result
    // comes later, hence the wait for ready before the value is read.
    std::unique_ptr<db::Watch<std::vector<LocalCashShift>>> watch(cash().watchCashShifts());
    ASSERT_TRUE(waitUntil([&] { return watch->ready(); }));
    EXPECT_EQ(watch->value().size(), 1u);
    insertSyncedShift(QStringLiteral("older"), nowUtc().addSecs(-60));
    ASSERT_TRUE(waitUntil([&] { return watch->value().size() == 2; }));
    EXPECT_EQ(watch->value()[0].cashierName, QStringLiteral("سعاد"));
    EXPECT_EQ(watch->value()[1].id, QStringLiteral("older"));
}

}  // namespace
}  // namespace tavro::test
