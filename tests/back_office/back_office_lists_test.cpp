/*
 * Checks the back-office list, period, report and CSV functions on plain values built in memory,
 * with no database or window. The small builders fill in balances, expenses and accounts; the
 * functions under test pick, order, sum or print them, and the results are compared with
 * hand-worked numbers. List functions answer with row indices into the vector they were given, so
 * the expected values are positions in the test's own data. Tests that turn on local midnight run
 * on the fixture that fixes the time zone first. The CSV tests at the end reuse the account
 * builder, since both unnamed namespaces are one within a source file.
 */
#include "features/back_office/account_list.h"
#include "features/back_office/back_office_periods.h"
#include "features/back_office/expense_list.h"
#include "features/back_office/inventory_list.h"
#include "features/back_office/report_view.h"

#include <gtest/gtest.h>

#include <ctime>

namespace tavro::back_office {
namespace {

// Jerusalem leaves summer time at 02:00 on 27 October 2024 and enters it on 29 March 2024.
class JerusalemDays : public ::testing::Test {
  protected:
    // Local midnight has to fall at a known moment before a test builds a date. The C library
    // keeps the zone it has already read, so tzset must follow the change of TZ for it to take
    // effect.
    void SetUp() override {
        qputenv("TZ", "Asia/Jerusalem");
        tzset();
    }
    static QDateTime local(int y, int mo, int d, int h = 0, int mi = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
    }
};

// The name also serves as id, and as SKU when none is given, so a search in these rows can match
// through either field. Quantities are in thousandths of a unit and prices in minor units.
InventoryBalance balance(const QString& name, int64_t quantity, bool tracked, int64_t minimum,
                         int64_t purchase = 0, int64_t sale = 0, const QString& sku = {}) {
    InventoryBalance b;
    b.product.id = name;
    b.product.name = name;
    b.product.sku = sku.isEmpty() ? name : sku;
    b.product.trackInventory = tracked;
    b.product.minimumStockMilli = minimum;
    b.product.purchasePriceMinor = purchase;
    b.product.salePriceMinor = sale;
    b.quantityMilli = quantity;
    return b;
}

struct StockCase {
    const char* name;
    InventoryBalance row;
    StockState state;
    bool red;
    std::vector<StockFilter> filters;  // besides All
};

// Three separate judgements are made on one row. The state looks at quantity and minimum, the red
// mark also needs tracking, and the filters leave untracked rows out altogether. Both limits are
// inclusive: 5000 against a minimum of 5000 is Low and red, while 6000 is neither.
TEST(InventoryList, BadgeRedQuantityAndFiltersFollowTheirOwnTests) {
    using F = StockFilter;
    const StockCase cases[] = {
        {"untracked at zero is out but filtered nowhere",
         balance("a", 0, false, 0),
         StockState::Out,
         false,
         {}},
        {"tracked at zero", balance("b", 0, true, 0), StockState::Out, true, {F::Out}},
        {"tracked at its minimum", balance("c", 5000, true, 5000), StockState::Low, true, {F::Low}},
        {"untracked under its minimum",
         balance("d", 2000, false, 5000),
         StockState::Available,
         false,
         {}},
        {"above the minimum",
         balance("e", 6000, true, 5000),
         StockState::Available,
         false,
         {F::Available}},
        {"negative", balance("f", -1, true, 0), StockState::Negative, true, {F::Negative}},
    };
    for (const StockCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stockState(c.row), c.state);
        EXPECT_EQ(belowMinimum(c.row), c.red);
        // Trying the four narrower filters on each row also catches a row let through by a second
        // one: the row at -1 must pass Negative but not Out or Low.
        for (F f : {F::Available, F::Low, F::Out, F::Negative}) {
            const bool expected =
                std::find(c.filters.begin(), c.filters.end(), f) != c.filters.end();
            EXPECT_EQ(passesFilter(c.row, f), expected) << static_cast<int>(f);
        }
        EXPECT_TRUE(passesFilter(c.row, F::All));
    }
}

// Value is quantity times purchase price over 1000: 1500 at 250 gives 375, -2000 at 300 gives
// -600, and the two rows at zero add nothing. The untracked zero row counts as a product but not
// as out of stock, so each of the three state counts is 1.
TEST(InventoryList, CardsCountEveryRowWhateverTheSearch) {
    const InventoryList list({balance("a", 0, false, 0, 100), balance("b", 0, true, 0, 100),
                              balance("c", 1500, true, 2000, 250),
                              balance("d", -2000, true, 0, 300)});
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(list.cards(), (InventoryCards{4, 375 - 600, 1, 1, 1}));
    EXPECT_EQ(list.listed(QStringLiteral("zzz"), StockFilter::All, InventorySort::Name).size(), 0u);
    EXPECT_EQ(list.cards().productCount, 4);
}

// Search trims and lowers its text, so "  ab " finds the SKU AB-9. Name order is case-sensitive,
// which puts "apple" after "Tea". Quantity rises, while value and margin fall: the values are 900,
// 300 and 200 for apple, Tea and Bread.
TEST(InventoryList, SearchesNameAndSkuInLowerCaseAndSorts) {
    const InventoryList list({balance(QStringLiteral("Tea"), 3000, true, 0, 100, 150, "T-1"),
                              balance(QStringLiteral("apple"), 1000, true, 0, 900, 1000, "AB-9"),
                              balance(QStringLiteral("Bread"), 2000, true, 0, 100, 400, "X")});
    // The list hands back positions in balances(), not rows; joining their names lets one
    // comparison check both the choice and the order.
    const auto names = [&](const std::vector<int>& rows) {
        QStringList out;
        for (int i : rows) out << list.balances()[static_cast<size_t>(i)].product.name;
        return out.join(',');
    };
    EXPECT_EQ(names(list.listed(QStringLiteral("  ab "), StockFilter::All, InventorySort::Name)),
              "apple");
    EXPECT_EQ(names(list.listed(QStringLiteral("t"), StockFilter::All, InventorySort::Name)),
              "Tea");
    EXPECT_EQ(names(list.listed({}, StockFilter::All, InventorySort::Name)), "Bread,Tea,apple");
    EXPECT_EQ(names(list.listed({}, StockFilter::All, InventorySort::Quantity)), "apple,Bread,Tea");
    EXPECT_EQ(names(list.listed({}, StockFilter::All, InventorySort::Value)), "apple,Tea,Bread");
    // Margin is the sale price less the purchase price, not a percentage: 300, 100 and 50. By
    // percentage Tea, at 50%, would come before apple, at about 11%.
    EXPECT_EQ(names(list.listed({}, StockFilter::All, InventorySort::Margin)), "Bread,apple,Tea");
}

// A week is today and the six days before it, counted on the calendar. Taking 144 hours from
// midnight on 30 October would land at 01:00 on the 24th, and from 1 April at 23:00 on 25 March, a
// day too early.
TEST_F(JerusalemDays, PeriodsCountCalendarDaysAcrossClockChanges) {
    // 30 October 2024: six days back crosses the end of summer time on the 27th.
    const QDate autumn(2024, 10, 30);
    EXPECT_EQ(periodStart(PeriodWord::Week, autumn), local(2024, 10, 24));
    EXPECT_EQ(periodStart(PeriodWord::Today, autumn), local(2024, 10, 30));
    EXPECT_EQ(periodStart(PeriodWord::Month, autumn), local(2024, 10, 1));
    EXPECT_EQ(periodStart(PeriodWord::Year, autumn), local(2024, 1, 1));
    // The unbounded period has no start at all, so callers must test the optional before using it.
    EXPECT_FALSE(periodStart(PeriodWord::All, autumn));
    // 1 April 2024: back across the start of summer time, and across the month's end.
    EXPECT_EQ(periodStart(PeriodWord::Week, QDate(2024, 4, 1)), local(2024, 3, 26));

    // The last day is included by ending at the midnight after it. That midnight must come from
    // the date, because 27 October has 25 hours and adding 24 would stop at 23:00 on the same day.
    const LocalPeriod lastDay = dayRange(QDate(2024, 10, 27), QDate(2024, 10, 27));
    EXPECT_EQ(lastDay.from, local(2024, 10, 27));
    EXPECT_EQ(lastDay.to, local(2024, 10, 28));
    EXPECT_EQ(lastDay.from->secsTo(*lastDay.to), 25 * 3600);
    EXPECT_EQ(dayRange(std::nullopt, std::nullopt), LocalPeriod{});
}

// Report periods are half open, from the first midnight up to the midnight after today. The day
// shown to the user is therefore one before the stored end: an end of 16 March reads as the 15th.
TEST_F(JerusalemDays, ReportPeriodsEndAtMidnightAfterTodayAndShowTheirLastDay) {
    const QDate today(2025, 3, 15);
    EXPECT_EQ(reportPeriod(PeriodWord::Month, today),
              (ReportPeriod{local(2025, 3, 1), local(2025, 3, 16)}));
    EXPECT_EQ(reportPeriod(PeriodWord::Week, today),
              (ReportPeriod{local(2025, 3, 9), local(2025, 3, 16)}));
    // Summer time began on 28 March 2025: the week is still seven calendar days.
    const ReportPeriod week = reportPeriod(PeriodWord::Week, QDate(2025, 4, 1));
    EXPECT_EQ(week.from, local(2025, 3, 26));
    EXPECT_EQ(lastReportDay(week), QDate(2025, 4, 1));
    const ReportPeriod oneDay = customReportPeriod(QDate(2025, 3, 10), QDate(2025, 3, 10));
    EXPECT_EQ(oneDay, (ReportPeriod{local(2025, 3, 10), local(2025, 3, 11)}));
    EXPECT_EQ(dayText(oneDay.from), "10/03/2025");
    EXPECT_EQ(dayText(lastReportDay(oneDay)), "10/03/2025");
}

// The moment is stored in UTC while tests pass local time, so the functions under test must
// convert back before they compare days. Without that, an expense at local midnight would fall on
// the day before.
LocalExpense expense(const QString& number, const QString& category, int64_t amount,
                     const QDateTime& at, const QString& method = QStringLiteral("cash")) {
    LocalExpense e;
    e.expenseNumber = number;
    e.category = category;
    e.description = QStringLiteral("بيان ") + number;
    e.amountMinor = amount;
    e.expenseDate = at.toUTC();
    e.paymentMethod = method;
    e.syncStatus = QStringLiteral("pending");
    return e;
}

// EXP-1 sits exactly on midnight and counts for today. EXP-2, a minute earlier, counts for the
// month but not for today, and EXP-3 lies in February. The three amounts add up to 301, whose
// third is 100 once the fraction is cut.
TEST_F(JerusalemDays, ExpenseCardsIgnoreFiltersAndCutTheAverage) {
    const QDate today(2025, 3, 15);
    const std::vector<LocalExpense> expenses{
        expense("EXP-1", "كهرباء", 100, local(2025, 3, 15, 0, 0)),
        expense("EXP-2", "ماء", 100, local(2025, 3, 14, 23, 59), "card"),
        expense("EXP-3", "كهرباء", 101, local(2025, 2, 28, 12, 0), "bank"),
    };
    EXPECT_EQ(expenseCards(expenses, today), (ExpenseCards{100, 200, 100, 201, 100}));
    // With no expenses there is nothing to divide by, and the cards must come out at their
    // defaults.
    EXPECT_EQ(expenseCards({}, today), ExpenseCards{});
    EXPECT_EQ(expenseCategories(expenses), (QStringList{"كهرباء", "ماء"}));
    // A chosen category that no longer occurs among the expenses falls back to "all", so the page
    // isn't left filtering by a word it can't offer.
    EXPECT_EQ(shownCategory(QStringLiteral("غاز"), expenseCategories(expenses)), "all");
    EXPECT_EQ(shownCategory(QStringLiteral("ماء"), expenseCategories(expenses)), "ماء");
}

// The filter's fields are search text, category, payment method and period, and an empty filter
// means this month. EXP-2 at 00:00 on the 9th is the first moment of the week; EXP-3, a minute
// before, is outside it.
TEST_F(JerusalemDays, ExpenseFiltersCombine) {
    const QDate today(2025, 3, 15);
    const std::vector<LocalExpense> expenses{
        expense("EXP-1", "Power", 100, local(2025, 3, 15, 9, 0)),
        expense("EXP-2", "Water", 100, local(2025, 3, 9, 0, 0), "card"),
        expense("EXP-3", "Power", 101, local(2025, 3, 8, 23, 59), "bank"),
        expense("EXP-4", "Rent", 101, local(2024, 12, 31, 23, 0)),
    };
    struct Case {
        const char* name;
        ExpenseFilter filter;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"month", {}, {0, 1, 2}},
        {"all periods", {{}, "all", "all", PeriodWord::All}, {0, 1, 2, 3}},
        {"week starts six days back", {{}, "all", "all", PeriodWord::Week}, {0, 1}},
        {"today", {{}, "all", "all", PeriodWord::Today}, {0}},
        {"year", {{}, "all", "all", PeriodWord::Year}, {0, 1, 2}},
        {"category", {{}, "Power", "all", PeriodWord::All}, {0, 2}},
        {"payment", {{}, "all", "card", PeriodWord::All}, {1}},
        {"search in number", {" exp-4 ", "all", "all", PeriodWord::All}, {3}},
        {"search in category", {"wat", "all", "all", PeriodWord::All}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listedExpenses(expenses, c.filter, today), c.rows);
    }
    EXPECT_EQ(expenseDateTimeText(local(2025, 3, 5, 14, 7).toUTC()), "05/03/2025  14:07");
}

