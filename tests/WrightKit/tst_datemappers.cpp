/*
 * Checks how text and numbers become dates, how those dates are written on export, and how a date
 * is tested against a window such as the last three days. Most tests walk a table of named inputs
 * and expected results, where an empty FieldValue stands for no value. The fixture sets the ICU
 * default zone and locale before each test, and expected dates are built in the same zone,
 * Europe/Berlin. The export test also switches the TZ variable for its own duration. The last test
 * joins the steps in a chain, from text through a date to a truth value.
 */
#include "WrightKit/ValueMapperChain/valuemapperchain.h"

#include "ExifBridge/exifimage.h"

#include "printers.h"

#include <QTimeZone>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

using namespace WrightKit;

namespace {

// Every case runs in one fixed zone with a daylight-saving change, in a fixed locale.
class DateMappers : public ::testing::Test
{
protected:
    // Both defaults belong to the whole process, not to the fixture, and gtest calls this before
    // every test. That is what lets one test switch the locale to German without changing what
    // later tests read.
    void SetUp() override
    {
        // adoptDefault takes ownership of the zone that createTimeZone allocates, so nothing here
        // may delete it.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
        // ICU calls that take a status do nothing if it already holds a failure, so it has to
        // start as U_ZERO_ERROR.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }

    // Names its zone outright, so the result depends neither on the TZ variable nor on the ICU
    // default. The offset follows the date: berlin(2021, 3, 4) is at +01:00, berlin(2021, 7, 4,
    // 10, 30) at +02:00.
    static QDateTime berlin(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone("Europe/Berlin"));
    }
};

} // namespace

// Covers each kind of input: matching text gives a date, a date passes through, and numbers count
// as seconds since 1970. Text must match to its last character, and a truth value is not taken as
// the number 1. Numbers with no usable date, such as NaN, infinity or 1e300, give no value rather
// than a clamped date.
TEST_F(DateMappers, DateMapper)
{
    const DateMapper colons("yyyy:MM:dd");
    const DateMapper minutes("yyyy-MM-dd HH:mm");
    // Numbers are measured from this instant whatever the fixture's zone: -86400 is one day
    // earlier, and 1.5 is 1500 milliseconds later, so fractions survive.
    const QDateTime utcEpoch = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
    const struct
    {
        const char *name;
        // A reference, so the rows share the two mappers above, which must stay declared before
        // the table and outlive it.
        const DateMapper &mapper;
        FieldValue input;
        FieldValue expected;
    } cases[] = {
        {"pattern", colons, FieldValue("2021:03:04"), FieldValue(berlin(2021, 3, 4))},
        {"pattern with time", minutes, FieldValue("2021-07-04 10:30"),
         FieldValue(berlin(2021, 7, 4, 10, 30))},
        {"not a date", colons, FieldValue("abc"), FieldValue()},
        {"trailing text", colons, FieldValue("2021:03:04 and more"), FieldValue()},
        {"trailing character", colons, FieldValue("2021:03:04x"), FieldValue()},
        {"day that does not exist", colons, FieldValue("2021:02:30"), FieldValue()},
        {"empty text", colons, FieldValue(""), FieldValue()},
        {"none", colons, FieldValue(), FieldValue()},
        {"integer seconds", colons, FieldValue(qint64(0)), FieldValue(utcEpoch)},
        {"negative seconds", colons, FieldValue(qint64(-86400)), FieldValue(utcEpoch.addDays(-1))},
        {"fractional seconds", colons, FieldValue(1.5), FieldValue(utcEpoch.addMSecs(1500))},
        {"date passes", colons, FieldValue(berlin(2000, 1, 1, 5)),
         FieldValue(berlin(2000, 1, 1, 5))},
        {"truth value", colons, FieldValue(true), FieldValue()},
        {"list", colons, FieldValue(QStringList{"2021:03:04"}), FieldValue()},
        {"nan", colons, FieldValue(std::nan("")), FieldValue()},
        {"infinity", colons, FieldValue(std::numeric_limits<double>::infinity()), FieldValue()},
        {"huge integer", colons, FieldValue(std::numeric_limits<qint64>::max()), FieldValue()},
        {"huge double", colons, FieldValue(1e300), FieldValue()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const FieldValue got = c.mapper.map(c.input);
        EXPECT_EQ(got, c.expected) << got.description().toStdString();
    }
    // The text form shows the wall-clock time that was read.
    EXPECT_EQ(colons.map(FieldValue("2021:03:04")).description().toStdString(),
              "2021-03-04T00:00:00.000+01:00");
}

// A text reads the same on every row, and as the locale of the moment reads it.
TEST_F(DateMappers, RepeatedTextsFollowTheLocale)
{
    // MMMM stands for the full month name, which makes the result depend on the locale; the
    // all-digit patterns would not show a change of language.
    const DateMapper months("dd MMMM yyyy");
    const FieldValue english("05 March 2021"), german("05 März 2021");
    const FieldValue march5(berlin(2021, 3, 5));
    // One mapper reads a good and a bad text in turn, so neither result may leak into the next:
    // the German text has to fail on each pass and the English one has to go on working.
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(months.map(english), march5) << row;
        EXPECT_EQ(months.map(german), FieldValue()) << row;
    }
    // The mapper is deliberately not rebuilt after the switch. A locale fixed at construction, or
    // results remembered under the old locale, would fail the two checks that follow.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    EXPECT_EQ(months.map(german), march5);
    EXPECT_EQ(months.map(english), FieldValue());
}

