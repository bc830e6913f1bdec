#pragma once

#include "ExifBridge/fieldvalue.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace WrightKit {

using FieldValue = ExifBridge::FieldValue;
// One row of a data source, or the merged fields for one image: field name -> value.
using FieldDictionary = QHash<QString, FieldValue>;
// All rows of a data source: row key -> row.
using RowDictionary = QHash<QString, FieldDictionary>;

// True when the value is of a kind that can hold nothing (text, list, dictionary) and holds
// nothing. Numbers, truth values, dates and URLs are never empty in this sense, nor is "no
// value" itself.
bool isEmptyValue(const FieldValue &value);

// A table of job data whose rows are attached to images by file name.
class MetadataSource
{
public:
    virtual ~MetadataSource() = default;

    // The merged fields of every row that belongs to the image (empty when none does).
    virtual FieldDictionary metadataForImage(const QUrl &image) const = 0;
    // The members of `images` whose base file names match `key`, in list order.
    virtual QList<QUrl> imagesForKey(const QString &key, const QList<QUrl> &images) const = 0;
    // One entry for every row key, each with the members of `images` that match it, in list
    // order (empty when none does).
    virtual QHash<QString, QList<QUrl>> imagesByKey(const QList<QUrl> &images) const = 0;
    // The field names the source offers.
    virtual QStringList fieldNames() const = 0;
    // All row keys, sorted.
    virtual QStringList rowKeys() const = 0;
};

} // namespace WrightKit
