// Dashboard and report figures: the edge cases, each on a small shop of its own.
#include "support/operations_fixture.h"

#include "features/operations/figures/dashboard_reads.h"
#include "features/operations/figures/report_reads.h"

#include <QDate>
#include <QTime>

namespace tavro::test {
namespace {

// Qt takes a QDateTime without a time spec as local time, so these instants depend on the zone the
// tests run in. The clock-change cases below need a zone that moves its clocks on 29 March and 27
// October 2024.
QDateTime local(int y, int m, int d, int h = 0, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

class FiguresTest : public OperationsTest {
  protected:
    // A posted document dated `at`, paid `paid` by `method`.
    LocalDocument document(const QString& type, const QDateTime& at, int64_t total,
                           int64_t paid = 0, const QString& method = payment_method::kCash,
                           std::optional<QString> partyId = std::nullopt) {
        auto d = insertDocument(type, total, 0, paid, partyId);
        // The insert above is given neither date nor method, so both are written afterwards. The
        // date column holds Unix seconds, and anything finer than a second is lost here.
        db->customStatement(QStringLiteral("UPDATE documents SET document_date = ?, "
                                           "payment_method = ? WHERE id = ?"),
                            {at.toSecsSinceEpoch(), method, d.id});
        // The update changes the row only, not `d`: use it for its id and type, and read the row
        // again for its date or payment method.
        return d;
    }
    DashboardSummary dashboard(const QDateTime& from, const QDateTime& to) {
        return repo->dashboard().dashboardSummary(from, to);
    }
    DashboardSummaryV2 report(const QDateTime& from, const QDateTime& to) {
        return repo->reports().dashboardSummaryV2(from, to);
    }
};

TEST_F(FiguresTest, AnEmptyShopHasZerosEverywhere) {
    const auto s = dashboard(local(2024, 3, 1), local(2024, 4, 1));
    EXPECT_EQ(s.current, DashboardPeriod{});
    EXPECT_EQ(s.previous, DashboardPeriod{});
    // With no sale to divide by, the average is 0 rather than a division by zero.
    EXPECT_EQ(s.current.averageInvoiceMinor(), 0);
    EXPECT_TRUE(s.activities.empty());
    EXPECT_TRUE(s.topProducts.empty());
    EXPECT_EQ(s.stockValueMinor + s.cashMinor + s.receivablesMinor + s.payablesMinor, 0);
    EXPECT_EQ(s.generatedAt, nowUtc());
    // Comparing with a default summary covers the change percentages too: nothing against nothing
    // must give 0, as a NaN would not compare equal.
    EXPECT_EQ(report(local(2024, 3, 1), local(2024, 4, 1)), DashboardSummaryV2{});
}

TEST_F(FiguresTest, APeriodHoldsItsFromAndNotItsTo) {
    const QDateTime from = local(2024, 5, 1), to = local(2024, 5, 2);
    document(document_type::kSale, from, 1000);
    // A sale at the very instant of `to` belongs to the next period, so adjoining periods count it
    // once: 1000 here, 2000 in the period that starts at `to`.
    document(document_type::kSale, to, 2000);
    const auto s = dashboard(from, to);
    EXPECT_EQ(s.current.salesMinor, 1000);
    EXPECT_EQ(s.previous.salesMinor, 0);
    EXPECT_EQ(dashboard(to, to.addDays(1)).current.salesMinor, 2000);
}

// The day before a day is the calendar day before it, whatever its length: 23 hours before
// the spring change, 25 hours on the autumn one.
TEST_F(FiguresTest, ThePreviousPeriodIsTheCalendarDaysBeforeAcrossADaylightSavingChange) {
    // The 29 March period lasts 23 hours. Stepping back by that length from its midnight would
    // start the previous period at 01:00 on 28 March and lose this sale at 00:30.
    document(document_type::kSale, local(2024, 3, 28, 0, 30), 100);  // the day before the change
    document(document_type::kSale, local(2024, 3, 29, 23, 30), 200);
    // Going 24 hours back from midnight on 28 October reaches only 01:00 summer time on the 27th,
    // so this sale shows whether the whole 25-hour day is taken: 400 + 800 = 1200.
    document(document_type::kSale, local(2024, 10, 27, 0, 30), 400);  // the 25-hour day
    document(document_type::kSale, local(2024, 10, 27, 23, 30), 800);
    document(document_type::kSale, local(2024, 10, 28, 12, 0), 1600);

    const auto spring = dashboard(local(2024, 3, 29), local(2024, 3, 30));
    EXPECT_EQ(spring.current.salesMinor, 200);
    EXPECT_EQ(spring.previous.salesMinor, 100);

    const auto autumn = dashboard(local(2024, 10, 28), local(2024, 10, 29));
    EXPECT_EQ(autumn.current.salesMinor, 1600);
    EXPECT_EQ(autumn.previous.salesMinor, 1200);
    EXPECT_EQ(autumn.previous.salesByDay,
              (figures::OrderedSums<QDateTime>{{local(2024, 10, 27), 1200}}));
    EXPECT_EQ(report(local(2024, 10, 28), local(2024, 10, 29)).salesChangePercent,
              (1600.0 - 1200) / 1200 * 100);

    // A month is compared with as many days before its first day: 30 for November, 31 for
    // October (which has an hour more).
    document(document_type::kSale, local(2024, 9, 30, 0, 10), 3200);
    // Thirty days before 1 November begin on 2 October, which takes in the sales of the 27th and
    // 28th and leaves out the one of 30 September.
    EXPECT_EQ(dashboard(local(2024, 11, 1), local(2024, 12, 1)).previous.salesMinor, 1200 + 1600);
    EXPECT_EQ(dashboard(local(2024, 10, 1), local(2024, 11, 1)).previous.salesMinor, 3200);
}

TEST_F(FiguresTest, DaysAndPaymentsAddUpThePeriodsDocuments) {
    const QDateTime day = local(2024, 5, 7);
    const auto sale = document(document_type::kSale, day.addSecs(3600), 10000, 10000);
    insertPayment(sale, payment_method::kCash, 6000, status::kSettled);
    insertPayment(sale, payment_method::kCard, 4000, status::kPending);
    // This return is stored as -3000 and the one of the day before as 500, yet both lower sales:
    // the size of a return counts, not its sign. The day gives 10000 - 3000 = 7000, the day before
    // 0 - 500 = -500.
    document(document_type::kSaleReturn, day.addSecs(7200), -3000);
    const auto purchase = document(document_type::kPurchase, day.addSecs(9000), 2500, 2500);
    insertPayment(purchase, payment_method::kCash, 2500, status::kSettled);
    document(document_type::kSaleReturn, day.addDays(-1).addSecs(60), 500);

    const auto s = dashboard(day.addDays(-1), day.addDays(1));
    EXPECT_EQ(s.current.salesByDay,
              (figures::OrderedSums<QDateTime>{{day, 7000}, {day.addDays(-1), -500}}));
    // Money in and money out share one sum per method, so cash is 6000 from the sale plus 2500 for
    // the purchase. The pending card payment counts like a settled one.
    EXPECT_EQ(s.current.paymentsByMethod,
              (figures::OrderedSums<QString>{{payment_method::kCash, 8500},
                                             {payment_method::kCard, 4000}}));
    // Returns larger than sales: the average is negative, dropped toward zero.
    EXPECT_EQ(s.current.averageInvoiceMinor(), (10000 - 3500) / 1);
    // This return takes the sum from 6500 to -3499. The sale of 0 below adds nothing to the sum
    // but raises the divisor to 2, as sales are counted and returns are not; -1749.5 then becomes
    // -1749.
    document(document_type::kSaleReturn, day.addSecs(100), -9999);
    document(document_type::kSale, day.addSecs(200), 0);
    EXPECT_EQ(dashboard(day.addDays(-1), day.addDays(1)).current.averageInvoiceMinor(), -3499 / 2);
}

TEST_F(FiguresTest, ArchivedDocumentsCountNowhereAndArchivedPartiesKeepTheirNames) {
    const QDateTime day = local(2024, 6, 2);
    const QString customer = insertParty();
    document(document_type::kSale, day.addSecs(60), 700, 0, payment_method::kCredit, customer);
    const auto archived = document(document_type::kSale, day.addSecs(120), 900);
    db->customStatement(QStringLiteral("UPDATE documents SET deleted_at = 1 WHERE id = ?"),
                        {archived.id});
    db->customStatement(QStringLiteral("UPDATE parties SET deleted_at = 1 WHERE id = ?"),
                        {customer});
    // No party is given, so the activity falls back to a fixed label for an unnamed supplier. Its
    // time, 30 seconds before the sale, puts it second, as activities run from newest to oldest.
    document(document_type::kPurchase, day.addSecs(30), 100);

    const auto s = dashboard(day, day.addDays(1));
    EXPECT_EQ(s.current.salesMinor, 700);
    EXPECT_EQ(s.customerCount, 0);
    ASSERT_EQ(s.activities.size(), 2u);
    EXPECT_EQ(s.activities[0].partyName, QStringLiteral("طرف ") + customer);
    EXPECT_EQ(s.activities[0].documentDate, day.addSecs(60));
    EXPECT_EQ(s.activities[1].partyName, QStringLiteral("مورد غير محدد"));
}

TEST_F(FiguresTest, TopProductsOfBothRankTheirOwnWay) {
    const QDateTime day = local(2024, 6, 3);
    const auto sale = document(document_type::kSale, day.addSecs(60), 0);
    const auto many = insertLine(sale, 5000, 10);  // more pieces, smaller amount
    const auto dear = insertLine(sale, 1000, 10);
    // The totals are set against the quantities: 5 pieces for 100 and 1 piece for 9000. The
    // dashboard ranks by quantity and puts the first on top, the report ranks by amount and puts
    // the second there.
    db->customStatement(QStringLiteral("UPDATE document_lines SET line_total_minor = CASE id "
                                       "WHEN ? THEN 100 ELSE 9000 END"),
                        {many.id});
    auto d = dashboard(day, day.addDays(1)).topProducts;
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0], (DashboardTopProduct{QStringLiteral("صنف ") + many.productId, 5000}));
    auto r = report(day, day.addDays(1)).topProducts;
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0],
              (DashboardTopProductV2{QStringLiteral("صنف ") + dear.productId, 9000, 1000, 10}));

    // Archived: gone from the report's list, still in its totals; a product row that is gone
    // altogether shows on the dashboard under its id.
    db->customStatement(QStringLiteral("UPDATE products SET deleted_at = 1 WHERE id = ?"),
                        {dear.productId});
    EXPECT_EQ(report(day, day.addDays(1)).topProducts.size(), 1u);
    EXPECT_EQ(report(day, day.addDays(1)).costMinor, 50 + 10);
    db->customStatement(QStringLiteral("PRAGMA foreign_keys = OFF"));
    db->customStatement(QStringLiteral("DELETE FROM products WHERE id = ?"), {many.productId});
    db->customStatement(QStringLiteral("PRAGMA foreign_keys = ON"));
    EXPECT_EQ(dashboard(day, day.addDays(1)).topProducts[0].name, many.productId);
}

