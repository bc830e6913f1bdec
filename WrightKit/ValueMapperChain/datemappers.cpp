#include "datemappers.h"

#include "QXExtensions/icutext.h"

#include <QHash>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

namespace WrightKit {

using Platform::Decoded;
using Platform::DecodingError;
namespace Json = Platform::Json;

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// A date at an instant, shown with the offset of ICU's default time zone at that instant, so
// its text form reads as the user's wall-clock time.
std::optional<QDateTime> dateAt(qint64 ms)
{
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone->getOffset(UDate(ms), false, raw, dst, status);
    const int offsetSeconds = U_SUCCESS(status) ? (raw + dst) / 1000 : 0;
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offsetSeconds);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

UCalendarDateFields calendarField(DateComparisonComponent unit)
{
    switch (unit) {
    case DateComparisonComponent::minute:
        return UCAL_MINUTE;
    case DateComparisonComponent::hour:
        return UCAL_HOUR_OF_DAY;
    case DateComparisonComponent::day:
        return UCAL_DATE;
    case DateComparisonComponent::month:
        return UCAL_MONTH;
    case DateComparisonComponent::year:
        return UCAL_YEAR;
    }
    return UCAL_DATE;
}

std::unique_ptr<icu::Calendar> currentCalendar()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    if (U_FAILURE(status))
        return nullptr;
    return calendar;
}

// Orders two instants by their calendar fields down to `unit`, so dates in the same unit
// compare equal. Returns <0, 0 or >0; nullopt when the calendar cannot place an instant.
std::optional<int> compareAtGranularity(icu::Calendar &calendar, UDate a, UDate b,
                                        DateComparisonComponent unit)
{
    static constexpr UCalendarDateFields fields[] = {UCAL_EXTENDED_YEAR, UCAL_MONTH,
                                                     UCAL_IS_LEAP_MONTH, UCAL_DATE,
                                                     UCAL_HOUR_OF_DAY,   UCAL_MINUTE};
    int depth = 0;
    switch (unit) {
    case DateComparisonComponent::year:
        depth = 1;
        break;
    case DateComparisonComponent::month:
        depth = 3;
        break;
    case DateComparisonComponent::day:
        depth = 4;
        break;
    case DateComparisonComponent::hour:
        depth = 5;
        break;
    case DateComparisonComponent::minute:
        depth = 6;
        break;
    }
    int32_t va[6], vb[6];
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(a, status);
    for (int i = 0; i < depth; ++i)
        va[i] = calendar.get(fields[i], status);
    calendar.setTime(b, status);
    for (int i = 0; i < depth; ++i)
        vb[i] = calendar.get(fields[i], status);
    if (U_FAILURE(status))
        return std::nullopt;
    for (int i = 0; i < depth; ++i) {
        if (va[i] != vb[i])
            return va[i] < vb[i] ? -1 : 1;
    }
    return 0;
}

// Loose bounds on the length of `count` units in any ICU calendar, to tell a real sum from
// one that ICU pinned to its range or wrapped.
bool plausibleSpan(DateComparisonComponent unit, qint64 count, double spanMillis)
{
    constexpr double day = 86400000.0;
    double minUnit = 0, maxUnit = 0;
    switch (unit) {
    case DateComparisonComponent::minute:
        minUnit = maxUnit = 60000.0;
        break;
    case DateComparisonComponent::hour:
        minUnit = maxUnit = 3600000.0;
        break;
    case DateComparisonComponent::day:
        minUnit = maxUnit = day;
        break;
    case DateComparisonComponent::month:
        minUnit = 5 * day; // the short thirteenth month of some calendars
        maxUnit = 31 * day;
        break;
    case DateComparisonComponent::year:
        minUnit = 353 * day;
        maxUnit = 385 * day;
        break;
    }
    const double slack = 2 * day; // offset changes, skipped days
    const double n = double(count < 0 ? -count : count);
    const double span = std::abs(spanMillis);
    if (count == 0)
        return span == 0;
    if ((count > 0) != (spanMillis > 0))
        return false;
    return span >= n * minUnit - slack && span <= n * maxUnit + slack;
}

