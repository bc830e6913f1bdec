#include "booleanmappers.h"

namespace WrightKit {

using Platform::Decoded;
namespace Json = Platform::Json;

namespace {

// 1 for a number equal to exactly one, 0 for exactly zero, -1 otherwise (and for non-numbers).
int numberAsBit(const FieldValue &value)
{
    if (value.kind() == FieldValue::Kind::Int) {
        const qint64 n = value.integer();
        return n == 1 ? 1 : n == 0 ? 0 : -1;
    }
    if (value.kind() == FieldValue::Kind::Double) {
        const double d = value.real();
        return d == 1.0 ? 1 : d == 0.0 ? 0 : -1;
    }
    return -1;
}

} // namespace

FieldValue BooleanMapper::map(const FieldValue &value) const
{
    switch (value.kind()) {
    case FieldValue::Kind::None:
        return FieldValue(false);
    case FieldValue::Kind::Bool:
        return value;
    case FieldValue::Kind::Text:
        if (value.text() == u"true")
            return FieldValue(true);
        if (value.text() == u"false")
            return FieldValue(false);
        return {};
    case FieldValue::Kind::Int:
    case FieldValue::Kind::Double: {
        const int bit = numberAsBit(value);
        if (bit < 0)
            return {};
        return FieldValue(bit == 1);
    }
    default:
        return FieldValue(false);
    }
}

FieldValue BooleanValueMapper::map(const FieldValue &value) const
{
    const bool isTrue =
        (value.kind() == FieldValue::Kind::Bool && value.boolean()) || numberAsBit(value) == 1;
    return FieldValue(isTrue ? m_trueValue : m_falseValue);
}

QJsonObject BooleanValueMapper::attributes() const
{
    return {{QStringLiteral("trueValue"), m_trueValue},
            {QStringLiteral("falseValue"), m_falseValue}};
}

Decoded<BooleanValueMapper> BooleanValueMapper::fromAttributes(const QJsonValue &attributes,
                                                               const QStringList &path)
{
    auto object = Json::object(attributes, path);
    if (!object)
        return std::unexpected(object.error());
    auto trueValue = Json::string(*object, QStringLiteral("trueValue"), path);
    if (!trueValue)
        return std::unexpected(trueValue.error());
    auto falseValue = Json::string(*object, QStringLiteral("falseValue"), path);
    if (!falseValue)
        return std::unexpected(falseValue.error());
    return BooleanValueMapper(*trueValue, *falseValue);
}

} // namespace WrightKit