TEST_F(FiguresTest, StockFiguresOfBothTakeTheirOwnProducts) {
    const QString idle = insertProduct();  // no movements, minimum 0: low stock
    const QString gone = insertProduct();  // inactive, with stock
    db->customStatement(
        QStringLiteral("UPDATE products SET purchase_price_minor = 250, track_inventory = 1"));
    db->customStatement(QStringLiteral("UPDATE products SET is_active = 0 WHERE id = ?"), {gone});
    // occurred_at is 0, long before the period asked for, and the stock still counts: stock value
    // is not limited to movements within the period.
    db->customStatement(
        QStringLiteral("INSERT INTO stock_movements (id, organization_id, warehouse_id, "
                       "product_id, movement_type, quantity_milli, source_type, source_id, "
                       "occurred_at, created_at) VALUES ('m1', ?, "
                       "'cccccccc-cccc-4ccc-8ccc-cccccccccccc', ?, 'opening_balance', 2002, 's', "
                       "'s', 0, 0)"),
        {kOrganizationId, gone});
    const auto s = dashboard(local(2024, 1, 1), local(2024, 1, 2));
    EXPECT_EQ(s.stockValueMinor, 501);  // 2.002 x 250 = 500.5, half away from zero
    // Stock of 0 against a minimum of 0 is already low, so the limit itself is included.
    EXPECT_EQ(s.lowStockCount, 1);
    const auto r = report(local(2024, 1, 1), local(2024, 1, 2));
    // The report leaves the inactive product out, while the dashboard values its stock.
    EXPECT_EQ(r.stockValueMinor, 0);
    EXPECT_EQ(r.lowStockCount, 1);
    EXPECT_EQ(r.outOfStockCount, 1);
    (void)idle;
}

