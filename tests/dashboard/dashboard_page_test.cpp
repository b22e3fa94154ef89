/*
 * Tests the dashboard from its helper functions up to the complete page. Period bounds, percent
 * texts and bar heights are checked as tables of values. The page's loading, failing and late
 * answers are driven by ScriptedFetch, which leaves it to the test when a figures call returns,
 * and the last fixture shows the figures of real documents from a repository. A clock set by the
 * test and the Jerusalem time zone keep the expected dates the same on machines in other zones.
 */
#include "features/dashboard/dashboard_page.h"

#include "core/errors.h"
#include "features/dashboard/sales_trend_chart.h"
#include "features/operations/figures/figure_reads.h"
#include "support/case_names.h"
#include "support/documents_fixture.h"
#include "support/screen_helpers.h"
#include "support/temp_profile.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ctime>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace tavro::test {
namespace {

using ui::DashboardBounds;
using ui::DashboardPage;
using ui::DashboardRange;

void useJerusalemTime() {
    // Jerusalem moves to summer time at 02:00 on 2024-03-29 (a 23-hour day) and back at 02:00
    // on 2024-10-27 (a 25-hour day).
    qputenv("TZ", "Asia/Jerusalem");
    // Changing the variable is not enough: tzset makes the C library read it again, and local time
    // conversions build on that. The setting belongs to the process, so it also applies to tests
    // that run later.
    tzset();
}

QDateTime utc(const char* iso) {
    // The Z at the end of the text makes this a UTC time rather than a local one.
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// The bounds are written in UTC to make the change of offset visible: midnight in Jerusalem is
// 22:00Z of the day before in winter and 21:00Z in summer.
struct BoundsCase {
    const char* name;
    DashboardRange range;
    QDate today;
    const char* from;  // UTC
    const char* to;
    const char* previousFrom;  // where the period before begins
};

class DashboardBoundsTest : public ::testing::TestWithParam<BoundsCase> {
  protected:
    void SetUp() override { useJerusalemTime(); }
};

TEST_P(DashboardBoundsTest, FollowTheLocalCalendarDays) {
    const BoundsCase& c = GetParam();
    const DashboardBounds bounds = ui::dashboardBounds(c.range, c.today);
    // QDateTime compares instants, so a local time equals the UTC time of the same moment.
    EXPECT_EQ(bounds.from, utc(c.from));
    EXPECT_EQ(bounds.to, utc(c.to));
    // Both ends must be local midnights on the short and the long day as well. Adding 24 hours to
    // the start would miss the end by an hour on those days.
    EXPECT_EQ(bounds.from.toLocalTime().time(), QTime(0, 0));
    EXPECT_EQ(bounds.to.toLocalTime().time(), QTime(0, 0));
    // The period before has the same number of calendar days, not of hours. Monday 25 to Saturday
    // 30 March is six days, so the one before begins on 19 March, which is 18 March 22:00Z.
    EXPECT_EQ(figures::previousStart(bounds.from, bounds.to), utc(c.previousFrom));
}

// October has 31 days, so the period before it begins on 31 August and not on 1 September. The end
// of a range is the midnight after its last day, which for December is 1 January local time.
INSTANTIATE_TEST_SUITE_P(
    Jerusalem, DashboardBoundsTest,
    ::testing::Values(
        // The 23-hour day, and the day after it, whose day before is that short day.
        BoundsCase{"TodayOnTheSpringDay", DashboardRange::today, QDate(2024, 3, 29),
                   "2024-03-28T22:00:00Z", "2024-03-29T21:00:00Z", "2024-03-27T22:00:00Z"},
        BoundsCase{"TodayAfterTheSpringDay", DashboardRange::today, QDate(2024, 3, 30),
                   "2024-03-29T21:00:00Z", "2024-03-30T21:00:00Z", "2024-03-28T22:00:00Z"},
        // The 25-hour day, and the day after it.
        BoundsCase{"TodayOnTheAutumnDay", DashboardRange::today, QDate(2024, 10, 27),
                   "2024-10-26T21:00:00Z", "2024-10-27T22:00:00Z", "2024-10-25T21:00:00Z"},
        BoundsCase{"TodayAfterTheAutumnDay", DashboardRange::today, QDate(2024, 10, 28),
                   "2024-10-27T22:00:00Z", "2024-10-28T22:00:00Z", "2024-10-26T21:00:00Z"},
        // Saturday: Monday 25 March up to the end of today, across the change.
        BoundsCase{"WeekAcrossTheSpringChange", DashboardRange::week, QDate(2024, 3, 30),
                   "2024-03-24T22:00:00Z", "2024-03-30T21:00:00Z", "2024-03-18T22:00:00Z"},
        // Sunday: the seven days from the Monday before.
        BoundsCase{"WeekOnTheAutumnSunday", DashboardRange::week, QDate(2024, 10, 27),
                   "2024-10-20T21:00:00Z", "2024-10-27T22:00:00Z", "2024-10-13T21:00:00Z"},
        // Monday: that Monday alone.
        BoundsCase{"WeekOnAMonday", DashboardRange::week, QDate(2024, 10, 28),
                   "2024-10-27T22:00:00Z", "2024-10-28T22:00:00Z", "2024-10-26T21:00:00Z"},
        // The whole month, its days still to come included; before it the 31 days before.
        BoundsCase{"MarchAcrossTheSpringChange", DashboardRange::month, QDate(2024, 3, 15),
                   "2024-02-29T22:00:00Z", "2024-03-31T21:00:00Z", "2024-01-29T22:00:00Z"},
        BoundsCase{"OctoberAcrossTheAutumnChange", DashboardRange::month, QDate(2024, 10, 1),
                   "2024-09-30T21:00:00Z", "2024-10-31T22:00:00Z", "2024-08-30T21:00:00Z"},
        BoundsCase{"DecemberEndsOnNewYearsDay", DashboardRange::month, QDate(2024, 12, 31),
                   "2024-11-30T22:00:00Z", "2024-12-31T22:00:00Z", "2024-10-30T22:00:00Z"}),
    byName);

struct ChangeCase {
    const char* name;
    int64_t value;
    int64_t previous;
    // None when the card shows no change, which is the case for a previous value of 0.
    std::optional<const char*> text;
};

class ChangeTextTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeTextTest, WritesThePercentWithOneDecimal) {
    const ChangeCase& c = GetParam();
    const auto text = ui::changeText(c.value, c.previous);
    // Stops here on a mismatch, so that below both optionals hold a text when one does.
    ASSERT_EQ(text.has_value(), c.text.has_value());
    if (text) {
        EXPECT_EQ(*text, QString::fromUtf8(*c.text));
    }
}

// The change is (value - previous) / |previous| * 100: 150000 against 120000 is 30000 / 120000 =
// +25.0%, and -10000 against -20000 is 10000 / 20000 = +50.0%. 9996 against 10000 is -0.04%, which
// rounds to zero but keeps its minus. The difference of the two extremes does not fit in int64_t,
// so it cannot be taken in that type; the huge fall expects the digits of a double, ending in 800,
// where exact arithmetic would end in 900.
INSTANTIATE_TEST_SUITE_P(
    Cards, ChangeTextTest,
    ::testing::Values(ChangeCase{"Rise", 150000, 120000, "+25.0%"},
                      ChangeCase{"Fall", 90000, 120000, "-25.0%"},
                      ChangeCase{"NoPreviousValue", 150000, 0, std::nullopt},
                      ChangeCase{"NothingAgainstNothing", 0, 0, std::nullopt},
                      ChangeCase{"DividesByTheAbsolutePrevious", -10000, -20000, "+50.0%"},
                      ChangeCase{"Unchanged", 35000, 35000, "+0.0%"},
                      ChangeCase{"SmallFallKeepsItsSign", 9996, 10000, "-0.0%"},
                      // 0.15 is held below itself, 0.25 exactly: ties go away from zero.
                      ChangeCase{"HeldBelowTheTie", 10015, 10000, "+0.1%"},
                      ChangeCase{"TieUp", 10025, 10000, "+0.3%"},
                      ChangeCase{"TieDown", 9975, 10000, "-0.3%"},
                      ChangeCase{"ExtremesDoNotOverflow", INT64_MAX, INT64_MIN, "+200.0%"},
                      ChangeCase{"HugeFall", INT64_MIN, 1, "-922337203685477580800.0%"}),
    byName);

TEST(DashboardTextsTest, QuantitiesMethodsAndBarHeights) {
    // Thousandths shown with one decimal, halves away from zero: 1250 is 1.25 and becomes 1.3. A
    // whole number keeps its .0.
    const std::vector<std::pair<int64_t, QString>> quantities = {
        {2500, QStringLiteral("2.5")},   {1250, QStringLiteral("1.3")},
        {1050, QStringLiteral("1.1")},   {0, QStringLiteral("0.0")},
        {-1500, QStringLiteral("-1.5")}, {123456789, QStringLiteral("123456.8")},
    };
    for (const auto& [milli, text] : quantities) EXPECT_EQ(ui::quantityText(milli), text) << milli;

    // The last word has no label and comes back as stored.
    const std::vector<std::pair<QString, QString>> methods = {
        {QStringLiteral("cash"), QStringLiteral("نقدي")},
        {QStringLiteral("card"), QStringLiteral("بطاقة")},
        {QStringLiteral("check"), QStringLiteral("شيك")},
        {QStringLiteral("credit"), QStringLiteral("دين")},
        {QStringLiteral("voucher"), QStringLiteral("voucher")},
    };
    for (const auto& [word, text] : methods) EXPECT_EQ(ui::paymentMethodLabel(word), text);

    // A bar is 6 + 105 * |amount| / largest high, so half of the largest gives 6 + 52.5 = 58.5 and
    // a negative amount stands as tall as a positive one. When the largest is 0 there is nothing
    // to divide by, and the height is 4.
    EXPECT_DOUBLE_EQ(ui::trendBarHeight(10000, 10000), 111);
    EXPECT_DOUBLE_EQ(ui::trendBarHeight(-10000, 10000), 111);
    EXPECT_DOUBLE_EQ(ui::trendBarHeight(5000, 10000), 58.5);
    EXPECT_DOUBLE_EQ(ui::trendBarHeight(0, 10000), 6);
    EXPECT_DOUBLE_EQ(ui::trendBarHeight(0, 0), 4);
}

// A figures service whose answers the test gives, one call at a time, in any order.
class ScriptedFetch {
  public:
    // One request: the bounds it asked for, and the promise through which the test answers it with
    // a summary or an exception.
    struct Call {
        QDateTime from;
        QDateTime to;
        std::promise<DashboardSummary> answer;
    };

