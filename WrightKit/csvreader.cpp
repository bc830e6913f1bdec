#include "csvreader.h"

#include <algorithm>
#include <new>

namespace WrightKit {

QString CSVError::description() const
{
    switch (m_kind) {
    case Kind::noHeader:
        return QStringLiteral("The file holds no header line.");
    case Kind::unevenFieldCount:
        return QStringLiteral("The number of fields is not constant between rows.");
    case Kind::unclosedQuote:
        return QStringLiteral("A quoted field is not closed.");
    case Kind::textAfterQuote:
        return QStringLiteral("A quoted field is followed by text before the next delimiter.");
    case Kind::tooLarge:
        return QStringLiteral("The file is too large to be read.");
    }
    return QString();
}

QString CSVError::failureReason() const
{
    if (m_kind == Kind::noHeader)
        return QStringLiteral("The file is empty.");
    if (m_kind == Kind::tooLarge)
        return QStringLiteral("There is not enough memory to hold its records.");
    return QStringLiteral("The record starting on line %1 cannot be read.").arg(m_line);
}

QString CSVTable::field(qsizetype record, qsizetype column) const
{
    const Span &s = span(record, column);
    if (s.start < 0)
        return QString(m_unescaped.constData() - s.start - 1, s.length);
    return QString(m_text.constData() + s.start, s.length);
}

QStringList CSVTable::record(qsizetype record) const
{
    QStringList fields;
    fields.reserve(m_width);
    for (qsizetype column = 0; column < m_width; ++column)
        fields.append(field(record, column));
    return fields;
}

QList<QStringList> CSVTable::records() const
{
    QList<QStringList> all;
    all.reserve(recordCount());
    for (qsizetype r = 0; r < recordCount(); ++r)
        all.append(record(r));
    return all;
}

std::optional<QString> CSVTable::value(qsizetype record, const QString &name) const
{
    const auto it = columns.constFind(name);
    if (it == columns.cend())
        return std::nullopt;
    return field(record, *it);
}

class CSVParser
{
public:
    CSVParser(CSVTable &table, const CSVReader::Configuration &configuration)
        : m_table(table)
        , m_begin(table.m_text.constData())
        , m_end(table.m_text.constData() + table.m_text.size())
        , m_field(configuration.fieldDelimiter)
        , m_row(configuration.rowDelimiter)
    {
    }

    std::optional<CSVError> run()
    {
        const QChar *p = m_begin;
        if (p == m_end)
            return CSVError(CSVError::Kind::noHeader, 1);

        // The header is parsed like a record, then turned into texts.
        std::vector<CSVTable::Span> &spans = m_table.m_spans;
        if (!readRecord(p))
            return m_error;
        const qsizetype headerWidth = qsizetype(spans.size());
        m_table.m_width = headerWidth;
        for (qsizetype column = 0; column < headerWidth; ++column)
            m_table.header.append(m_table.field(0, column));
        spans.clear();
        for (qsizetype i = 0; i < m_table.header.size(); ++i) {
            if (!m_table.columns.contains(m_table.header.at(i)))
                m_table.columns.insert(m_table.header.at(i), i);
        }
        const qsizetype width = m_table.header.size();
        // Records usually take one line each: the header's width times the line count. That
        // product is no bound, though (a wide header over a million empty lines, or over one
        // quoted field holding the line breaks), and memory must follow what the text holds:
        // every field but the last ends at a delimiter character, which bounds the count.
        const QStringView rest(p, m_end);
        const size_t rowEnds = m_row.isEmpty() ? 1 : size_t(rest.count(m_row.back())) + 1;
        size_t bound = size_t(rest.count(m_field)) + rowEnds;
        size_t usual = 0;
        if (!__builtin_mul_overflow(size_t(width), rowEnds, &usual))
            bound = std::min(bound, usual);
        spans.reserve(bound);

        bool directlyAfterHeader = true;
        while (p != m_end) {
            const QChar *recordStart = p;
            if (atRowDelimiter(p)) {
                p += m_row.size();
                if (directlyAfterHeader) {
                    if (width != 1)
                        return CSVError(CSVError::Kind::unevenFieldCount, lineAt(recordStart));
                    spans.push_back({0, 0});
                }
                directlyAfterHeader = false;
                continue;
            }
            directlyAfterHeader = false;
            const size_t before = spans.size();
            if (!readRecord(p))
                return m_error;
            if (qsizetype(spans.size() - before) != width)
                return CSVError(CSVError::Kind::unevenFieldCount, lineAt(recordStart));
        }
        return std::nullopt;
    }

private:
    bool atRowDelimiter(const QChar *p) const
    {
        const qsizetype length = m_row.size();
        if (length == 0 || m_end - p < length || *p != m_row.at(0))
            return false;
        for (qsizetype i = 1; i < length; ++i) {
            if (p[i] != m_row.at(i))
                return false;
        }
        return true;
    }

