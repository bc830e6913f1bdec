#pragma once

#include "ExifBridge/exiftag.h"
#include "ExifBridge/fieldvalue.h"
#include "ExifBridge/metadata.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace ExifBridge {

class ExifImage;
using ExifImagePtr = std::shared_ptr<ExifImage>;

namespace detail {
template<typename T> std::optional<T> typedValue(const FieldValue &value);
} // namespace detail

// The metadata of one image. Records are shared by reference (ExifImagePtr): the queue and
// the reader hold the same objects, so a change through one holder is seen by the other.
// A record has no lock; its holders serialise access.
class ExifImage
{
public:
    explicit ExifImage(Metadata metadata = {});
    // A record whose one entry is "SourceFile" holding the URL itself.
    explicit ExifImage(const QUrl &url);

    static ExifImagePtr create(Metadata metadata = {})
    {
        return std::make_shared<ExifImage>(std::move(metadata));
    }
    static ExifImagePtr create(const QUrl &url) { return std::make_shared<ExifImage>(url); }

    const Metadata &metadata() const { return m_metadata; }

    // The image file: a stored URL, or a stored text taken as a path.
    std::optional<QUrl> sourceFileURL() const { return url(TagGroup::sourceFile); }

    // Adds the other's entries; for keys in both, the other's value wins only with overwrite.
    void merge(const Metadata &other, bool overwrite);

    template<typename T> FieldValue anyValue(const Exiftag<T> &tag) const
    {
        return m_metadata.value(tag.name());
    }

    // Untyped access by tag name, for callers that hold names rather than constants.
    FieldValue value(const QString &tagName) const { return m_metadata.value(tagName); }
    // Stores the value; no value removes the key.
    void setValue(const QString &tagName, const FieldValue &value);

    // The form handed to exiftool: dates as "yyyy:MM:dd HH:mm:ss" local time, file URLs as
    // paths, everything else unchanged. The record itself is not changed.
    Metadata exportDictionary() const;
    // One value as exportDictionary() gives it.
    static FieldValue exportValue(const FieldValue &value);

    // The stored value when it is of the tag's type; no conversion is made.
    template<typename T> std::optional<T> value(const Exiftag<T> &tag) const
    {
        const auto it = m_metadata.constFind(tag.name());
        if (it == m_metadata.cend())
            return std::nullopt;
        return detail::typedValue<T>(*it);
    }

    template<typename T> void setValue(const std::optional<T> &value, const Exiftag<T> &tag)
    {
        if (value)
            m_metadata.insert(tag.name(), FieldValue(*value));
        else
            m_metadata.remove(tag.name());
    }

    // record[tag] reads as value(tag) and assigns as setValue(value, tag).
    template<typename T> class TagReference
    {
    public:
        operator std::optional<T>() const { return m_image->value(m_tag); }
        TagReference &operator=(const std::optional<T> &value)
        {
            m_image->setValue(value, m_tag);
            return *this;
        }

    private:
        friend class ExifImage;
        TagReference(ExifImage *image, const Exiftag<T> &tag)
            : m_image(image)
            , m_tag(tag)
        {
        }
        ExifImage *m_image;
        const Exiftag<T> &m_tag;
    };
    template<typename T> TagReference<T> operator[](const Exiftag<T> &tag)
    {
        return TagReference<T>(this, tag);
    }
    template<typename T> std::optional<T> operator[](const Exiftag<T> &tag) const
    {
        return value(tag);
    }

    // A stored URL as it is, a stored non-empty text as a file path's URL, else none.
    std::optional<QUrl> url(const Exiftag<QUrl> &tag) const;
    // A stored list of texts as it is, a stored text split at ", ", else the empty list.
    QStringList strings(const Exiftag<QStringList> &tag) const;
    // A stored date as it is, a stored text in the export form parsed as local time, else none.
    std::optional<QDateTime> date(const Exiftag<QDateTime> &tag) const;

    // The one date form of the export and of date(): the proleptic Gregorian calendar
    // (Gregorian rules before 1582 too), ASCII digits and the current time zone, whatever the
    // user's locale.
    static QString formatDate(const QDateTime &date);
    static std::optional<QDateTime> parseDate(const QString &text);

private:
    Metadata m_metadata;
};

namespace detail {
template<> std::optional<QString> typedValue<QString>(const FieldValue &value);
template<> std::optional<qint64> typedValue<qint64>(const FieldValue &value);
template<> std::optional<double> typedValue<double>(const FieldValue &value);
template<> std::optional<QDateTime> typedValue<QDateTime>(const FieldValue &value);
template<> std::optional<QUrl> typedValue<QUrl>(const FieldValue &value);
template<> std::optional<QStringList> typedValue<QStringList>(const FieldValue &value);
} // namespace detail

} // namespace ExifBridge
