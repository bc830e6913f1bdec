#include "fieldvalue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QVariant>

namespace ExifBridge {

FieldValue::FieldValue(const QStringList &texts)
{
    List list;
    list.reserve(texts.size());
    for (const QString &text : texts)
        list.append(FieldValue(text));
    m_value = std::move(list);
}

QString FieldValue::text() const
{
    const auto *v = std::get_if<QString>(&m_value);
    return v ? *v : QString();
}

bool FieldValue::boolean() const
{
    const auto *v = std::get_if<bool>(&m_value);
    return v && *v;
}

qint64 FieldValue::integer() const
{
    const auto *v = std::get_if<qint64>(&m_value);
    return v ? *v : 0;
}

double FieldValue::real() const
{
    const auto *v = std::get_if<double>(&m_value);
    return v ? *v : 0.0;
}

QDateTime FieldValue::date() const
{
    const auto *v = std::get_if<QDateTime>(&m_value);
    return v ? *v : QDateTime();
}

QUrl FieldValue::url() const
{
    const auto *v = std::get_if<QUrl>(&m_value);
    return v ? *v : QUrl();
}

FieldValue::List FieldValue::list() const
{
    const auto *v = std::get_if<List>(&m_value);
    return v ? *v : List();
}

QJsonObject FieldValue::object() const
{
    const auto *v = std::get_if<QJsonObject>(&m_value);
    return v ? *v : QJsonObject();
}

bool FieldValue::isTextList() const
{
    const auto *v = std::get_if<List>(&m_value);
    if (!v)
        return false;
    for (const FieldValue &element : *v) {
        if (!element.isText())
            return false;
    }
    return true;
}

QStringList FieldValue::textList() const
{
    QStringList out;
    if (const auto *v = std::get_if<List>(&m_value)) {
        out.reserve(v->size());
        for (const FieldValue &element : *v)
            out.append(element.isText() ? element.text() : element.description());
    }
    return out;
}

QString FieldValue::description() const
{
    switch (kind()) {
    case Kind::None:
        return QString();
    case Kind::Text:
        return text();
    case Kind::Bool:
        return boolean() ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Int:
        return QString::number(integer());
    case Kind::Double:
        return QString::number(real(), 'g', QLocale::FloatingPointShortest);
    case Kind::Date:
        return date().toString(Qt::ISODateWithMs);
    case Kind::Url: {
        const QUrl u = url();
        return u.isLocalFile() ? u.toString(QUrl::FullyEncoded) : u.toString();
    }
    case Kind::List: {
        QStringList parts;
        for (const FieldValue &element : list())
            parts.append(element.description());
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Kind::Object:
        return QString::fromUtf8(QJsonDocument(object()).toJson(QJsonDocument::Compact));
    }
    return QString();
}

QJsonValue FieldValue::toJson() const
{
    switch (kind()) {
    case Kind::None:
        return QJsonValue(QJsonValue::Null);
    case Kind::Text:
        return text();
    case Kind::Bool:
        return boolean();
    case Kind::Int:
        return integer();
    case Kind::Double:
        return real();
    case Kind::Date:
    case Kind::Url:
        return description();
    case Kind::List: {
        QJsonArray array;
        for (const FieldValue &element : list())
            array.append(element.toJson());
        return array;
    }
    case Kind::Object:
        return object();
    }
    return QJsonValue();
}

FieldValue FieldValue::fromJson(const QJsonValue &json)
{
    switch (json.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return FieldValue();
    case QJsonValue::Bool:
        return FieldValue(json.toBool());
    case QJsonValue::Double: {
        // Integers in the JSON text stay exact integers.
        const QVariant variant = json.toVariant();
        if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
            return FieldValue(variant.toLongLong());
        return FieldValue(json.toDouble());
    }
    case QJsonValue::String:
        return FieldValue(json.toString());
    case QJsonValue::Array: {
        List list;
        const QJsonArray array = json.toArray();
        list.reserve(array.size());
        for (const QJsonValue &element : array)
            list.append(fromJson(element));
        return FieldValue(list);
    }
    case QJsonValue::Object:
        return FieldValue(json.toObject());
    }
    return FieldValue();
}

} // namespace ExifBridge
