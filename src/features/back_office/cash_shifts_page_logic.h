#pragma once

#include "features/operations/stock/cash_shift_service.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// What the cash shifts page computes from the shift summaries, apart from its widgets: the
// filters, the cards, the in and out of a shift, the words of a movement and the CSV lines.
namespace tavro::back_office {

// The page's three filters: a search text, "all" / "open" / "closed" and "all" / "today" /
// "week" / "month".
struct ShiftFilters {
    QString search = {};
    QString status = QStringLiteral("all");
    QString period = QStringLiteral("month");
};

// Local midnight where the period starts, or none for "all": today, six calendar days before
// today, the first of the month.
std::optional<QDateTime> periodStart(const QString& period, const QDateTime& nowLocal);

// Whether the shift passes the three filters at `nowLocal`.
bool shiftListed(const LocalCashShift& shift, const ShiftFilters& filters,
                 const QDateTime& nowLocal);
// The summaries whose shifts pass, in their order.
std::vector<CashShiftSummary> listedShifts(const std::vector<CashShiftSummary>& summaries,
                                           const ShiftFilters& filters, const QDateTime& nowLocal);

// The five cards over every shift, whatever the filters.
struct ShiftCards {
    bool shiftOpen = false;
    int64_t expectedNowMinor = 0;
    int64_t cashSalesTodayMinor = 0;
    int64_t differencesMinor = 0;
    int64_t shiftCount = 0;
};
ShiftCards shiftCards(const std::vector<CashShiftSummary>& summaries, const QDateTime& nowLocal);

// Cash in: sales, customer receipts and deposits; out: withdrawals and expenses.
int64_t cashIn(const CashShiftSummary& summary);
int64_t cashOut(const CashShiftSummary& summary);

// "sale", "deposit", "customer_payment" and "purchase_return" bring cash in.
bool isIncomingMovement(const QString& movementType);
// The words of a movement kind, or the kind as stored.
QString movementWords(const QString& movementType);

// The export's header line and one line of cells per shift, every cell quoted.
QString shiftCsvHeader();
QStringList shiftCsvCells(const CashShiftSummary& summary);

}  // namespace tavro::back_office
