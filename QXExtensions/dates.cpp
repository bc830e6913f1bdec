#include "dates.h"
#include "QXExtensions/icutext.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace QXExtensions {

namespace {

qint64 calendarDifference(const QDateTime &date, const QDateTime &from, UCalendarDateFields unit)
{
    if (!date.isValid() || !from.isValid())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    if (U_FAILURE(status) || !calendar)
        return 0;
    calendar->setTime(UDate(from.toMSecsSinceEpoch()), status);
    const int32_t difference =
        calendar->fieldDifference(UDate(date.toMSecsSinceEpoch()), unit, status);
    return U_SUCCESS(status) ? difference : 0;
}

// Hours and shorter units are elapsed time, whatever the calendar; counting them from the
// milliseconds also works beyond the 32-bit range of the calendar's answer.
qint64 elapsed(const QDateTime &date, const QDateTime &from, qint64 unitMSecs)
{
    if (!date.isValid() || !from.isValid())
        return 0;
    return (date.toMSecsSinceEpoch() - from.toMSecsSinceEpoch()) / unitMSecs;
}

} // namespace

QString defaultDateDescription(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1String(" +0000");
}

qint64 years(const QDateTime &date, const QDateTime &from)
{
    return calendarDifference(date, from, UCAL_YEAR);
}

qint64 months(const QDateTime &date, const QDateTime &from)
{
    return calendarDifference(date, from, UCAL_MONTH);
}

qint64 weeksOfMonth(const QDateTime &date, const QDateTime &from)
{
    return calendarDifference(date, from, UCAL_WEEK_OF_MONTH);
}

qint64 days(const QDateTime &date, const QDateTime &from)
{
    return calendarDifference(date, from, UCAL_DATE);
}

qint64 hours(const QDateTime &date, const QDateTime &from)
{
    return elapsed(date, from, 3600 * 1000);
}

qint64 minutes(const QDateTime &date, const QDateTime &from)
{
    return elapsed(date, from, 60 * 1000);
}

qint64 seconds(const QDateTime &date, const QDateTime &from)
{
    return elapsed(date, from, 1000);
}

DateFormatter::DateFormatter(QString pattern, QString localeName, QTimeZone timeZone)
    : m_pattern(std::move(pattern))
    , m_localeName(std::move(localeName))
    , m_timeZone(std::move(timeZone))
{
}

QString DateFormatter::string(const QDateTime &date) const
{
    if (!date.isValid())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = m_localeName.isEmpty()
                                   ? icu::Locale::getDefault()
                                   : icu::Locale(m_localeName.toUtf8().constData());
    icu::SimpleDateFormat format(Icu::alias(m_pattern), locale, status);
    if (U_FAILURE(status))
        return {};
    if (m_timeZone.isValid()) {
        icu::TimeZone *zone = icu::TimeZone::createTimeZone(
            icu::UnicodeString::fromUTF8(m_timeZone.id().constData()));
        // ICU knows region names but not Qt's fixed-offset names ("UTC+01:00").
        if (*zone == icu::TimeZone::getUnknown()) {
            delete zone;
            zone =
                new icu::SimpleTimeZone(m_timeZone.offsetFromUtc(date) * 1000,
                                        icu::UnicodeString::fromUTF8(m_timeZone.id().constData()));
        }
        format.adoptTimeZone(zone);
    }
    icu::UnicodeString out;
    format.format(UDate(date.toMSecsSinceEpoch()), out);
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

QString DateFormatter::stringFromNow() const
{
    return string(QDateTime::currentDateTime());
}

} // namespace QXExtensions
