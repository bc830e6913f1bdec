#pragma once

#include <QString>

namespace QXExtensions {

// Adds `step` to the number that ends `text` after `separator` (a regular expression put in
// front of "\d+$" as it stands), or appends the separator and `start` when there is none or
// it does not fit 64 bits. `format` is printf-style with one integer conversion ("%03d").
QString incrementingTrailingNumber(const QString &text, qint64 start, qint64 step,
                                   const QString &format, const QString &separator);
void incrementTrailingNumber(QString &text, qint64 start, qint64 step, const QString &format,
                             const QString &separator);

// Formats one integer with a printf-style format; conversions other than one integer are
// copied as text, so no format can read a missing argument.
QString formatInteger(const QString &format, qint64 value);

// Removes every line feed; carriage returns stay.
QString removingNewlines(const QString &text);
// "camelCaseText" -> "camel Case Text"; "HTTPServer" -> "H TTPServer".
QString splittingCamelCase(const QString &text);
inline bool isNotEmpty(const QString &text)
{
    return !text.isEmpty();
}
// Strips blanks, tabs and other horizontal white space from both ends; line breaks stay.
QString trimmed(const QString &text);
// The order a file browser lists names in: case-insensitive, numbers by value, user's locale.
bool localizedStandardLess(const QString &a, const QString &b);

} // namespace QXExtensions