    qsizetype lineAt(const QChar *p) const
    {
        if (m_row.isEmpty())
            return 1;
        return QStringView(m_begin, p).count(m_row) + 1;
    }

    // Reads the fields of one record from `p` up to and including its row delimiter (or the
    // end of the text).
    bool readRecord(const QChar *&p)
    {
        std::vector<CSVTable::Span> &spans = m_table.m_spans;
        const QChar *recordStart = p;
        const char16_t rowFirst = m_row.isEmpty() ? 0 : m_row.at(0).unicode();
        const char16_t field = m_field.unicode();
        for (;;) {
            if (p != m_end && *p == QLatin1Char('"')) {
                ++p;
                const QChar *contentStart = p;
                bool doubled = false;
                qsizetype unescapedStart = 0;
                for (;;) {
                    const QChar *quote = p;
                    while (quote != m_end && *quote != QLatin1Char('"'))
                        ++quote;
                    if (quote == m_end) {
                        m_error = CSVError(CSVError::Kind::unclosedQuote, lineAt(recordStart));
                        return false;
                    }
                    if (quote + 1 != m_end && quote[1] == QLatin1Char('"')) {
                        if (!doubled) {
                            doubled = true;
                            unescapedStart = m_table.m_unescaped.size();
                            m_table.m_unescaped.append(contentStart, quote - contentStart);
                        } else {
                            m_table.m_unescaped.append(p, quote - p);
                        }
                        m_table.m_unescaped.append(QLatin1Char('"'));
                        p = quote + 2;
                        continue;
                    }
                    if (doubled) {
                        m_table.m_unescaped.append(p, quote - p);
                        spans.push_back(
                            {-unescapedStart - 1, m_table.m_unescaped.size() - unescapedStart});
                    } else {
                        spans.push_back({contentStart - m_begin, quote - contentStart});
                    }
                    p = quote + 1;
                    break;
                }
            } else {
                const QChar *start = p;
                while (p != m_end) {
                    const char16_t c = p->unicode();
                    if (c == field || (c == rowFirst && atRowDelimiter(p)))
                        break;
                    ++p;
                }
                spans.push_back({start - m_begin, p - start});
            }
            if (p == m_end)
                return true;
            if (*p == m_field) {
                ++p;
                continue; // a delimiter is always followed by one more field
            }
            if (atRowDelimiter(p)) {
                p += m_row.size();
                return true;
            }
            m_error = CSVError(CSVError::Kind::textAfterQuote, lineAt(recordStart));
            return false;
        }
    }

    CSVTable &m_table;
    const QChar *m_begin;
    const QChar *m_end;
    QChar m_field;
    QString m_row;
    std::optional<CSVError> m_error;
};

std::expected<CSVTable, CSVError> CSVReader::parse(const QString &text,
                                                   const Configuration &configuration)
{
    CSVTable table;
    table.m_text = text;
    try {
        if (std::optional<CSVError> error = CSVParser(table, configuration).run())
            return std::unexpected(*error);
    } catch (const std::bad_alloc &) {
        // A file too large for this machine is the file's error, not the application's end.
        return std::unexpected(CSVError(CSVError::Kind::tooLarge, 1));
    }
    return table;
}

std::expected<CSVTable, CSVError> CSVReader::parse(const QString &text)
{
    return parse(text, Configuration());
}

} // namespace WrightKit
