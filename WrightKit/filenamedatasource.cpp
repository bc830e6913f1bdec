#include "filenamedatasource.h"

#include "QXExtensions/regex.h"
#include "QXExtensions/regularexpression.h"
#include "WrightKit/textutil.h"

#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <vector>

namespace WrightKit {

bool isEmptyValue(const FieldValue &value)
{
    switch (value.kind()) {
    case FieldValue::Kind::Text:
        return value.text().isEmpty();
    case FieldValue::Kind::List:
        return value.list().isEmpty();
    case FieldValue::Kind::Object:
        return value.object().isEmpty();
    default:
        return false;
    }
}

namespace {

using Style = FileNameDataSource::MatchingStyle;

bool styleMatches(Style style, const QString &name, const QString &key)
{
    switch (style) {
    case Style::contains:
        return name.contains(key);
    case Style::equals:
        return name == key;
    case Style::prefix:
        return name.startsWith(key);
    case Style::suffix:
        return name.endsWith(key);
    case Style::regex:
        return QXExtensions::regexMatch(name, key);
    }
    return false;
}

} // namespace

// Matching rows for a name without testing every row: exact lookups of the name (equals), of
// its prefixes or suffixes of every key length present, or of its windows of every key length
// (contains). Regex keys are compiled once and tried in turn.
struct FileNameDataSource::Index
{
    struct Entry
    {
        QString storedKey;
        QString composedKey;
        const Row *row;
    };
    // Sorted as rowKeys() lists them; the merge order.
    std::vector<Entry> entries;

    bool hasStyle = false;
    Style style = Style::prefix;
    QHash<QStringView, int> groupOfKey;   // composed key -> group
    std::vector<std::vector<int>> groups; // entries sharing a composed key, ascending
    std::vector<qsizetype> keyLengths;    // distinct composed key lengths, ascending
    // Per entry, regex only; none for a key that is no valid pattern (it matches nothing).
    std::vector<std::optional<QXExtensions::RegularExpression>> patterns;

    void buildFor(Style newStyle)
    {
        style = newStyle;
        hasStyle = true;
        groupOfKey.clear();
        groups.clear();
        keyLengths.clear();
        patterns.clear();
        if (style == Style::regex) {
            patterns.reserve(entries.size());
            for (const Entry &entry : entries)
                patterns.push_back(QXExtensions::RegularExpression::compile(entry.composedKey));
            return;
        }
        groupOfKey.reserve(qsizetype(entries.size()));
        QSet<qsizetype> lengths;
        for (int i = 0; i < int(entries.size()); ++i) {
            const QStringView key(entries[size_t(i)].composedKey);
            auto it = groupOfKey.find(key);
            if (it == groupOfKey.end()) {
                groupOfKey.insert(key, int(groups.size()));
                groups.push_back({i});
                lengths.insert(key.size());
            } else {
                groups[size_t(*it)].push_back(i);
            }
        }
        keyLengths.assign(lengths.begin(), lengths.end());
        std::sort(keyLengths.begin(), keyLengths.end());
    }

    void addGroup(QStringView part, QVarLengthArray<int, 8> &out) const
    {
        const auto it = groupOfKey.constFind(part);
        if (it == groupOfKey.constEnd())
            return;
        for (int entry : groups[size_t(*it)])
            out.append(entry);
    }

