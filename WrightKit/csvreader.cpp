#include "csvreader.h"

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
    }
    return QString();
}

QString CSVError::failureReason() const
{
    if (m_kind == Kind::noHeader)
        return QStringLiteral("The file is empty.");
    return QStringLiteral("The record starting on line %1 cannot be read.").arg(m_line);
}

std::optional<QString> CSVTable::value(const QStringList &record, const QString &name) const
{
    const auto it = columns.constFind(name);
    if (it == columns.cend() || *it >= record.size())
        return std::nullopt;
    return record.at(*it);
}

namespace {

class Parser
{
public:
    Parser(const QString &text, const CSVReader::Configuration &configuration)
        : m_begin(text.constData())
        , m_end(text.constData() + text.size())
        , m_field(configuration.fieldDelimiter)
        , m_row(configuration.rowDelimiter)
    {
    }

    std::expected<CSVTable, CSVError> run()
    {
        CSVTable table;
        const QChar *p = m_begin;
        if (p == m_end)
            return std::unexpected(CSVError(CSVError::Kind::noHeader, 1));

        QStringList fields;
        if (!readRecord(p, fields))
            return std::unexpected(m_error.value());
        table.header = fields;
        for (qsizetype i = 0; i < table.header.size(); ++i) {
            if (!table.columns.contains(table.header.at(i)))
                table.columns.insert(table.header.at(i), i);
        }
        const qsizetype width = table.header.size();

        bool directlyAfterHeader = true;
        while (p != m_end) {
            const QChar *recordStart = p;
            if (atRowDelimiter(p)) {
                p += m_row.size();
                if (directlyAfterHeader) {
                    if (width != 1)
                        return std::unexpected(
                            CSVError(CSVError::Kind::unevenFieldCount, lineAt(recordStart)));
                    table.records.append(QStringList{QString()});
                }
                directlyAfterHeader = false;
                continue;
            }
            directlyAfterHeader = false;
            fields = QStringList();
            fields.reserve(width);
            if (!readRecord(p, fields))
                return std::unexpected(m_error.value());
            table.records.append(std::move(fields));
            if (table.records.constLast().size() != width)
                return std::unexpected(
                    CSVError(CSVError::Kind::unevenFieldCount, lineAt(recordStart)));
        }
        return table;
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
    bool readRecord(const QChar *&p, QStringList &fields)
    {
        const QChar *recordStart = p;
        const char16_t rowFirst = m_row.isEmpty() ? 0 : m_row.at(0).unicode();
        for (;;) {
            if (p != m_end && *p == QLatin1Char('"')) {
                QString value;
                ++p;
                for (;;) {
                    const QChar *quote = p;
                    while (quote != m_end && *quote != QLatin1Char('"'))
                        ++quote;
                    if (quote == m_end) {
                        m_error = CSVError(CSVError::Kind::unclosedQuote, lineAt(recordStart));
                        return false;
                    }
                    value.append(p, quote - p);
                    p = quote + 1;
                    if (p != m_end && *p == QLatin1Char('"')) {
                        value.append(QLatin1Char('"'));
                        ++p;
                        continue;
                    }
                    break;
                }
                fields.append(std::move(value));
            } else {
                const QChar *start = p;
                while (p != m_end && *p != m_field
                       && !(p->unicode() == rowFirst && atRowDelimiter(p)))
                    ++p;
                fields.append(QString(start, p - start));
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

    const QChar *m_begin;
    const QChar *m_end;
    QChar m_field;
    QString m_row;
    std::optional<CSVError> m_error;
};

} // namespace

std::expected<CSVTable, CSVError> CSVReader::parse(const QString &text,
                                                   const Configuration &configuration)
{
    return Parser(text, configuration).run();
}

std::expected<CSVTable, CSVError> CSVReader::parse(const QString &text)
{
    return Parser(text, Configuration()).run();
}

} // namespace WrightKit
