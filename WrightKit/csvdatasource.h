#pragma once

#include "WrightKit/csvreader.h"
#include "WrightKit/filenamedatasource.h"
#include "WrightKit/textfile.h"

#include <expected>
#include <optional>
#include <variant>

namespace WrightKit {

// Why loadCSV failed: the file could not be read or decoded, or its text is not valid CSV.
class CSVLoadError
{
public:
    CSVLoadError(const TextFileError &error)
        : m_error(error)
    {
    }
    CSVLoadError(const CSVError &error)
        : m_error(error)
    {
    }

    QString description() const;
    QString failureReason() const;
    const TextFileError *readError() const { return std::get_if<TextFileError>(&m_error); }
    const CSVError *parseError() const { return std::get_if<CSVError>(&m_error); }

private:
    std::variant<TextFileError, CSVError> m_error;
};

// Rows from a comma-separated file whose first line names the fields; one column, picked by
// selectKeyColumn, gives each record's row key.
class CSVDataSource : public FileNameDataSource
{
public:
    CSVDataSource();

    // Reads and parses the whole file into csvData(). Records end as the first line break
    // outside quotes does (CRLF or LF; CR in a text without line feeds). The rows stay as they
    // were until selectKeyColumn runs; a failed load changes nothing.
    std::expected<void, CSVLoadError> loadCSV(const QUrl &file);

    // What the user should know about the last successful load although it succeeded (bytes
    // that are not UTF-8, an encoding not told for sure), in plain words; empty when none.
    QString loadWarning() const { return m_loadWarning; }

    // Rebuilds the rows from csvData() with that column's values as keys; the last record
    // with a key wins. A record whose fields are all empty (a blank spreadsheet row) is
    // skipped: it would otherwise be keyed by the empty text, which matches every image.
    // Without csvData() nothing changes; with a name that is not a header there are no rows.
    void selectKeyColumn(const QString &headerName);

    // The parsed file; null before the first successful load.
    const CSVTable *csvData() const { return m_csvData.get(); }

    // The header in file order; empty before the first successful load.
    QStringList fieldNames() const override;

private:
    std::shared_ptr<const CSVTable> m_csvData;
    QString m_loadWarning;
};

} // namespace WrightKit
