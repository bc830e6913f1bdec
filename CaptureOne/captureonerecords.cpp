#include "captureonerecords.h"

#include <QJsonArray>

#include <cmath>

namespace CaptureOne {

namespace {

QString missingKey(const char *key)
{
    return QStringLiteral("No value associated with key \"%1\"").arg(QLatin1String(key));
}

QString wrongType(const char *key, const char *expected)
{
    return QStringLiteral("Expected to decode %1 for key \"%2\"")
        .arg(QLatin1String(expected), QLatin1String(key));
}

Decoded<QString> requiredString(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined())
        return std::unexpected(missingKey(key));
    if (!value.isString())
        return std::unexpected(wrongType(key, "String"));
    return value.toString();
}

// Absent or null decodes as none.
Decoded<std::optional<QString>> optionalString(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::optional<QString>();
    if (!value.isString())
        return std::unexpected(wrongType(key, "String"));
    return std::optional<QString>(value.toString());
}

Decoded<bool> requiredBool(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined())
        return std::unexpected(missingKey(key));
    if (!value.isBool())
        return std::unexpected(wrongType(key, "Bool"));
    return value.toBool();
}

bool isInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    return std::isfinite(d) && std::trunc(d) == d;
}

Decoded<qint64> requiredInteger(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined())
        return std::unexpected(missingKey(key));
    if (!isInteger(value))
        return std::unexpected(wrongType(key, "Int"));
    return value.toInteger();
}

Decoded<QStringList> requiredStringList(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined())
        return std::unexpected(missingKey(key));
    if (!value.isArray())
        return std::unexpected(wrongType(key, "Array<String>"));
    QStringList list;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            return std::unexpected(wrongType(key, "Array<String>"));
        list.append(element.toString());
    }
    return list;
}

void insertOptional(QJsonObject &json, const char *key, const std::optional<QString> &value)
{
    if (value)
        json.insert(QLatin1String(key), *value);
}

} // namespace

QJsonObject CaptureNaming::toJson() const
{
    return {{QStringLiteral("captureFormat"), captureFormat},
            {QStringLiteral("captureName"), captureName}};
}

Decoded<CaptureNaming> CaptureNaming::fromJson(const QJsonObject &json)
{
    const auto format = requiredString(json, "captureFormat");
    if (!format)
        return std::unexpected(format.error());
    const auto name = requiredString(json, "captureName");
    if (!name)
        return std::unexpected(name.error());
    return CaptureNaming{*format, *name};
}

QJsonObject CaptureNaming::Request::toJson() const
{
    QJsonObject json;
    insertOptional(json, "captureFormat", captureFormat);
    insertOptional(json, "captureName", captureName);
    return json;
}

Decoded<CaptureNaming::Request> CaptureNaming::Request::fromJson(const QJsonObject &json)
{
    const auto format = optionalString(json, "captureFormat");
    if (!format)
        return std::unexpected(format.error());
    const auto name = optionalString(json, "captureName");
    if (!name)
        return std::unexpected(name.error());
    return Request{*format, *name};
}

QJsonObject CreateFavorites::toJson() const
{
    return {{QStringLiteral("dirNames"), QJsonArray::fromStringList(dirNames)},
            {QStringLiteral("setCapture"), setCapture}};
}

Decoded<CreateFavorites> CreateFavorites::fromJson(const QJsonObject &json)
{
    const auto names = requiredStringList(json, "dirNames");
    if (!names)
        return std::unexpected(names.error());
    const auto flag = requiredBool(json, "setCapture");
    if (!flag)
        return std::unexpected(flag.error());
    return CreateFavorites{*names, *flag};
}

