/*
 * Runs a value through its mappers in sequence and stores that sequence as a JSON array whose
 * order is the order of execution.
 */
#include "valuemapperchain.h"

namespace WrightKit {

using Platform::Decoded;
namespace Json = Platform::Json;

void ValueMapperChain::apply(FieldValue &value) const
{
    // Each result is the next mapper's input, so order matters: splitting "a,b" and then
    // uppercasing gives a list of "A" and "B".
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
    auto mappers = Json::list<ValueMapper>(*object, QStringLiteral("mappers"), path);
    if (!mappers)
        return std::unexpected(mappers.error());
    return ValueMapperChain(*mappers);
}

} // namespace WrightKit
