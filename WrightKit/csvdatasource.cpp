#include "csvdatasource.h"

#include <QSet>

namespace WrightKit {

QString CSVLoadError::description() const
{
    return std::visit([](const auto &error) { return error.description(); }, m_error);
}

QString CSVLoadError::failureReason() const
{
    return std::visit([](const auto &error) { return error.failureReason(); }, m_error);
}

CSVDataSource::CSVDataSource() = default;

namespace {

// Rows end as the first line break outside a quoted field does: CRLF, or LF. A carriage return
// alone ends rows only in a text without any line feed (a Macintosh export); elsewhere it is
// part of its field.
QString rowDelimiterOf(const QString &text)
{
    const bool holdsLineFeed = text.contains(QLatin1Char('\n'));
    const QChar *p = text.constData();
    const QChar *end = p + text.size();
    bool fieldStart = true;
    while (p != end) {
        const char16_t c = p->unicode();
        if (fieldStart && c == u'"') {
            // To the closing quote; a doubled quote is part of the field.
            for (++p; p != end; ++p) {
                if (*p == QLatin1Char('"')) {
                    if (p + 1 != end && p[1] == QLatin1Char('"'))
                        ++p;
                    else
                        break;
                }
            }
            if (p == end)
                break;
            ++p;
            fieldStart = false;
            continue;
        }
        if (c == u'\n')
            return QStringLiteral("\n");
        if (c == u'\r') {
            if (p + 1 != end && p[1] == QLatin1Char('\n'))
                return QStringLiteral("\r\n");
            if (!holdsLineFeed)
                return QStringLiteral("\r");
        }
        fieldStart = c == u',';
        ++p;
    }
    return QStringLiteral("\n");
}

} // namespace

std::expected<void, CSVLoadError> CSVDataSource::loadCSV(const QUrl &file)
{
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    std::expected<DecodedText, TextFileError> text = readTextFile(path);
    if (!text)
        return std::unexpected(CSVLoadError(text.error()));

    CSVReader::Configuration configuration;
    configuration.rowDelimiter = rowDelimiterOf(text->text);
    std::expected<CSVTable, CSVError> table = CSVReader::parse(text->text, configuration);
    if (!table)
        return std::unexpected(CSVLoadError(table.error()));
    m_csvData = std::make_shared<const CSVTable>(std::move(*table));
    m_loadWarning = text->warning;
    return {};
}

namespace {

// The rows' view of a table: each header name once, read from the column the table looks it
// up in (so of repeated names, the first column).
class CSVRows : public FileNameDataSource::TextTable
{
public:
    explicit CSVRows(std::shared_ptr<const CSVTable> table)
        : m_table(std::move(table))
    {
        QSet<QString> seen;
        for (const QString &name : m_table->header) {
            if (seen.contains(name))
                continue;
            seen.insert(name);
            m_names.append(name);
            m_columns.append(m_table->columns.value(name));
        }
    }
    const QStringList &fieldNames() const override { return m_names; }
    QString text(qsizetype record, qsizetype field) const override
    {
        return m_table->field(record, m_columns.at(field));
    }

private:
    std::shared_ptr<const CSVTable> m_table;
    QStringList m_names;
    QList<qsizetype> m_columns;
};

} // namespace

void CSVDataSource::selectKeyColumn(const QString &headerName)
{
    if (!m_csvData)
        return;
    removeAllRows();
    const CSVTable &table = *m_csvData;
    const auto keyColumn = table.columns.constFind(headerName);
    if (keyColumn == table.columns.cend())
        return;
    const auto rows = std::make_shared<const CSVRows>(m_csvData);
    const qsizetype width = table.header.size();
    for (qsizetype record = 0; record < table.recordCount(); ++record) {
        bool blank = true;
        for (qsizetype column = 0; column < width && blank; ++column)
            blank = table.isEmptyField(record, column);
        if (blank)
            continue;
        storeRow(table.field(record, *keyColumn), rows, record);
    }
}

QStringList CSVDataSource::fieldNames() const
{
    return m_csvData ? m_csvData->header : QStringList();
}

} // namespace WrightKit
