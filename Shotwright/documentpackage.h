#pragma once

#include "Platform/jsonreader.h"
#include "Shotwright/filewrapper.h"
#include "WrightKit/metadatamapping.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <concepts>
#include <optional>

namespace Shotwright {

using Platform::Decoded;
using Platform::DecodingError;

// The one encoder of every file the application stores: pretty-printed UTF-8, slashes unescaped.
QByteArray sharedEncode(const QJsonObject &object);
// The one decoder: any JSON text; invalid JSON is a data-corrupted error.
Decoded<QJsonValue> sharedDecode(const QByteArray &data);

// A stored type reads itself with `static Decoded<T> fromJson(const QJsonValue &, const
// QStringList &codingPath)` and writes itself with `QJsonObject toJson() const`.
template<typename T>
concept JsonDecodable = requires(const QJsonValue &json, const QStringList &path)
{
    {
        T::fromJson(json, path)
        } -> std::same_as<Decoded<T>>;
};
template<typename T>
concept JsonEncodable = requires(const T &value)
{
    {
        value.toJson()
        } -> std::convertible_to<QJsonObject>;
};

// Decodes a T from a regular-file wrapper; a directory or a link has no contents and fails with
// "Regular file contents was nil". The panels read their settings files with it.
template<JsonDecodable T> Decoded<T> decode(const FileWrapper &regularFile)
{
    const std::optional<QByteArray> contents = regularFile.regularFileContents();
    if (!contents)
        return std::unexpected(
            DecodingError::dataCorrupted({}, QStringLiteral("Regular file contents was nil")));
    const Decoded<QJsonValue> json = sharedDecode(*contents);
    if (!json)
        return std::unexpected(json.error());
    return T::fromJson(*json, {});
}

// Decodes a T from the child `name` of a directory wrapper; "File with name '<name>' was not
// found" when there is no such child (or the wrapper is no directory).
template<JsonDecodable T> Decoded<T> decode(const QString &name, const FileWrapper &directory)
{
    const auto children = directory.fileWrappers();
    if (!children || children->isEmpty() || !children->contains(name))
        return std::unexpected(DecodingError::dataCorrupted(
            {}, QStringLiteral("File with name '%1' was not found").arg(name)));
    return decode<T>(children->value(name));
}

// A new regular-file wrapper holding the encoded value.
template<JsonEncodable T> FileWrapper regularFileWrapper(const T &value)
{
    return FileWrapper::regularFile(sharedEncode(value.toJson()));
}

inline constexpr const char *mappingFileName = "mapping.json";
inline constexpr const char *datasourceFolderName = "datasource";

// The contents of a version-2 "mapping.json", the form the application works with.
struct MappingsDocDataV2
{
    qint64 version = 2;
    QList<WrightKit::MetadataMapping> mappings;
    bool isEditable = true;
    std::optional<QString> datasource;

    QJsonObject toJson() const;
    static Decoded<MappingsDocDataV2> fromJson(const QJsonValue &json,
                                               const QStringList &path = {});
};

// One row of a version-1 file: a field name and how its value went to one tag.
struct KeyedMetadataMapping
{
    struct OldMetadataMapping
    {
        QString destTag;
        qint64 conversionMode = 0; // 1 splits the text into a list; any other value passes it
        QString arraySeperator;    // the stored key is spelled this way
    };

    QString key;
    OldMetadataMapping mapping;

    QJsonObject toJson() const;
    static Decoded<KeyedMetadataMapping> fromJson(const QJsonValue &json,
                                                  const QStringList &path = {});
};

// The contents of a version-1 "mapping.json".
struct MappingsDocDataV1
{
    QList<KeyedMetadataMapping> mappings;
    bool isEditable = true;
    std::optional<QString> datasource;

    MappingsDocDataV2 upgraded() const;

    QJsonObject toJson() const;
    static Decoded<MappingsDocDataV1> fromJson(const QJsonValue &json,
                                               const QStringList &path = {});
};

// Reads a package of any format version into the version-2 contents.
struct DocumentMigrator
{
    // Only the "version" of "mapping.json"; a file without a readable integer version is
    // version 1.
    struct DocumentVersion
    {
        qint64 version = 1;
        static Decoded<DocumentVersion> fromJson(const QJsonValue &json,
                                                 const QStringList &path = {});
    };

    Decoded<MappingsDocDataV2> migrate(const FileWrapper &package) const;
};

} // namespace Shotwright
