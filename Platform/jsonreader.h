#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace Platform {

// Why a JSON value could not be read back. Every reader of stored JSON (mapping documents,
// panel settings, Capture One records, the coders' files) reports through this one type, so a
// value that cannot be read says where.
class DecodingError
{
public:
    enum class Kind {
        DataCorrupted, // the value is there but unusable ("Unknown type", a missing file)
        KeyNotFound,   // a required key is absent
        TypeMismatch,  // a value of the wrong JSON type
        ValueNotFound, // a required value is null
    };

    static DecodingError dataCorrupted(const QStringList &codingPath,
                                       const QString &debugDescription);
    static DecodingError keyNotFound(const QString &key, const QStringList &codingPath);
    // `expected` names the wanted JSON type ("String", "Bool", "Int64", "Dictionary", "Array").
    static DecodingError typeMismatch(const QString &expected, const QJsonValue &found,
                                      const QStringList &codingPath);
    static DecodingError valueNotFound(const QString &expected, const QStringList &codingPath);

    Kind kind() const { return m_kind; }
    // Keys from the outermost value inwards; array elements appear as "Index n".
    QStringList codingPath() const { return m_codingPath; }
    QString debugDescription() const { return m_debugDescription; }

    // The texts a user sees: a generic one-liner and the precise reason with the key path.
    QString description() const;
    QString failureReason() const;

private:
    DecodingError(Kind kind, const QStringList &path, const QString &debug)
        : m_kind(kind)
        , m_codingPath(path)
        , m_debugDescription(debug)
    {
    }

    Kind m_kind = Kind::DataCorrupted;
    QStringList m_codingPath;
    QString m_debugDescription;
};

template<typename T> using Decoded = std::expected<T, DecodingError>;

// The one JSON reader: text to a value, then strict readers of values and of an object's keys.
// `path` is the coding path of the value or object passed in.
namespace Json {
QString indexKey(qsizetype index);
QStringList appended(const QStringList &path, const QString &key);

// Any JSON text, a single top-level value included; invalid JSON is a data-corrupted error.
Decoded<QJsonValue> parse(const QByteArray &bytes);

// A value of the stated type: null or nothing is a missing value, another type a mismatch.
Decoded<QJsonObject> object(const QJsonValue &value, const QStringList &path);
Decoded<QJsonArray> array(const QJsonValue &value, const QStringList &path);
Decoded<QString> string(const QJsonValue &value, const QStringList &path);
Decoded<bool> boolean(const QJsonValue &value, const QStringList &path);
// Only integral JSON numbers that fit a signed 64-bit integer.
Decoded<qint64> int64(const QJsonValue &value, const QStringList &path);
Decoded<double> number(const QJsonValue &value, const QStringList &path);

// The key must be present (any value, null included).
Decoded<QJsonValue> value(const QJsonObject &object, const QString &key, const QStringList &path);
// The key must be present and hold a value of the stated type.
Decoded<QString> string(const QJsonObject &object, const QString &key, const QStringList &path);
Decoded<bool> boolean(const QJsonObject &object, const QString &key, const QStringList &path);
Decoded<qint64> int64(const QJsonObject &object, const QString &key, const QStringList &path);
Decoded<QJsonObject> object(const QJsonObject &object, const QString &key, const QStringList &path);
Decoded<QJsonArray> array(const QJsonObject &object, const QString &key, const QStringList &path);
// Every element a text.
Decoded<QStringList> stringList(const QJsonObject &object, const QString &key,
                                const QStringList &path);
// An optional text: absent or null is none; any other non-text is a type mismatch.
Decoded<std::optional<QString>> optionalString(const QJsonObject &object, const QString &key,
                                               const QStringList &path);
// Every element read by `T::fromJson(value, path)`; the first that cannot be read fails it all.
template<typename T>
Decoded<QList<T>> list(const QJsonObject &object, const QString &key, const QStringList &path)
{
    const Decoded<QJsonArray> elements = array(object, key, path);
    if (!elements)
        return std::unexpected(elements.error());
    const QStringList at = appended(path, key);
    QList<T> list;
    list.reserve(elements->size());
    for (qsizetype i = 0; i < elements->size(); ++i) {
        Decoded<T> element = T::fromJson(elements->at(i), appended(at, indexKey(i)));
        if (!element)
            return std::unexpected(element.error());
        list.append(std::move(*element));
    }
    return list;
}
} // namespace Json

} // namespace Platform
