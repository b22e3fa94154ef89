/*
 * Checks two ways of writing a QDateTime: a short form that prints the fields the value already
 * carries, and a long form that converts to local time first. The parameterized fixtures derive
 * from the one that pins the process to a known time zone, because the long form depends on it.
 * The last test swaps the process-wide default locale and puts it back, so that later tests are
 * not affected.
 */
#include "core/text/date_time_text.h"
#include "support/case_names.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace tavro {
namespace {

using test::byName;
using test::PrintTo;

// Jerusalem is UTC+2 in winter and UTC+3 in summer; it leaves summer time at 02:00 on
// 27 October 2024 and enters it at 02:00 on 29 March 2024.
class JerusalemTime : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both steps must come before a local time is computed: the first changes the environment,
        // and tzset() makes the C library take up the new zone.
        qputenv("TZ", "Asia/Jerusalem");
        tzset();
    }
    static QDateTime local(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
    }
    static QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    }
};

struct DateTimeCase {
    const char* name;
    QDateTime time;
    const char* text;
};

class DateTimeTextTest : public JerusalemTime,
                         public ::testing::WithParamInterface<DateTimeCase> {};

TEST_P(DateTimeTextTest, WritesTheTimesOwnFields) {
    EXPECT_EQ(dateTimeText(GetParam().time), QString::fromUtf8(GetParam().text));
}

QDateTime at(int y, int mo, int d, int h, int mi, Qt::TimeSpec spec, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), spec);
}

// Built before any SetUp() sets TZ, so the rows rest on wall-clock fields, not on an instant.
// Seconds are cut, not rounded: 23:59:59.999 stays 23:59 instead of moving into the next day.
const DateTimeCase kDateTimes[] = {
    {"FifthOfMarchPadsDayMonthAndHour", at(2024, 3, 5, 9, 7, Qt::LocalTime), "05/03/2024 09:07"},
    {"ChristmasAfternoon", at(2024, 12, 25, 14, 30, Qt::LocalTime), "25/12/2024 14:30"},
    {"Midnight", at(2025, 1, 1, 0, 0, Qt::LocalTime), "01/01/2025 00:00"},
    {"LastMinuteDropsSeconds", at(2024, 12, 31, 23, 59, Qt::LocalTime, 59, 999),
     "31/12/2024 23:59"},
    {"UtcKeepsUtcFields", at(2024, 7, 1, 22, 30, Qt::UTC), "01/07/2024 22:30"},
    {"ShortYearIsNotPadded", at(987, 6, 4, 3, 2, Qt::UTC), "04/06/987 03:02"},
    {"InvalidIsEmpty", QDateTime(), ""},
};

INSTANTIATE_TEST_SUITE_P(Times, DateTimeTextTest, ::testing::ValuesIn(kDateTimes), byName);

TEST_F(JerusalemTime, OneInstantGivesTheFieldsOfTheZoneItIsPassedIn) {
    // 22:30 UTC is 01:30 the next day at UTC+3, 17:30 at UTC-5 and 07:30 the next day in Tokyo at
    // UTC+9.
    const QDateTime instant = utc(2024, 7, 1, 22, 30);
    EXPECT_EQ(dateTimeText(instant), QStringLiteral("01/07/2024 22:30"));
    EXPECT_EQ(dateTimeText(instant.toLocalTime()), QStringLiteral("02/07/2024 01:30"));
    EXPECT_EQ(dateTimeText(instant.toOffsetFromUtc(-5 * 3600)), QStringLiteral("01/07/2024 17:30"));
    EXPECT_EQ(dateTimeText(instant.toTimeZone(QTimeZone("Asia/Tokyo"))),
              QStringLiteral("02/07/2024 07:30"));
}