// Type and nature are set separately, so a caller that wants a liability or revenue account with a
// credit nature must pass both.
AccountBalance account(const QString& code, const QString& type, bool postable, int64_t debit,
                       int64_t credit, const QString& nature = QStringLiteral("debit")) {
    AccountBalance b;
    b.account.id = code;
    b.account.code = code;
    b.account.name = QStringLiteral("حساب ") + code;
    b.account.accountType = type;
    b.account.isPostable = postable;
    b.account.normalBalance = nature;
    b.debitMinor = debit;
    b.creditMinor = credit;
    return b;
}

// Search matches anywhere in the text, so "11" also finds 411. Hiding zeros looks at the two sums,
// not their difference: account 11, with 500 on both sides, stays. The cards add non-postable
// accounts too, giving 500 + 700 = 1200 debit.
TEST(AccountList, FiltersKeepTheReadOrderAndCardsIgnoreThem) {
    const std::vector<AccountBalance> balances{
        account("1", "asset", false, 0, 0),
        account("11", "asset", false, 500, 500),
        account("111", "asset", true, 700, 200),
        account("21", "liability", true, 0, 300, "credit"),
        account("411", "revenue", true, 0, 0, "credit"),
    };
    struct Case {
        const char* name;
        AccountFilter filter;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"everything", {}, {0, 1, 2, 3, 4}},
        {"code or name holds 11", {"11"}, {1, 2, 4}},
        {"type", {{}, "liability"}, {3}},
        {"zero sums hidden, equal sums kept", {{}, "all", true}, {1, 2, 3}},
        {"postable only", {{}, "all", false, true}, {2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listedAccounts(balances, c.filter), c.rows);
    }
    const AccountCards cards = accountCards(balances);
    EXPECT_EQ(cards.debitMinor, 1200);
    EXPECT_EQ(cards.creditMinor, 1000);
    EXPECT_FALSE(cards.balanced());
    EXPECT_TRUE(accountCards({}).balanced());
    EXPECT_EQ(natureWords(balances[3].account), "دائن");
}

