/*
 * Runs a cash shift from opening to closing and sums up its movements for display. Opening,
 * closing and manual movements begin a write scope with the shift permission, then find the
 * current shift inside the transaction that changes it. Cash movements go through cash_book, which
 * maintains the expected cash that closing later compares with the count. The summaries are
 * read-only and have two paths, SQL sums or a walk over the movement rows, which have to sort
 * movement types into the same totals.
 */
#include "features/operations/stock/cash_shift_service.h"

#include "core/domain/amount_bounds.h"
#include "core/domain/audit_actions.h"
#include "core/domain/cash_movement_types.h"
#include "core/domain/entity_types.h"
#include "core/domain/register.h"
#include "core/domain/statuses.h"
#include "features/operations/stock/cash_book.h"
#include "features/operations/write/write_scope.h"

#include <QHash>

namespace tavro {

CashShiftService::CashShiftService(WriteContext& context) : context_(context) {}

std::optional<LocalCashShift> CashShiftService::currentCashShift() {
    return cash_book::currentShift(context_.database());
}

// The permission check and the tests of the input come before the transaction. The name is tested
// after trimming, so one made of spaces is refused, while an opening balance of 0 is allowed.
void CashShiftService::openCashShift(const QString& cashierName, int64_t openingCashMinor) {
    const auto write = context_.begin({Permission::ShiftsManage});
    const QString name = cashierName.trimmed();
    if (name.isEmpty() || openingCashMinor < 0 || openingCashMinor > bounds::kMaxAmountMinor)
        throw InvalidArgument(QStringLiteral("اسم الكاشير والرصيد الافتتاحي مطلوبان."));
    auto& database = write.database();
    write.transact([&] {
        // Looked up inside the transaction, so the test and the insert belong together and opening
        // does not add a second open shift beside an existing one.
        if (cash_book::currentShift(database))
            throw StateError(QStringLiteral("توجد وردية مفتوحة بالفعل."));
        // Expected cash starts at the opening balance, since the drawer already holds that money.
        // Later movements add to or subtract from this figure.
        const LocalCashShift shift{.id = write.newId(),
                                   .organizationId = kOrganizationId,
                                   .registerCode = cash_register::kCode,
                                   .cashierName = name,
                                   .openedAt = write.now().stored(),
                                   .closedAt = std::nullopt,
                                   .openingCashMinor = openingCashMinor,
                                   .expectedCashMinor = openingCashMinor,
                                   .countedCashMinor = std::nullopt,
                                   .differenceMinor = 0,
                                   .status = status::kOpen,
                                   .notes = std::nullopt};
        database.insert(database.cashShifts(), shift);
        // The flag is set because this row was built here and not read back: the payload takes its
        // opening time from the operation's clock.
        cash_book::queueShift(write, shift, true);
        write.audit(audit_action::kOpen, entity_type::kCashShift, shift.id,
                    QStringLiteral("فتح وردية ") + cash_register::kCode);
    });
}

// The difference is counted minus expected, so a shortage is negative: with 52000 expected, a
// count of 51500 stores -500 and a count of 52300 stores 300. Notes that are blank after trimming
// are stored as NULL.
void CashShiftService::closeCashShift(int64_t countedCashMinor, const QString& notes) {
    const auto write = context_.begin({Permission::ShiftsManage});
    auto& database = write.database();
    const QString trimmedNotes = notes.trimmed();
    write.transact([&] {
        const auto shift = cash_book::currentShift(database);
        if (!shift) throw StateError(QStringLiteral("لا توجد وردية مفتوحة."));
        if (countedCashMinor < 0 || countedCashMinor > bounds::kMaxAmountMinor)
            throw InvalidArgument(QStringLiteral("المبلغ المعدود غير صحيح."));
        // Only the closing columns, and the difference against the expected cash as stored now:
        // a copy of the row read earlier would undo cash recorded since.
        database.customWrite(
            QStringLiteral(
                "UPDATE \"cash_shifts\" SET \"closed_at\" = ?, "
                "\"counted_cash_minor\" = ?, \"difference_minor\" = ? - "
                "\"expected_cash_minor\", \"notes\" = ?, \"status\" = ? WHERE \"id\" = ?"),
            {db::toSql(write.now().stored()), countedCashMinor, countedCashMinor,
             trimmedNotes.isEmpty() ? db::SqlValue() : db::SqlValue(trimmedNotes),
             QString(status::kClosed), shift->id},
            {{QStringLiteral("cash_shifts"), db::UpdateKind::Update}});
        // `shift` was read before the update and still looks open, and the difference was worked
        // out by the database. The row is therefore read again so that the queued payload carries
        // the closing values.
        const auto& shifts = database.cashShifts();
        cash_book::queueShift(
            write, database.select(shifts).where(shifts.id.equals(shift->id)).getSingle());
        write.audit(audit_action::kClose, entity_type::kCashShift, shift->id,
                    QStringLiteral("إغلاق الوردية ومطابقة الصندوق"));
    });
}

// Restricts manual movements to the two manual types, so a sale or an expense cannot be entered
// here without its source document. The amount has to be above zero because the type alone gives
// the direction.
void CashShiftService::addCashMovement(int64_t amountMinor, const QString& description,
                                       const QString& type) {
    const auto write = context_.begin({Permission::ShiftsManage});
    if ((type != cash_movement_type::kDeposit && type != cash_movement_type::kWithdrawal) ||
        amountMinor <= 0 || amountMinor > bounds::kMaxAmountMinor)
        throw InvalidArgument(QStringLiteral("حركة الصندوق غير صحيحة."));
    write.transact([&] {
        // Unlike recordInOpenShift, a missing shift is an error here: the movement is the whole
        // purpose of the call, so skipping it silently would lose the user's entry.
        const auto shift = cash_book::currentShift(write.database());
        if (!shift) throw StateError(QStringLiteral("يجب فتح وردية أولًا."));
        cash_book::record(write, *shift,
                          {.amountMinor = amountMinor,
                           .description = description,
                           .type = type,
                           .sourceType = std::nullopt,
                           .sourceId = std::nullopt});
    });
}

db::Watch<std::vector<LocalCashShift>>* CashShiftService::watchCashShifts(QObject* parent) {
    auto& database = context_.database();
    const auto& shifts = database.cashShifts();
    return database.select(shifts)
        .orderBy({shifts.openedAt.desc(), {QStringLiteral("rowid"), true}})
        .watch(parent);
}

namespace {

// The five sums and the count per shift in one grouped pass: the same integers the row-by-row
// rule below adds up.
const QString kShiftSums = QStringLiteral(
    "SELECT \"shift_id\", count(*) AS n, "
    "sum(CASE WHEN \"movement_type\" = 'sale' THEN \"amount_minor\" ELSE 0 END) AS sales, "
    "sum(CASE WHEN \"movement_type\" = 'customer_payment' THEN \"amount_minor\" ELSE 0 END) "
    "AS receipts, "
    "sum(CASE WHEN \"movement_type\" IN ('deposit', 'purchase_return') THEN \"amount_minor\" "
    "ELSE 0 END) AS deposits, "
    "sum(CASE WHEN \"movement_type\" = 'withdrawal' THEN \"amount_minor\" ELSE 0 END) "
    "AS withdrawals, "
    "sum(CASE WHEN \"movement_type\" IN ('expense', 'purchase', 'supplier_payment') THEN "
    "\"amount_minor\" ELSE 0 END) AS expenses "
    "FROM \"cash_movements\"");

}  // namespace

// Movements with the same time follow in the order they were stored, because rowid ascends here
// while the time descends. cashShiftSummaries uses the same order, so both show one sequence.
std::vector<LocalCashMovement> CashShiftService::shiftMovements(const QString& shiftId) {
    auto& database = context_.database();
    const auto& movements = database.cashMovements();
    return database.select(movements)
        .where(movements.shiftId.equals(shiftId))
        .orderBy({movements.occurredAt.desc(), {QStringLiteral("rowid"), false}})
        .get();
}

// Builds one zeroed summary per given shift first, then fills them from the movements. A shift
// without movements thus keeps its place in the result with zero totals. With Movements::Counted
// the `movements` list stays empty and movementCount comes from SQL.
std::vector<CashShiftSummary> CashShiftService::cashShiftSummaries(
    const std::vector<LocalCashShift>& shifts, Movements detail) {
    std::vector<CashShiftSummary> out;
    out.reserve(shifts.size());
    QHash<QString, std::vector<size_t>> byId;  // a shift may be given twice
    for (const auto& shift : shifts) {
        // Taken before the push, out.size() is the position this summary is about to get. Shifts
        // A, B, A give A the positions 0 and 2 and B the position 1, so both copies of A are
        // filled.
        byId[shift.id].push_back(out.size());
        CashShiftSummary summary;
        summary.shift = shift;
        out.push_back(std::move(summary));
    }
    // Without ids there is nothing to look up, and the id list of the IN filter below would be
    // empty.
    if (shifts.empty()) return out;
    // Up to this many distinct ids are bound as query parameters. Beyond it the filter is left
    // out, the whole movement table is read, and rows of other shifts are dropped through byId.
    constexpr qsizetype kByIndexUpTo = 64;

    if (detail == Movements::Counted) {
        QString sql = kShiftSums;
        std::vector<db::SqlValue> params;
        if (byId.size() <= kByIndexUpTo) {
            QStringList marks;
            for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
                params.push_back(it.key());
                marks << QStringLiteral("?");
            }
            // Three ids give "IN (?,?,?)". Marks and parameters are added in the same loop, so
            // their numbers match.
            sql += QStringLiteral(" WHERE \"shift_id\" IN (") + marks.join(QLatin1Char(',')) +
                   QLatin1Char(')');
        }
        sql += QStringLiteral(" GROUP BY \"shift_id\"");
        for (const auto& row : context_.database().customSelect(sql, params)) {
            const auto it = byId.constFind(row.text(QStringLiteral("shift_id")));
            // Needed for the unfiltered query, which also returns groups for shifts that were not
            // asked for.
            if (it == byId.cend()) continue;
            for (const size_t index : *it) {
                CashShiftSummary& summary = out[index];
                summary.movementCount = row.integer(QStringLiteral("n"));
                summary.cashSalesMinor = row.integer(QStringLiteral("sales"));
                summary.customerReceiptsMinor = row.integer(QStringLiteral("receipts"));
                summary.depositsMinor = row.integer(QStringLiteral("deposits"));
                summary.withdrawalsMinor = row.integer(QStringLiteral("withdrawals"));
                summary.expensesMinor = row.integer(QStringLiteral("expenses"));
            }
        }
        return out;
    }

