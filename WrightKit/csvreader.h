#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace WrightKit {

// A parse failure of CSVReader.
class CSVError
{
public:
    enum class Kind {
        noHeader,          // the text is empty
        unevenFieldCount,  // a record has more or fewer fields than the header
        unclosedQuote,     // a quoted field runs to the end of the text
        textAfterQuote,    // a closing quote is followed by something other than a delimiter
    };

    CSVError(Kind kind, qsizetype line) : m_kind(kind), m_line(line) {}

    Kind kind() const { return m_kind; }
    // The line (1-based, counting row delimiters) where the offending record starts.
    qsizetype line() const { return m_line; }
    QString description() const;
    QString failureReason() const;

private:
    Kind m_kind;
    qsizetype m_line;
};

// A parsed table: the header names in file order and one list of texts per record, each as
// long as the header.
struct CSVTable
{
    QStringList header;
    QList<QStringList> records;
    // Header name -> column; of repeated names the first column is the one looked up.
    QHash<QString, qsizetype> columns;

    // The record's value in the column of that header name; nothing when it is not a header.
    std::optional<QString> value(const QStringList &record, const QString &name) const;
};

// Parses a whole text held in memory. The first line is the header; fields are separated by
// the field delimiter and records by the row delimiter, which is a fixed text: with "\r\n" a
// lone line feed or carriage return is part of a field, with "\n" a carriage return is.
// A field that starts with a double quote runs to the next double quote that is not doubled
// and may hold delimiters; a doubled quote inside it stands for one quote. Fields are never
// trimmed. An empty line directly after the header is a record of one empty field; any other
// empty line, and the end after a final row delimiter, is skipped.
class CSVReader
{
public:
    struct Configuration
    {
        QChar fieldDelimiter = QLatin1Char(',');
        QString rowDelimiter = QStringLiteral("\n");
    };

    static std::expected<CSVTable, CSVError> parse(const QString &text,
                                                   const Configuration &configuration);
    static std::expected<CSVTable, CSVError> parse(const QString &text);
};

} // namespace WrightKit
