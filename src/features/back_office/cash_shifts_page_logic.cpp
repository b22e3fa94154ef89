/*
 * Plain functions turn shift summaries into what the page shows and exports, with no widgets and
 * no stored state. The current time comes in as an argument, so a caller that passes one value to
 * both the filtering and the cards gets the same "today" in both. Filtering runs from
 * listedShifts() through shiftListed() to periodStart(), while the cards are summed over the
 * unfiltered summaries. cashIn() and cashOut() give the totals that the CSV cells use.
 */
#include "features/back_office/cash_shifts_page_logic.h"

#include "core/text/csv.h"
#include "core/text/iso_time.h"

#include <QHash>

#include <cstdlib>

namespace tavro::back_office {

namespace {

QDateTime midnight(const QDate& day) {
    return QDateTime(day, QTime(0, 0), Qt::LocalTime);
}

}  // namespace

// On 15 May, "week" starts at midnight on 9 May, which makes seven dates with today included, and
// "month" starts on 1 May. A word that is not recognised gives no start, just like "all".
std::optional<QDateTime> periodStart(const QString& period, const QDateTime& nowLocal) {
    const QDate today = nowLocal.toLocalTime().date();
    if (period == QLatin1String("today")) return midnight(today);
    if (period == QLatin1String("week")) return midnight(today.addDays(-6));
    if (period == QLatin1String("month")) return midnight(QDate(today.year(), today.month(), 1));
    return std::nullopt;
}

bool shiftListed(const LocalCashShift& shift, const ShiftFilters& filters,
                 const QDateTime& nowLocal) {
    // Blanks around the search are dropped and case is ignored. The text may occur anywhere in the
    // cashier's name or the register code, and a blank search lets every shift through.
    const QString search = filters.search.trimmed().toLower();
    if (!search.isEmpty() && !shift.cashierName.toLower().contains(search) &&
        !shift.registerCode.toLower().contains(search))
        return false;
    if (filters.status != QLatin1String("all") && filters.status != shift.status) return false;
    const auto start = periodStart(filters.period, nowLocal);
    // The start is inclusive, so a shift opened exactly at midnight is listed. There is no upper
    // limit. The opening time decides, not the closing time.
    return !start || shift.openedAt.toLocalTime() >= *start;
}

std::vector<CashShiftSummary> listedShifts(const std::vector<CashShiftSummary>& summaries,
                                           const ShiftFilters& filters, const QDateTime& nowLocal) {
    std::vector<CashShiftSummary> out;
    for (const auto& summary : summaries)
        if (shiftListed(summary.shift, filters, nowLocal)) out.push_back(summary);
    return out;
}

ShiftCards shiftCards(const std::vector<CashShiftSummary>& summaries, const QDateTime& nowLocal) {
    ShiftCards cards;
    const QDateTime today = midnight(nowLocal.toLocalTime().date());
    bool openFound = false;
    for (const auto& summary : summaries) {
        const LocalCashShift& shift = summary.shift;
        // Only the first open shift in the given order supplies the expected cash; any later open
        // one leaves the card alone.
        if (!openFound && shift.status == QLatin1String("open")) {
            openFound = true;
            cards.shiftOpen = true;
            cards.expectedNowMinor = shift.expectedCashMinor;
        }
        // A shift's cash sales count as a whole by its opening time: one opened at 22:00 yesterday
        // adds nothing to today, even for sales made after midnight.
        if (shift.openedAt.toLocalTime() >= today)
            cards.cashSalesTodayMinor += summary.cashSalesMinor;
        // Absolute values keep surpluses and shortages from cancelling out: differences of 500 and
        // -300 add up to 800, not 200. Shifts that are not closed are left out.
        if (shift.status == QLatin1String("closed"))
            cards.differencesMinor += std::llabs(shift.differenceMinor);
        ++cards.shiftCount;
    }
    return cards;
}

int64_t cashIn(const CashShiftSummary& s) {
    return s.cashSalesMinor + s.customerReceiptsMinor + s.depositsMinor;
}

int64_t cashOut(const CashShiftSummary& s) {
    return s.withdrawalsMinor + s.expensesMinor;
}

// Every other type, including an unknown one, is reported as not incoming, and the movements table
// then puts its amount in the outgoing column.
bool isIncomingMovement(const QString& type) {
    return type == QLatin1String("sale") || type == QLatin1String("deposit") ||
           type == QLatin1String("customer_payment") || type == QLatin1String("purchase_return");
}

// The table is built once, on the first call. A type missing from it comes back unchanged, so it
// still shows something.
QString movementWords(const QString& type) {
    static const QHash<QString, QString> words{
        {QStringLiteral("sale"), QStringLiteral("بيع نقدي")},
        {QStringLiteral("customer_payment"), QStringLiteral("قبض من عميل")},
        {QStringLiteral("deposit"), QStringLiteral("إيداع يدوي")},
        {QStringLiteral("withdrawal"), QStringLiteral("سحب يدوي")},
        {QStringLiteral("expense"), QStringLiteral("مصروف نقدي")},
        {QStringLiteral("purchase"), QStringLiteral("شراء نقدي")},
        {QStringLiteral("supplier_payment"), QStringLiteral("دفعة مورد")},
        {QStringLiteral("purchase_return"), QStringLiteral("مرتجع مشتريات")},
    };
    return words.value(type, type);
}

// The eleven titles must stay in the same order as the cells built by shiftCsvCells().
QString shiftCsvHeader() {
    return QStringLiteral(
        "نقطة البيع,الكاشير,وقت الفتح,وقت الإغلاق,الافتتاحي,الداخل,الخارج,المتوقع,المعدود,الفرق,"
        "الحالة");
}

QStringList shiftCsvCells(const CashShiftSummary& summary) {
    const LocalCashShift& shift = summary.shift;
    auto iso = [](const QDateTime& time) { return text::isoText(time.toLocalTime()); };
    // A shift not yet closed gets a blank closing time, and a missing count is written as an
    // amount of 0, where the table on screen shows a dash.
    QStringList cells{shift.registerCode,
                      shift.cashierName,
                      iso(shift.openedAt),
                      shift.closedAt ? iso(*shift.closedAt) : QString(),
                      csv::amount(shift.openingCashMinor),
                      csv::amount(cashIn(summary)),
                      csv::amount(cashOut(summary)),
                      csv::amount(shift.expectedCashMinor),
                      csv::amount(shift.countedCashMinor.value_or(0)),
                      csv::amount(shift.differenceMinor),
                      shift.status};
    // Quoting in one pass at the end covers blank cells and amounts too.
    for (QString& cell : cells) cell = csv::quoted(cell);
    return cells;
}

}  // namespace tavro::back_office
