#pragma once

#include "WrightKit/ValueMapperChain/valuemapper.h"

#include <QList>

namespace WrightKit {

// The ordered mappers of one mapping. Stored as {"mappers": [envelope, ...]}.
class ValueMapperChain
{
public:
    // The stored envelope of one mapper: its kind and the mapper of that kind.
    using MappingContainer = ValueMapper;

    ValueMapperChain() = default;
    explicit ValueMapperChain(const QList<ValueMapper> &mappers)
        : m_mappers(mappers)
    {
    }

    const QList<ValueMapper> &mappers() const { return m_mappers; }
    QList<ValueMapper> &mappers() { return m_mappers; }
    void setMappers(const QList<ValueMapper> &mappers) { m_mappers = mappers; }
    qsizetype count() const { return m_mappers.size(); }

    // Runs the value through every mapper in order; an empty chain leaves it unchanged.
    void apply(FieldValue &value) const;
    FieldValue applied(FieldValue value) const
    {
        apply(value);
        return value;
    }

    QJsonObject toJson() const;
    // Any malformed envelope fails the whole chain; `path` is the chain object's coding path.
    static Platform::Decoded<ValueMapperChain> fromJson(const QJsonValue &json,
                                                        const QStringList &path = {});

    bool operator==(const ValueMapperChain &) const = default;

private:
    QList<ValueMapper> m_mappers;
};

} // namespace WrightKit