namespace CaptureOneValidation {

QJsonObject Request::toJson() const
{
    return {{QStringLiteral("comparitorCollection"), comparitorCollection},
            {QStringLiteral("collections"), QJsonArray::fromStringList(collections)},
            {QStringLiteral("includeFavorites"), includeFavorites}};
}

Decoded<Request> Request::fromJson(const QJsonObject &json)
{
    const auto comparitor = requiredString(json, "comparitorCollection");
    if (!comparitor)
        return std::unexpected(comparitor.error());
    const auto collections = requiredStringList(json, "collections");
    if (!collections)
        return std::unexpected(collections.error());
    const auto include = requiredBool(json, "includeFavorites");
    if (!include)
        return std::unexpected(include.error());
    return Request{*comparitor, *collections, *include};
}

QJsonObject Result::toJson() const
{
    QJsonObject counts;
    for (auto it = result.cbegin(); it != result.cend(); ++it)
        counts.insert(it.key(), it.value());
    return {{QStringLiteral("comparitorCollection"), comparitorCollection},
            {QStringLiteral("result"), counts}};
}

Decoded<Result> Result::fromJson(const QJsonObject &json)
{
    const auto comparitor = requiredString(json, "comparitorCollection");
    if (!comparitor)
        return std::unexpected(comparitor.error());
    const QJsonValue counts = json.value(QLatin1String("result"));
    if (counts.isUndefined())
        return std::unexpected(missingKey("result"));
    if (!counts.isObject())
        return std::unexpected(wrongType("result", "Dictionary<String, Int>"));
    Result decoded{*comparitor, {}};
    const QJsonObject object = counts.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!isInteger(it.value()))
            return std::unexpected(wrongType("result", "Dictionary<String, Int>"));
        decoded.result.insert(it.key(), it.value().toInteger());
    }
    return decoded;
}

} // namespace CaptureOneValidation

std::optional<CaptureOneCollection::Kind>
CaptureOneCollection::Kind::fromRawValue(const QString &rawValue)
{
    for (Kind kind : allCases()) {
        if (kind.rawValue() == rawValue)
            return kind;
    }
    return std::nullopt;
}

QList<CaptureOneCollection::Kind> CaptureOneCollection::Kind::allCases()
{
    return {album, catalogFolder, favorite, group, project, smartAlbum};
}

QString CaptureOneCollection::Kind::rawValue() const
{
    switch (m_value) {
    case album:
        return QStringLiteral("CCal");
    case catalogFolder:
        return QStringLiteral("CCff");
    case favorite:
        return QStringLiteral("CCfv");
    case group:
        return QStringLiteral("CCgp");
    case project:
        return QStringLiteral("CCpj");
    case smartAlbum:
        return QStringLiteral("CCsm");
    }
    return {};
}

QJsonObject CaptureOneCollection::Information::toJson() const
{
    QJsonObject json{{QStringLiteral("collectionName"), collectionName},
                     {QStringLiteral("kind"), kind.rawValue()},
                     {QStringLiteral("variantCount"), variantCount}};
    insertOptional(json, "rules", rules);
    if (folder)
        json.insert(QStringLiteral("folder"), folder->toString(QUrl::FullyEncoded));
    return json;
}

Decoded<CaptureOneCollection::Information>
CaptureOneCollection::Information::fromJson(const QJsonObject &json)
{
    const auto name = requiredString(json, "collectionName");
    if (!name)
        return std::unexpected(name.error());
    const auto code = requiredString(json, "kind");
    if (!code)
        return std::unexpected(code.error());
    const std::optional<Kind> kind = Kind::fromRawValue(*code);
    if (!kind)
        return std::unexpected(QStringLiteral("Cannot initialize Kind from invalid String value ") +
                               *code);
    const auto count = requiredInteger(json, "variantCount");
    if (!count)
        return std::unexpected(count.error());
    const auto rules = optionalString(json, "rules");
    if (!rules)
        return std::unexpected(rules.error());
    const auto folderText = optionalString(json, "folder");
    if (!folderText)
        return std::unexpected(folderText.error());
    std::optional<QUrl> folder;
    if (*folderText) {
        const QUrl url(**folderText, QUrl::StrictMode);
        if (!url.isValid() || url.isEmpty())
            return std::unexpected(QStringLiteral("Invalid URL string."));
        folder = url;
    }
    return Information{*name, *kind, *count, *rules, folder};
}

QJsonObject CaptureOneCollection::toJson() const
{
    return {{QStringLiteral("collectionName"), collectionName}};
}

Decoded<CaptureOneCollection> CaptureOneCollection::fromJson(const QJsonObject &json)
{
    const auto name = requiredString(json, "collectionName");
    if (!name)
        return std::unexpected(name.error());
    return CaptureOneCollection{*name};
}

} // namespace CaptureOne