// The flag marks figures where a fall is good. No change then counts as not good, while for
// ordinary figures zero is good. Zero is printed with a plus sign.
TEST(ReportView, ChangeLinesRatiosAndBarLabels) {
    EXPECT_EQ(changeLine(0.0, true).text, "+0.0% عن الفترة السابقة");
    EXPECT_FALSE(changeLine(0.0, true).good);
    EXPECT_TRUE(changeLine(0.0, false).good);
    EXPECT_EQ(changeLine(-12.34, false).text, "-12.3% عن الفترة السابقة");
    EXPECT_TRUE(changeLine(-5, true).good);

    DashboardSummaryV2 onlyReturn;
    onlyReturn.netSalesMinor = -500;
    onlyReturn.returnsMinor = 500;
    // Net sales plus returns is 0: the rule gives 0, not 100.
    EXPECT_EQ(reportRatios(onlyReturn, true)[4].percent, 0.0);

    DashboardSummaryV2 s;
    s.netSalesMinor = 1000;
    s.grossProfitMinor = 400;
    s.netProfitMinor = 250;
    s.costMinor = 600;
    s.expensesMinor = 150;
    s.returnsMinor = 250;
    s.paymentsByMethod = {{QStringLiteral("cash"), 900}, {QStringLiteral("card"), 300}};
    // The first ratio is gross profit over net sales, 400 / 1000. The fifth is returns over net
    // sales plus returns, 250 / 1250 = 20%; dividing by net sales alone would give 25%.
    const std::vector<Ratio> all = reportRatios(s, true);
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(percentText(all[0].percent), "40.0%");
    EXPECT_EQ(percentText(all[4].percent), "20.0%");
    EXPECT_EQ(percentText(all[5].percent), "100.0%");
    // Without the profit right three ratios remain and their positions shift: the expense ratio
    // comes first here. Code that reads by index must know which list it holds.
    const std::vector<Ratio> limited = reportRatios(s, false);
    ASSERT_EQ(limited.size(), 3u);
    EXPECT_EQ(limited[0].label, "نسبة المصروفات");
    EXPECT_EQ(percentText(reportRatios(DashboardSummaryV2{}, true)[5].percent), "0.0%");
}

