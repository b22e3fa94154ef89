#pragma once

#include "core/database/app_database.h"
#include "features/back_office/back_office_periods.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// What the expenses page shows of the watched expenses: categories, cards, the listed rows.
namespace tavro::back_office {

inline const QString kAll = QStringLiteral("all");

struct ExpenseFilter {
    QString search;
    QString category = kAll;
    QString payment = kAll;
    PeriodWord period = PeriodWord::Month;
    bool operator==(const ExpenseFilter&) const = default;
};

struct ExpenseCards {
    int64_t todayMinor = 0;
    int64_t monthMinor = 0;
    int64_t cashMinor = 0;
    int64_t otherMinor = 0;
    int64_t averageMinor = 0;
    bool operator==(const ExpenseCards&) const = default;
};

// The distinct categories of every expense, by character code.
QStringList expenseCategories(const std::vector<LocalExpense>& expenses);
// The chosen category, or "all" when no expense uses it any more.
QString shownCategory(const QString& chosen, const QStringList& categories);

// Over every expense, whatever the filters.
ExpenseCards expenseCards(const std::vector<LocalExpense>& expenses, const QDate& today);

// Indexes of the expenses that pass the filter, in the watched order.
std::vector<int> listedExpenses(const std::vector<LocalExpense>& expenses,
                                const ExpenseFilter& filter, const QDate& today);

// "dd/MM/yyyy  HH:mm" of the local time, two blanks between date and time.
QString expenseDateTimeText(const QDateTime& time);
// "متزامن" once synced, else "بانتظار الرفع".
QString expenseSyncWords(const QString& syncStatus);

// The export of the listed expenses: every cell quoted but the amount.
QString expensePaymentWords(const QString& method);
QString expensesCsv(const std::vector<LocalExpense>& expenses, const std::vector<int>& rows);

}  // namespace tavro::back_office