// Qt's local time, which the export form writes in, set to the zone that the parse uses.
class LocalZone
{
public:
    // The old value is saved in the initializers, before the body overwrites it. tzset makes the C
    // library take up the new TZ.
    explicit LocalZone(const char *zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        // A variable that was unset must be removed again, since an empty TZ is not the same as
        // none.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // qgetenv returns an empty array both for an unset and for an empty variable, so m_old alone
    // could not tell the two apart.
    bool m_had;
    QByteArray m_old;
};

TEST_F(DateMappers, TextsReadAsTypedAndExportedAsRead)
{
    // Has to be a named object: a temporary would restore TZ at the end of this statement, before
    // any row ran. Export writes local time without an offset, so the New York row's 07:30 UTC
    // comes out as 08:30 in Berlin.
    const LocalZone zone("Europe/Berlin");
    const struct
    {
        const char *pattern;
        const char *text;
        const char *exported; // nullptr: no value
    } cases[] = {
        {"dd.MM.yyyy", "04.03.2021", "2021:03:04 00:00:00"},
        // Fewer digits than the pattern, as spreadsheets write them.
        {"dd.MM.yyyy", "4.3.2021", "2021:03:04 00:00:00"},
        {"yyyy-MM-dd HH:mm", "2021-3-4 9:05", "2021:03:04 09:05:00"},
        // Days and times that do not exist.
        {"dd.MM.yyyy", "30.02.2021", nullptr},
        {"dd.MM.yyyy", "29.02.2021", nullptr},
        {"dd.MM.yyyy", "29.02.2020", "2020:02:29 00:00:00"},
        {"dd.MM.yyyy", "32.01.2021", nullptr},
        {"dd.MM.yyyy", "4.13.2021", nullptr},
        {"yyyy-MM-dd HH:mm", "2021-03-04 23:60", nullptr},
        {"dd.MM.yyyy", "4.3.2021x", nullptr},
        // The spring-forward gap: 02:30 does not occur on the clock and moves on by the hour.
        {"yyyy-MM-dd'T'HH:mm:ss", "2021-03-28T02:30:00", "2021:03:28 03:30:00"},
        {"yyyy-MM-dd'T'HH:mm:ss", "2021-03-28T03:30:00", "2021:03:28 03:30:00"},
        // So does one in a zone that the text names (03:30 EDT, 07:30 UTC).
        {"yyyy-MM-dd HH:mm VV", "2021-03-14 02:30 America/New_York", "2021:03:14 08:30:00"},
        // Before the Gregorian reform the day is kept, on Gregorian rules throughout.
        {"dd.MM.yyyy", "12.10.1492", "1492:10:12 00:00:00"},
        {"dd.MM.yyyy", "5.10.1582", "1582:10:05 00:00:00"},
        {"dd.MM.yyyy", "29.02.1500", nullptr},
        // A two-digit year under "yyyy" reads as "yy" reads it; three or five digits are no
        // year.
        {"dd.MM.yyyy", "4.3.21", "2021:03:04 00:00:00"},
        {"dd.MM.yyyy", "04.03.21", "2021:03:04 00:00:00"},
        {"yyyy-MM-dd", "21-3-4", "2021:03:04 00:00:00"},
        {"dd.MM.yyyy HH:mm", "04.03.21 9:05", "2021:03:04 09:05:00"},
        {"dd.MM.yyyy", "04.03.99", "1999:03:04 00:00:00"},
        {"dd.MM.yyyy", "04.03.20210", nullptr},
        {"dd.MM.yyyy", "04.03.202", nullptr},
        {"yyyy-MM-dd", "202-3-4", nullptr},
        {"'Jahr' yyyy, dd.MM", "Jahr 21, 04.03", "2021:03:04 00:00:00"},
        // Digits that abut another number keep their widths.
        {"yyyyMMdd", "20210304", "2021:03:04 00:00:00"},
        {"dd.MM.yy", "04.03.21", "2021:03:04 00:00:00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.text);
        // A new mapper for each row, so no row can depend on what an earlier one parsed.
        const FieldValue date = DateMapper(c.pattern).map(FieldValue(c.text));
        if (!c.exported) {
            EXPECT_EQ(date, FieldValue()) << date.description().toStdString();
            continue;
        }
        // Records the failure and moves on, so one unreadable text does not hide the results of
        // the remaining rows.
        if (date.kind() != FieldValue::Kind::Date) {
            ADD_FAILURE() << "no date";
            continue;
        }
        const ExifBridge::ExifImage record({{"XMP:DateCreated", date}});
        EXPECT_EQ(record.exportDictionary().value("XMP:DateCreated"), FieldValue(c.exported));
    }
    // The old date is that day in the zone's local mean time, as Qt reckons it too.
    EXPECT_EQ(DateMapper("dd.MM.yyyy").map(FieldValue("12.10.1492")),
              FieldValue(berlin(1492, 10, 12)));
}

// Windows cover whole calendar units and include the current one to its end. Three days back from
// 10 June 09:00 opens at 7 June 00:00 and still holds 10 June 23:00; two hours on from 10:30 runs
// from 10:00 to the end of 12:59. An interval of 0 leaves just the current unit, and a negative
// one holds nothing, not even now. One month back from 31 March opens on 1 February.
TEST_F(DateMappers, Windows)
{
    using T = DateComparisonType;
    using U = DateComparisonComponent;
    const QDateTime tenth = berlin(2021, 6, 10, 9, 0);
    const QDateTime halfPast = berlin(2021, 6, 10, 10, 30);
    const struct
    {
        const char *name;
        DateComparison comparison;
        // The clock is passed in, so the results do not depend on when the test runs.
        QDateTime now;
        QDateTime date;
        bool inside;
    } cases[] = {
        {"last 3 days, boundary day",
         {T::isInTheLast, 3, U::day},
         tenth,
         berlin(2021, 6, 7, 0, 1),
         true},
        {"last 3 days, before boundary",
         {T::isInTheLast, 3, U::day},
         tenth,
         berlin(2021, 6, 6, 23, 59),
         false},
        {"last 3 days, later today",
         {T::isInTheLast, 3, U::day},
         tenth,
         berlin(2021, 6, 10, 23, 0),
         true},
        {"last 3 days, tomorrow",
         {T::isInTheLast, 3, U::day},
         tenth,
         berlin(2021, 6, 11, 0, 0),
         false},
        {"next 2 hours, start of hour",
         {T::isInTheNext, 2, U::hour},
         halfPast,
         berlin(2021, 6, 10, 10, 0),
         true},
        {"next 2 hours, end",
         {T::isInTheNext, 2, U::hour},
         halfPast,
         berlin(2021, 6, 10, 12, 59),
         true},
        {"next 2 hours, before",
         {T::isInTheNext, 2, U::hour},
         halfPast,
         berlin(2021, 6, 10, 9, 59),
         false},
        {"next 2 hours, after",
         {T::isInTheNext, 2, U::hour},
         halfPast,
         berlin(2021, 6, 10, 13, 0),
         false},
        {"today only, morning",
         {T::isInTheLast, 0, U::day},
         tenth,
         berlin(2021, 6, 10, 0, 0),
         true},
        {"today only, yesterday",
         {T::isInTheLast, 0, U::day},
         tenth,
         berlin(2021, 6, 9, 23, 59),
         false},
        {"negative last", {T::isInTheLast, -3, U::day}, tenth, berlin(2021, 6, 11), false},
        {"negative last, today", {T::isInTheLast, -3, U::day}, tenth, tenth, false},
        {"negative next", {T::isInTheNext, -3, U::day}, tenth, berlin(2021, 6, 8), false},
        {"negative next, today", {T::isInTheNext, -3, U::day}, tenth, tenth, false},
        {"month end to February",
         {T::isInTheLast, 1, U::month},
         berlin(2021, 3, 31, 12),
         berlin(2021, 2, 1),
         true},
        {"month end, January",
         {T::isInTheLast, 1, U::month},
         berlin(2021, 3, 31, 12),
         berlin(2021, 1, 31, 23, 59),
         false},
        {"next year, same year",
         {T::isInTheNext, 1, U::year},
         tenth,
         berlin(2022, 12, 31, 23),
         true},
        {"next year, year after", {T::isInTheNext, 1, U::year}, tenth, berlin(2023, 1, 1), false},
        {"last minute",
         {T::isInTheLast, 1, U::minute},
         berlin(2021, 6, 10, 9, 0, 30),
         berlin(2021, 6, 10, 8, 59, 0),
         true},
        {"last minute, before",
         {T::isInTheLast, 1, U::minute},
         berlin(2021, 6, 10, 9, 0, 30),
         berlin(2021, 6, 10, 8, 58, 59),
         false},
        // Out of every calendar's range: no boundary, so never inside, never a wrapped window.
        {"smallest interval",
         {T::isInTheLast, std::numeric_limits<qint64>::min(), U::day},
         tenth,
         tenth,
         false},
        {"largest interval",
         {T::isInTheNext, std::numeric_limits<qint64>::max(), U::minute},
         tenth,
         tenth.addDays(1),
         false},
        {"beyond 32 bits",
         {T::isInTheNext, 3000000000LL, U::minute},
         tenth,
         tenth.addDays(1),
         false},
        {"years beyond the calendar",
         {T::isInTheNext, 2000000000, U::year},
         tenth,
         tenth.addYears(1),
         false},
        {"months beyond the calendar",
         {T::isInTheLast, 2000000000, U::month},
         tenth,
         tenth.addYears(-1),
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.comparison.isInWindow(c.date, c.now), c.inside);
        // The mapper must agree with the comparison it wraps, giving false rather than no value
        // even where no boundary exists.
        EXPECT_EQ(DateComparisonMapper(c.comparison).map(FieldValue(c.date), c.now),
                  FieldValue(c.inside));
    }
}

// The boundary is the exact calendar step, before any widening to whole units. A month step is cut
// to the last day of a shorter month, so 31 March goes back to 28 February, or 29 in a leap year.
// From 27 March 12:00 one day keeps the clock time at 12:00, while 24 hours are elapsed time and
// land on 13:00, as the clocks go forward that night. Unlike the window, a negative interval is
// valid here and reverses the direction.
TEST_F(DateMappers, BoundaryDates)
{
    using T = DateComparisonType;
    using U = DateComparisonComponent;
    const struct
    {
        const char *name;
        DateComparison comparison;
        QDateTime reference;
        // nullopt means that the step leaves the range of the calendar, so there is no date to
        // compare with.
        std::optional<QDateTime> boundary;
    } cases[] = {
        {"month end",
         {T::isInTheLast, 1, U::month},
         berlin(2021, 3, 31, 12),
         berlin(2021, 2, 28, 12)},
        {"leap month end",
         {T::isInTheLast, 1, U::month},
         berlin(2024, 3, 31, 12),
         berlin(2024, 2, 29, 12)},
        {"carry into next year",
         {T::isInTheNext, 2, U::month},
         berlin(2021, 12, 15),
         berlin(2022, 2, 15)},
        {"across daylight saving",
         {T::isInTheNext, 1, U::day},
         berlin(2021, 3, 27, 12),
         berlin(2021, 3, 28, 12)},
        {"hours across daylight saving",
         {T::isInTheNext, 24, U::hour},
         berlin(2021, 3, 27, 12),
         berlin(2021, 3, 28, 13)},
        {"negative interval goes the other way",
         {T::isInTheLast, -2, U::day},
         berlin(2021, 6, 10),
         berlin(2021, 6, 12)},
        {"smallest interval",
         {T::isInTheLast, std::numeric_limits<qint64>::min(), U::day},
         berlin(2021, 6, 10),
         std::nullopt},
        {"years beyond the calendar",
         {T::isInTheNext, 2000000000, U::year},
         berlin(2021, 6, 10),
         std::nullopt},
        {"days beyond the calendar",
         {T::isInTheLast, 2147483647, U::day},
         berlin(2021, 6, 10),
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = c.comparison.boundaryDate(c.reference);
        // ASSERT rather than EXPECT: it ends the test on a mismatch, so a present result
        // guarantees that the expected one is present too and may be dereferenced below.
        ASSERT_EQ(got.has_value(), c.boundary.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.boundary) << got->toString(Qt::ISODate).toStdString();
        }
    }
}

// Text, an empty value and a number all give no value, not false: the comparison mapper does no
// conversion of its own, even for a text that looks like a date.
TEST_F(DateMappers, ComparisonMapperNeedsADate)
{
    const DateComparisonMapper mapper(DateComparisonType::isInTheLast, 3,
                                      DateComparisonComponent::day);
    EXPECT_EQ(mapper.map(FieldValue("2021-06-10")), FieldValue());
    EXPECT_EQ(mapper.map(FieldValue()), FieldValue());
    EXPECT_EQ(mapper.map(FieldValue(qint64(0))), FieldValue());
    // Without an injected clock it compares with the current time.
    EXPECT_EQ(mapper.map(FieldValue(QDateTime::currentDateTime())), FieldValue(true));
    EXPECT_EQ(mapper.map(FieldValue(QDateTime::currentDateTime().addDays(-30))), FieldValue(false));
    // A chain from text: read the date, then test it.
    const ValueMapperChain chain({DateMapper("yyyy-MM-dd"), mapper});
    EXPECT_EQ(chain.applied(FieldValue("1999-01-01")), FieldValue(false));
}
