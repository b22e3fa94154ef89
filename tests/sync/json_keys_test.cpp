/*
 * Checks how sync payload values are read from JSON and how times are written for a push. Dates
 * have a lenient reader that gives none for bad input and a strict one that throws, and both are
 * held against the same microsecond parser. Round trips then cover the forms the program itself
 * writes, and further tests fix the exact error texts, the handling of null or absent keys and the
 * bounds on amounts and quantities. Times without a zone are expected as Asia/Jerusalem local
 * time, so the expected numbers hold only when the tests run in that zone.
 */
#include "sync_fixture.h"

#include "core/sync/json_keys.h"
#include "core/text/iso_time.h"
#include "core/text/typed_date.h"

namespace tavro::test {
namespace {

// One text for the date parser. The name becomes part of the test name, so it must stay unique
// after blanks and hyphens turn into underscores.
struct DateCase {
    const char* name;
    QString text;
    std::optional<int64_t> micros;  // none: not a time
};
TAVRO_PRINT_CASE(DateCase)

// 2024-03-10T10:15:30 in Asia/Jerusalem (winter, +02:00) is 08:15:30 UTC.
constexpr int64_t kWinter = 1710058530000000;
// 2024-07-01T12:00:00 in Asia/Jerusalem (summer, +03:00) is 09:00:00 UTC.
constexpr int64_t kSummer = 1719824400000000;

class DateParserTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateParserTest, ReadsIsoTextWithAZoneOrAsLocalTime) {
    const DateCase& c = GetParam();
    EXPECT_EQ(sync::keys::parseIsoMicros(c.text), c.micros);
    // The lenient reader agrees, at millisecond precision; it never throws.
    const auto lenient = sync::keys::date(Json(c.text.toStdString()));
    // Both readers must agree on what is a time at all, not just on its value.
    EXPECT_EQ(lenient.has_value(), c.micros.has_value());
    if (lenient && c.micros) {
        // QDateTime holds milliseconds, so the expected value is divided down: a fraction of
        // .123456 keeps 123 ms.
        EXPECT_EQ(lenient->toMSecsSinceEpoch(), *c.micros / 1000);
    }
    // The strict reader of a required key fails where the lenient one gives none.
    const Json object{{"at", c.text.toStdString()}};
    if (c.micros) {
        EXPECT_EQ(sync::keys::requiredDate(object, "at").toMSecsSinceEpoch(), *c.micros / 1000);
    } else {
        EXPECT_THROW(sync::keys::requiredDate(object, "at"), FormatException);
    }
}

// The offset cases all name the instant 08:15:30 UTC: 11:15:30+03:00 takes off three hours,
// 03:15:30-05 adds five. Digits after the point are a decimal fraction, so .25 is 250000
// microseconds, and those past the sixth are cut, not rounded. A bare date is local midnight,
// 22:00 UTC of the day before in winter.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateParserTest,
    ::testing::Values(
        DateCase{"local winter", QStringLiteral("2024-03-10T10:15:30"), kWinter},
        DateCase{"local winter with fraction", QStringLiteral("2024-03-10T10:15:30.000"), kWinter},
        DateCase{"local summer", QStringLiteral("2024-07-01T12:00:00.000"), kSummer},
        DateCase{"blank separator", QStringLiteral("2024-07-01 12:00:00"), kSummer},
        DateCase{"minutes only", QStringLiteral("2024-07-01T12:00"), kSummer},
        DateCase{"utc", QStringLiteral("2024-03-10T08:15:30Z"), kWinter},
        DateCase{"utc lower-case z", QStringLiteral("2024-03-10T08:15:30z"), kWinter},
        DateCase{"microseconds", QStringLiteral("2024-03-10T08:15:30.123456Z"), kWinter + 123456},
        DateCase{"milliseconds", QStringLiteral("2024-03-10T08:15:30.25Z"), kWinter + 250000},
        DateCase{"nanoseconds cut", QStringLiteral("2024-03-10T08:15:30.123456789Z"),
                 kWinter + 123456},
        DateCase{"offset", QStringLiteral("2024-03-10T11:15:30+03:00"), kWinter},
        DateCase{"offset without colon", QStringLiteral("2024-03-10T11:15:30+0300"), kWinter},
        DateCase{"negative offset", QStringLiteral("2024-03-10T03:15:30-05"), kWinter},
        DateCase{"date only is local midnight", QStringLiteral("2024-03-10"), 1710021600000000},
        DateCase{"leap day", QStringLiteral("2024-02-29T00:00:00Z"), 1709164800000000},
        DateCase{"not a leap day", QStringLiteral("2023-02-29T00:00:00Z"), std::nullopt},
        DateCase{"month 13", QStringLiteral("2024-13-01T00:00:00Z"), std::nullopt},
        DateCase{"hour 24", QStringLiteral("2024-03-10T24:00:00Z"), std::nullopt},
        DateCase{"minute 60", QStringLiteral("2024-03-10T10:60:00"), std::nullopt},
        DateCase{"offset hour 24", QStringLiteral("2024-03-10T10:00:00+24:00"), std::nullopt},
        DateCase{"zone on a date", QStringLiteral("2024-03-10Z"), std::nullopt},
        DateCase{"trailing text", QStringLiteral("2024-03-10T10:15:30 tomorrow"), std::nullopt},
        DateCase{"word", QStringLiteral("yesterday"), std::nullopt},
        DateCase{"empty", QString(), std::nullopt}),
    [](const auto& info) {
        // GoogleTest does not accept blanks or hyphens in a test name, so both become underscores.
        QString name = QString::fromLatin1(info.param.name);
        name.replace(u' ', u'_').replace(u'-', u'_');
        return name.toStdString();
    });