    // The returned function records its request and then blocks its thread until the test sets the
    // promise. The page must therefore call it away from the user interface thread, or the test
    // could not go on to answer. It captures this, so the ScriptedFetch is declared before the
    // page and outlives it. A call left unanswered would keep its thread waiting.
    DashboardPage::Fetch fetch() {
        return [this](const QDateTime& from, const QDateTime& to) {
            // Shared between the waiting thread and the list, so the promise stays valid whichever
            // lets go first.
            auto call = std::make_shared<Call>();
            call->from = from;
            call->to = to;
            // Taken before the call is listed. Once the test can see the call, the promise is left
            // to the test alone.
            std::future<DashboardSummary> answer = call->answer.get_future();
            {
                // The lock covers just the push. Held while waiting for the answer, it would block
                // count() and call(), and with them the test that has to answer.
                std::lock_guard lock(mutex_);
                calls_.push_back(call);
            }
            return answer.get();
        };
    }

    size_t count() {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }
    // at() throws for a call that has not arrived, so tests go through waitForCalls first.
    std::shared_ptr<Call> call(size_t index) {
        std::lock_guard lock(mutex_);
        return calls_.at(index);
    }
    // Calls are numbered in order of arrival. Waiting for one request before starting the next
    // keeps the numbers matched to the requests.
    bool waitForCalls(size_t n) {
        return waitUntil([&] { return count() >= n; });
    }