// A bar that starts at local midnight is labelled by its day, and one at another hour by that
// hour. The arguments are in UTC, so a missing conversion would show 06:00 for the first.
TEST_F(JerusalemDays, BarLabelsShowTheHourOrTheDay) {
    EXPECT_EQ(barLabel(local(2025, 3, 15, 8).toUTC()), "08:00");
    EXPECT_EQ(barLabel(local(2025, 3, 15, 0).toUTC()), "15/3");
}

}  // namespace
}  // namespace tavro::back_office

namespace tavro::back_office {
namespace {

QByteArray bom() {
    return QByteArray("\xEF\xBB\xBF");
}

// Texts are quoted with inner quotes doubled, while amounts stay bare so they read as numbers. The
// balance follows the account's nature: 1250 - 1625 gives -3.75 on a debit account, and a debit of
// 100 on a credit account gives -1.0. An unknown type is printed as it stands. The header ends in
// CRLF, the rows in LF.
TEST(BackOfficeCsv, TrialBalanceQuotesTextsAndLeavesAmountsBare) {
    std::vector<AccountBalance> balances{
        account("111", "asset", true, 1250, 1625),
        account("9", "other_word", false, 100, 0, QStringLiteral("credit")),
    };
    balances[1].account.name = QStringLiteral("حساب \"خاص\"");
    EXPECT_EQ(
        trialBalanceCsv(balances, {0, 1}).toUtf8(),
        bom() + QStringLiteral("الكود,الحساب,النوع,طبيعة الرصيد,مدين,دائن,الرصيد\r\n"
                               "\"111\",\"حساب 111\",\"أصل\",\"مدين\",12.5,16.25,-3.75\n"
                               "\"9\",\"حساب \"\"خاص\"\"\",\"other_word\",\"دائن\",1.0,0.0,-1.0\n")
                    .toUtf8());
    // The second argument chooses the rows by index; with none chosen the header is still written.
    EXPECT_EQ(
        trialBalanceCsv(balances, {}).toUtf8(),
        bom() + QStringLiteral("الكود,الحساب,النوع,طبيعة الرصيد,مدين,دائن,الرصيد\r\n").toUtf8());
}

// Here amounts are quoted too, unlike in the trial balance. The closing date is the last day
// covered, the 15th, not the stored end on the 16th. Counts are printed whole, amounts with at
// least one decimal.
TEST_F(JerusalemDays, ReportExportQuotesBothCells) {
    DashboardSummaryV2 s;
    s.netSalesMinor = 1250;
    s.saleCount = 12;
    s.cashMinor = -375;
    const ReportPeriod period = reportPeriod(PeriodWord::Month, QDate(2025, 3, 15));
    const QString text = reportCsv(s, period, false);
    // In a QString the byte-order mark is one character, U+FEFF; it becomes three bytes when the
    // text is encoded as UTF-8.
    EXPECT_TRUE(
        text.startsWith(QChar(0xFEFF) + QStringLiteral("المؤشر,القيمة\r\n\"من\",\"01/03/2025\"\n"
                                                       "\"إلى\",\"15/03/2025\"\n"
                                                       "\"صافي المبيعات\",\"12.5\"\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"عدد فواتير البيع\",\"12\"\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"رصيد الصندوق\",\"-3.75\"\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("مجمل الربح")));
    EXPECT_TRUE(reportCsv(s, period, true).contains(QStringLiteral("\"قيمة المخزون\",\"0.0\"\n")));
}

}  // namespace
}  // namespace tavro::back_office
