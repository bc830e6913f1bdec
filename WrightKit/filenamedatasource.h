#pragma once

#include "ExifBridge/metadata.h"
#include "WrightKit/metadatasource.h"

#include <QJsonValue>

#include <memory>
#include <optional>

namespace WrightKit {

// A data source whose rows belong to the images whose file names, without their last
// extension, match the row key. Keys and file names are compared in composed form (NFC);
// stored texts keep their own form.
//
// When several rows match one image they are merged most specific first: under prefix,
// suffix and contains the longer key first, then in rowKeys() order; under equals and regex in
// rowKeys() order. A field takes the value of the first of those rows that has it, unless that
// value is empty (isEmptyValue), in which case a later row's value replaces it. So an empty
// text never hides a filled one, and the image A_010.jpg takes the row A_010's values before
// those of A_01.
//
// Under contains, prefix, suffix and regex the empty key matches every image (every text
// contains, begins and ends with the empty text, and the empty pattern is found in every
// text); under equals it matches only an empty base name, which no file has.
class FileNameDataSource : public MetadataSource
{
public:
    // Persisted as these integers.
    enum class MatchingStyle { contains = 0, equals = 1, prefix = 2, regex = 3, suffix = 4 };

    // Rows of texts kept in a table owned elsewhere (a parsed file), so that a large table is
    // not copied into one dictionary per row. Its rows keep it alive.
    class TextTable
    {
    public:
        virtual ~TextTable() = default;
        // The field names of every row, each once.
        virtual const QStringList &fieldNames() const = 0;
        virtual QString text(qsizetype record, qsizetype field) const = 0;
    };

    // Every style, in raw-value order (the panels' pop-up order).
    static QList<MatchingStyle> allMatchingStyles();
    static std::optional<MatchingStyle> matchingStyleFromRawValue(qint64 rawValue);
    static QJsonValue encodeMatchingStyle(MatchingStyle style);
    // Anything but an integral JSON number 0-4 gives no style (a decoding error to the caller).
    static std::optional<MatchingStyle> decodeMatchingStyle(const QJsonValue &json);

    FileNameDataSource();
    explicit FileNameDataSource(const RowDictionary &metadata);
    ~FileNameDataSource() override;

    MatchingStyle matchingStyle() const { return m_matchingStyle; }
    void setMatchingStyle(MatchingStyle style);

    // The rows as a dictionary; built on each call, so callers that only ask whether there are
    // rows use isEmpty() or rowCount().
    RowDictionary metadata() const;
    void setMetadata(const RowDictionary &metadata);
    bool isEmpty() const { return m_rows.isEmpty(); }
    qsizetype rowCount() const { return m_rows.size(); }
    // The row stored under exactly this key (empty when there is none).
    FieldDictionary row(const QString &key) const;

    // Whether the image's base file name matches `key` under the current style.
    bool matches(const QUrl &image, const QString &key) const;

    FieldDictionary metadataForImage(const QUrl &image) const override;
    QList<QUrl> imagesForKey(const QString &key, const QList<QUrl> &images) const override;
    QHash<QString, QList<QUrl>> imagesByKey(const QList<QUrl> &images) const override;
    // The union of all rows' field names, sorted by code point.
    QStringList fieldNames() const override;
    QStringList rowKeys() const override;

protected:
    // Stores a row under `key`, replacing the row of a key that is the same text in composed
    // form (that key keeps its stored text).
    void storeRow(const QString &key, const FieldDictionary &row);
    // The same for a record's entries. `names` is the field names of the row stored before;
    // a row with the same names shares them, as the images of one camera have the same tags.
    void storeRow(const QString &key, const ExifBridge::Metadata &row,
                  std::shared_ptr<const QStringList> *names);
    // The same for record `record` of `table`.
    void storeRow(const QString &key, const std::shared_ptr<const TextTable> &table,
                  qsizetype record);
    void removeAllRows();

private:
    struct Row
    {
        std::shared_ptr<const QStringList> names;
        QList<FieldValue> values; // one per name, unless the row is in a table
        std::shared_ptr<const TextTable> table;
        qsizetype record = -1;
        FieldValue value(qsizetype i) const
        {
            return table ? FieldValue(table->text(record, i)) : values.at(i);
        }
        FieldDictionary toDictionary() const;
    };
    struct Index;

    void storeRow(const QString &key, Row row);
    void rowsChanged();
    // The rows in merge order; index() adds the lookup for the current style.
    const Index &sortedRows() const;
    const Index &index() const;
    void mergeInto(FieldDictionary &result, const Row &row) const;

    MatchingStyle m_matchingStyle = MatchingStyle::prefix;
    QHash<QString, Row> m_rows;
    QHash<QString, QString> m_storedKeyByComposedKey;
    mutable std::unique_ptr<Index> m_index;
};

} // namespace WrightKit