  private:
    std::mutex mutex_;
    std::deque<std::shared_ptr<Call>> calls_;
};

// A summary told apart by its cash and its time.
DashboardSummary summaryWithCash(int64_t cashMinor, const QDateTime& generatedAt) {
    DashboardSummary summary;
    summary.cashMinor = cashMinor;
    summary.generatedAt = generatedAt;
    return summary;
}

class DashboardPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        useJerusalemTime();
        styleApplication();
    }

    // The cards share their object names, so a card is found by the text of its title. The marker
    // returned for a missing card equals no amount, which turns a missing card into a failed
    // comparison.
    static QString cardValue(const QWidget* page, const QString& title) {
        for (const QWidget* card : page->findChildren<QWidget*>(QStringLiteral("liveStatCard")))
            if (card->findChild<QLabel*>(QStringLiteral("cardTitle"))->text() == title)
                return card->findChild<QLabel*>(QStringLiteral("cardValue"))->text();
        return QStringLiteral("<no card>");
    }
    static std::optional<QString> cardChange(const QWidget* page, const QString& title) {
        for (const QWidget* card : page->findChildren<QWidget*>(QStringLiteral("liveStatCard")))
            if (card->findChild<QLabel*>(QStringLiteral("cardTitle"))->text() == title) {
                const auto* change = card->findChild<QLabel*>(QStringLiteral("cardChange"));
                return change ? std::optional(change->text()) : std::nullopt;
            }
        return QStringLiteral("<no card>");
    }
    static QString text(const QWidget* root, const QString& name) {
        const auto* found = root->findChild<QLabel*>(name);
        // The marker contains the name looked for, so a failed comparison tells which label was
        // missing.
        return found ? found->text() : QStringLiteral("<no %1>").arg(name);
    }
    // False for a missing widget as well as a hidden one, so the tests hold whether the page hides
    // its parts or removes them.
    static bool visible(const QWidget* root, const QString& name) {
        const auto* found = root->findChild<QWidget*>(name);
        return found && found->isVisible();
    }

    // The page gets this same clock. As it stands still in these tests, the page's today stays 10
    // March.
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(kStartMicros);
    const QString kCash = QStringLiteral("النقد والصندوق");
};

