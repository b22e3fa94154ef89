/*
 * Pins down how the register filters, sorts, pages, numbers and words its documents. Filter cases
 * turn short Doc records into rows, index them and compare the ids that come back for a fixed
 * "now", so the real clock plays no part. Dates are local times, so the cases around clock changes
 * hold only in the time zone named below. The remaining tests call the page, number, tag, summary
 * and amount functions directly.
 */
#include "features/documents/document_register.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// The test binary runs in Asia/Jerusalem: 28 March 2025 has 23 hours, 26 October 2025 has 25.
namespace tavro::documents {
namespace {

using test::byName;
using test::PrintTo;
using test::u;

// A date given without a time lands at noon, away from both midnights; cases about a day's edge
// state the hour and minute.
QDateTime local(int y, int m, int d, int h = 12, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// The defaults describe a fully paid, synced cash document of 10.00, so a case names just what it
// varies. Cases fill the fields by position, so a new or moved field in the middle would shift
// their values.
struct Doc {
    QString id;
    QDateTime date;
    int64_t total = 1000;
    int64_t paid = 1000;
    QString method = QStringLiteral("cash");
    QString sync = QStringLiteral("synced");
    std::optional<QString> party = std::nullopt;
    QString number = QStringLiteral("POS01-S-1");
};

LocalDocument row(const Doc& d) {
    LocalDocument r;
    r.id = d.id;
    r.documentType = QStringLiteral("sale");
    r.documentNumber = d.number;
    r.partyId = d.party;
    r.documentDate = d.date;
    r.totalMinor = d.total;
    r.subtotalMinor = d.total;
    r.paidMinor = d.paid;
    r.paymentMethod = d.method;
    r.syncStatus = d.sync;
    return r;
}

// The filter yields positions into the index's own documents, in display order. Turning them into
// ids lets a case check with one comparison both which rows pass and how they are sorted. One
// party is known to the index, and its capital letter and ampersand serve the search by party
// name.
QStringList idsPassing(const std::vector<Doc>& docs, const RegisterFilter& filter,
                       const QDateTime& now) {
    std::vector<LocalDocument> rows;
    for (const Doc& d : docs) rows.push_back(row(d));
    // The rows are moved away here, so later reads must go through index.documents().
    RegisterIndex index(std::move(rows), {{u("p-1"), u("سامر & Co")}});
    QStringList ids;
    for (int p : index.filter(filter, now)) ids << index.documents()[p].id;
    return ids;
}

struct FilterCase {
    const char* name;
    std::vector<Doc> docs;
    // Changes a default-constructed filter, so a case also relies on the defaults of the fields it
    // leaves alone.
    std::function<void(RegisterFilter&)> set;
    QDateTime now;
    QStringList expected;
};

// Must stand before kFilterCases: both are initialised at run time, in the order they are written.
const QDateTime kMonday = local(2025, 3, 10, 9, 0);

// With no sort set, the newest document comes first and equal dates keep the order given. Search
// text is trimmed, so " 12.50 " finds 1250 but not 12500, which reads 125.00. In the week with the
// short day, "now" is Sunday 30 March and the week starts at 00:00 on Monday 24 March. Going back
// six times 24 hours from midnight would reach 23:00 on the 23rd and wrongly let the Sunday
// document in.
const FilterCase kFilterCases[] = {
    {"total_zero_is_paid",
     {{"zero", kMonday, 0, 0}},
     [](RegisterFilter& f) { f.payment = PaymentState::Paid; },
     kMonday,
     {"zero"}},
    {"total_zero_is_unpaid_too",
     {{"zero", kMonday, 0, 0}, {"paid", kMonday, 500, 500}},
     [](RegisterFilter& f) { f.payment = PaymentState::Unpaid; },
     kMonday,
     {"zero"}},
    {"partial_keeps_only_partly_paid",
     {{"part", kMonday, 1000, 400}, {"none", kMonday, 1000, 0}, {"full", kMonday, 1000, 1000}},
     [](RegisterFilter& f) { f.payment = PaymentState::Partial; },
     kMonday,
     {"part"}},
    {"shown_number_is_not_searched",
     {{"a", local(2025, 1, 2), 1250}},
     [](RegisterFilter& f) { f.search = u("SAL-2025-000001"); },
     kMonday,
     {}},
    {"total_with_two_decimals_is_searched",
     {{"a", local(2025, 1, 2), 1250}, {"b", local(2025, 1, 1), 12500}},
     [](RegisterFilter& f) { f.search = u(" 12.50 "); },
     kMonday,
     {"a"}},
    {"stored_number_in_any_case",
     {{"a", kMonday, 10, 10, "cash", "synced", std::nullopt, u("POS01-S-1736")}, {"b", kMonday}},
     [](RegisterFilter& f) { f.search = u("s-173"); },
     kMonday,
     {"a"}},
    {"party_name_lower_cased",
     {{"a", kMonday, 10, 10, "cash", "synced", u("p-1")}, {"b", kMonday}},
     [](RegisterFilter& f) { f.search = u("& co"); },
     kMonday,
     {"a"}},
    {"no_match_across_fields",
     {{"a", kMonday, 1250, 0, "cash", "synced", std::nullopt, u("X1")}},
     [](RegisterFilter& f) { f.search = u("x112"); },
     kMonday,
     {}},
    {"week_on_a_monday_drops_last_sunday_keeps_the_future",
     {{"sunday", local(2025, 3, 9, 23, 59)},
      {"monday", local(2025, 3, 10, 0, 0)},
      {"future", local(2026, 1, 1)}},
     [](RegisterFilter& f) { f.period = Period::Week; },
     kMonday,
     {"future", "monday"}},
    {"week_starts_at_midnight_across_a_short_day",
     {{"monday_early", local(2025, 3, 24, 0, 30)}, {"sunday", local(2025, 3, 23, 23, 0)}},
     [](RegisterFilter& f) { f.period = Period::Week; },
     local(2025, 3, 30, 12, 0),
     {"monday_early"}},
    {"today_from_local_midnight",
     {{"yesterday", local(2025, 3, 9, 23, 59)}, {"today", local(2025, 3, 10, 0, 1)}},
     [](RegisterFilter& f) { f.period = Period::Today; },
     kMonday,
     {"today"}},
    {"month_is_the_calendar_month",
     {{"feb", local(2025, 2, 28, 23, 59)},
      {"mar", local(2025, 3, 31, 23, 59)},
      {"apr", local(2025, 4, 1, 0, 0)}},
     [](RegisterFilter& f) { f.period = Period::Month; },
     kMonday,
     {"mar"}},
    {"custom_keeps_the_whole_end_day",
     {{"before", local(2025, 2, 28, 23, 59)},
      {"first", local(2025, 3, 1, 0, 0)},
      {"last_minute", local(2025, 3, 3, 23, 59)},
      {"after", local(2025, 3, 4, 0, 0)}},
     [](RegisterFilter& f) {
         // Both days belong to the range: 00:00 on the 1st and 23:59 on the 3rd pass, 00:00 on the
         // 4th does not.
         f.customStart = QDate(2025, 3, 1);
         f.customEnd = QDate(2025, 3, 3);
     },
     kMonday,
     {"last_minute", "first"}},
    {"custom_end_day_of_25_hours_kept_to_its_last_hour",
     {{"late", local(2025, 10, 26, 23, 30)}, {"next", local(2025, 10, 27, 0, 0)}},
     [](RegisterFilter& f) {
         // The end has to be the start of the 27th. Midnight of the 26th plus 24 hours is 23:00 on
         // that long day, which would lose the document of 23:30.
         f.customStart = QDate(2025, 10, 25);
         f.customEnd = QDate(2025, 10, 26);
     },
     kMonday,
     {"late"}},
    {"custom_applies_with_the_period",
     {{"in_both", local(2025, 3, 10, 8)}, {"only_custom", local(2025, 3, 9, 8)}},
     [](RegisterFilter& f) {
         // Period and custom range must both hold: 9 March lies inside the range but is not today.
         f.period = Period::Today;
         f.customStart = QDate(2025, 3, 1);
         f.customEnd = QDate(2025, 3, 31);
     },
     kMonday,
     {"in_both"}},
    {"custom_needs_both_ends",
     {{"a", local(2020, 1, 1)}},
     [](RegisterFilter& f) { f.customStart = QDate(2025, 3, 1); },
     kMonday,
     {"a"}},
    {"conflict_waits_under_pending",
     {{"conflict", kMonday, 1, 1, "cash", "conflict"},
      {"pending", kMonday, 1, 1, "cash", "pending"},
      {"failed", kMonday, 1, 1, "cash", "failed"},
      {"synced", kMonday}},
     [](RegisterFilter& f) { f.sync = SyncState::Pending; },
     kMonday,
     {"conflict", "pending"}},
    {"failed_is_exact",
     {{"conflict", kMonday, 1, 1, "cash", "conflict"}, {"failed", kMonday, 1, 1, "cash", "failed"}},
     [](RegisterFilter& f) { f.sync = SyncState::Failed; },
     kMonday,
     {"failed"}},
    {"method_is_exact",
     {{"cash", kMonday}, {"credit", kMonday, 1, 0, "credit"}, {"mixed", kMonday, 1, 1, "mixed"}},
     [](RegisterFilter& f) { f.method = u("credit"); },
     kMonday,
     {"credit"}},
    {"highest_first",
     {{"small", local(2025, 3, 3), 100},
      {"big", local(2025, 3, 2), 900},
      {"mid", local(2025, 3, 1), 500}},
     [](RegisterFilter& f) { f.sort = SortOrder::Highest; },
     kMonday,
     {"big", "mid", "small"}},
    {"lowest_first_ties_as_received",
     {{"t1", local(2025, 3, 3), 100},
      {"big", local(2025, 3, 2), 900},
      {"t2", local(2025, 3, 1), 100}},
     [](RegisterFilter& f) { f.sort = SortOrder::Lowest; },
     kMonday,
     {"t1", "t2", "big"}},
    {"oldest_first",
     {{"c", local(2025, 3, 3)}, {"b", local(2025, 3, 2)}, {"a", local(2025, 3, 1)}},
     [](RegisterFilter& f) { f.sort = SortOrder::Oldest; },
     kMonday,
     {"a", "b", "c"}},
};

class RegisterFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(RegisterFilterTest, KeepsAndOrders) {
    RegisterFilter filter;
    GetParam().set(filter);
    // Comparing lists checks the order as well as the members.
    EXPECT_EQ(idsPassing(GetParam().docs, filter, GetParam().now), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegisterFilterTest, ::testing::ValuesIn(kFilterCases), byName);

struct PageCase {
    const char* name;
    // The page is counted from 0 here, while the written texts count from 1.
    int count, page, pageSize;
    // Page, number of pages, first row and end, where the end is one past the last row: {1, 2, 25,
    // 26} holds the single row at position 25.
    PageWindow expected;
    const char* range;
    const char* pageLine;
};

// An empty list still has one page. With 25 rows at 25 a page there is one page, so a request for
// page 1 falls back to 0. With 120 rows at 50 there are three, so 9 becomes 2 and shows positions
// 100 to 119.
const PageCase kPageCases[] = {
    {"empty", 0, 0, 25, {0, 1, 0, 0}, "عرض 0–0 من 0", "الصفحة 1 من 1"},
    {"second_page", 26, 1, 25, {1, 2, 25, 26}, "عرض 26–26 من 26", "الصفحة 2 من 2"},
    {"shrunk_list_back_to_first", 25, 1, 25, {0, 1, 0, 25}, "عرض 1–25 من 25", "الصفحة 1 من 1"},
    {"clamped_to_the_last", 120, 9, 50, {2, 3, 100, 120}, "عرض 101–120 من 120", "الصفحة 3 من 3"},
};

class RegisterPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(RegisterPageTest, ClampsAndWrites) {
    const PageCase& c = GetParam();
    const PageWindow w = pageWindow(c.count, c.page, c.pageSize);
    EXPECT_EQ(std::tie(w.page, w.pages, w.first, w.end),
              std::tie(c.expected.page, c.expected.pages, c.expected.first, c.expected.end));
    // The texts take the clamped window, not the page that was asked for.
    EXPECT_EQ(rangeText(w, c.count), u(c.range));
    EXPECT_EQ(pageText(w), u(c.pageLine));
}

INSTANTIATE_TEST_SUITE_P(Cases, RegisterPageTest, ::testing::ValuesIn(kPageCases), byName);

TEST(RegisterShownNumber, CountsFromTheOldestAndStaysWhenANewDocumentArrives) {
    // Rows stand newest first, and the oldest gets number 1. The counter runs on across the new
    // year: b is 000002 although it is the first document of 2025, and just the year in the text
    // comes from the document's date.
    std::vector<LocalDocument> rows{row({"b", local(2025, 1, 2)}), row({"a", local(2024, 12, 31)})};
    const RegisterIndex before(rows, {});
    EXPECT_EQ(before.shownNumber(0), u("SAL-2025-000002"));
    EXPECT_EQ(before.shownNumber(1), u("SAL-2024-000001"));
    // The new row pushes b from position 0 to 1 and a from 1 to 2, so the checks below look them
    // up by id. Their numbers hold because c is newer and takes 3.
    rows.insert(rows.begin(), row({"c", local(2025, 1, 3)}));
    const RegisterIndex after(rows, {});
    EXPECT_EQ(after.shownNumber(0), u("SAL-2025-000003"));
    EXPECT_EQ(after.shownNumber(after.positionOf(u("b"))), u("SAL-2025-000002"));
    EXPECT_EQ(after.shownNumber(after.positionOf(u("a"))), u("SAL-2024-000001"));
}

TEST(RegisterShownNumber, PurchasesAndLongCounters) {
    LocalDocument d = row({"p", local(2025, 6, 1)});
    d.documentType = u("purchase");
    // The counter is padded to six digits but never cut, so 1234567 is written in full.
    EXPECT_EQ(shownNumber(d, 42), u("PUR-2025-000042"));
    EXPECT_EQ(shownNumber(d, 1234567), u("PUR-2025-1234567"));
    // A return shares the SAL prefix with sales.
    d.documentType = u("sale_return");
    EXPECT_EQ(shownNumber(d, 7), u("SAL-2025-000007"));
}

TEST(RegisterDateTime, TwelveHourClockWithMorningAndEveningMarks) {
    // Hour 0 is written as 12 with the morning mark, and noon as 12 with the evening mark. In July
    // local time is three hours ahead of UTC, so the last check also moves to the next day.
    EXPECT_EQ(registerDateTime(local(2025, 3, 9, 0, 5)), u("09/03/2025 — 12:05 ص"));
    EXPECT_EQ(registerDateTime(local(2025, 3, 9, 14, 5)), u("09/03/2025 — 02:05 م"));
    EXPECT_EQ(registerDateTime(local(2025, 3, 9, 12, 0)), u("09/03/2025 — 12:00 م"));
    // A stored UTC time is shown in local time.
    EXPECT_EQ(registerDateTime(QDateTime(QDate(2025, 7, 1), QTime(22, 30), Qt::UTC)),
              u("02/07/2025 — 01:30 ص"));
}

TEST(RegisterTags, PaymentAndSync) {
    // A zero total with nothing paid is tagged as paid, although the Unpaid filter lists it too. A
    // single minor unit out of 100 is enough for the partial tag.
    EXPECT_EQ(paymentTag(row({"z", kMonday, 0, 0})), (Tag{u("مدفوعة"), Tone::Green}));
    EXPECT_EQ(paymentTag(row({"u", kMonday, 100, 0})), (Tag{u("غير مدفوعة"), Tone::Red}));
    EXPECT_EQ(paymentTag(row({"p", kMonday, 100, 1})), (Tag{u("دفع جزئي"), Tone::Amber}));
    // Tag and filter differ on a conflict: the tag words it as a failure, while the filter lists
    // it under Pending.
    EXPECT_EQ(syncTag(u("conflict")), (Tag{u("فشل — أعد المحاولة"), Tone::Red}));
    EXPECT_EQ(syncTag(u("pending")), (Tag{u("بانتظار الإنترنت"), Tone::Amber}));
}

TEST(RegisterSummary, SumsEveryPageAndTruncatesTheAverage) {
    std::vector<LocalDocument> rows{row({"a", kMonday, 1000, 1000}), row({"b", kMonday, 1001, 0}),
                                    row({"c", kMonday, 1, 1})};
    const RegisterIndex index(rows, {});
    // The three totals add up to 2002 and the paid amounts to 1001. 2002 / 3 is 667.33, cut to
    // 667.
    const RegisterSummary s = summarize(index, {0, 1, 2});
    EXPECT_EQ(std::tie(s.totalMinor, s.paidMinor, s.remainingMinor, s.averageMinor, s.count),
              std::make_tuple(int64_t(2002), int64_t(1001), int64_t(1001), int64_t(667), 3));
    // With no rows there is nothing to divide by, so the average must come out as 0.
    EXPECT_EQ(summarize(index, {}).averageMinor, 0);
}

TEST(RegisterPlainAmount, TwoDecimalsAndSign) {
    EXPECT_EQ(plainAmount(1250), u("12.50"));
    // The whole part is 0 and carries no sign of its own, so the minus has to be written
    // separately.
    EXPECT_EQ(plainAmount(-5), u("-0.05"));
    // The lowest int64_t has no positive counterpart: negating it to get at the digits would
    // overflow.
    EXPECT_EQ(plainAmount(std::numeric_limits<int64_t>::min()), u("-92233720368547758.08"));
}

}  // namespace
}  // namespace tavro::documents
