#include "metadatamapping.h"

namespace WrightKit {

QString MetadataMapping::description() const
{
    const qsizetype count = m_actions.count();
    return QStringLiteral("Mapping '%1' -> %2 %3 -> '%4'")
        .arg(m_keyName, QString::number(count),
             count == 1 ? QStringLiteral("action") : QStringLiteral("actions"), m_destTag);
}

QJsonObject MetadataMapping::toJson() const
{
    return {{QStringLiteral("keyName"), m_keyName},
            {QStringLiteral("destTag"), m_destTag},
            {QStringLiteral("actions"), m_actions.toJson()}};
}

Decoded<MetadataMapping> MetadataMapping::fromJson(const QJsonValue &json, const QStringList &path)
{
    auto object = Json::object(json, path);
    if (!object)
        return std::unexpected(object.error());
    auto keyName = Json::string(*object, QStringLiteral("keyName"), path);
    if (!keyName)
        return std::unexpected(keyName.error());
    auto destTag = Json::string(*object, QStringLiteral("destTag"), path);
    if (!destTag)
        return std::unexpected(destTag.error());
    const QString actionsKey = QStringLiteral("actions");
    auto actionsJson = Json::value(*object, actionsKey, path);
    if (!actionsJson)
        return std::unexpected(actionsJson.error());
    auto actions = ValueMapperChain::fromJson(*actionsJson, path + QStringList{actionsKey});
    if (!actions)
        return std::unexpected(actions.error());
    MetadataMapping mapping;
    mapping.m_keyName = *keyName;
    mapping.m_destTag = *destTag;
    mapping.m_actions = *actions;
    return mapping;
}

} // namespace WrightKit
