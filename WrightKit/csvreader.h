#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <vector>

namespace WrightKit {

// A parse failure of CSVReader.
class CSVError
{
public:
    enum class Kind {
        noHeader,         // the text is empty
        unevenFieldCount, // a record has more or fewer fields than the header
        unclosedQuote,    // a quoted field runs to the end of the text
        textAfterQuote,   // a closing quote is followed by something other than a delimiter
        tooLarge,         // the records do not fit in memory
    };

    CSVError(Kind kind, qsizetype line)
        : m_kind(kind)
        , m_line(line)
    {
    }

    Kind kind() const { return m_kind; }
    // The line (1-based, counting row delimiters) where the offending record starts.
    qsizetype line() const { return m_line; }
    QString description() const;
    QString failureReason() const;

private:
    Kind m_kind;
    qsizetype m_line;
};

// A parsed table: the header names in file order and the records, each with one text per
// header name. Fields are kept as slices of the parsed text and become texts when asked for,
// so a large file costs little more than its text.
class CSVTable
{
public:
    QStringList header;
    // Header name -> column; of repeated names the first column is the one looked up.
    QHash<QString, qsizetype> columns;

    qsizetype recordCount() const { return m_width ? qsizetype(m_spans.size()) / m_width : 0; }
    QString field(qsizetype record, qsizetype column) const;
    bool isEmptyField(qsizetype record, qsizetype column) const
    {
        return span(record, column).length == 0;
    }
    QStringList record(qsizetype record) const;
    // All records; built on each call.
    QList<QStringList> records() const;
    // The record's value in the column of that header name; nothing when it is not a header.
    std::optional<QString> value(qsizetype record, const QString &name) const;

private:
    friend class CSVParser;
    friend class CSVReader;
    struct Span
    {
        // In m_text; a negative start -(n + 1) points at n in m_unescaped instead.
        qsizetype start;
        qsizetype length;
    };
    const Span &span(qsizetype record, qsizetype column) const
    {
        return m_spans[size_t(record * m_width + column)];
    }

    QString m_text;
    QString m_unescaped; // quoted fields that held doubled quotes, without them
    std::vector<Span> m_spans;
    qsizetype m_width = 0;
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