TEST_F(DashboardPageTest, OnlyTheNewestAnswerIsShown) {
    ScriptedFetch figures;
    DashboardPage page(figures.fetch(), clock);
    page.resize(1100, 900);
    page.show();
    ASSERT_TRUE(figures.waitForCalls(1));
    // Before any answer: the ring. Today is Sunday 10 March in Jerusalem.
    EXPECT_TRUE(visible(&page, QStringLiteral("dashboardLoading")));
    EXPECT_TRUE(page.loading());
    // Without a choice the page asks for today. Midnight of 10 March in Jerusalem is 22:00Z on the
    // 9th, as summer time has not begun.
    EXPECT_EQ(figures.call(0)->from, utc("2024-03-09T22:00:00Z"));
    EXPECT_EQ(figures.call(0)->to, utc("2024-03-10T22:00:00Z"));

    // Starts a second request while the first still blocks its own thread.
    page.reload();
    ASSERT_TRUE(figures.waitForCalls(2));
    // Built as a local time, so the page shows 10:30 without a shift.
    const QDateTime later = QDateTime(QDate(2024, 3, 10), QTime(10, 30));
    figures.call(1)->answer.set_value(summaryWithCash(20000, later));
    ASSERT_TRUE(waitUntil([&] { return cardValue(&page, kCash) == QStringLiteral("200.00 ₪"); }));
    EXPECT_EQ(text(&page, QStringLiteral("generatedAt")),
              QStringLiteral("بيانات فعلية حتى 10/03/2024 10:30"));
    // The newest request has answered; the older one still running no longer counts.
    EXPECT_FALSE(page.loading());

    // The first request answers last: dropped.
    figures.call(0)->answer.set_value(summaryWithCash(10000, later.addSecs(-600)));
    // A dropped answer leaves nothing to wait for. The loop runs for 200 ms instead, in which a
    // wrongly accepted one would have replaced the cash value.
    QTest::qWait(200);
    EXPECT_EQ(cardValue(&page, kCash), QStringLiteral("200.00 ₪"));

    // While a new request runs the board stays; a range switch asks for the month.
    QTest::mouseClick(page.findChildren<QPushButton*>(QStringLiteral("segment")).at(2),
                      Qt::LeftButton);
    ASSERT_TRUE(figures.waitForCalls(3));
    EXPECT_EQ(page.range(), DashboardRange::month);
    // 1 March to 1 April in local time. The start lies in winter time and the end in summer time,
    // hence 22:00Z and 21:00Z.
    EXPECT_EQ(figures.call(2)->from, utc("2024-02-29T22:00:00Z"));
    EXPECT_EQ(figures.call(2)->to, utc("2024-03-31T21:00:00Z"));
    EXPECT_TRUE(visible(&page, QStringLiteral("dashboardBoard")));
    EXPECT_FALSE(visible(&page, QStringLiteral("dashboardLoading")));
    // Still the cash of the previous answer, as the request for the month has not been answered.
    EXPECT_EQ(cardValue(&page, kCash), QStringLiteral("200.00 ₪"));

    // A failure that an answer has overtaken is dropped as well.
    click(&page, QStringLiteral("refreshButton"));
    ASSERT_TRUE(figures.waitForCalls(4));
    // Answers the refresh while the request for the month is still open, so the failure that
    // follows belongs to an older request.
    figures.call(3)->answer.set_value(summaryWithCash(30000, later));
    ASSERT_TRUE(waitUntil([&] { return cardValue(&page, kCash) == QStringLiteral("300.00 ₪"); }));
    // The waiting get() rethrows this on the thread of the call, just as if the figures service
    // itself had thrown.
    figures.call(2)->answer.set_exception(std::make_exception_ptr(StateError(QStringLiteral("x"))));
    QTest::qWait(200);
    EXPECT_EQ(cardValue(&page, kCash), QStringLiteral("300.00 ₪"));
    EXPECT_FALSE(visible(&page, QStringLiteral("dashboardFailure")));
    // The range chosen stays selected on the new board.
    EXPECT_TRUE(page.findChildren<QPushButton*>(QStringLiteral("segment")).at(2)->isChecked());
}

