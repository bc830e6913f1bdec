#include "captureonerecords.h"

#include <QJsonArray>

namespace CaptureOne {

namespace {

namespace Json = Platform::Json;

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
    const auto format = Json::string(json, QStringLiteral("captureFormat"), {});
    if (!format)
        return std::unexpected(format.error());
    const auto name = Json::string(json, QStringLiteral("captureName"), {});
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
    const auto format = Json::optionalString(json, QStringLiteral("captureFormat"), {});
    if (!format)
        return std::unexpected(format.error());
    const auto name = Json::optionalString(json, QStringLiteral("captureName"), {});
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
    const auto names = Json::stringList(json, QStringLiteral("dirNames"), {});
    if (!names)
        return std::unexpected(names.error());
    const auto flag = Json::boolean(json, QStringLiteral("setCapture"), {});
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
    const auto comparitor = Json::string(json, QStringLiteral("comparitorCollection"), {});
    if (!comparitor)
        return std::unexpected(comparitor.error());
    const auto collections = Json::stringList(json, QStringLiteral("collections"), {});
    if (!collections)
        return std::unexpected(collections.error());
    const auto include = Json::boolean(json, QStringLiteral("includeFavorites"), {});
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
    const auto comparitor = Json::string(json, QStringLiteral("comparitorCollection"), {});
    if (!comparitor)
        return std::unexpected(comparitor.error());
    const QString resultKey = QStringLiteral("result");
    const auto counts = Json::object(json, resultKey, {});
    if (!counts)
        return std::unexpected(counts.error());
    Result decoded{*comparitor, {}};
    for (auto it = counts->begin(); it != counts->end(); ++it) {
        const auto count = Json::int64(it.value(), {resultKey, it.key()});
        if (!count)
            return std::unexpected(count.error());
        decoded.result.insert(it.key(), *count);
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
    const auto name = Json::string(json, QStringLiteral("collectionName"), {});
    if (!name)
        return std::unexpected(name.error());
    const auto code = Json::string(json, QStringLiteral("kind"), {});
    if (!code)
        return std::unexpected(code.error());
    const std::optional<Kind> kind = Kind::fromRawValue(*code);
    if (!kind)
        return std::unexpected(DecodingError::dataCorrupted(
            {QStringLiteral("kind")},
            QStringLiteral("Cannot initialize Kind from invalid String value ") + *code));
    const auto count = Json::int64(json, QStringLiteral("variantCount"), {});
    if (!count)
        return std::unexpected(count.error());
    const auto rules = Json::optionalString(json, QStringLiteral("rules"), {});
    if (!rules)
        return std::unexpected(rules.error());
    const auto folderText = Json::optionalString(json, QStringLiteral("folder"), {});
    if (!folderText)
        return std::unexpected(folderText.error());
    std::optional<QUrl> folder;
    if (*folderText) {
        const QUrl url(**folderText, QUrl::StrictMode);
        if (!url.isValid() || url.isEmpty())
            return std::unexpected(DecodingError::dataCorrupted(
                {QStringLiteral("folder")}, QStringLiteral("Invalid URL string.")));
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
    const auto name = Json::string(json, QStringLiteral("collectionName"), {});
    if (!name)
        return std::unexpected(name.error());
    return CaptureOneCollection{*name};
}

} // namespace CaptureOne
