#pragma once

#include "Platform/jsonreader.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <optional>

// Plain records that Capture One operations return or accept. Each encodes to a JSON object
// whose keys are its field names; optional fields are left out while they hold nothing.
namespace CaptureOne {

using Platform::Decoded;
using Platform::DecodingError;

struct CaptureNaming
{
    QString captureFormat;
    QString captureName;

    struct Request
    {
        std::optional<QString> captureFormat;
        std::optional<QString> captureName;

        QJsonObject toJson() const;
        static Decoded<Request> fromJson(const QJsonObject &json);
        bool operator==(const Request &) const = default;
    };

    QJsonObject toJson() const;
    static Decoded<CaptureNaming> fromJson(const QJsonObject &json);
    bool operator==(const CaptureNaming &) const = default;
};

struct CreateFavorites
{
    QStringList dirNames;
    bool setCapture = false;

    QJsonObject toJson() const;
    static Decoded<CreateFavorites> fromJson(const QJsonObject &json);
    bool operator==(const CreateFavorites &) const = default;
};

namespace CaptureOneValidation {

struct Request
{
    QString comparitorCollection;
    QStringList collections;
    bool includeFavorites = false;

    QJsonObject toJson() const;
    static Decoded<Request> fromJson(const QJsonObject &json);
    bool operator==(const Request &) const = default;
};

struct Result
{
    QString comparitorCollection;
    // Collection name to the number of variant names that begin with it.
    QMap<QString, qint64> result;

    QJsonObject toJson() const;
    static Decoded<Result> fromJson(const QJsonObject &json);
    bool operator==(const Result &) const = default;
};

} // namespace CaptureOneValidation

struct CaptureOneCollection
{
    // The kind of a collection, by Capture One's four-letter code.
    class Kind
    {
    public:
        enum Value { album, catalogFolder, favorite, group, project, smartAlbum };

        constexpr Kind(Value value)
            : m_value(value)
        {
        }
        static std::optional<Kind> fromRawValue(const QString &rawValue);
        static QList<Kind> allCases();

        constexpr Value value() const { return m_value; }
        QString rawValue() const;

        constexpr bool operator==(const Kind &) const = default;

    private:
        Value m_value;
    };

    struct Information
    {
        QString collectionName;
        Kind kind = Kind::album;
        qint64 variantCount = 0;
        std::optional<QString> rules;
        std::optional<QUrl> folder;

        QJsonObject toJson() const;
        static Decoded<Information> fromJson(const QJsonObject &json);
        bool operator==(const Information &) const = default;
    };

    QString collectionName;

    QJsonObject toJson() const;
    static Decoded<CaptureOneCollection> fromJson(const QJsonObject &json);
    bool operator==(const CaptureOneCollection &) const = default;
};

inline size_t qHash(CaptureOneCollection::Kind kind, size_t seed = 0)
{
    return ::qHash(kind.rawValue(), seed);
}

} // namespace CaptureOne