std::optional<QDateTime> dateAt(double millis)
{
    if (!std::isfinite(millis) || std::abs(millis) >= 9.2e18)
        return std::nullopt;
    return dateAt(qint64(std::llround(millis)));
}

} // namespace

QString rawValue(DateComparisonType type)
{
    return type == DateComparisonType::isInTheNext ? QStringLiteral("isInTheNext")
                                                   : QStringLiteral("isInTheLast");
}

QString rawValue(DateComparisonComponent unit)
{
    switch (unit) {
    case DateComparisonComponent::minute:
        return QStringLiteral("minute");
    case DateComparisonComponent::hour:
        return QStringLiteral("hour");
    case DateComparisonComponent::day:
        return QStringLiteral("day");
    case DateComparisonComponent::month:
        return QStringLiteral("month");
    case DateComparisonComponent::year:
        return QStringLiteral("year");
    }
    return {};
}

QList<DateComparisonType> allDateComparisonTypes()
{
    return {DateComparisonType::isInTheLast, DateComparisonType::isInTheNext};
}

QList<DateComparisonComponent> allDateComparisonComponents()
{
    return {DateComparisonComponent::minute, DateComparisonComponent::hour,
            DateComparisonComponent::day, DateComparisonComponent::month,
            DateComparisonComponent::year};
}

std::optional<DateComparisonType> dateComparisonTypeFromRawValue(const QString &raw)
{
    for (DateComparisonType t : allDateComparisonTypes()) {
        if (rawValue(t) == raw)
            return t;
    }
    return std::nullopt;
}

std::optional<DateComparisonComponent> dateComparisonComponentFromRawValue(const QString &raw)
{
    for (DateComparisonComponent c : allDateComparisonComponents()) {
        if (rawValue(c) == raw)
            return c;
    }
    return std::nullopt;
}

// ---- DateComparison

std::optional<QDateTime> DateComparison::boundaryDate(const QDateTime &reference) const
{
    if (!reference.isValid())
        return std::nullopt;
    // ICU adds 32-bit amounts; anything larger is outside every calendar's range anyway.
    constexpr qint64 limit = std::numeric_limits<int32_t>::max();
    if (interval > limit || interval < -limit)
        return std::nullopt;
    const qint64 amount = type == DateComparisonType::isInTheNext ? interval : -interval;

    std::unique_ptr<icu::Calendar> calendar = currentCalendar();
    if (!calendar)
        return std::nullopt;
    const UDate start = UDate(reference.toMSecsSinceEpoch());
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(start, status);
    calendar->add(calendarField(unit), int32_t(amount), status);
    const UDate end = calendar->getTime(status);
    if (U_FAILURE(status) || !plausibleSpan(unit, amount, end - start))
        return std::nullopt;
    return dateAt(end);
}

bool DateComparison::isInWindow(const QDateTime &date, const QDateTime &reference) const
{
    if (interval < 0 || !date.isValid())
        return false;
    const auto boundary = boundaryDate(reference);
    if (!boundary)
        return false;
    std::unique_ptr<icu::Calendar> calendar = currentCalendar();
    if (!calendar)
        return false;
    const UDate d = UDate(date.toMSecsSinceEpoch());
    const auto boundaryVsDate =
        compareAtGranularity(*calendar, UDate(boundary->toMSecsSinceEpoch()), d, unit);
    const auto referenceVsDate =
        compareAtGranularity(*calendar, UDate(reference.toMSecsSinceEpoch()), d, unit);
    if (!boundaryVsDate || !referenceVsDate)
        return false;
    if (type == DateComparisonType::isInTheLast)
        return *boundaryVsDate <= 0 && *referenceVsDate >= 0;
    return *referenceVsDate <= 0 && *boundaryVsDate >= 0;
}

