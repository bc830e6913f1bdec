#include "coders.h"

#include <QFile>

#include <cmath>
#include <limits>

namespace QXExtensions {

namespace {

bool isFinite(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return std::isfinite(value.toDouble());
    case QJsonValue::Array:
        for (const QJsonValue &element : value.toArray()) {
            if (!isFinite(element))
                return false;
        }
        return true;
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!isFinite(it.value()))
                return false;
        }
        return true;
    }
    default:
        return true;
    }
}

QString typeMismatch(const char *expected)
{
    return QStringLiteral("Expected %1.").arg(QLatin1String(expected));
}

} // namespace

QString CoderError::description() const
{
    switch (m_kind) {
    case Kind::fileRead:
        return QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened. %2")
            .arg(m_path, m_message);
    case Kind::fileWrite:
        return QStringLiteral("The file \u201c%1\u201d couldn\u2019t be saved. %2")
            .arg(m_path, m_message);
    case Kind::encoding:
        return QStringLiteral("The data couldn\u2019t be written because it isn\u2019t in the "
                              "correct format. ") +
               m_message;
    case Kind::decoding:
        return QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the "
                              "correct format. ") +
               m_message;
    }
    return m_message;
}

std::expected<QByteArray, CoderError> readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(
            CoderError(CoderError::Kind::fileRead, file.errorString(), path, file.error()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(
            CoderError(CoderError::Kind::fileRead, file.errorString(), path, file.error()));
    return bytes;
}

std::expected<void, CoderError> writeWholeFile(const QByteArray &bytes, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        return std::unexpected(
            CoderError(CoderError::Kind::fileWrite, file.errorString(), path, file.error()));
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(
            CoderError(CoderError::Kind::fileWrite, file.errorString(), path, file.error()));
    return {};
}

std::expected<QJsonObject, QString> JsonCoding<QJsonObject>::decode(const QJsonValue &json)
{
    if (!json.isObject())
        return std::unexpected(typeMismatch("an object"));
    return json.toObject();
}

std::expected<QJsonArray, QString> JsonCoding<QJsonArray>::decode(const QJsonValue &json)
{
    if (!json.isArray())
        return std::unexpected(typeMismatch("an array"));
    return json.toArray();
}

std::expected<QString, QString> JsonCoding<QString>::decode(const QJsonValue &json)
{
    if (!json.isString())
        return std::unexpected(typeMismatch("a string"));
    return json.toString();
}

std::expected<bool, QString> JsonCoding<bool>::decode(const QJsonValue &json)
{
    if (!json.isBool())
        return std::unexpected(typeMismatch("a truth value"));
    return json.toBool();
}

std::expected<qint64, QString> JsonCoding<qint64>::decode(const QJsonValue &json)
{
    if (!json.isDouble())
        return std::unexpected(typeMismatch("a number"));
    // Whole numbers read from text keep all 64 bits; others must be whole and in range.
    const qint64 exact = json.toInteger(0);
    if (QJsonValue(exact) == json)
        return exact;
    const double d = json.toDouble();
    if (d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::unexpected(QStringLiteral("The number %1 is not a 64-bit integer.").arg(d));
    return qint64(d);
}

std::expected<int, QString> JsonCoding<int>::decode(const QJsonValue &json)
{
    const std::expected<qint64, QString> wide = JsonCoding<qint64>::decode(json);
    if (!wide)
        return std::unexpected(wide.error());
    if (*wide < std::numeric_limits<int>::min() || *wide > std::numeric_limits<int>::max())
        return std::unexpected(QStringLiteral("The number %1 is not a 32-bit integer.").arg(*wide));
    return int(*wide);
}

std::expected<double, QString> JsonCoding<double>::decode(const QJsonValue &json)
{
    if (!json.isDouble())
        return std::unexpected(typeMismatch("a number"));
    return json.toDouble();
}

std::expected<QByteArray, CoderError> JsonEncoder::encode(const QJsonValue &value) const
{
    if (!isFinite(value))
        return std::unexpected(CoderError(CoderError::Kind::encoding,
                                          QStringLiteral("JSON cannot hold NaN or infinity.")));
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(outputFormatting);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(outputFormatting);
    if (value.isUndefined())
        return std::unexpected(
            CoderError(CoderError::Kind::encoding, QStringLiteral("No value to encode.")));
    // A single value: written as the one element of an array, without the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

std::expected<QJsonValue, CoderError> JsonDecoder::decode(const QByteArray &bytes) const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        if (document.isObject())
            return QJsonValue(document.object());
        return QJsonValue(document.array());
    }
    // A single value is valid JSON too; the document reader only takes objects and arrays.
    QJsonParseError wrappedError;
    const QJsonDocument wrapped =
        QJsonDocument::fromJson(QByteArray("[") + bytes + QByteArray("]"), &wrappedError);
    if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1 &&
        !bytes.trimmed().startsWith('[') && !bytes.trimmed().startsWith('{'))
        return wrapped.array().at(0);
    return std::unexpected(
        CoderError(CoderError::Kind::decoding,
                   QStringLiteral("%1 at offset %2.").arg(error.errorString()).arg(error.offset)));
}

} // namespace QXExtensions
