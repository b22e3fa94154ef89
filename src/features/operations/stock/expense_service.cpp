/*
 * Records an expense together with its effects on the books and the cash drawer. One transaction
 * inserts the expense, posts its journal entry, takes the amount from the open shift when it was
 * paid in cash, and queues the expense for sync. The new expense id ties these together as the
 * source of both the journal entry and the cash movement. The watch lists expenses that are not
 * marked as deleted.
 */
#include "features/operations/stock/expense_service.h"

#include "core/domain/amount_bounds.h"
#include "core/domain/cash_movement_types.h"
#include "core/domain/entity_types.h"
#include "core/domain/payment_methods.h"
#include "core/domain/statuses.h"
#include "core/text/iso_time.h"
#include "core/text/typed_date.h"
#include "features/operations/stock/cash_book.h"
#include "features/operations/write/write_scope.h"

namespace tavro {

namespace {

// An unknown word would be credited to the cash box while no drawer movement follows it, so
// only the four methods the expense dialog offers are taken.
bool isExpenseMethod(const QString& method) {
    return method == payment_method::kCash || method == payment_method::kCard ||
           method == payment_method::kCheck || method == payment_method::kBank;
}

}  // namespace

ExpenseService::ExpenseService(WriteContext& context) : context_(context) {}

// Deleted expenses stay in the table with deletedAt set, so they are filtered out here. Of two
// expenses with the same date, the one stored last comes first.
db::Watch<std::vector<LocalExpense>>* ExpenseService::watchExpenses(QObject* parent) {
    auto& database = context_.database();
    const auto& expenses = database.expenses();
    return database.select(expenses)
        .where(expenses.deletedAt.isNull())
        .orderBy({expenses.expenseDate.desc(), {QStringLiteral("rowid"), true}})
        .watch(parent);
}

// A cash expense with no open shift is still saved and posted: the result of recordInOpenShift is
// not used, so the drawer simply gets no movement.
void ExpenseService::createExpense(int64_t amountMinor, const QString& category,
                                   const QString& description, const QDateTime& expenseDate,
                                   const QString& paymentMethod) {
    const auto write = context_.begin({Permission::ExpensesCreate});
    const QString trimmedCategory = category.trimmed();
    const QString trimmedDescription = description.trimmed();
    // Category and description are tested after trimming, so text made of spaces counts as
    // missing. An amount of 0 is refused, while one equal to kMaxAmountMinor still passes.
    if (trimmedCategory.isEmpty() || trimmedDescription.isEmpty() || amountMinor <= 0 ||
        amountMinor > bounds::kMaxAmountMinor || !isExpenseMethod(paymentMethod) ||
        !text::isTypedDateInRange(expenseDate))
        throw InvalidArgument(QStringLiteral("بيانات المصروف غير صحيحة."));

    auto& database = write.database();
    write.transact([&] {
        const QDateTime now = write.now().stored();
        // Converted to UTC once and used for the row, the journal entry and the payload, so the
        // three carry the same date. This is the date the user gave, while createdAt and updatedAt
        // hold the time of the operation.
        const QDateTime date = expenseDate.toUTC();
        const LocalExpense expense{
            .id = write.newId(),
            .organizationId = kOrganizationId,
            .expenseNumber = QStringLiteral("EXP-%1").arg(write.nextNumberMicros()),
            .category = trimmedCategory,
            .description = trimmedDescription,
            .amountMinor = amountMinor,
            .expenseDate = date,
            .paymentMethod = paymentMethod,
            .version = 0,
            .syncStatus = status::kPending,
            .createdAt = now,
            .updatedAt = now,
            .deletedAt = std::nullopt,
        };
        database.insert(database.expenses(), expense);

        // Posted for all four payment methods, not just cash. The method goes into expenseLines
        // along with the amount, and the drawer step below is separate from it.
        write.postJournal({.description = trimmedDescription,
                           .lines = posting::expenseLines(amountMinor, paymentMethod),
                           .sourceId = expense.id,
                           .sourceType = entity_type::kExpense,
                           .entryDate = date,
                           .partyId = std::nullopt});

        // Only cash leaves the drawer, and only while a shift is open to take it.
        if (paymentMethod == payment_method::kCash)
            cash_book::recordInOpenShift(write, {.amountMinor = amountMinor,
                                                 .description = trimmedDescription,
                                                 .type = cash_movement_type::kExpense,
                                                 .sourceType = QString(entity_type::kExpense),
                                                 .sourceId = expense.id});

        // The payload is built from the row just inserted, so the trimmed texts and the generated
        // number are what is sent. Version and sync status are left out of it.
        Json payload = Json::object();
        payload["organization_id"] = expense.organizationId;
        payload["expense_number"] = expense.expenseNumber;
        payload["category"] = expense.category;
        payload["description"] = expense.description;
        payload["amount_minor"] = expense.amountMinor;
        payload["expense_date"] = text::isoText(date);
        payload["payment_method"] = expense.paymentMethod;
        payload["updated_at"] = text::isoUtc(write.now().micros);
        // Queued inside the transaction, so a failure in an earlier step leaves no outbox row for
        // an expense that was not stored.
        write.queue(entity_type::kExpense, expense.id, payload);
    });
}

}  // namespace tavro
