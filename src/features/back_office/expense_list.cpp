/*
 * Plain functions derive the expense page's categories, cards, visible rows and CSV text from one
 * vector of expenses. Filtering returns positions in that vector instead of copies, and
 * expensesCsv() takes those positions back together with the same vector. The cards ignore the
 * filter, and "today" is passed in, so nothing here reads the clock.
 */
#include "features/back_office/expense_list.h"

#include "core/domain/payment_methods.h"
#include "core/domain/statuses.h"
#include "core/text/csv.h"
#include "core/text/iso_time.h"
#include "core/text/labels.h"

#include <algorithm>
#include <set>

namespace tavro::back_office {

QStringList expenseCategories(const std::vector<LocalExpense>& expenses) {
    // The set removes duplicates and sorts at the same time, so the list does not depend on the
    // order of the expenses.
    std::set<QString> distinct;
    for (const LocalExpense& expense : expenses) distinct.insert(expense.category);
    return QStringList(distinct.begin(), distinct.end());
}

// This keeps a filter from staying on a category that has vanished, which would leave the list
// empty.
QString shownCategory(const QString& chosen, const QStringList& categories) {
    return chosen == kAll || categories.contains(chosen) ? chosen : kAll;
}

ExpenseCards expenseCards(const std::vector<LocalExpense>& expenses, const QDate& today) {
    ExpenseCards cards;
    // startOfDay() gives the first valid moment of the date, which matters where a clock change
    // skips midnight.
    const QDateTime dayStart = today.startOfDay();
    const QDateTime monthStart = QDate(today.year(), today.month(), 1).startOfDay();
    int64_t total = 0;
    for (const LocalExpense& expense : expenses) {
        const QDateTime at = expense.expenseDate.toLocalTime();
        // The two periods overlap: an expense dated today counts in both the day and the month.
        // Neither has an upper limit, so later dates count too.
        if (at >= dayStart) cards.todayMinor += expense.amountMinor;
        if (at >= monthStart) cards.monthMinor += expense.amountMinor;
        (expense.paymentMethod == payment_method::kCash ? cards.cashMinor : cards.otherMinor) +=
            expense.amountMinor;
        // Each amount goes to either cash or other, so those two cards always add up to this
        // total.
        total += expense.amountMinor;
    }
    // The check avoids dividing by zero; with no expenses the average stays 0. Integer division
    // drops the fraction: a total of 1000 over 3 expenses gives 333.
    if (!expenses.empty()) cards.averageMinor = total / static_cast<int64_t>(expenses.size());
    return cards;
}

std::vector<int> listedExpenses(const std::vector<LocalExpense>& expenses,
                                const ExpenseFilter& filter, const QDate& today) {
    // The search ignores case and surrounding blanks, and a match in the number, the description
    // or the category is enough.
    const QString key = filter.search.trimmed().toLower();
    const std::optional<QDateTime> start = periodStart(filter.period, today);
    std::vector<int> rows;
    for (size_t i = 0; i < expenses.size(); ++i) {
        const LocalExpense& expense = expenses[i];
        if (!key.isEmpty() && !expense.expenseNumber.toLower().contains(key) &&
            !expense.description.toLower().contains(key) &&
            !expense.category.toLower().contains(key))
            continue;
        if (filter.category != kAll && expense.category != filter.category) continue;
        if (filter.payment != kAll && expense.paymentMethod != filter.payment) continue;
        // Date-times compare as instants, so no conversion to local time is needed here. An
        // expense exactly at the start is kept.
        if (start && expense.expenseDate < *start) continue;
        rows.push_back(static_cast<int>(i));
    }
    return rows;
}

QString expenseDateTimeText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("dd/MM/yyyy  HH:mm"));
}

QString expenseSyncWords(const QString& syncStatus) {
    return syncStatus == status::kSynced ? QStringLiteral("متزامن")
                                         : QStringLiteral("بانتظار الرفع");
}

}  // namespace tavro::back_office

namespace tavro::back_office {

QString expensePaymentWords(const QString& method) {
    return label::text(label::expensePaymentMethods(), method);
}

// The rows must be valid positions in this same vector, as returned by listedExpenses(); they are
// used without a bounds check. Lines follow the order of the rows.
QString expensesCsv(const std::vector<LocalExpense>& expenses, const std::vector<int>& rows) {
    csv::CsvText out(QStringLiteral("الرقم,التاريخ,التصنيف,البيان,طريقة الدفع,المبلغ,المزامنة"));
    for (int i : rows) {
        const LocalExpense& e = expenses[static_cast<size_t>(i)];
        // The cells must keep the order of the seven titles above. The payment method is written
        // in words, but the sync status goes out as stored, unlike the wording of
        // expenseSyncWords().
        out.addLine({csv::quoted(e.expenseNumber),
                     csv::quoted(text::isoText(e.expenseDate.toLocalTime())),
                     csv::quoted(e.category), csv::quoted(e.description),
                     csv::quoted(expensePaymentWords(e.paymentMethod)), csv::amount(e.amountMinor),
                     csv::quoted(e.syncStatus)});
    }
    return out.text();
}

}  // namespace tavro::back_office
