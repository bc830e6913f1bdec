#pragma once

#include "ExifBridge/exiftaglist.h"
#include "ExifBridge/fieldvalue.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

namespace ExifBridge {

// An untyped tag/value pair.
struct MetadataValueBox
{
    QString tag;
    FieldValue value;
};

// "XResolution" -> "X Resolution": a space before every capital that follows a non-capital,
// and always between the first two characters when both are capitals.
QString camelCaseToWords(const QString &text);
// The tag name for display: the words of the part after the group, or the name unchanged
// when it does not have exactly one colon.
QString readableName(const QString &tagName);

// One typed tag of the vocabulary. Every constant exists once for the life of the process
// and is used by reference, so two uses of a constant are the same object.
template<typename T> class Exiftag
{
public:
    using ValueType = T;

    constexpr explicit Exiftag(QStringView name)
        : m_name(name)
    {
    }
    Exiftag(const Exiftag &) = delete;
    Exiftag &operator=(const Exiftag &) = delete;

    // The names are string literals, so the text shares their storage.
    QString name() const
    {
        return QString::fromRawData(reinterpret_cast<const QChar *>(m_name.utf16()), m_name.size());
    }
    QStringView nameView() const { return m_name; }
    QString readableName() const { return ExifBridge::readableName(name()); }
    MetadataValueBox box(const T &value) const { return {name(), FieldValue(value)}; }

private:
    QStringView m_name;
};

// A tag constant with a typed value.
template<typename T> class ExifTagValue
{
public:
    ExifTagValue(const Exiftag<T> &tag, T value)
        : m_tag(&tag)
        , m_value(std::move(value))
    {
    }

    const Exiftag<T> &tag() const { return *m_tag; }
    const T &value() const { return m_value; }
    T &value() { return m_value; }
    void setValue(T value) { m_value = std::move(value); }
    MetadataValueBox box() const { return m_tag->box(m_value); }

private:
    const Exiftag<T> *m_tag;
    T m_value;
};

namespace TagKinds {
using Text = QString;
using Integer = qint64;
using Real = double;
using Date = QDateTime;
using TextList = QStringList;
using FileURL = QUrl;
} // namespace TagKinds

// The vocabulary. Code names the constants it needs one by one, e.g. TagGroup::EXIF::make.
namespace TagGroup {

inline constexpr Exiftag<QUrl> sourceFile{u"SourceFile"};

namespace Composite {
}
namespace EXIF {
}
namespace File {
}
namespace IPTC {
}
namespace XMP {
}

#define SHOTWRIGHT_DECLARE_TAG(group, member, tagName, kind)                                       \
    namespace group {                                                                              \
    inline constexpr Exiftag<TagKinds::kind> member{u"" tagName};                                  \
    }
SHOTWRIGHT_EXIF_TAGS(SHOTWRIGHT_DECLARE_TAG)
#undef SHOTWRIGHT_DECLARE_TAG

} // namespace TagGroup

} // namespace ExifBridge