TEST_F(DashboardPageTest, AFailureReplacesTheBoardUntilTheNextLoadAnswers) {
    // A board is shown first, so that the failure has something to replace.
    ScriptedFetch figures;
    DashboardPage page(figures.fetch(), clock);
    page.resize(1100, 900);
    page.show();
    ASSERT_TRUE(figures.waitForCalls(1));
    figures.call(0)->answer.set_value(summaryWithCash(5000, clock->nowUtc().toLocalTime()));
    ASSERT_TRUE(waitUntil([&] { return visible(&page, QStringLiteral("rangeSelector")); }));

    page.reload();
    ASSERT_TRUE(figures.waitForCalls(2));
    figures.call(1)->answer.set_exception(
        std::make_exception_ptr(SqliteException(5, QStringLiteral("database is locked"))));
    ASSERT_TRUE(waitUntil([&] { return visible(&page, QStringLiteral("dashboardFailure")); }));
    // The message is a fixed opening followed by the error's own text. Taking that text from an
    // equal exception keeps the test independent of its exact wording.
    EXPECT_EQ(text(&page, QStringLiteral("dashboardFailure")),
              QStringLiteral("تعذر تحميل لوحة التحكم: ") +
                  SqliteException(5, QStringLiteral("database is locked")).text());
    // The range selector and the refresh button go with the board.
    EXPECT_FALSE(visible(&page, QStringLiteral("rangeSelector")));
    EXPECT_FALSE(visible(&page, QStringLiteral("refreshButton")));

    // With the button gone, the test starts the next load itself.
    page.reload();
    ASSERT_TRUE(figures.waitForCalls(3));
    figures.call(2)->answer.set_value(summaryWithCash(7000, clock->nowUtc().toLocalTime()));
    ASSERT_TRUE(waitUntil([&] { return cardValue(&page, kCash) == QStringLiteral("70.00 ₪"); }));
    EXPECT_TRUE(visible(&page, QStringLiteral("dashboardBoard")));
    // The failure must give way to the board and not stay beside it.
    EXPECT_FALSE(visible(&page, QStringLiteral("dashboardFailure")));
}

