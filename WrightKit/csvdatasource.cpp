#include "csvdatasource.h"

#include <QSet>

#include <algorithm>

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

std::expected<void, CSVLoadError> CSVDataSource::loadCSV(const QUrl &file)
{
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    std::expected<QString, TextFileError> text = readTextFile(path);
    if (!text)
        return std::unexpected(CSVLoadError(text.error()));

    CSVReader::Configuration configuration;
    if (text->contains(QLatin1String("\r\n")))
        configuration.rowDelimiter = QStringLiteral("\r\n");
    std::expected<CSVTable, CSVError> table = CSVReader::parse(*text, configuration);
    if (!table)
        return std::unexpected(CSVLoadError(table.error()));
    m_csvData = std::move(*table);
    return {};
}

void CSVDataSource::selectKeyColumn(const QString &headerName)
{
    if (!m_csvData)
        return;
    removeAllRows();
    const CSVTable &table = *m_csvData;
    const auto keyColumn = table.columns.constFind(headerName);
    if (keyColumn == table.columns.cend())
        return;

    // Rows share one list of names. A repeated header name is one field, read from the column
    // that the table looks it up in.
    QStringList names;
    QList<qsizetype> columns;
    QSet<QString> seen;
    for (const QString &name : table.header) {
        if (seen.contains(name))
            continue;
        seen.insert(name);
        names.append(name);
        columns.append(table.columns.value(name));
    }
    const bool sameAsHeader = names.size() == table.header.size();
    const auto sharedNames = std::make_shared<const QStringList>(std::move(names));

    for (const QStringList &record : table.records) {
        if (record.isEmpty() || record.size() != table.header.size())
            continue;
        if (std::all_of(record.cbegin(), record.cend(),
                        [](const QString &field) { return field.isEmpty(); }))
            continue;
        const QString &key = record.at(*keyColumn);
        if (sameAsHeader) {
            storeRow(key, sharedNames, record);
        } else {
            QStringList texts;
            texts.reserve(columns.size());
            for (qsizetype column : std::as_const(columns))
                texts.append(record.at(column));
            storeRow(key, sharedNames, texts);
        }
    }
}

QStringList CSVDataSource::fieldNames() const
{
    return m_csvData ? m_csvData->header : QStringList();
}

} // namespace WrightKit
