#include "decodingerror.h"

#include <QVariant>

#include <cmath>

namespace WrightKit {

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

QStringList extended(const QStringList &path, const QString &key)
{
    QStringList out = path;
    out.append(key);
    return out;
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

Decoded<QJsonObject> object(const QJsonValue &value, const QStringList &path)
{
    if (value.isNull() || value.isUndefined())
        return std::unexpected(DecodingError::valueNotFound(QStringLiteral("Dictionary"), path));
    if (!value.isObject())
        return std::unexpected(
            DecodingError::typeMismatch(QStringLiteral("Dictionary"), value, path));
    return value.toObject();
}

Decoded<QJsonValue> value(const QJsonObject &object, const QString &key, const QStringList &path)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return std::unexpected(DecodingError::keyNotFound(key, path));
    return it.value();
}

namespace {

template<typename T, typename Check, typename Convert>
Decoded<T> typed(const QJsonObject &object, const QString &key, const QStringList &path,
                 const QString &typeName, Check check, Convert convert)
{
    auto found = value(object, key, path);
    if (!found)
        return std::unexpected(found.error());
    const QStringList at = extended(path, key);
    if (found->isNull())
        return std::unexpected(DecodingError::valueNotFound(typeName, at));
    if (!check(*found))
        return std::unexpected(DecodingError::typeMismatch(typeName, *found, at));
    return convert(*found);
}

} // namespace

Decoded<QString> string(const QJsonObject &object, const QString &key, const QStringList &path)
{
    return typed<QString>(
        object, key, path, QStringLiteral("String"),
        [](const QJsonValue &v) { return v.isString(); },
        [](const QJsonValue &v) { return v.toString(); });
}

Decoded<bool> boolean(const QJsonObject &object, const QString &key, const QStringList &path)
{
    return typed<bool>(
        object, key, path, QStringLiteral("Bool"), [](const QJsonValue &v) { return v.isBool(); },
        [](const QJsonValue &v) { return v.toBool(); });
}

Decoded<qint64> int64(const QJsonObject &object, const QString &key, const QStringList &path)
{
    // Qt keeps integral JSON numbers as qint64; a number written with a fraction part counts
    // only when it is whole and in range.
    return typed<qint64>(
        object, key, path, QStringLiteral("Int64"),
        [](const QJsonValue &v) {
            if (!v.isDouble())
                return false;
            if (v.toVariant().typeId() == QMetaType::LongLong)
                return true;
            const double d = v.toDouble();
            return std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 &&
                   d < 9223372036854775808.0;
        },
        [](const QJsonValue &v) {
            return v.toVariant().typeId() == QMetaType::LongLong ? v.toInteger()
                                                                 : qint64(v.toDouble());
        });
}

Decoded<QJsonObject> object(const QJsonObject &object, const QString &key, const QStringList &path)
{
    return typed<QJsonObject>(
        object, key, path, QStringLiteral("Dictionary"),
        [](const QJsonValue &v) { return v.isObject(); },
        [](const QJsonValue &v) { return v.toObject(); });
}

Decoded<QJsonArray> array(const QJsonObject &object, const QString &key, const QStringList &path)
{
    return typed<QJsonArray>(
        object, key, path, QStringLiteral("Array"), [](const QJsonValue &v) { return v.isArray(); },
        [](const QJsonValue &v) { return v.toArray(); });
}

} // namespace Json

} // namespace WrightKit
