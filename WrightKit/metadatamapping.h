#pragma once

#include "WrightKit/ValueMapperChain/valuemapperchain.h"

#include "ExifBridge/exiftag.h"

namespace WrightKit {

// One rule of a mapping document: the value of source field `keyName`, run through `actions`,
// is stored under the exiftool tag `destTag` ("Group:Tag"). Stored as
// {"keyName": ..., "destTag": ..., "actions": {"mappers": [...]}}.
class MetadataMapping
{
public:
    MetadataMapping() = default;
    MetadataMapping(const QString &keyName, const QString &destTag,
                    const QList<ValueMapper> &mappers)
        : m_keyName(keyName)
        , m_destTag(destTag)
        , m_actions(mappers)
    {
    }

    // The same with a tag constant of the vocabulary in place of its name.
    template<typename T>
    MetadataMapping(const QString &keyName, const ExifBridge::Exiftag<T> &destTag,
                    const QList<ValueMapper> &mappers)
        : MetadataMapping(keyName, destTag.name(), mappers)
    {
    }

    QString keyName() const { return m_keyName; }
    void setKeyName(const QString &keyName) { m_keyName = keyName; }
    QString destTag() const { return m_destTag; }
    void setDestTag(const QString &destTag) { m_destTag = destTag; }
    const ValueMapperChain &actions() const { return m_actions; }
    ValueMapperChain &actions() { return m_actions; }
    void setActions(const ValueMapperChain &actions) { m_actions = actions; }

    // "Mapping 'Caption' -> 2 actions -> 'XMP:Description'", for the log.
    QString description() const;

    QJsonObject toJson() const;
    static Platform::Decoded<MetadataMapping> fromJson(const QJsonValue &json,
                                                       const QStringList &path = {});

    bool operator==(const MetadataMapping &) const = default;

private:
    QString m_keyName;
    QString m_destTag;
    ValueMapperChain m_actions;
};

} // namespace WrightKit
