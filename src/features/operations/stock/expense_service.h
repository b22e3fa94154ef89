#pragma once

#include "core/database/app_database.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

namespace tavro {

class WriteContext;

// The shop's operating expenses: each posts against the account its method paid from, takes
// cash out of the open shift when paid in cash, and is queued. Expenses leave no audit row.
class ExpenseService {
  public:
    explicit ExpenseService(WriteContext& context);

    // The expenses not archived, latest expense date first.
    db::Watch<std::vector<LocalExpense>>* watchExpenses(QObject* parent = nullptr);

    // Needs Permission::ExpensesCreate. The method is one of "cash", "card", "check", "bank";
    // the journal entry is dated on the expense date.
    void createExpense(int64_t amountMinor, const QString& category, const QString& description,
                       const QDateTime& expenseDate, const QString& paymentMethod);

  private:
    WriteContext& context_;
};

}  // namespace tavro
