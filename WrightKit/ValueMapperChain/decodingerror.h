#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <expected>

namespace WrightKit {

// Why a stored JSON value could not be read back. Every reader of mapping documents and panel
// settings reports through this one type, so a document that cannot be opened says where.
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

// Strict readers of one key of a JSON object: the key must be present and of the stated type.
// `path` is the coding path of `object` itself.
namespace Json {
QString indexKey(qsizetype index);
Decoded<QJsonObject> object(const QJsonValue &value, const QStringList &path);
Decoded<QJsonValue> value(const QJsonObject &object, const QString &key, const QStringList &path);
Decoded<QString> string(const QJsonObject &object, const QString &key, const QStringList &path);
Decoded<bool> boolean(const QJsonObject &object, const QString &key, const QStringList &path);
// Only integral JSON numbers that fit a signed 64-bit integer.
Decoded<qint64> int64(const QJsonObject &object, const QString &key, const QStringList &path);
Decoded<QJsonObject> object(const QJsonObject &object, const QString &key, const QStringList &path);
Decoded<QJsonArray> array(const QJsonObject &object, const QString &key, const QStringList &path);
} // namespace Json

} // namespace WrightKit
