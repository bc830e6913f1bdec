#include "jsonreader.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

#include <cmath>

namespace Platform {

namespace {

QString jsonTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("bool");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::String:
        return QStringLiteral("string");
    case QJsonValue::Array:
        return QStringLiteral("array");
    case QJsonValue::Object:
        return QStringLiteral("dictionary");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

} // namespace

DecodingError DecodingError::dataCorrupted(const QStringList &codingPath,
                                           const QString &debugDescription)
{
    return DecodingError(Kind::DataCorrupted, codingPath, debugDescription);
}

DecodingError DecodingError::keyNotFound(const QString &key, const QStringList &codingPath)
{
    return DecodingError(Kind::KeyNotFound, codingPath,
                         QStringLiteral("No value associated with key \"%1\".").arg(key));
}

DecodingError DecodingError::typeMismatch(const QString &expected, const QJsonValue &found,
                                          const QStringList &codingPath)
{
    return DecodingError(Kind::TypeMismatch, codingPath,
                         QStringLiteral("Expected to decode %1 but found %2 instead.")
                             .arg(expected, jsonTypeName(found)));
}

DecodingError DecodingError::valueNotFound(const QString &expected, const QStringList &codingPath)
{
    return DecodingError(Kind::ValueNotFound, codingPath,
                         QStringLiteral("Expected %1 value but found null instead.").arg(expected));
}

QString DecodingError::description() const
{
    switch (m_kind) {
    case Kind::KeyNotFound:
    case Kind::ValueNotFound:
        return QStringLiteral("The data couldn\u2019t be read because it is missing.");
    case Kind::DataCorrupted:
    case Kind::TypeMismatch:
        break;
    }
    return QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct "
                          "format.");
}

QString DecodingError::failureReason() const
{
    if (m_codingPath.isEmpty())
        return m_debugDescription;
    return QStringLiteral("%1 (at %2)").arg(m_debugDescription, m_codingPath.join(u'.'));
}

namespace Json {

QString indexKey(qsizetype index)
{
    return QStringLiteral("Index %1").arg(index);
}

QStringList appended(const QStringList &path, const QString &key)
{
    QStringList out = path;
    out.append(key);
    return out;
}

Decoded<QJsonValue> parse(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError)
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    // A single value is valid JSON too; the document reader only takes objects and arrays, so
    // it reads the value as the one element of an array.
    QJsonParseError wrappedError;
    const QJsonDocument wrapped =
        QJsonDocument::fromJson(QByteArray("[") + bytes + QByteArray("\n]"), &wrappedError);
    const QByteArray trimmed = bytes.trimmed();
    if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1 &&
        !trimmed.startsWith('[') && !trimmed.startsWith('{'))
        return wrapped.array().at(0);
    return std::unexpected(
        DecodingError::dataCorrupted({}, QStringLiteral("The given data was not valid JSON.")));
}

namespace {

// The value-level readers share one shape: null or nothing is missing, then the type check.
template<typename T, typename Check, typename Convert>
Decoded<T> typed(const QJsonValue &value, const QStringList &path, const QString &typeName,
                 Check check, Convert convert)
{
    if (value.isNull() || value.isUndefined())
        return std::unexpected(DecodingError::valueNotFound(typeName, path));
    if (!check(value))
        return std::unexpected(DecodingError::typeMismatch(typeName, value, path));
    return convert(value);
}

// A keyed reader: the key must be there, then its value is read at the key's path.
template<typename Reader>
auto keyed(const QJsonObject &object, const QString &key, const QStringList &path, Reader read)
    -> decltype(read(QJsonValue(), path))
{
    const auto found = value(object, key, path);
    if (!found)
        return std::unexpected(found.error());
    return read(*found, appended(path, key));
}

bool isInt64(const QJsonValue &v)
{
    if (!v.isDouble())
        return false;
    // Qt keeps integral JSON numbers as qint64; a number written with a fraction part counts
    // only when it is whole and in range.
    if (v.toVariant().typeId() == QMetaType::LongLong)
        return true;
    const double d = v.toDouble();
    return std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 &&
           d < 9223372036854775808.0;
}

} // namespace

