#pragma once

#include "QXExtensions/coders.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <expected>

namespace QXExtensions {

// Property-list values are QVariants holding a QVariantMap (dict), QVariantList (array),
// QString, bool, an integer, double (real), QDateTime (date) or QByteArray (data).
// Types of their own give `QVariant toPropertyList() const` and
// `static std::expected<T, QString> fromPropertyList(const QVariant &)`.
template<typename T> struct PropertyListCoding
{
    static QVariant encode(const T &value) { return value.toPropertyList(); }
    static std::expected<T, QString> decode(const QVariant &value)
    {
        return T::fromPropertyList(value);
    }
};

template<> struct PropertyListCoding<QVariant>
{
    static QVariant encode(const QVariant &value) { return value; }
    static std::expected<QVariant, QString> decode(const QVariant &value) { return value; }
};

// The plain kinds: the value must already be of that kind (integers of any width as qint64).
template<typename T> struct PlainPropertyListCoding
{
    static QVariant encode(const T &value) { return QVariant::fromValue(value); }
    static std::expected<T, QString> decode(const QVariant &value);
};
template<> struct PropertyListCoding<QVariantMap> : PlainPropertyListCoding<QVariantMap>
{
};
template<> struct PropertyListCoding<QVariantList> : PlainPropertyListCoding<QVariantList>
{
};
template<> struct PropertyListCoding<QString> : PlainPropertyListCoding<QString>
{
};
template<> struct PropertyListCoding<bool> : PlainPropertyListCoding<bool>
{
};
template<> struct PropertyListCoding<qint64> : PlainPropertyListCoding<qint64>
{
};
template<> struct PropertyListCoding<double> : PlainPropertyListCoding<double>
{
};
template<> struct PropertyListCoding<QDateTime> : PlainPropertyListCoding<QDateTime>
{
};
template<> struct PropertyListCoding<QByteArray> : PlainPropertyListCoding<QByteArray>
{
};

// Writes XML property lists (the text form; dictionary keys in sorted order).
class PropertyListEncoder
{
public:
    std::expected<QByteArray, CoderError> encode(const QVariant &value) const;
    template<typename T> std::expected<QByteArray, CoderError> encode(const T &value) const
    {
        return encode(PropertyListCoding<T>::encode(value));
    }
    // Encodes, then writes the file in place; nothing is written when encoding fails.
    template<typename T>
    std::expected<void, CoderError> encode(const T &value, const QString &path) const
    {
        return detail::writeEncoded(encode(value), path);
    }
};

// Reads XML property lists. External entities and document types are never fetched.
class PropertyListDecoder
{
public:
    std::expected<QVariant, CoderError> decode(const QByteArray &bytes) const;
    template<typename T> std::expected<T, CoderError> decode(const QByteArray &bytes) const
    {
        return detail::decodeTree<T, PropertyListCoding<T>>(decode(bytes));
    }
    template<typename T> std::expected<T, CoderError> decodeFile(const QString &path) const
    {
        return detail::decodeWholeFile<T>(*this, path);
    }
};

} // namespace QXExtensions
