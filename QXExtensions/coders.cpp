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

Platform::Decoded<QJsonObject> JsonCoding<QJsonObject>::decode(const QJsonValue &json)
{
    return Platform::Json::object(json, {});
}

Platform::Decoded<QJsonArray> JsonCoding<QJsonArray>::decode(const QJsonValue &json)
{
    return Platform::Json::array(json, {});
}

Platform::Decoded<QString> JsonCoding<QString>::decode(const QJsonValue &json)
{
    return Platform::Json::string(json, {});
}

Platform::Decoded<bool> JsonCoding<bool>::decode(const QJsonValue &json)
{
    return Platform::Json::boolean(json, {});
}

Platform::Decoded<qint64> JsonCoding<qint64>::decode(const QJsonValue &json)
{
    return Platform::Json::int64(json, {});
}

Platform::Decoded<int> JsonCoding<int>::decode(const QJsonValue &json)
{
    const Platform::Decoded<qint64> wide = Platform::Json::int64(json, {});
    if (!wide)
        return std::unexpected(wide.error());
    if (*wide < std::numeric_limits<int>::min() || *wide > std::numeric_limits<int>::max())
        return std::unexpected(Platform::DecodingError::dataCorrupted(
            {}, QStringLiteral("The number %1 is not a 32-bit integer.").arg(*wide)));
    return int(*wide);
}

Platform::Decoded<double> JsonCoding<double>::decode(const QJsonValue &json)
{
    return Platform::Json::number(json, {});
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
    Platform::Decoded<QJsonValue> value = Platform::Json::parse(bytes);
    if (!value)
        return std::unexpected(CoderError(value.error()));
    return std::move(*value);
}

} // namespace QXExtensions
