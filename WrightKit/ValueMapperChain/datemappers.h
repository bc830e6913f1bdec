#pragma once

#include "Platform/jsonreader.h"

#include "ExifBridge/fieldvalue.h"

#include <QDateTime>

#include <memory>
#include <optional>

namespace WrightKit {

using ExifBridge::FieldValue;

enum class DateComparisonType { isInTheLast, isInTheNext };
enum class DateComparisonComponent { minute, hour, day, month, year };

QString rawValue(DateComparisonType type);
QString rawValue(DateComparisonComponent unit);
std::optional<DateComparisonType> dateComparisonTypeFromRawValue(const QString &raw);
std::optional<DateComparisonComponent> dateComparisonComponentFromRawValue(const QString &raw);
QList<DateComparisonType> allDateComparisonTypes();
QList<DateComparisonComponent> allDateComparisonComponents();

// A window of time that ends (isInTheLast) or starts (isInTheNext) at a reference date and
// spans `interval` calendar units. Calendar work uses ICU's default locale and time zone.
struct DateComparison
{
    DateComparisonType type = DateComparisonType::isInTheLast;
    qint64 interval = 0;
    DateComparisonComponent unit = DateComparisonComponent::day;

    // The far end of the window, or none when the calendar cannot form it (an interval or a
    // result outside the calendar's range).
    std::optional<QDateTime> boundaryDate(const QDateTime &reference) const;
    // Both ends included, compared at the granularity of `unit`.
    bool isInWindow(const QDateTime &date, const QDateTime &reference) const;

    QJsonObject toJson() const;
    static Platform::Decoded<DateComparison> fromJson(const QJsonValue &json,
                                                      const QStringList &path);

    bool operator==(const DateComparison &) const = default;
};

// Reads a date: a text with a date pattern (parsed whole, in the default locale and time
// zone, on Gregorian rules for every year; fields may have fewer digits than the pattern, days
// and times that do not exist give no value, a time that a clock change skips moves forward),
// a date as it is, numbers as seconds since 1970-01-01 UTC.
class DateMapper
{
public:
    explicit DateMapper(const QString &format);

    static QString title() { return QStringLiteral("Map to a date"); }
    QString format() const { return m_format; }
    FieldValue map(const FieldValue &value) const;

    QJsonObject attributes() const;
    static Platform::Decoded<DateMapper> fromAttributes(const QJsonValue &attributes,
                                                        const QStringList &path);

    bool operator==(const DateMapper &other) const { return m_format == other.m_format; }

private:
    struct Parser;
    QString m_format;
    std::shared_ptr<Parser> m_parser; // one formatter per mapper, rebuilt on a locale change
};

// Tells whether a date lies in the comparison's window around now.
class DateComparisonMapper
{
public:
    explicit DateComparisonMapper(const DateComparison &comparison)
        : m_comparison(comparison)
    {
    }
    DateComparisonMapper(DateComparisonType type, qint64 interval, DateComparisonComponent unit)
        : m_comparison{type, interval, unit}
    {
    }

    static QString title() { return QStringLiteral("Compare dates"); }
    DateComparison comparison() const { return m_comparison; }
    FieldValue map(const FieldValue &value) const;
    // The same with an explicit "now".
    FieldValue map(const FieldValue &value, const QDateTime &now) const;

    QJsonObject attributes() const;
    static Platform::Decoded<DateComparisonMapper> fromAttributes(const QJsonValue &attributes,
                                                                  const QStringList &path);

    bool operator==(const DateComparisonMapper &) const = default;

private:
    DateComparison m_comparison;
};

} // namespace WrightKit