// Every form in which the program writes a time into a payload reads back as that time: the
// UTC text an operation writes, the local text of a time read back from the database, with
// and without microseconds, across the typed years and their daylight-saving changes.
TEST(JsonKeysTest, EveryFormTheProgramWritesReadsBack) {
    std::vector<QDateTime> instants;
    // Six years, months and days around the clock changes, with the hours 0 to 3 where a change
    // falls. The time of 30 minutes, 15 seconds and 250 ms makes a lost minute, second or fraction
    // show.
    for (int year : {text::kFirstTypedYear, 1948, 1970, 2024, 2100, text::kLastTypedYear})
        for (int month : {1, 3, 4, 7, 10, 12})
            for (int day : {1, 27, 28, 29, 30})
                for (int hour : {0, 1, 2, 3, 23})
                    instants.emplace_back(QDate(year, month, day), QTime(hour, 30, 15, 250),
                                          Qt::LocalTime);
    for (const QDateTime& local : instants) {
        if (!local.isValid()) continue;  // a local time that does not exist is never written
        // Adds 123 microseconds, which a QDateTime cannot hold, so the UTC text is tested at full
        // precision. The local text is made from the QDateTime and lacks them, which is why it is
        // compared with micros - 123 below.
        const int64_t micros = local.toMSecsSinceEpoch() * 1000 + 123;
        const QString utc = text::isoUtc(micros);
        const QString held = text::isoText(local);
        EXPECT_EQ(sync::keys::parseIsoMicros(utc), micros) << utc.toStdString();
        EXPECT_EQ(sync::keys::parseIsoMicros(text::isoUtc(micros - 123)), micros - 123)
            << utc.toStdString();
        // A local text of an hour that comes twice may read as either; it must still read.
        const auto back = sync::keys::parseIsoMicros(held);
        ASSERT_TRUE(back) << held.toStdString();
        // Allows one hour in microseconds, the distance between the two readings of a repeated
        // local hour.
        EXPECT_LE(std::abs(*back - (micros - 123)), int64_t{3600} * 1000000) << held.toStdString();
        EXPECT_TRUE(sync::keys::date(Json(held.toStdString()))) << held.toStdString();
    }
}

TEST(JsonKeysTest, LenientDatesIgnoreWhatIsNoText) {
    // Values of another type give none instead of throwing, even the number 5, which is not taken
    // as a timestamp.
    for (const Json& value : {Json(nullptr), Json(5), Json(true), Json::object(), Json::array()})
        EXPECT_FALSE(sync::keys::date(value)) << value.dump();
    // A key that holds null and a key that is absent must read alike.
    const Json object{{"nothing", nullptr}};
    EXPECT_FALSE(sync::keys::optionalDate(object, "nothing"));
    EXPECT_FALSE(sync::keys::optionalDate(object, "absent"));
}