Decoded<QJsonObject> object(const QJsonValue &value, const QStringList &path)
{
    return typed<QJsonObject>(
        value, path, QStringLiteral("Dictionary"), [](const QJsonValue &v) { return v.isObject(); },
        [](const QJsonValue &v) { return v.toObject(); });
}

Decoded<QJsonArray> array(const QJsonValue &value, const QStringList &path)
{
    return typed<QJsonArray>(
        value, path, QStringLiteral("Array"), [](const QJsonValue &v) { return v.isArray(); },
        [](const QJsonValue &v) { return v.toArray(); });
}

Decoded<QString> string(const QJsonValue &value, const QStringList &path)
{
    return typed<QString>(
        value, path, QStringLiteral("String"), [](const QJsonValue &v) { return v.isString(); },
        [](const QJsonValue &v) { return v.toString(); });
}

Decoded<bool> boolean(const QJsonValue &value, const QStringList &path)
{
    return typed<bool>(
        value, path, QStringLiteral("Bool"), [](const QJsonValue &v) { return v.isBool(); },
        [](const QJsonValue &v) { return v.toBool(); });
}

Decoded<qint64> int64(const QJsonValue &value, const QStringList &path)
{
    return typed<qint64>(value, path, QStringLiteral("Int64"), isInt64, [](const QJsonValue &v) {
        return v.toVariant().typeId() == QMetaType::LongLong ? v.toInteger() : qint64(v.toDouble());
    });
}

Decoded<double> number(const QJsonValue &value, const QStringList &path)
{
    return typed<double>(
        value, path, QStringLiteral("Double"), [](const QJsonValue &v) { return v.isDouble(); },
        [](const QJsonValue &v) { return v.toDouble(); });
}

Decoded<QJsonValue> value(const QJsonObject &object, const QString &key, const QStringList &path)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return std::unexpected(DecodingError::keyNotFound(key, path));
    return it.value();
}

Decoded<QString> string(const QJsonObject &object, const QString &key, const QStringList &path)
{
    return keyed(object, key, path,
                 [](const QJsonValue &v, const QStringList &at) { return string(v, at); });
}

Decoded<bool> boolean(const QJsonObject &object, const QString &key, const QStringList &path)
{
    return keyed(object, key, path,
                 [](const QJsonValue &v, const QStringList &at) { return boolean(v, at); });
}

Decoded<qint64> int64(const QJsonObject &object, const QString &key, const QStringList &path)
{
    return keyed(object, key, path,
                 [](const QJsonValue &v, const QStringList &at) { return int64(v, at); });
}

Decoded<QJsonObject> object(const QJsonObject &object, const QString &key, const QStringList &path)
{
    return keyed(object, key, path,
                 [](const QJsonValue &v, const QStringList &at) { return Json::object(v, at); });
}

Decoded<QJsonArray> array(const QJsonObject &object, const QString &key, const QStringList &path)
{
    return keyed(object, key, path,
                 [](const QJsonValue &v, const QStringList &at) { return array(v, at); });
}

Decoded<QStringList> stringList(const QJsonObject &object, const QString &key,
                                const QStringList &path)
{
    const auto elements = array(object, key, path);
    if (!elements)
        return std::unexpected(elements.error());
    const QStringList at = appended(path, key);
    QStringList list;
    list.reserve(elements->size());
    for (qsizetype i = 0; i < elements->size(); ++i) {
        const auto text = string(elements->at(i), appended(at, indexKey(i)));
        if (!text)
            return std::unexpected(text.error());
        list.append(*text);
    }
    return list;
}

Decoded<std::optional<QString>> optionalString(const QJsonObject &object, const QString &key,
                                               const QStringList &path)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull())
        return std::optional<QString>();
    const auto text = string(*it, appended(path, key));
    if (!text)
        return std::unexpected(text.error());
    return std::optional<QString>(*text);
}

} // namespace Json

} // namespace Platform
