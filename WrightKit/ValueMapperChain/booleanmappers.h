#pragma once

#include "Platform/jsonreader.h"

#include "ExifBridge/fieldvalue.h"

namespace WrightKit {

using ExifBridge::FieldValue;

// Reads a value as yes or no: "true"/"false" exactly, the numbers 1/0, a truth value; no value
// and other kinds count as false, other texts and numbers give no value.
class BooleanMapper
{
public:
    BooleanMapper() = default;

    static QString title() { return QStringLiteral("Map to a bool"); }
    FieldValue map(const FieldValue &value) const;

    QJsonObject attributes() const { return {}; }
    static Platform::Decoded<BooleanMapper> fromAttributes(const QJsonValue &, const QStringList &)
    {
        return BooleanMapper();
    }

    bool operator==(const BooleanMapper &) const = default;
};

// Turns true (or the number 1) into `trueValue`, everything else into `falseValue`.
class BooleanValueMapper
{
public:
    BooleanValueMapper(const QString &trueValue, const QString &falseValue)
        : m_trueValue(trueValue)
        , m_falseValue(falseValue)
    {
    }

    static QString title() { return QStringLiteral("Boolean mapper"); }
    QString trueValue() const { return m_trueValue; }
    QString falseValue() const { return m_falseValue; }
    FieldValue map(const FieldValue &value) const;

    QJsonObject attributes() const;
    static Platform::Decoded<BooleanValueMapper> fromAttributes(const QJsonValue &attributes,
                                                                const QStringList &path);

    bool operator==(const BooleanValueMapper &) const = default;

private:
    QString m_trueValue;
    QString m_falseValue;
};

} // namespace WrightKit