TEST(JsonKeysTest, RequiredKeysNeedTheirType) {
    // One key for each JSON type, so a reader can be pointed at the wrong one. The value of "big"
    // is 2^64 - 1, an integer in JSON but too large for int64_t.
    const Json o = Json::parse(
        R"({"t":"x","i":7,"big":18446744073709551615,"f":1.5,"b":true,"a":[],"o":{},"n":null})");
    EXPECT_EQ(sync::keys::text(o, "t"), QStringLiteral("x"));
    EXPECT_EQ(sync::keys::integer(o, "i"), 7);
    EXPECT_TRUE(sync::keys::boolean(o, "b"));
    EXPECT_TRUE(sync::keys::array(o, "a").is_array());
    EXPECT_TRUE(sync::keys::object(o, "o").is_object());
    // The expected error is the whole message, key name included, since that is what tells which
    // value of a payload was wrong.
    struct Case {
        const char* name;
        std::function<void()> read;
        QString error;
    };
    const Case cases[] = {
        {"missing text", [&] { sync::keys::text(o, "zz"); },
         QStringLiteral("The key \"zz\" must hold a text.")},
        {"number as text", [&] { sync::keys::text(o, "i"); },
         QStringLiteral("The key \"i\" must hold a text.")},
        {"float as integer", [&] { sync::keys::integer(o, "f"); },
         QStringLiteral("The key \"f\" must hold an integer.")},
        {"too big an integer", [&] { sync::keys::integer(o, "big"); },
         QStringLiteral("The key \"big\" must hold an integer.")},
        {"text as integer", [&] { sync::keys::integer(o, "t"); },
         QStringLiteral("The key \"t\" must hold an integer.")},
        {"null as boolean", [&] { sync::keys::boolean(o, "n"); },
         QStringLiteral("The key \"n\" must hold true or false.")},
        {"object as array", [&] { sync::keys::array(o, "o"); },
         QStringLiteral("The key \"o\" must hold an array.")},
        {"array as object", [&] { sync::keys::object(o, "a"); },
         QStringLiteral("The key \"a\" must hold an object.")},
        {"optional of the wrong type", [&] { sync::keys::optionalInteger(o, "t"); },
         QStringLiteral("The key \"t\" must hold an integer or null.")},
    };
    for (const Case& c : cases) {
        try {
            c.read();
            // Records the failure and goes on, so one reader that does not throw does not hide the
            // cases after it. An exception of another type is not caught here and fails the test.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const FormatException& e) {
            EXPECT_EQ(e.text(), c.error) << c.name;
        }
    }
    // Optional readers take null and absent as none; a value of the wrong type is still an error,
    // as the last case above shows.
    EXPECT_EQ(sync::keys::optionalText(o, "n"), std::nullopt);
    EXPECT_EQ(sync::keys::optionalInteger(o, "absent"), std::nullopt);
    EXPECT_EQ(sync::keys::optionalBoolean(o, "b"), std::optional<bool>(true));
}

TEST(JsonKeysTest, ThePushSendsLocalTimeWithMillisecondsAndNoZone) {
    // The input is 08:15:30 in UTC and the text says 10:15:30, so the time is converted to local
    // time and not just stripped of its zone. The three zeros are written even when there are no
    // milliseconds.
    EXPECT_EQ(
        sync::keys::localIsoText(QDateTime::fromMSecsSinceEpoch(kWinter / 1000, QTimeZone::utc())),
        QStringLiteral("2024-03-10T10:15:30.000"));
    EXPECT_EQ(sync::keys::localIsoText(QDateTime::fromMSecsSinceEpoch(kSummer / 1000)),
              QStringLiteral("2024-07-01T12:00:00.000"));
}

// A key with a value, and whether the readers accept the pair; the key matters because the bound
// depends on it.
struct BoundCase {
    const char* name;
    const char* key;
    int64_t value;
    bool accepted;
};
TAVRO_PRINT_CASE(BoundCase)

class BoundedIntegerTest : public ::testing::TestWithParam<BoundCase> {};

// A pulled amount or quantity beyond the bounds is refused as a malformed change, so that no
// sum of the figures can leave 64 bits; other integers are read as they are.
TEST_P(BoundedIntegerTest, RefusesAmountsAndQuantitiesBeyondTheBounds) {
    const BoundCase& c = GetParam();
    const Json object{{c.key, c.value}};
    if (c.accepted) {
        // An accepted value comes back unchanged: the readers refuse or pass, they never clamp.
        EXPECT_EQ(sync::keys::integer(object, c.key), c.value);
        EXPECT_EQ(sync::keys::optionalInteger(object, c.key), c.value);
    } else {
        // The optional reader must refuse as well; giving none would let a malformed amount pass
        // as an absent one.
        EXPECT_THROW(sync::keys::integer(object, c.key), FormatException);
        EXPECT_THROW(sync::keys::optionalInteger(object, c.key), FormatException);
    }
}

// Each limit is tried at its last good value and one step beyond: 10000000000 passes for an amount
// and 10000000001 does not. The bounds hold for negative values too. 2^62 is refused as
// total_minor but accepted as version, so the key decides and not the size alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundedIntegerTest,
    ::testing::Values(BoundCase{"LargestAmount", "debit_minor", 10000000000, true},
                      BoundCase{"AmountPastIt", "debit_minor", 10000000001, false},
                      BoundCase{"TwoToThe62", "total_minor", int64_t{1} << 62, false},
                      BoundCase{"NegativeAmountPastIt", "amount_minor", -10000000001, false},
                      BoundCase{"LargestQuantity", "quantity_milli", -100000000, true},
                      BoundCase{"QuantityPastIt", "quantity_milli", 100000001, false},
                      BoundCase{"AVersionIsNoAmount", "version", int64_t{1} << 62, true}),
    byName);

}  // namespace
}  // namespace tavro::test