    // One read of the movements, newest first; the movement index finds a few shifts' rows.
    auto& database = context_.database();
    const auto& movements = database.cashMovements();
    auto query = database.select(movements).orderBy(
        {movements.occurredAt.desc(), {QStringLiteral("rowid"), false}});
    if (byId.size() <= kByIndexUpTo) {
        std::vector<QString> ids;
        for (auto it = byId.cbegin(); it != byId.cend(); ++it) ids.push_back(it.key());
        query = query.where(movements.shiftId.isIn(ids));
    }
    for (auto& movement : query.get()) {
        const auto it = byId.constFind(movement.shiftId);
        if (it == byId.cend()) continue;
        for (const size_t index : *it) {
            CashShiftSummary& summary = out[index];
            const QString& type = movement.movementType;
            const int64_t amount = movement.amountMinor;
            // This chain has to match the CASE groups in kShiftSums, or the same shift would show
            // different totals in the two modes. A type outside the chain adds to no total but is
            // still listed and counted, as count(*) does in SQL.
            if (type == cash_movement_type::kSale)
                summary.cashSalesMinor += amount;
            else if (type == cash_movement_type::kCustomerPayment)
                summary.customerReceiptsMinor += amount;
            else if (type == cash_movement_type::kDeposit ||
                     type == cash_movement_type::kPurchaseReturn)
                summary.depositsMinor += amount;
            else if (type == cash_movement_type::kWithdrawal)
                summary.withdrawalsMinor += amount;
            else if (type == cash_movement_type::kExpense ||
                     type == cash_movement_type::kPurchase ||
                     type == cash_movement_type::kSupplierPayment)
                summary.expensesMinor += amount;
            // Copied rather than moved, because the same movement goes into several summaries when
            // its shift was given twice. Appending keeps the query's newest-first order.
            summary.movements.push_back(movement);
            ++summary.movementCount;
        }
    }
    return out;
}

}  // namespace tavro
