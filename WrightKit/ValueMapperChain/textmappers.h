#pragma once

#include "Platform/jsonreader.h"

#include "ExifBridge/fieldvalue.h"
#include "QXExtensions/regularexpression.h"

#include <QJsonObject>
#include <QString>

#include <memory>

namespace WrightKit {

using ExifBridge::FieldValue;

// The shared walk of the text mappers: no value stays none, a text is mapped, a list is mapped
// element by element (non-text elements through their description) and stays a list, any
// other value is mapped through its description.
template<typename Mapper> FieldValue mapThroughText(const Mapper &mapper, const FieldValue &value)
{
    switch (value.kind()) {
    case FieldValue::Kind::None:
        return {};
    case FieldValue::Kind::Text:
        return mapper.mapString(value.text());
    case FieldValue::Kind::List: {
        const FieldValue::List elements = value.list();
        FieldValue::List out;
        out.reserve(elements.size());
        for (const FieldValue &element : elements)
            out.append(mapper.mapString(element.isText() ? element.text() : element.description()));
        return FieldValue(out);
    }
    default:
        return mapper.mapString(value.description());
    }
}

class StringMapper
{
public:
    StringMapper() = default;

    static QString title() { return QStringLiteral("Convert to a string"); }
    FieldValue map(const FieldValue &value) const { return mapThroughText(*this, value); }
    FieldValue mapString(const QString &text) const { return FieldValue(text); }

    QJsonObject attributes() const { return {}; }
    // The attributes are not examined.
    static Platform::Decoded<StringMapper> fromAttributes(const QJsonValue &, const QStringList &)
    {
        return StringMapper();
    }

    bool operator==(const StringMapper &) const = default;
};

class ArrayMapper
{
public:
    explicit ArrayMapper(const QString &delimiter)
        : m_delimiter(delimiter)
    {
    }

    static QString title() { return QStringLiteral("Convert to an array"); }
    QString delimiter() const { return m_delimiter; }

    // Splits a text at every exact occurrence of the delimiter, keeping empty pieces; every
    // other input gives no value. An empty delimiter leaves the text whole.
    FieldValue map(const FieldValue &value) const;

    QJsonObject attributes() const;
    static Platform::Decoded<ArrayMapper> fromAttributes(const QJsonValue &attributes,
                                                         const QStringList &path);

    bool operator==(const ArrayMapper &) const = default;

private:
    QString m_delimiter;
};

class StringCaseMapper
{
public:
    enum class Transformation { capitalize, lowercase, uppercase };
    static QList<Transformation> allTransformations()
    {
        return {Transformation::capitalize, Transformation::lowercase, Transformation::uppercase};
    }
    static QString rawValue(Transformation transformation);
    static std::optional<Transformation> transformationFromRawValue(const QString &raw);

    explicit StringCaseMapper(Transformation transformation);

    static QString title() { return QStringLiteral("Modify string case"); }
    Transformation transformation() const { return m_transformation; }

    FieldValue map(const FieldValue &value) const { return mapThroughText(*this, value); }
    // Case mapping in the current ICU default locale.
    FieldValue mapString(const QString &text) const;

    QJsonObject attributes() const;
    static Platform::Decoded<StringCaseMapper> fromAttributes(const QJsonValue &attributes,
                                                              const QStringList &path);

    bool operator==(const StringCaseMapper &other) const
    {
        return m_transformation == other.m_transformation;
    }

private:
    struct TitleCaser;
    Transformation m_transformation;
    std::shared_ptr<TitleCaser> m_titleCaser; // word breaker reused across values
};

class StringReplacementMapper
{
public:
    StringReplacementMapper(const QString &target, const QString &replacement, bool isRegex);

    static QString title() { return QStringLiteral("replace string"); }
    QString target() const { return m_target; }
    QString replacement() const { return m_replacement; }
    bool isRegex() const { return m_isRegex; }

    FieldValue map(const FieldValue &value) const { return mapThroughText(*this, value); }
    // Literal: every occurrence replaced, left to right. Regex: ICU pattern and `$n` template.
    // An invalid pattern, a template error or a match that runs out of time keeps the text;
    // an empty literal target changes nothing.
    FieldValue mapString(const QString &text) const;

    QJsonObject attributes() const;
    static Platform::Decoded<StringReplacementMapper> fromAttributes(const QJsonValue &attributes,
                                                                     const QStringList &path);

    bool operator==(const StringReplacementMapper &other) const
    {
        return m_target == other.m_target && m_replacement == other.m_replacement &&
               m_isRegex == other.m_isRegex;
    }

private:
    QString m_target;
    QString m_replacement;
    bool m_isRegex = false;
    std::optional<QXExtensions::RegularExpression> m_pattern; // none for an invalid pattern
};

} // namespace WrightKit
