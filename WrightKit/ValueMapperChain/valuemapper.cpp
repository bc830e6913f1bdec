/*
 * Dispatches between the mapper kinds and converts a mapper to and from its JSON envelope.
 * Mapping, titles and attributes are forwarded to the active alternative of the variant. Reading
 * goes the other way: the type text selects a kind, the kind selects a class, and that class
 * decodes the attributes. kind() casts the variant index, so the enum and the variant must list
 * the kinds in the same order.
 */
#include "valuemapper.h"

namespace WrightKit {

using Platform::Decoded;
using Platform::DecodingError;
namespace Json = Platform::Json;

QString ValueMapper::rawValue(Unassociated kind)
{
    // These texts are what stored envelopes contain. Changing one makes envelopes written with the
    // old text fail to decode.
    switch (kind) {
    case Unassociated::array:
        return QStringLiteral("array");
    case Unassociated::string:
        return QStringLiteral("string");
    case Unassociated::stringCase:
        return QStringLiteral("stringCase");
    case Unassociated::stringReplacement:
        return QStringLiteral("stringReplacement");
    case Unassociated::boolean:
        return QStringLiteral("boolean");
    case Unassociated::booleanValue:
        return QStringLiteral("booleanValue");
    case Unassociated::date:
        return QStringLiteral("date");
    case Unassociated::dateComparison:
        return QStringLiteral("dateComparison");
    }
    return {};
}

QList<ValueMapper::Unassociated> ValueMapper::allKinds()
{
    // kindFromRawValue() searches only this list, so a kind left out of it can be written but is
    // rejected on reading as an unknown type.
    return {Unassociated::array,      Unassociated::string,
            Unassociated::stringCase, Unassociated::stringReplacement,
            Unassociated::boolean,    Unassociated::booleanValue,
            Unassociated::date,       Unassociated::dateComparison};
}

std::optional<ValueMapper::Unassociated> ValueMapper::kindFromRawValue(const QString &raw)
{
    for (Unassociated kind : allKinds()) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

QString ValueMapper::title() const
{
    // The generic lambda is compiled for each alternative, so a mapper class without a matching
    // member fails to build rather than at run time.
    return std::visit([](const auto &m) { return m.title(); }, m_mapper);
}

FieldValue ValueMapper::map(const FieldValue &value) const
{
    return std::visit([&](const auto &m) { return m.map(value); }, m_mapper);
}

QJsonObject ValueMapper::toJson() const
{
    // The type comes from the active alternative: a StringCaseMapper has index 2, which is
    // stringCase. A mapper without settings, such as StringMapper, still writes an empty
    // attributes object.
    return {{QStringLiteral("attributes"),
             std::visit([](const auto &m) { return m.attributes(); }, m_mapper)},
            {QStringLiteral("type"), rawValue(kind())}};
}

namespace {

template<typename T>
Decoded<ValueMapper> decodeAs(const QJsonValue &attributes, const QStringList &path)
{
    auto mapper = T::fromAttributes(attributes, path);
    if (!mapper)
        return std::unexpected(mapper.error());
    // Overload resolution picks the constructor for T, which makes T the active alternative and
    // thereby fixes the kind.
    return ValueMapper(*mapper);
}

} // namespace

Decoded<ValueMapper> ValueMapper::fromJson(const QJsonValue &json, const QStringList &path)
{
    auto envelope = Json::object(json, path);
    if (!envelope)
        return std::unexpected(envelope.error());
    const QString typeKey = QStringLiteral("type");
    // The type is read before the attributes, since it decides how they are to be understood.
    auto type = Json::string(*envelope, typeKey, path);
    if (!type)
        return std::unexpected(type.error());
    const auto kind = kindFromRawValue(*type);
    if (!kind) {
        return std::unexpected(DecodingError::dataCorrupted(path + QStringList{typeKey},
                                                            QStringLiteral("Unknown type")));
    }
    const QString attributesKey = QStringLiteral("attributes");
    // The attributes are fetched as a raw value because their shape is for the chosen mapper to
    // check; StringMapper does not look at them.
    auto attributes = Json::value(*envelope, attributesKey, path);
    if (!attributes)
        return std::unexpected(attributes.error());
    // Errors inside the attributes carry the full path, for example "attributes" then
    // "transformation" below the envelope's own path.
    const QStringList at = path + QStringList{attributesKey};
    switch (*kind) {
    case Unassociated::array:
        return decodeAs<ArrayMapper>(*attributes, at);
    case Unassociated::string:
        return decodeAs<StringMapper>(*attributes, at);
    case Unassociated::stringCase:
        return decodeAs<StringCaseMapper>(*attributes, at);
    case Unassociated::stringReplacement:
        return decodeAs<StringReplacementMapper>(*attributes, at);
    case Unassociated::boolean:
        return decodeAs<BooleanMapper>(*attributes, at);
    case Unassociated::booleanValue:
        return decodeAs<BooleanValueMapper>(*attributes, at);
    case Unassociated::date:
        return decodeAs<DateMapper>(*attributes, at);
    case Unassociated::dateComparison:
        return decodeAs<DateComparisonMapper>(*attributes, at);
    }
    return std::unexpected(
        DecodingError::dataCorrupted(path + QStringList{typeKey}, QStringLiteral("Unknown type")));
}

} // namespace WrightKit