// The page over the real figures of a small shop, at 10:15 on Sunday 10 March 2024.
class DashboardFiguresPageTest : public DocumentsTest {
  protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        useJerusalemTime();
        styleApplication();
        signInAdmin();
    }

    // The page reads through the fixture's repository, so it must not outlive the fixture; the
    // tests keep it in a local pointer. The width is left to the caller because the arrangement of
    // the cards depends on it.
    std::unique_ptr<DashboardPage> makePage(int width) {
        auto page = std::make_unique<DashboardPage>(
            [this](const QDateTime& from, const QDateTime& to) {
                return repo->dashboard().dashboardSummary(from, to);
            },
            clock);
        page->resize(width, 1000);
        page->show();
        return page;
    }
    // The tests wait for this before they read the cards, since cards() uses the title and value
    // labels without checking that they exist.
    static bool boardShown(const QWidget& page) {
        const auto* board = page.findChild<QWidget*>(QStringLiteral("dashboardContent"));
        return board && board->isVisible();
    }
    // The cards' values by title, and their change texts ("" for none).
    static std::map<QString, std::pair<QString, QString>> cards(const QWidget& page) {
        // Keyed by title, so two cards with the same title would merge. The count of eight checked
        // in the first test therefore also shows that the titles differ.
        std::map<QString, std::pair<QString, QString>> out;
        for (const QWidget* card : page.findChildren<QWidget*>(QStringLiteral("liveStatCard"))) {
            const auto* change = card->findChild<QLabel*>(QStringLiteral("cardChange"));
            out[card->findChild<QLabel*>(QStringLiteral("cardTitle"))->text()] = {
                card->findChild<QLabel*>(QStringLiteral("cardValue"))->text(),
                change ? change->text() : QString()};
        }
        return out;
    }
    // The lists are compared whole, so the number of labels and their order count as well as their
    // texts.
    static QStringList labels(const QWidget* root, const QString& name) {
        QStringList out;
        for (const QLabel* l : root->findChildren<QLabel*>(name)) out << l->text();
        return out;
    }
    // Limits a search to one card, because several sections use the same object name for their
    // empty line.
    static QWidget* section(const QWidget& page, const QString& name) {
        return page.findChild<QWidget*>(name);
    }
};