    // Entry indices of the rows whose keys match the composed base name, ascending.
    QVarLengthArray<int, 8> matching(const QString &name) const
    {
        QVarLengthArray<int, 8> out;
        const QStringView view(name);
        const qsizetype n = view.size();
        switch (style) {
        case Style::equals:
            addGroup(view, out);
            return out; // groups are ascending already
        case Style::prefix:
            for (qsizetype length : keyLengths) {
                if (length > n)
                    break;
                addGroup(view.left(length), out);
            }
            break;
        case Style::suffix:
            for (qsizetype length : keyLengths) {
                if (length > n)
                    break;
                addGroup(view.right(length), out);
            }
            break;
        case Style::contains:
            for (qsizetype length : keyLengths) {
                if (length > n)
                    break;
                if (length == 0) {
                    addGroup(view.left(0), out);
                    continue;
                }
                const qsizetype before = out.size();
                for (qsizetype at = 0; at + length <= n; ++at)
                    addGroup(view.mid(at, length), out);
                // A key found more than once in the name is one match.
                if (out.size() - before > 1) {
                    std::sort(out.begin() + before, out.end());
                    out.erase(std::unique(out.begin() + before, out.end()), out.end());
                }
            }
            break;
        case Style::regex: {
            for (int i = 0; i < int(patterns.size()); ++i) {
                const auto &pattern = patterns[size_t(i)];
                if (pattern && pattern->foundIn(name))
                    out.append(i);
            }
            return out;
        }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

QList<FileNameDataSource::MatchingStyle> FileNameDataSource::allMatchingStyles()
{
    return {MatchingStyle::contains, MatchingStyle::equals, MatchingStyle::prefix,
            MatchingStyle::regex, MatchingStyle::suffix};
}

std::optional<FileNameDataSource::MatchingStyle>
FileNameDataSource::matchingStyleFromRawValue(qint64 rawValue)
{
    if (rawValue < 0 || rawValue > 4)
        return std::nullopt;
    return MatchingStyle(int(rawValue));
}

QJsonValue FileNameDataSource::encodeMatchingStyle(MatchingStyle style)
{
    return QJsonValue(int(style));
}

std::optional<FileNameDataSource::MatchingStyle>
FileNameDataSource::decodeMatchingStyle(const QJsonValue &json)
{
    if (!json.isDouble())
        return std::nullopt;
    const double number = json.toDouble();
    if (number != std::floor(number) || number < 0 || number > 4)
        return std::nullopt;
    return matchingStyleFromRawValue(qint64(number));
}

FileNameDataSource::FileNameDataSource() = default;

FileNameDataSource::FileNameDataSource(const RowDictionary &metadata)
{
    setMetadata(metadata);
}

FileNameDataSource::~FileNameDataSource() = default;

void FileNameDataSource::setMatchingStyle(MatchingStyle style)
{
    m_matchingStyle = style;
}

FieldDictionary FileNameDataSource::Row::toDictionary() const
{
    FieldDictionary dictionary;
    if (!names)
        return dictionary;
    dictionary.reserve(names->size());
    for (qsizetype i = 0; i < names->size(); ++i)
        dictionary.insert(names->at(i), value(i));
    return dictionary;
}

RowDictionary FileNameDataSource::metadata() const
{
    RowDictionary result;
    result.reserve(m_rows.size());
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        result.insert(it.key(), it->toDictionary());
    return result;
}

void FileNameDataSource::setMetadata(const RowDictionary &metadata)
{
    m_rows.clear();
    m_storedKeyByComposedKey.clear();
    m_rows.reserve(metadata.size());
    // Each key is kept as given, even when two are equivalent in composed form.
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
        Row row;
        auto names = std::make_shared<QStringList>();
        names->reserve(it->size());
        row.values.reserve(it->size());
        for (auto field = it->cbegin(); field != it->cend(); ++field) {
            names->append(field.key());
            row.values.append(field.value());
        }
        row.names = std::move(names);
        m_rows.insert(it.key(), std::move(row));
        m_storedKeyByComposedKey.insert(nfc(it.key()), it.key());
    }
    rowsChanged();
}

FieldDictionary FileNameDataSource::row(const QString &key) const
{
    const auto it = m_rows.constFind(key);
    return it == m_rows.cend() ? FieldDictionary() : it->toDictionary();
}

void FileNameDataSource::storeRow(const QString &key, Row row)
{
    const QString composed = nfc(key);
    const auto existing = m_storedKeyByComposedKey.constFind(composed);
    if (existing != m_storedKeyByComposedKey.cend()) {
        m_rows.insert(*existing, std::move(row));
    } else {
        m_rows.insert(key, std::move(row));
        m_storedKeyByComposedKey.insert(composed, key);
    }
    rowsChanged();
}

void FileNameDataSource::storeRow(const QString &key, const FieldDictionary &fields)
{
    Row row;
    auto names = std::make_shared<QStringList>();
    names->reserve(fields.size());
    row.values.reserve(fields.size());
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        names->append(it.key());
        row.values.append(it.value());
    }
    row.names = std::move(names);
    storeRow(key, std::move(row));
}

void FileNameDataSource::storeRow(const QString &key, const ExifBridge::Metadata &fields,
                                  std::shared_ptr<const QStringList> *names)
{
    Row row;
    row.values.reserve(fields.size());
    bool sameNames = *names && (*names)->size() == fields.size();
    qsizetype i = 0;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it, ++i) {
        sameNames = sameNames && (*names)->at(i) == it.key();
        row.values.append(it.value());
    }
    if (!sameNames)
        *names = std::make_shared<const QStringList>(fields.keys());
    row.names = *names;
    storeRow(key, std::move(row));
}

void FileNameDataSource::storeRow(const QString &key, const std::shared_ptr<const TextTable> &table,
                                  qsizetype record)
{
    Row row;
    // The names live as long as the table does.
    row.names = std::shared_ptr<const QStringList>(table, &table->fieldNames());
    row.table = table;
    row.record = record;
    storeRow(key, std::move(row));
}

void FileNameDataSource::removeAllRows()
{
    m_rows.clear();
    m_storedKeyByComposedKey.clear();
    rowsChanged();
}

void FileNameDataSource::rowsChanged()
{
    m_index.reset();
}

const FileNameDataSource::Index &FileNameDataSource::sortedRows() const
{
    if (!m_index) {
        auto index = std::make_unique<Index>();
        index->entries.reserve(size_t(m_rows.size()));
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
            index->entries.push_back({it.key(), nfc(it.key()), &it.value()});
        std::sort(index->entries.begin(), index->entries.end(),
                  [](const Index::Entry &a, const Index::Entry &b) {
                      if (a.composedKey != b.composedKey)
                          return codePointLess(a.composedKey, b.composedKey);
                      return codePointLess(a.storedKey, b.storedKey);
                  });
        m_index = std::move(index);
    }
    return *m_index;
}

const FileNameDataSource::Index &FileNameDataSource::index() const
{
    sortedRows();
    if (!m_index->hasStyle || m_index->style != m_matchingStyle)
        m_index->buildFor(m_matchingStyle);
    return *m_index;
}

bool FileNameDataSource::matches(const QUrl &image, const QString &key) const
{
    return styleMatches(m_matchingStyle, nfc(baseFileName(image)), nfc(key));
}

void FileNameDataSource::mergeInto(FieldDictionary &result, const Row &row) const
{
    if (!row.names)
        return;
    const QStringList &names = *row.names;
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto it = result.find(names.at(i));
        if (it == result.end())
            result.insert(names.at(i), row.value(i));
        else if (isEmptyValue(*it))
            *it = row.value(i);
    }
}