QJsonObject DateComparison::toJson() const
{
    return {{QStringLiteral("type"), rawValue(type)},
            {QStringLiteral("interval"), interval},
            {QStringLiteral("unit"), rawValue(unit)}};
}

Decoded<DateComparison> DateComparison::fromJson(const QJsonValue &json, const QStringList &path)
{
    auto object = Json::object(json, path);
    if (!object)
        return std::unexpected(object.error());
    auto type = Json::string(*object, QStringLiteral("type"), path);
    if (!type)
        return std::unexpected(type.error());
    auto interval = Json::int64(*object, QStringLiteral("interval"), path);
    if (!interval)
        return std::unexpected(interval.error());
    auto unit = Json::string(*object, QStringLiteral("unit"), path);
    if (!unit)
        return std::unexpected(unit.error());
    const auto t = dateComparisonTypeFromRawValue(*type);
    if (!t) {
        return std::unexpected(DecodingError::dataCorrupted(
            path + QStringList{QStringLiteral("type")},
            QStringLiteral("Cannot initialize DateComparisonType from invalid String value %1")
                .arg(*type)));
    }
    const auto u = dateComparisonComponentFromRawValue(*unit);
    if (!u) {
        return std::unexpected(DecodingError::dataCorrupted(
            path + QStringList{QStringLiteral("unit")},
            QStringLiteral("Cannot initialize DateComparisonComponent from invalid String value %1")
                .arg(*unit)));
    }
    return DateComparison{*t, *interval, *u};
}

// ---- DateMapper

namespace {

// Where a pattern asks for a four-digit year ("yyyy") with no other number abutting it: its
// position in the pattern, outside quoted text; nothing when it asks for none.
std::optional<qsizetype> fourDigitYearAt(const QString &pattern)
{
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted || !isAsciiLetter(c))
            continue;
        qsizetype run = i;
        while (run < pattern.size() && pattern.at(run) == c)
            ++run;
        if (c == QLatin1Char('y')) {
            const bool alone = (i == 0 || !isAsciiLetter(pattern.at(i - 1))) &&
                               (run == pattern.size() || !isAsciiLetter(pattern.at(run)));
            if (run - i == 4 && alone)
                return i;
            return std::nullopt;
        }
        i = run - 1;
    }
    return std::nullopt;
}

} // namespace

// ICU formatters are costly to make and not safe to share between threads unguarded: one per
// mapper, behind a lock, remade when the default locale changes.
struct DateMapper::Parser
{
    std::mutex lock;
    std::string localeName;
    std::unique_ptr<icu::SimpleDateFormat> formatter;
    // Under a "yyyy" pattern, a year typed with two digits reads as "yy" reads it (ICU's
    // two-digit window), not as the first century: the pattern with "yy" in its place, and
    // the part before the year, which tells where the year's digits start.
    std::unique_ptr<icu::SimpleDateFormat> shortYear;
    std::unique_ptr<icu::SimpleDateFormat> beforeYear;
    // What beforeYear parses into; only the position it reaches is read.
    std::unique_ptr<icu::Calendar> yearScratch;
    // The formatter's calendar, strict and in UTC: it tells whether the fields read name a day
    // and time that exist, without refusing a local time that a clock change skips.
    std::unique_ptr<icu::Calendar> fieldCheck;
    bool valid = false;
    // What texts read as with this formatter: a shot list repeats its few dates on every
    // row, and a parse is most of the cost of a record.
    QHash<QString, std::optional<UDate>> known;
    static constexpr qsizetype knownLimit = 1024;

