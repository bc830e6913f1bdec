#pragma once

#include "Platform/jsonreader.h"

#include <QByteArray>
#include <QFileDevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <expected>
#include <optional>

namespace QXExtensions {

// Why reading, writing, encoding or decoding a whole file failed.
class CoderError
{
public:
    enum class Kind {
        fileRead,  // the file could not be read (missing, no permission, ...)
        fileWrite, // the file could not be written
        encoding,  // the value has no form in the file's format
        decoding,  // the bytes are not a value of the requested form
    };

    CoderError(Kind kind, QString message, QString path = {},
               QFileDevice::FileError fileError = QFileDevice::NoError)
        : m_kind(kind)
        , m_message(std::move(message))
        , m_path(std::move(path))
        , m_fileError(fileError)
    {
    }
    // A decoding failure; the message is the error's failure reason.
    explicit CoderError(const Platform::DecodingError &error)
        : m_kind(Kind::decoding)
        , m_message(error.failureReason())
        , m_fileError(QFileDevice::NoError)
        , m_decodingError(error)
    {
    }

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    const QString &path() const { return m_path; }
    QFileDevice::FileError fileError() const { return m_fileError; }
    // What a JSON decoding found wrong, with its coding path.
    const std::optional<Platform::DecodingError> &decodingError() const { return m_decodingError; }
    QString description() const;

    // The same error, naming the file it came from.
    CoderError inFile(const QString &path) const
    {
        CoderError error = *this;
        error.m_path = path;
        return error;
    }

private:
    Kind m_kind;
    QString m_message;
    QString m_path;
    QFileDevice::FileError m_fileError;
    std::optional<Platform::DecodingError> m_decodingError;
};

// The whole file as bytes, and bytes written in place: created when missing, replaced when
// present, its folder not created.
std::expected<QByteArray, CoderError> readWholeFile(const QString &path);
std::expected<void, CoderError> writeWholeFile(const QByteArray &bytes, const QString &path);

namespace detail {
// What the encoders share: bytes an encoder made are written in place; nothing is written
// when encoding failed.
inline std::expected<void, CoderError>
writeEncoded(const std::expected<QByteArray, CoderError> &bytes, const QString &path)
{
    if (!bytes)
        return std::unexpected(bytes.error());
    return writeWholeFile(*bytes, path);
}

// Property-list codings say what was wrong as text; JSON codings give a Platform::DecodingError.
inline CoderError decodingFailure(const QString &message)
{
    return CoderError(CoderError::Kind::decoding, message);
}
inline CoderError decodingFailure(const Platform::DecodingError &error)
{
    return CoderError(error);
}

// A decoded tree of a format's plain values, turned into a T by that format's Coding.
template<typename T, typename Coding, typename Tree>
std::expected<T, CoderError> decodeTree(const std::expected<Tree, CoderError> &tree)
{
    if (!tree)
        return std::unexpected(tree.error());
    auto value = Coding::decode(*tree);
    if (!value)
        return std::unexpected(decodingFailure(value.error()));
    return std::move(*value);
}

// Reads the whole file, then decodes it with `decoder`; errors name the file.
template<typename T, typename Decoder>
std::expected<T, CoderError> decodeWholeFile(const Decoder &decoder, const QString &path)
{
    const std::expected<QByteArray, CoderError> bytes = readWholeFile(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    std::expected<T, CoderError> value = decoder.template decode<T>(*bytes);
    if (!value)
        return std::unexpected(value.error().inFile(path));
    return value;
}
} // namespace detail

// How a type goes to and from JSON. Types of their own give `QJsonValue toJson() const` and
// `static Platform::Decoded<T> fromJson(const QJsonValue &)`; values are read with
// Platform::Json, the readers every stored JSON value goes through.
template<typename T> struct JsonCoding
{
    static QJsonValue encode(const T &value) { return value.toJson(); }
    static Platform::Decoded<T> decode(const QJsonValue &json) { return T::fromJson(json); }
};

template<> struct JsonCoding<QJsonValue>
{
    static QJsonValue encode(const QJsonValue &value) { return value; }
    static Platform::Decoded<QJsonValue> decode(const QJsonValue &json) { return json; }
};

template<> struct JsonCoding<QJsonObject>
{
    static QJsonValue encode(const QJsonObject &value) { return value; }
    static Platform::Decoded<QJsonObject> decode(const QJsonValue &json);
};

template<> struct JsonCoding<QJsonArray>
{
    static QJsonValue encode(const QJsonArray &value) { return value; }
    static Platform::Decoded<QJsonArray> decode(const QJsonValue &json);
};

template<> struct JsonCoding<QString>
{
    static QJsonValue encode(const QString &value) { return value; }
    static Platform::Decoded<QString> decode(const QJsonValue &json);
};

template<> struct JsonCoding<bool>
{
    static QJsonValue encode(bool value) { return value; }
    static Platform::Decoded<bool> decode(const QJsonValue &json);
};

template<> struct JsonCoding<qint64>
{
    static QJsonValue encode(qint64 value) { return value; }
    // Only numbers that are whole and within 64 bits.
    static Platform::Decoded<qint64> decode(const QJsonValue &json);
};

template<> struct JsonCoding<int>
{
    static QJsonValue encode(int value) { return value; }
    static Platform::Decoded<int> decode(const QJsonValue &json);
};

template<> struct JsonCoding<double>
{
    static QJsonValue encode(double value) { return value; }
    static Platform::Decoded<double> decode(const QJsonValue &json);
};

// Writes values as JSON with its own output formatting.
class JsonEncoder
{
public:
    QJsonDocument::JsonFormat outputFormatting = QJsonDocument::Indented;

    // Fails for numbers JSON cannot hold (NaN, infinity) rather than writing null.
    std::expected<QByteArray, CoderError> encode(const QJsonValue &value) const;
    template<typename T> std::expected<QByteArray, CoderError> encode(const T &value) const
    {
        return encode(JsonCoding<T>::encode(value));
    }
    // Encodes, then writes the file in place; nothing is written when encoding fails.
    template<typename T>
    std::expected<void, CoderError> encode(const T &value, const QString &path) const
    {
        return detail::writeEncoded(encode(value), path);
    }
};

// Reads JSON: objects, arrays and single values alike.
class JsonDecoder
{
public:
    std::expected<QJsonValue, CoderError> decode(const QByteArray &bytes) const;
    template<typename T> std::expected<T, CoderError> decode(const QByteArray &bytes) const
    {
        return detail::decodeTree<T, JsonCoding<T>>(decode(bytes));
    }
    // Reads the whole file, then decodes it; a file that cannot be read is a fileRead error.
    template<typename T> std::expected<T, CoderError> decodeFile(const QString &path) const
    {
        return detail::decodeWholeFile<T>(*this, path);
    }
};

} // namespace QXExtensions