FieldDictionary FileNameDataSource::metadataForImage(const QUrl &image) const
{
    const Index &idx = index();
    FieldDictionary result;
    QVarLengthArray<int, 8> matched = idx.matching(nfc(baseFileName(image)));
    // The most specific row first: 'A_010' before 'A_01' for the image A_010.jpg.
    if (m_matchingStyle == MatchingStyle::prefix || m_matchingStyle == MatchingStyle::suffix ||
        m_matchingStyle == MatchingStyle::contains) {
        std::stable_sort(matched.begin(), matched.end(), [&](int a, int b) {
            return idx.entries[size_t(a)].composedKey.size() >
                   idx.entries[size_t(b)].composedKey.size();
        });
    }
    for (int entry : matched)
        mergeInto(result, *idx.entries[size_t(entry)].row);
    return result;
}

QList<QUrl> FileNameDataSource::imagesForKey(const QString &key, const QList<QUrl> &images) const
{
    QList<QUrl> result;
    const QString composedKey = nfc(key);
    if (m_matchingStyle == MatchingStyle::regex) {
        const auto pattern = QXExtensions::RegularExpression::compile(composedKey);
        if (!pattern)
            return result;
        for (const QUrl &image : images) {
            if (pattern->foundIn(nfc(baseFileName(image))))
                result.append(image);
        }
        return result;
    }
    for (const QUrl &image : images) {
        if (styleMatches(m_matchingStyle, nfc(baseFileName(image)), composedKey))
            result.append(image);
    }
    return result;
}

QHash<QString, QList<QUrl>> FileNameDataSource::imagesByKey(const QList<QUrl> &images) const
{
    const Index &idx = index();
    QHash<QString, QList<QUrl>> result;
    result.reserve(qsizetype(idx.entries.size()));
    std::vector<QList<QUrl>> lists(idx.entries.size());
    for (const QUrl &image : images) {
        for (int entry : idx.matching(nfc(baseFileName(image))))
            lists[size_t(entry)].append(image);
    }
    for (size_t i = 0; i < idx.entries.size(); ++i)
        result.insert(idx.entries[i].storedKey, std::move(lists[i]));
    return result;
}

QStringList FileNameDataSource::fieldNames() const
{
    QSet<QString> names;
    QSet<const QStringList *> seenLayouts;
    for (const Row &row : m_rows) {
        if (!row.names || seenLayouts.contains(row.names.get()))
            continue;
        seenLayouts.insert(row.names.get());
        for (const QString &name : *row.names)
            names.insert(name);
    }
    QStringList sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end(), textLess);
    return sorted;
}

QStringList FileNameDataSource::rowKeys() const
{
    const Index &idx = sortedRows();
    QStringList keys;
    keys.reserve(qsizetype(idx.entries.size()));
    for (const Index::Entry &entry : idx.entries)
        keys.append(entry.storedKey);
    return keys;
}

} // namespace WrightKit
