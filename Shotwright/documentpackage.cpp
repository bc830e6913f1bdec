#include "documentpackage.h"

#include "Platform/log.h"

#include <QJsonArray>

namespace Shotwright {

namespace Json = Platform::Json;

QByteArray sharedEncode(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

Decoded<QJsonValue> sharedDecode(const QByteArray &bytes)
{
    // Text editors may save a UTF-8 byte-order mark; the file means the same without it.
    static const QByteArray bom("\xEF\xBB\xBF");
    return Json::parse(bytes.startsWith(bom) ? bytes.mid(bom.size()) : bytes);
}

namespace {

// What both format versions of "mapping.json" store alike: the rows, "isEditable" and
// "datasource".
template<typename Data> QJsonObject encodedDocument(const Data &data)
{
    QJsonArray rows;
    for (const auto &row : data.mappings)
        rows.append(row.toJson());
    QJsonObject object{{QStringLiteral("mappings"), rows},
                       {QStringLiteral("isEditable"), data.isEditable}};
    if (data.datasource)
        object.insert(QStringLiteral("datasource"), *data.datasource);
    return object;
}

template<typename Data>
std::optional<DecodingError> decodeDocument(const QJsonObject &object, const QStringList &path,
                                            Data &data)
{
    using Row = typename decltype(data.mappings)::value_type;
    auto rows = Json::list<Row>(object, QStringLiteral("mappings"), path);
    if (!rows)
        return rows.error();
    data.mappings = std::move(*rows);
    const auto editable = Json::boolean(object, QStringLiteral("isEditable"), path);
    if (!editable)
        return editable.error();
    data.isEditable = *editable;
    const auto datasource = Json::optionalString(object, QStringLiteral("datasource"), path);
    if (!datasource)
        return datasource.error();
    data.datasource = *datasource;
    return std::nullopt;
}

} // namespace

QJsonObject MappingsDocDataV2::toJson() const
{
    QJsonObject object = encodedDocument(*this);
    object.insert(QStringLiteral("version"), version);
    return object;
}

Decoded<MappingsDocDataV2> MappingsDocDataV2::fromJson(const QJsonValue &json,
                                                       const QStringList &path)
{
    const auto object = Json::object(json, path);
    if (!object)
        return std::unexpected(object.error());
    MappingsDocDataV2 data;
    const auto version = Json::int64(*object, QStringLiteral("version"), path);
    if (!version)
        return std::unexpected(version.error());
    data.version = *version;
    if (const std::optional<DecodingError> error = decodeDocument(*object, path, data))
        return std::unexpected(*error);
    return data;
}

QJsonObject KeyedMetadataMapping::toJson() const
{
    return {{QStringLiteral("key"), key},
            {QStringLiteral("mapping"),
             QJsonObject{{QStringLiteral("destTag"), mapping.destTag},
                         {QStringLiteral("conversionMode"), mapping.conversionMode},
                         {QStringLiteral("arraySeperator"), mapping.arraySeperator}}}};
}

Decoded<KeyedMetadataMapping> KeyedMetadataMapping::fromJson(const QJsonValue &json,
                                                             const QStringList &path)
{
    const auto object = Json::object(json, path);
    if (!object)
        return std::unexpected(object.error());
    KeyedMetadataMapping row;
    const auto key = Json::string(*object, QStringLiteral("key"), path);
    if (!key)
        return std::unexpected(key.error());
    row.key = *key;
    const auto inner = Json::object(*object, QStringLiteral("mapping"), path);
    if (!inner)
        return std::unexpected(inner.error());
    const QStringList innerPath = Json::appended(path, QStringLiteral("mapping"));
    const auto destTag = Json::string(*inner, QStringLiteral("destTag"), innerPath);
    if (!destTag)
        return std::unexpected(destTag.error());
    const auto mode = Json::int64(*inner, QStringLiteral("conversionMode"), innerPath);
    if (!mode)
        return std::unexpected(mode.error());
    const auto separator = Json::string(*inner, QStringLiteral("arraySeperator"), innerPath);
    if (!separator)
        return std::unexpected(separator.error());
    row.mapping = {*destTag, *mode, *separator};
    return row;
}

QJsonObject MappingsDocDataV1::toJson() const
{
    return encodedDocument(*this);
}

Decoded<MappingsDocDataV1> MappingsDocDataV1::fromJson(const QJsonValue &json,
                                                       const QStringList &path)
{
    const auto object = Json::object(json, path);
    if (!object)
        return std::unexpected(object.error());
    MappingsDocDataV1 data;
    if (const std::optional<DecodingError> error = decodeDocument(*object, path, data))
        return std::unexpected(*error);
    return data;
}

MappingsDocDataV2 MappingsDocDataV1::upgraded() const
{
    MappingsDocDataV2 data;
    data.version = 2;
    for (const KeyedMetadataMapping &row : mappings) {
        QList<WrightKit::ValueMapper> mappers;
        if (row.mapping.conversionMode == 1)
            mappers << WrightKit::ArrayMapper(row.mapping.arraySeperator);
        data.mappings << WrightKit::MetadataMapping(row.key, row.mapping.destTag, mappers);
    }
    data.isEditable = isEditable;
    data.datasource = datasource;
    return data;
}

Decoded<DocumentMigrator::DocumentVersion>
DocumentMigrator::DocumentVersion::fromJson(const QJsonValue &json, const QStringList &path)
{
    const auto object = Json::object(json, path);
    if (!object)
        return std::unexpected(object.error());
    const auto version = Json::int64(*object, QStringLiteral("version"), path);
    if (!version)
        return std::unexpected(version.error());
    return DocumentVersion{*version};
}

Decoded<MappingsDocDataV2> DocumentMigrator::migrate(const FileWrapper &package) const
{
    const QString name = QLatin1String(mappingFileName);
    // The probe never fails: anything unreadable is taken for version 1 and fails, if at all,
    // in the version-1 decode with that decode's error.
    const qint64 version =
        decode<DocumentVersion>(name, package).value_or(DocumentVersion{1}).version;
    Platform::systemLog(
        QStringLiteral("Attempting to decode document version '%1' from FileWrapper").arg(version));
    if (version == 1) {
        const auto v1 = decode<MappingsDocDataV1>(name, package);
        if (!v1)
            return std::unexpected(v1.error());
        return v1->upgraded();
    }
    return decode<MappingsDocDataV2>(name, package);
}

} // namespace Shotwright
