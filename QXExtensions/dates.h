#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace QXExtensions {

// Whole units from `from` to `date`, counted by the user's current calendar in the current
// time zone: negative when `date` is the earlier one, truncated toward zero, 0 for an
// invalid date. A month from the 31st follows the calendar's rules.
qint64 years(const QDateTime &date, const QDateTime &from);
qint64 months(const QDateTime &date, const QDateTime &from);
qint64 weeksOfMonth(const QDateTime &date, const QDateTime &from);
qint64 days(const QDateTime &date, const QDateTime &from);
qint64 hours(const QDateTime &date, const QDateTime &from);
qint64 minutes(const QDateTime &date, const QDateTime &from);
qint64 seconds(const QDateTime &date, const QDateTime &from);

// A date as the platform describes it by default, in UTC to the second:
// "2021-05-01 10:00:00 +0000".
QString defaultDateDescription(const QDateTime &date);

// Formats dates with an ICU date pattern ("yyyy-MM-dd HH:mm"), a locale and a time zone.
class DateFormatter
{
public:
    // An empty locale name stands for the user's locale.
    explicit DateFormatter(QString pattern, QString localeName = {},
                           QTimeZone timeZone = QTimeZone::systemTimeZone());

    const QString &pattern() const { return m_pattern; }
    void setPattern(const QString &pattern) { m_pattern = pattern; }
    const QString &localeName() const { return m_localeName; }
    void setLocaleName(const QString &name) { m_localeName = name; }
    const QTimeZone &timeZone() const { return m_timeZone; }
    void setTimeZone(const QTimeZone &zone) { m_timeZone = zone; }

    QString string(const QDateTime &date) const;
    // The current date and time, taken at the call.
    QString stringFromNow() const;

private:
    QString m_pattern;
    QString m_localeName;
    QTimeZone m_timeZone;
};

} // namespace QXExtensions
