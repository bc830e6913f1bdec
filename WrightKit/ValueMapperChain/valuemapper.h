#pragma once

#include "WrightKit/ValueMapperChain/booleanmappers.h"
#include "WrightKit/ValueMapperChain/datemappers.h"
#include "WrightKit/ValueMapperChain/textmappers.h"

#include <optional>
#include <variant>

namespace WrightKit {

// One value transformation of any of the eight kinds. A closed set: the kind is the active
// alternative, so every stored mapper is written with its own kind.
class ValueMapper
{
public:
    // The kinds, in their stored order; rawValue() is the "type" text of the JSON envelope.
    enum class Unassociated {
        array,
        string,
        stringCase,
        stringReplacement,
        boolean,
        booleanValue,
        date,
        dateComparison,
    };
    static QString rawValue(Unassociated kind);
    static std::optional<Unassociated> kindFromRawValue(const QString &raw);
    static QList<Unassociated> allKinds();

    using Variant =
        std::variant<ArrayMapper, StringMapper, StringCaseMapper, StringReplacementMapper,
                     BooleanMapper, BooleanValueMapper, DateMapper, DateComparisonMapper>;

    ValueMapper(const ArrayMapper &m)
        : m_mapper(m)
    {
    }
    ValueMapper(const StringMapper &m)
        : m_mapper(m)
    {
    }
    ValueMapper(const StringCaseMapper &m)
        : m_mapper(m)
    {
    }
    ValueMapper(const StringReplacementMapper &m)
        : m_mapper(m)
    {
    }
    ValueMapper(const BooleanMapper &m)
        : m_mapper(m)
    {
    }
    ValueMapper(const BooleanValueMapper &m)
        : m_mapper(m)
    {
    }
    ValueMapper(const DateMapper &m)
        : m_mapper(m)
    {
    }
    ValueMapper(const DateComparisonMapper &m)
        : m_mapper(m)
    {
    }

    Unassociated kind() const { return Unassociated(m_mapper.index()); }
    QString title() const;
    // Never fails; input the mapper cannot use gives no value (or goes through its text form).
    FieldValue map(const FieldValue &value) const;

    template<typename T> const T *as() const { return std::get_if<T>(&m_mapper); }
    const Variant &variant() const { return m_mapper; }

    // The envelope {"attributes": {...}, "type": "..."}.
    QJsonObject toJson() const;
    // `path` is the coding path of the envelope itself.
    static Platform::Decoded<ValueMapper> fromJson(const QJsonValue &json,
                                                   const QStringList &path = {});

    bool operator==(const ValueMapper &other) const { return m_mapper == other.m_mapper; }

private:
    Variant m_mapper;
};

} // namespace WrightKit
