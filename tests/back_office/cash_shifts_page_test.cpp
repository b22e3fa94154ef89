/*
 * Tests cash shifts from plain functions up to the live page. The first tests hand made-up shifts
 * and a fixed local time to the period, filter, card, wording and CSV functions, so they need no
 * database. The later ones write shifts through the fixture's repository, then either wait for the
 * page to redraw or drive a dialog by key press. Amounts are whole minor units, a hundred to the
 * displayed unit, so 250 reads 2.50. The page catches up with a write on its own time, so a test
 * has to wait for the expected state before it checks cards, buttons or cells.
 */
#include "features/back_office/cash_shifts_page.h"
#include "core/text/csv.h"
#include "features/back_office/cash_shifts_page_dialogs.h"
#include "features/back_office/cash_shifts_page_logic.h"
#include "features/back_office/cash_shifts_page_models.h"
#include "features/operations/stock/cash_shift_service.h"
#include "support/operations_fixture.h"
#include "support/temp_profile.h"
#include "ui/error_text.h"
#include "ui/paged_table.h"
#include "ui/snack_bar.h"
#include "ui/stat_card.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace tavro::back_office {
namespace {

using test::u;

QDateTime local(int y, int m, int d, int h = 0, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

// Builds a shift that opened with 1000 and expects 5000. Only a closed one gets a closing time, an
// hour after opening, and a counted amount of 5000 plus the difference, so the three figures
// agree: a difference of -250 gives 4750 counted.
LocalCashShift shift(const QString& id, const QDateTime& openedAt, const QString& status,
                     int64_t difference = 0) {
    LocalCashShift s;
    s.id = id;
    s.registerCode = u("POS01");
    // Latin and Arabic letters and double quotes in one name serve both the search tests and the
    // CSV escaping.
    s.cashierName = u("Sami \"Al\" سامي");
    s.openedAt = openedAt;
    if (status == u("closed")) {
        s.closedAt = openedAt.addSecs(3600);
        s.countedCashMinor = 5000 + difference;
    }
    s.openingCashMinor = 1000;
    s.expectedCashMinor = 5000;
    s.differenceMinor = difference;
    s.status = status;
    return s;
}

CashShiftSummary summary(const LocalCashShift& s, int64_t sales = 0) {
    CashShiftSummary out;
    out.shift = s;
    out.cashSalesMinor = sales;
    return out;
}

// One row of the period table; an empty start means the period has no lower bound.
struct PeriodCase {
    const char* name;
    const char* period;
    QDateTime now;
    std::optional<QDateTime> start;
};
using test::PrintTo;

class PeriodStartTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(PeriodStartTest, IsLocalMidnightOfTheFirstDay) {
    EXPECT_EQ(periodStart(u(GetParam().period), GetParam().now), GetParam().start);
}

// A week is today and the six days before it, so 3 March reaches back to 25 February in 2023 but
// to 26 February in 2024, where the 29th takes up a day. The time of day must not matter, hence
// the cases at 00:05 and 23:59.
INSTANTIATE_TEST_SUITE_P(
    Periods, PeriodStartTest,
    ::testing::Values(PeriodCase{"week_runs_back_across_february", "week",
                                 local(2023, 3, 3, 15, 20), local(2023, 2, 25)},
                      PeriodCase{"week_in_a_leap_year", "week", local(2024, 3, 3, 0, 5),
                                 local(2024, 2, 26)},
                      PeriodCase{"today", "today", local(2024, 3, 10, 23, 59), local(2024, 3, 10)},
                      PeriodCase{"month", "month", local(2024, 3, 10, 9), local(2024, 3, 1)},
                      PeriodCase{"all", "all", local(2024, 3, 10, 9), std::nullopt}),
    test::byName);

TEST(ShiftFilters, SearchStatusAndPeriodMustAllHold) {
    const QDateTime now = local(2024, 3, 10, 12);
    const LocalCashShift yesterdayOpen = shift(u("a"), local(2024, 3, 9, 20), u("open"));
    const LocalCashShift todayClosed = shift(u("b"), local(2024, 3, 10, 8), u("closed"));
    // The opening time decides the period: a shift opened the evening before is outside today even
    // though it is still open.
    EXPECT_FALSE(shiftListed(yesterdayOpen, {.period = u("today")}, now));
    EXPECT_TRUE(shiftListed(yesterdayOpen, {.period = u("week")}, now));
    EXPECT_TRUE(shiftListed(todayClosed, {.period = u("today")}, now));
    // The search text is trimmed, ignores case and may match just a part of the register code or
    // cashier name.
    EXPECT_TRUE(shiftListed(todayClosed, {.search = u("  pos0 "), .period = u("all")}, now));
    EXPECT_TRUE(shiftListed(todayClosed, {.search = u("SAMI"), .period = u("all")}, now));
    EXPECT_FALSE(shiftListed(todayClosed, {.search = u("نور"), .period = u("all")}, now));
    EXPECT_FALSE(shiftListed(todayClosed, {.status = u("open"), .period = u("all")}, now));
    EXPECT_TRUE(shiftListed(todayClosed, {.status = u("closed"), .period = u("all")}, now));
}

TEST(ShiftCards, CountEveryShiftAndSkipYesterdaysOpenShiftFromTodaysSales) {
    const QDateTime now = local(2024, 3, 10, 12);
    EXPECT_EQ(shiftCards({}, now).shiftOpen, false);
    EXPECT_EQ(shiftCards({}, now).shiftCount, 0);
    const std::vector<CashShiftSummary> all{
        summary(shift(u("a"), local(2024, 3, 9, 20), u("open")), 700),
        summary(shift(u("b"), local(2024, 3, 10, 8), u("closed"), -500), 1200),
        summary(shift(u("c"), local(2024, 3, 10, 9), u("closed"), 500), 30)};
    // Today's sales are 1200 + 30, without the 700 of the shift opened the day before, yet that
    // same shift supplies the open state and the expected 5000. Differences add up as absolute
    // values, 500 + 500 = 1000, so a shortage and a surplus do not cancel out.
    const ShiftCards cards = shiftCards(all, now);
    EXPECT_TRUE(cards.shiftOpen);
    EXPECT_EQ(cards.expectedNowMinor, 5000);
    EXPECT_EQ(cards.cashSalesTodayMinor, 1230);
    EXPECT_EQ(cards.differencesMinor, 1000);
    EXPECT_EQ(cards.shiftCount, 3);
}

TEST(MovementKinds, AreWordedAndDirected) {
    EXPECT_EQ(movementWords(u("customer_payment")), u("قبض من عميل"));
    EXPECT_TRUE(isIncomingMovement(u("purchase_return")));
    // A kind without wording of its own is shown as its raw code.
    EXPECT_EQ(movementWords(u("sale_return")), u("sale_return"));
    EXPECT_FALSE(isIncomingMovement(u("sale_return")));
    LocalCashMovement m;
    m.movementType = u("sale_return");
    m.amountMinor = 250;
    // The amount fills one of the two direction columns and the other shows a dash. No source is
    // set on the movement, which the model words as a manual one.
    ShiftMovementsModel model({m});
    EXPECT_EQ(model.index(0, ShiftMovementsModel::In).data().toString(), u("—"));
    EXPECT_EQ(model.index(0, ShiftMovementsModel::Out).data().toString(), u("2.50 ₪"));
    EXPECT_EQ(model.index(0, ShiftMovementsModel::Source).data().toString(), u("يدوي"));
}

TEST(ShiftCsv, QuotesEveryCellWithLocalTimesAndShortestDecimals) {
    CashShiftSummary closed =
        summary(shift(u("b"), local(2024, 3, 10, 8, 5), u("closed"), -250), 125000);
    closed.depositsMinor = 50;
    closed.withdrawalsMinor = 100000;
    const CashShiftSummary open = summary(shift(u("a"), local(2024, 3, 9, 20), u("open")));
    // The incoming cell is sales plus deposits, 125000 + 50 = 125050, written 1250.5, while whole
    // amounts keep one zero, as in 10.0. The open shift has an empty closing time, but its absent
    // count is written as 0.0.
    csv::CsvText out(shiftCsvHeader());
    out.addLine(shiftCsvCells(closed));
    out.addLine(shiftCsvCells(open));
    // The whole text is compared, which also pins the byte order mark, the unquoted header ending
    // in CRLF, the rows ending in LF and the doubled quotes inside the name.
    EXPECT_EQ(
        out.text(),
        QChar(0xFEFF) + u("نقطة البيع,الكاشير,وقت الفتح,وقت "
                          "الإغلاق,الافتتاحي,الداخل,الخارج,المتوقع,المعدود,الفرق,"
                          "الحالة\r\n"
                          "\"POS01\",\"Sami \"\"Al\"\" "
                          "سامي\",\"2024-03-10T08:05:00.000\",\"2024-03-10T09:05:00.000\","
                          "\"10.0\",\"1250.5\",\"1000.0\",\"50.0\",\"47.5\",\"-2.5\",\"closed\"\n"
                          "\"POS01\",\"Sami \"\"Al\"\" "
                          "سامي\",\"2024-03-09T20:00:00.000\",\"\",\"10.0\",\"0.0\","
                          "\"0.0\",\"50.0\",\"0.0\",\"0.0\",\"open\"\n"));
}

// Signs in an admin and installs the fixture's shell, so that a test can read back what the page
// asked of the desktop. The page is made on first use, which lets a test write shifts before or
// after it exists.
class CashShiftsPageTest : public test::OperationsTest {
  protected:
    void SetUp() override {
        OperationsTest::SetUp();
        signInAdmin();
        platform::Shell::setInstance(shell);
    }
    void TearDown() override {
        // The page was built on the repository and clock of the fixture, so it has to go before
        // the base class tears down.
        page_.reset();
        platform::Shell::setInstance(nullptr);
        OperationsTest::TearDown();
    }
    CashShiftsPage& page() {
        if (!page_) {
            page_ = std::make_unique<CashShiftsPage>(*repo, clock);
            page_->resize(1366, 768);
            page_->show();
            // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile
            // in a function that returns one.
            EXPECT_TRUE(test::waitUntil([&] { return page_->loaded(); }));
        }
        return *page_;
    }
    template <class T>
    T* child(const char* name) {
        // Both the type and the object name must match, otherwise the result is null.
        return page().findChild<T*>(u(name));
    }
    QString card(int n) {
        return child<ui::StatCard>(qPrintable(QStringLiteral("card%1").arg(n)))->value();
    }
    // Waits for the page to draw the shifts after a write.
    void waitForShifts(int count) {
        // Returns at once when the count already holds, so a change that leaves the number of
        // shifts alone needs a condition of its own.
        EXPECT_TRUE(test::waitUntil([&] { return int(page().summaries().size()) == count; }));
    }

    std::unique_ptr<CashShiftsPage> page_;
};

TEST_F(CashShiftsPageTest, WithoutShiftsShowsTheEmptyCardAndZeroFigures) {
    page();
    EXPECT_EQ(card(0), u("لا توجد وردية مفتوحة"));
    EXPECT_TRUE(child<ui::StatCard>("card0")->isAlert());
    EXPECT_EQ(card(1), u("0.00 ₪"));
    EXPECT_EQ(card(2), u("0.00 ₪"));
    EXPECT_EQ(card(3), u("0.00 ₪"));
    EXPECT_EQ(card(4), u("0"));
    EXPECT_TRUE(child<QWidget>("noShifts")->isVisible());
    EXPECT_FALSE(child<QPushButton>("exportButton")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("openShiftButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("closeShiftButton")->isEnabled());
}

// Expected cash becomes 10000 + 2500 = 12500, and counting 12000 leaves -500. The table shows that
// as -5.00, the differences card as 5.00 because it adds absolute values.
TEST_F(CashShiftsPageTest, FollowsTheShiftFromOpeningToClosingAndExportsIt) {
    page();
    repo->cash().openCashShift(u("سامي"), 10000);
    waitForShifts(1);
    EXPECT_EQ(card(0), u("وردية مفتوحة"));
    EXPECT_TRUE(child<QPushButton>("movementButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("openShiftButton")->isEnabled());
    // Stays attached to the model until the test ends and aborts on inconsistent signals, so the
    // update from open to closed is checked too.
    QAbstractItemModelTester tester(page().model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(page().model()->index(0, CashShiftsModel::Difference).data().toString(), u("—"));
    EXPECT_EQ(page().model()->index(0, CashShiftsModel::Counted).data().toString(), u("—"));

    repo->cash().addCashMovement(2500, u("فكة"), u("deposit"));
    repo->cash().closeCashShift(12000, u(" عجز بسيط "));
    // Closing changes the status and not the number of shifts, so waiting for one shift would
    // succeed too early.
    ASSERT_TRUE(test::waitUntil([&] {
        return page().summaries().size() == 1 && page().summaries()[0].shift.status == u("closed");
    }));
    EXPECT_EQ(page().model()->index(0, CashShiftsModel::Difference).data().toString(),
              u("-5.00 ₪"));
    EXPECT_EQ(page().model()->index(0, CashShiftsModel::InOut).data().toString(),
              u("25.00 ₪ / 0.00 ₪"));
    // The deposit is the one movement counted; the opening cash is not a movement.
    EXPECT_EQ(page().model()->index(0, CashShiftsModel::Shift).data().toString(),
              u("POS01\n1 حركة"));
    EXPECT_EQ(card(3), u("5.00 ₪"));
    EXPECT_TRUE(child<ui::StatCard>("card3")->isAlert());

    const QString path = page().exportListed();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(u("cash_shifts_")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(u("\"25.0\",\"0.0\",\"125.0\",\"120.0\",\"-5.0\",\"closed\"")))
        << text.toStdString();
    EXPECT_EQ(shell->calls().back().action, platform::ShellAction::RevealFile);
}

TEST_F(CashShiftsPageTest, AFailedExportShowsWhyAndLeavesNoFile) {
    repo->cash().openCashShift(u("سامي"), 0);
    page();
    waitForShifts(1);
    // A file where the exports folder belongs: the folder cannot be made.
    const QString exports = QDir(qEnvironmentVariable("APPDATA")).filePath(u("TavroPOS/exports"));
    QDir().mkpath(QFileInfo(exports).absolutePath());
    QFile blocker(exports);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A failed export is told by the empty path and the message, and the shell must not be asked
    // to reveal anything.
    EXPECT_TRUE(page().exportListed().isEmpty());
    ASSERT_NE(ui::SnackBar::current(&page()), nullptr);
    EXPECT_FALSE(ui::SnackBar::current(&page())->text().isEmpty());
    EXPECT_TRUE(shell->calls().empty());
}

TEST_F(CashShiftsPageTest, FiltersHideShiftsButNotTheCards) {
    repo->cash().openCashShift(u("سامي"), 0);
    page();
    waitForShifts(1);
    child<QLineEdit>("shiftSearch")->setText(u("نور"));
    ASSERT_TRUE(test::waitUntil([&] { return page().model()->rowCount() == 0; }));
    // The cards count all shifts, while the table, the export button and the empty notice follow
    // the filtered list.
    EXPECT_EQ(card(4), u("1"));
    EXPECT_FALSE(child<QPushButton>("exportButton")->isEnabled());
    EXPECT_TRUE(child<QWidget>("noShifts")->isVisible());
}

TEST_F(CashShiftsPageTest, TheMovementDialogNeedsAReasonBeforeAnyCall) {
    repo->cash().openCashShift(u("سامي"), 0);
    CashMovementDialog dialog(repo->cash());
    dialog.findChild<QLineEdit*>(u("amountField"))->setText(u("10"));
    // Blanks alone must count as no reason. The amount is valid, so the reason is the only thing
    // left to refuse.
    dialog.findChild<QPlainTextEdit*>(u("reasonField"))->setPlainText(u("   "));
    dialog.show();
    QTest::keyClick(dialog.findChild<QLineEdit*>(u("amountField")), Qt::Key_Return);
    EXPECT_EQ(dialog.errorLabel()->text(), u("Invalid argument(s): سبب حركة الصندوق مطلوب."));
    EXPECT_TRUE(repo->cash().shiftMovements(repo->cash().currentCashShift()->id).empty());
}

// A count field left empty is taken as zero, so the difference is 0 - 4000 = -4000. The shift is
// then read from the table, because a closed shift is no longer the current one.
TEST_F(CashShiftsPageTest, AnEmptyCountClosesWithMinusTheExpectedCash) {
    repo->cash().openCashShift(u("سامي"), 4000);
    CloseShiftDialog dialog(repo->cash());
    dialog.show();
    QTest::keyClick(dialog.findChild<QLineEdit*>(u("countedField")), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !repo->cash().currentCashShift(); }));
    const auto shifts = db->select(db->cashShifts()).get();
    ASSERT_EQ(shifts.size(), 1u);
    EXPECT_EQ(shifts[0].countedCashMinor, 0);
    EXPECT_EQ(shifts[0].differenceMinor, -4000);
}

}  // namespace
}  // namespace tavro::back_office
