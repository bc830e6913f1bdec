#include "valuemapperchain.h"

namespace WrightKit {

using Platform::Decoded;
namespace Json = Platform::Json;

void ValueMapperChain::apply(FieldValue &value) const
{
    for (const ValueMapper &mapper : m_mappers)
        value = mapper.map(value);
}

QJsonObject ValueMapperChain::toJson() const
{
    QJsonArray envelopes;
    for (const ValueMapper &mapper : m_mappers)
        envelopes.append(mapper.toJson());
    return {{QStringLiteral("mappers"), envelopes}};
}

Decoded<ValueMapperChain> ValueMapperChain::fromJson(const QJsonValue &json,
                                                     const QStringList &path)
{
    auto object = Json::object(json, path);
    if (!object)
        return std::unexpected(object.error());
    const QString key = QStringLiteral("mappers");
    auto envelopes = Json::array(*object, key, path);
    if (!envelopes)
        return std::unexpected(envelopes.error());
    QList<ValueMapper> mappers;
    mappers.reserve(envelopes->size());
    for (qsizetype i = 0; i < envelopes->size(); ++i) {
        auto mapper =
            ValueMapper::fromJson(envelopes->at(i), path + QStringList{key, Json::indexKey(i)});
        if (!mapper)
            return std::unexpected(mapper.error());
        mappers.append(*mapper);
    }
    return ValueMapperChain(mappers);
}

} // namespace WrightKit