    // A formatter of the pattern on Gregorian rules for every year, as the images are written:
    // without this, ICU reads dates before October 1582 on the Julian calendar and 12.10.1492
    // is written as the 21st.
    static std::unique_ptr<icu::SimpleDateFormat> makeFormatter(const QString &pattern,
                                                                const icu::Locale &locale)
    {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::SimpleDateFormat>(QXExtensions::Icu::alias(pattern),
                                                            locale, status);
        if (U_FAILURE(status))
            return nullptr;
        std::unique_ptr<icu::Calendar> calendar(made->getCalendar()->clone());
        if (auto *gregorian = dynamic_cast<icu::GregorianCalendar *>(calendar.get())) {
            gregorian->setGregorianChange(U_DATE_MIN, status);
            made->setCalendar(*gregorian);
        }
        if (U_FAILURE(status))
            return nullptr;
        return made;
    }

    void make(const QString &format, const icu::Locale &locale)
    {
        localeName = locale.getName();
        known.clear();
        fieldCheck.reset();
        shortYear.reset();
        beforeYear.reset();
        yearScratch.reset();
        formatter = makeFormatter(format, locale);
        valid = formatter != nullptr;
        if (!valid)
            return;
        fieldCheck.reset(formatter->getCalendar()->clone());
        fieldCheck->setLenient(false);
        fieldCheck->setTimeZone(*icu::TimeZone::getGMT());
        if (const std::optional<qsizetype> year = fourDigitYearAt(format)) {
            QString withShortYear = format;
            withShortYear.replace(*year, 4, QStringLiteral("yy"));
            shortYear = makeFormatter(withShortYear, locale);
            if (*year > 0)
                beforeYear = makeFormatter(format.left(*year), locale);
            if (!shortYear || (*year > 0 && !beforeYear)) {
                shortYear.reset();
                beforeYear.reset();
            }
            if (beforeYear) {
                yearScratch.reset(fieldCheck->clone());
                yearScratch->setLenient(true);
            }
        }
    }

    // How many digits the text gives the year of a "yyyy" pattern; nothing when that cannot
    // be told (the text does not read up to the year), and the parse decides alone.
    std::optional<int> yearDigits(const icu::UnicodeString &input)
    {
        int32_t at = 0;
        if (beforeYear) {
            yearScratch->clear();
            icu::ParsePosition position(0);
            beforeYear->parse(input, *yearScratch, position);
            if (position.getErrorIndex() >= 0 || position.getIndex() == 0)
                return std::nullopt;
            at = position.getIndex();
        }
        // The parse passes over white space before a number.
        while (at < input.length() && u_isUWhiteSpace(input.char32At(at)))
            at = input.moveIndex32(at, 1);
        int digits = 0;
        while (at < input.length() && u_isdigit(input.char32At(at))) {
            ++digits;
            at = input.moveIndex32(at, 1);
        }
        return digits;
    }

    // The formatter itself stays lenient, so fields with fewer digits than the pattern read
    // as a person writes them (4.3.2021 for dd.MM.yyyy); only the calendar check is strict.
    // A "yyyy" year takes four digits, or two read in the two-digit window; three, five or one
    // are no year anyone meant (04.03.20210 is a typing slip, not the year 20210).
    std::optional<UDate> parse(const icu::UnicodeString &input)
    {
        if (input.isEmpty())
            return std::nullopt;
        icu::SimpleDateFormat *reader = formatter.get();
        if (shortYear) {
            if (const std::optional<int> digits = yearDigits(input)) {
                if (*digits == 2)
                    reader = shortYear.get();
                else if (*digits != 4)
                    return std::nullopt;
            }
        }
        // The whole text must be read: a date followed by anything else is not a date.
        fieldCheck->clear();
        icu::ParsePosition checked(0);
        reader->parse(input, *fieldCheck, checked);
        // A zone named in the text went to the calendar; the fields are checked in UTC all
        // the same, so that no clock change refuses them.
        fieldCheck->setTimeZone(*icu::TimeZone::getGMT());
        if (checked.getErrorIndex() >= 0 || checked.getIndex() != input.length())
            return std::nullopt;
        // A day that does not exist (February 30th) is no date, not a later one.
        UErrorCode status = U_ZERO_ERROR;
        fieldCheck->getTime(status);
        if (U_FAILURE(status))
            return std::nullopt;
        // In the local zone a time in the spring-forward gap moves forward by the gap
        // (02:30 becomes 03:30), as ICU's default parse resolves it.
        icu::ParsePosition position(0);
        const UDate parsed = reader->parse(input, position);
        if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
            return std::nullopt;
        return parsed;
    }
};