TEST_F(DashboardFiguresPageTest, ShowsTheShopsFiguresForTheChosenPeriod) {
    // Only the seeds: zeros without change texts and the empty lines of every section.
    auto page = makePage(1100);
    ASSERT_TRUE(waitUntil([&] { return boardShown(*page); }, 15000));
    const auto empty = cards(*page);
    ASSERT_EQ(empty.size(), 8u);
    for (const auto& [title, shown] : empty) {
        EXPECT_EQ(shown.first, QStringLiteral("0.00 ₪")) << title.toStdString();
        EXPECT_EQ(shown.second, QString()) << title.toStdString();
    }
    const QString noSales = QStringLiteral("لا توجد مبيعات خلال الفترة.");
    EXPECT_EQ(labels(section(*page, QStringLiteral("salesTrendCard")), QStringLiteral("emptyText")),
              QStringList{noSales});
    EXPECT_EQ(
        labels(section(*page, QStringLiteral("topProductsCard")), QStringLiteral("emptyText")),
        QStringList{noSales});
    EXPECT_EQ(
        labels(section(*page, QStringLiteral("paymentSplitCard")), QStringLiteral("emptyText")),
        QStringList{QStringLiteral("لا توجد دفعات خلال الفترة.")});
    EXPECT_EQ(labels(page.get(), QStringLiteral("saleCount")),
              QStringList{QStringLiteral("0 فاتورة")});
    EXPECT_EQ(labels(page.get(), QStringLiteral("averageInvoice")),
              QStringList{QStringLiteral("المتوسط 0.00 ₪")});
    EXPECT_EQ(labels(section(*page, QStringLiteral("activitiesCard")), QStringLiteral("emptyText")),
              QStringList{QStringLiteral("لا توجد حركات بعد.")});
    EXPECT_EQ(labels(page.get(), QStringLiteral("alertCount")),
              QStringList(6, QStringLiteral("0")));

    // Yesterday one sale of 80.00 in cash, today two pieces at 50.00 paid in cash and by card.
    const QString item = product({.purchasePriceMinor = 2000});
    // Quantities are in thousandths and prices in hundredths: ten pieces at 20.00.
    receive(item, 10000, 2000);
    openShift();
    // The clock goes back a day for this one sale and returns after it, so the sale is dated 9
    // March while the page's today remains 10 March.
    clock->advanceSeconds(-86400);
    sale({DocumentsTest::item(item, 1000, 8000)}, 8000);
    clock->advanceSeconds(86400);
    DocumentExtras split;
    // The two parts, 60.00 and 40.00, add up to the sale of two pieces at 50.00.
    split.payments = {
        {.method = QStringLiteral("cash"), .amountMinor = 6000, .tenderedMinor = 6000},
        {.method = QStringLiteral("card"), .amountMinor = 4000, .tenderedMinor = 4000}};
    const QString today = sale({DocumentsTest::item(item, 2000, 5000)}, 10000, std::nullopt, split);

    click(page.get(), QStringLiteral("refreshButton"));
    ASSERT_TRUE(waitUntil(
        [&] {
            // Indexing the map gives an empty pair for a title that is not there, so the wait goes
            // on instead of failing while the board is being replaced.
            return cards(*page)[QStringLiteral("صافي المبيعات")].first ==
                   QStringLiteral("100.00 ₪");
        },
        15000));
    using Shown = std::pair<QString, QString>;
    const auto shown = cards(*page);
    // 100.00 today against 80.00 yesterday: 20 / 80 = +25.0%.
    EXPECT_EQ(shown.at(QStringLiteral("صافي المبيعات")),
              Shown(QStringLiteral("100.00 ₪"), QStringLiteral("+25.0%")));
    // Two pieces at a cost of 20.00 against one: 40.00 is twice 20.00.
    EXPECT_EQ(shown.at(QStringLiteral("تكلفة البضاعة")),
              Shown(QStringLiteral("40.00 ₪"), QStringLiteral("+100.0%")));
    // 100.00 - 40.00 against 80.00 - 20.00: both are 60.00, and an unchanged figure still gets a
    // text.
    EXPECT_EQ(shown.at(QStringLiteral("صافي الربح")),
              Shown(QStringLiteral("60.00 ₪"), QStringLiteral("+0.0%")));
    // Nothing against nothing has no percentage, so the text is empty.
    EXPECT_EQ(shown.at(QStringLiteral("المصروفات")),
              Shown(QStringLiteral("0.00 ₪"), QStringLiteral("")));
    // Balances of the moment show +0.0% unless they are 0.
    EXPECT_EQ(shown.at(QStringLiteral("النقد والصندوق")),
              Shown(QStringLiteral("140.00 ₪"), QStringLiteral("+0.0%")));
    // Ten pieces came in and three were sold, which leaves 7 * 20.00 = 140.00. The equal cash
    // figure above has another origin: 80.00 from yesterday and the 60.00 paid in cash today,
    // without the 40.00 paid by card.
    EXPECT_EQ(shown.at(QStringLiteral("قيمة المخزون")),
              Shown(QStringLiteral("140.00 ₪"), QStringLiteral("+0.0%")));

    const auto* chart = page->findChild<ui::SalesTrendChart*>();
    ASSERT_NE(chart, nullptr);
    // Yesterday's sale lies outside the period, so it adds no bar here although the activities
    // below list it.
    ASSERT_EQ(chart->bars().size(), 1u);
    EXPECT_EQ(chart->bars()[0].amountMinor, 10000);
    EXPECT_EQ(chart->bars()[0].day, QDateTime(QDate(2024, 3, 10), QTime(0, 0)));
    EXPECT_EQ(labels(page.get(), QStringLiteral("trendTotal")),
              QStringList{QStringLiteral("100.00 ₪")});
    EXPECT_EQ(labels(page.get(), QStringLiteral("paymentMethod")),
              (QStringList{QStringLiteral("نقدي"), QStringLiteral("بطاقة")}));
    EXPECT_EQ(labels(page.get(), QStringLiteral("paymentAmount")),
              (QStringList{QStringLiteral("60.00 ₪"), QStringLiteral("40.00 ₪")}));
    EXPECT_EQ(labels(page.get(), QStringLiteral("saleCount")),
              QStringList{QStringLiteral("1 فاتورة")});
    EXPECT_EQ(labels(page.get(), QStringLiteral("averageInvoice")),
              QStringList{QStringLiteral("المتوسط 100.00 ₪")});
    // Every document, newest first, whatever the period.
    const QStringList titles = labels(page.get(), QStringLiteral("activityTitle"));
    // The two sales. Receiving the goods adds no line to this list.
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles[0], document(today).documentNumber + QStringLiteral(" • بيع نقدي"));
    // Yesterday's sale carries the time of the clock that was set back.
    EXPECT_EQ(
        labels(page.get(), QStringLiteral("activityDate")),
        (QStringList{QStringLiteral("10/03/2024 10:15"), QStringLiteral("09/03/2024 10:15")}));
    EXPECT_EQ(labels(page.get(), QStringLiteral("activityTotal")),
              (QStringList{QStringLiteral("100.00 ₪"), QStringLiteral("80.00 ₪")}));
    EXPECT_EQ(labels(page.get(), QStringLiteral("topProductName")), QStringList{productName(item)});
    EXPECT_EQ(labels(page.get(), QStringLiteral("topProductQuantity")),
              QStringList{QStringLiteral("2.0")});
    EXPECT_EQ(
        labels(page.get(), QStringLiteral("alertTitle")),
        (QStringList{QStringLiteral("مخزون منخفض أو نافد"), QStringLiteral("منتجات دون باركود"),
                     QStringLiteral("فواتير معلقة"), QStringLiteral("أخطاء مزامنة"),
                     QStringLiteral("العملاء"), QStringLiteral("الموردون")}));
    // The 1 is the product made above, which has no barcode; the count was 0 before it existed.
    EXPECT_EQ(labels(page.get(), QStringLiteral("alertCount")),
              (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"),
                           QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}));

    // The week from Monday 4 March holds both days; the week before it had nothing.
    QTest::mouseClick(page->findChildren<QPushButton*>(QStringLiteral("segment")).at(1),
                      Qt::LeftButton);
    // Both sales fall into the week: 80.00 + 100.00.
    ASSERT_TRUE(waitUntil(
        [&] {
            return cards(*page)[QStringLiteral("صافي المبيعات")].first ==
                   QStringLiteral("180.00 ₪");
        },
        15000));
    EXPECT_EQ(cards(*page)[QStringLiteral("صافي المبيعات")].second, QString());
    // Looked up again, because a new answer may have replaced the board together with its chart,
    // and the old pointer must not be used then.
    chart = page->findChild<ui::SalesTrendChart*>();
    // The range covers seven days but has two bars: a day without sales gets none.
    ASSERT_EQ(chart->bars().size(), 2u);
    EXPECT_EQ(chart->bars()[0].day.date(), QDate(2024, 3, 9));
    EXPECT_EQ(chart->bars()[1].day.date(), QDate(2024, 3, 10));
    // The larger day sets the scale and reaches the full 111. The other one stands at 8000 * 105 /
    // 10000 + 6 = 90.
    EXPECT_DOUBLE_EQ(chart->bars()[1].height, 111);
    EXPECT_DOUBLE_EQ(chart->bars()[0].height, 8000.0 * 105 / 10000 + 6);
    // Earliest first in reading order: at the right edge of the right-to-left page.
    EXPECT_EQ(chart->barAt(QPoint(chart->width() - 4, 100)), 0);
    EXPECT_EQ(chart->barAt(QPoint(4, 100)), 1);
}

TEST_F(DashboardFiguresPageTest, TheCardsTakeFourColumnsOnlyAboveTwelveHundredPixels) {
    // Counts rows as the number of distinct top edges: the eight cards stand in four rows with two
    // columns and in two rows with four. The edges are mapped to the page, since a card's own
    // position is relative to its parent.
    const auto rows = [](const QWidget& page) {
        std::vector<int> tops;
        for (const QWidget* card : page.findChildren<QWidget*>(QStringLiteral("liveStatCard")))
            tops.push_back(card->mapTo(&page, QPoint()).y());
        return std::set<int>(tops.begin(), tops.end()).size();
    };
    auto page = makePage(1100);
    ASSERT_TRUE(waitUntil([&] { return boardShown(*page); }, 15000));
    // Waited for rather than checked at once, because the layout may settle after the board has
    // appeared.
    ASSERT_TRUE(waitUntil([&] { return rows(*page) == 4; }));
    // The resize alone must rearrange the cards; no new load is started here.
    page->resize(1400, 1000);
    EXPECT_TRUE(waitUntil([&] { return rows(*page) == 2; }));
}

}  // namespace
}  // namespace tavro::test