struct BucketCase {
    const char* name;
    // Elapsed hours, not clock hours: the span crosses the 25-hour day, so 49 of them end at 03:00
    // on 28 October, exactly two calendar days later, and still count as more than 48.
    int hours;  // the period's length from 2024-10-26 03:00 local
    bool hourly;
};
TAVRO_PRINT_CASE(BucketCase)

class ReportBucketTest : public FiguresTest, public ::testing::WithParamInterface<BucketCase> {};

// Sales at 23:30 the evening before the clocks go back, and at 01:30 before and after they do:
// the repeated hour is two hours of its own.
TEST_P(ReportBucketTest, ByHourUpTo48HoursElseByDay) {
    const auto& c = GetParam();
    // Given in UTC because 01:30 local happens twice that night, and a local date and time alone
    // does not say which one is meant.
    const QDateTime firstHalfPast(QDate(2024, 10, 26), QTime(22, 30), Qt::UTC);  // 01:30 IDT
    document(document_type::kSale, local(2024, 10, 26, 23, 30), 100);
    document(document_type::kSale, firstHalfPast, 200);
    document(document_type::kSale, firstHalfPast.addSecs(3600), 400);  // 01:30 IST
    const QDateTime from = local(2024, 10, 26, 3);
    const auto values = report(from, from.addSecs(c.hours * 3600)).dailyValues;
    // Hours and days without a sale get no entry. Values are keyed by the start of their bucket,
    // so by day the first key is midnight on the 26th, three hours before `from`.
    const std::vector<DashboardDailyValueV2> expected =
        c.hourly ? std::vector<DashboardDailyValueV2>{{local(2024, 10, 26, 23), 100},
                                                      {firstHalfPast.addSecs(-1800), 200},
                                                      {firstHalfPast.addSecs(1800), 400}}
                 : std::vector<DashboardDailyValueV2>{{local(2024, 10, 26), 100},
                                                      {local(2024, 10, 27), 600}};
    EXPECT_EQ(values, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportBucketTest,
                         ::testing::Values(BucketCase{"Exactly48Hours", 48, true},
                                           BucketCase{"FortyNineHours", 49, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FiguresTest, ReportChangesAndPaymentsFollowTheirOwnRules) {
    const QDateTime day = local(2024, 7, 10);
    auto expense = [&](const QString& id, const QDateTime& at, int64_t amount) {
        db->customStatement(
            QStringLiteral("INSERT INTO expenses (id, organization_id, expense_number, category, "
                           "description, amount_minor, expense_date, created_at, updated_at) "
                           "VALUES (?, ?, ?, 'c', 'x', ?, ?, 0, 0)"),
            {id, kOrganizationId, id, amount, at.toSecsSinceEpoch()});
    };
    // Net profit: -1000 the day before, 10000 - 9500 = 500 this day.
    expense(QStringLiteral("e1"), day.addDays(-1).addSecs(60), 1000);
    expense(QStringLiteral("e2"), day.addSecs(30), 9500);
    const auto cash = document(document_type::kSale, day.addSecs(60), 5000, 5000);
    const auto mixed =
        document(document_type::kSale, day.addSecs(90), 3000, 3000, payment_method::kMixed);
    insertPayment(mixed, payment_method::kCard, 3000, status::kPending);
    const auto credit =
        document(document_type::kSale, day.addSecs(120), 2000, 700, payment_method::kCredit);
    db->customStatement(QStringLiteral("UPDATE documents SET sync_status = CASE id WHEN ? THEN "
                                       "'synced' WHEN ? THEN 'conflict' ELSE sync_status END"),
                        {cash.id, credit.id});

    const auto r = report(day, day.addDays(1));
    EXPECT_EQ(r.netProfitMinor, 500);
    // (500 - -1000) / -1000 x 100: the divisor keeps its sign, so going from a loss to a profit
    // gives a negative change.
    EXPECT_DOUBLE_EQ(r.netProfitChangePercent, -150);
    EXPECT_DOUBLE_EQ(r.salesChangePercent, 100);
    EXPECT_DOUBLE_EQ(r.expensesChangePercent, 850);
    // The entries first; then what they leave uncovered, under the sale's own method.
    EXPECT_EQ(r.paymentsByMethod, (figures::OrderedSums<QString>{{payment_method::kCard, 3000},
                                                                 {payment_method::kCash, 5000},
                                                                 {payment_method::kCredit, 700}}));
    EXPECT_EQ(r.unsyncedDocumentCount, 2);  // the pending mixed sale and the one in conflict
    // A rise from 0 counts as 100 percent, as above, but nothing against nothing gives 0.
    EXPECT_DOUBLE_EQ(report(day.addDays(5), day.addDays(6)).salesChangePercent, 0);
}

}  // namespace
}  // namespace tavro::test