DateMapper::DateMapper(const QString &format)
    : m_format(format)
    , m_parser(std::make_shared<Parser>())
{
}

FieldValue DateMapper::map(const FieldValue &value) const
{
    switch (value.kind()) {
    case FieldValue::Kind::None:
        return {};
    case FieldValue::Kind::Date:
        return value;
    case FieldValue::Kind::Text: {
        const icu::Locale &locale = icu::Locale::getDefault();
        std::lock_guard guard(m_parser->lock);
        if (!m_parser->formatter || m_parser->localeName != locale.getName())
            m_parser->make(m_format, locale);
        if (!m_parser->valid)
            return {};
        const QString text = value.text();
        auto known = m_parser->known.constFind(text);
        if (known == m_parser->known.cend()) {
            if (m_parser->known.size() >= Parser::knownLimit)
                m_parser->known.clear();
            known = m_parser->known.insert(text, m_parser->parse(QXExtensions::Icu::alias(text)));
        }
        const std::optional<UDate> parsed = known.value();
        if (!parsed)
            return {};
        const auto date = dateAt(*parsed);
        return date ? FieldValue(*date) : FieldValue();
    }
    case FieldValue::Kind::Int: {
        const qint64 seconds = value.integer();
        constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1000;
        if (seconds > limit || seconds < -limit)
            return {};
        const auto date = dateAt(seconds * 1000);
        return date ? FieldValue(*date) : FieldValue();
    }
    case FieldValue::Kind::Double: {
        const double seconds = value.real();
        if (!std::isfinite(seconds) || std::abs(seconds) >= 9.2e15)
            return {};
        const auto date = dateAt(seconds * 1000.0);
        return date ? FieldValue(*date) : FieldValue();
    }
    default:
        return {};
    }
}

QJsonObject DateMapper::attributes() const
{
    return {{QStringLiteral("format"), m_format}};
}

Decoded<DateMapper> DateMapper::fromAttributes(const QJsonValue &attributes,
                                               const QStringList &path)
{
    auto object = Json::object(attributes, path);
    if (!object)
        return std::unexpected(object.error());
    auto format = Json::string(*object, QStringLiteral("format"), path);
    if (!format)
        return std::unexpected(format.error());
    return DateMapper(*format);
}

// ---- DateComparisonMapper

FieldValue DateComparisonMapper::map(const FieldValue &value) const
{
    return map(value, QDateTime::currentDateTime());
}

FieldValue DateComparisonMapper::map(const FieldValue &value, const QDateTime &now) const
{
    if (value.kind() != FieldValue::Kind::Date || !value.date().isValid())
        return {};
    return FieldValue(m_comparison.isInWindow(value.date(), now));
}

QJsonObject DateComparisonMapper::attributes() const
{
    return {{QStringLiteral("comparison"), m_comparison.toJson()}};
}

Decoded<DateComparisonMapper> DateComparisonMapper::fromAttributes(const QJsonValue &attributes,
                                                                   const QStringList &path)
{
    auto object = Json::object(attributes, path);
    if (!object)
        return std::unexpected(object.error());
    const QString key = QStringLiteral("comparison");
    auto found = Json::value(*object, key, path);
    if (!found)
        return std::unexpected(found.error());
    auto comparison = DateComparison::fromJson(*found, path + QStringList{key});
    if (!comparison)
        return std::unexpected(comparison.error());
    return DateComparisonMapper(*comparison);
}

} // namespace WrightKit