TEST_F(JerusalemTime, LongFormConvertsToLocalTimeWithMilliseconds) {
    EXPECT_EQ(longLocalTimeText(utc(2024, 1, 15, 10, 5, 6, 789)),
              QStringLiteral("2024-01-15 12:05:06.789"));
    EXPECT_EQ(longLocalTimeText(utc(2024, 7, 1, 10, 5)), QStringLiteral("2024-07-01 13:05:00.000"));
    EXPECT_EQ(longLocalTimeText(local(2024, 3, 5, 9, 7, 8, 40)),
              QStringLiteral("2024-03-05 09:07:08.040"));
    // The long form pads the year to four digits, unlike the short one.
    EXPECT_EQ(longLocalTimeText(local(99, 5, 6, 7, 8, 9)),
              QStringLiteral("0099-05-06 07:08:09.000"));
    EXPECT_EQ(longLocalTimeText(QDateTime()), QString());
}

// In autumn 22:30 UTC plus three hours and 23:30 UTC plus two both give 01:30, so one offset for
// the whole day would fail here.
TEST_F(JerusalemTime, LongFormFollowsTheOffsetOfEachInstantAcrossSummerTime) {
    // Autumn: two instants an hour apart share the wall time 01:30.
    EXPECT_EQ(longLocalTimeText(utc(2024, 10, 26, 22, 30)),
              QStringLiteral("2024-10-27 01:30:00.000"));
    EXPECT_EQ(longLocalTimeText(utc(2024, 10, 26, 23, 30)),
              QStringLiteral("2024-10-27 01:30:00.000"));
    // Spring: one minute jumps from 01:59 to 03:00.
    EXPECT_EQ(longLocalTimeText(utc(2024, 3, 28, 23, 59)),
              QStringLiteral("2024-03-29 01:59:00.000"));
    EXPECT_EQ(longLocalTimeText(utc(2024, 3, 29, 0, 0)), QStringLiteral("2024-03-29 03:00:00.000"));
}

struct MicrosCase {
    const char* name;
    int64_t micros;
    const char* text;
};

// Without LL the product would be computed as int and overflow.
constexpr int64_t kJulyFirst = 1719828306LL * 1000000;  // 2024-07-01 10:05:06 UTC

// The fraction has three digits when the microseconds divide by 1000, otherwise six. Before the
// epoch the split rounds down: -1 is second -1 plus 999999 microseconds, which reads
// 01:59:59.999999 at UTC+2.
const MicrosCase kMicros[] = {
    {"WholeSecondsShowThreeZeros", kJulyFirst, "2024-07-01 13:05:06.000"},
    {"MillisecondsOnlyShowThreeDigits", kJulyFirst + 123000, "2024-07-01 13:05:06.123"},
    {"MicrosecondsShowSixDigits", kJulyFirst + 123456, "2024-07-01 13:05:06.123456"},
    {"OneMicrosecond", kJulyFirst + 1, "2024-07-01 13:05:06.000001"},
    {"LastMicrosecondBeforeTheEpoch", -1, "1970-01-01 01:59:59.999999"},
    {"LastMillisecondBeforeTheEpoch", -1000, "1970-01-01 01:59:59.999"},
};

class LongMicrosTextTest : public JerusalemTime,
                           public ::testing::WithParamInterface<MicrosCase> {};

TEST_P(LongMicrosTextTest, WritesLocalTimeWithItsFraction) {
    EXPECT_EQ(longLocalTimeTextFromMicros(GetParam().micros), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Micros, LongMicrosTextTest, ::testing::ValuesIn(kMicros), byName);

TEST_F(JerusalemTime, TextsIgnoreTheDefaultLocale) {
    // A default-constructed QLocale takes the current default, which the last line restores; the
    // EXPECT macros do not return early, so that line is reached after a mismatch too.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(dateTimeText(local(2024, 3, 5, 9, 7)), QStringLiteral("05/03/2024 09:07"));
    EXPECT_EQ(longLocalTimeTextFromMicros(kJulyFirst + 123456),
              QStringLiteral("2024-07-01 13:05:06.123456"));
    QLocale::setDefault(before);
}

}  // namespace
}  // namespace tavro
