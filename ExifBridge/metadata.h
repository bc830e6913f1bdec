#pragma once

#include "ExifBridge/fieldvalue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace ExifBridge {

// The entries of one record, keyed by exiftool tag name ("EXIF:Make") and the ungrouped
// "SourceFile", with the interface of a QHash. Kept as one array sorted by key: a record of a
// write holds a handful of entries, and a QHash sets aside room for 48 from its first entry
// (about 2.8 KB a record); a record read back holds a few hundred, which an array also holds
// in less room than a hash. Copies share the array until one of them changes.
class Metadata
{
public:
    struct Entry
    {
        QString key;
        FieldValue value;
        bool operator==(const Entry &other) const = default;
    };

    template<typename Item> class Iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using difference_type = qsizetype;
        using value_type = FieldValue;
        using pointer = decltype(&std::declval<Item &>().value);
        using reference = decltype((std::declval<Item &>().value));

        Iterator() = default;
        explicit Iterator(Item *at)
            : m_at(at)
        {
        }
        // A mutable iterator converts to a constant one.
        operator Iterator<const Item>() const { return Iterator<const Item>(m_at); }

        const QString &key() const { return m_at->key; }
        reference value() const { return m_at->value; }
        reference operator*() const { return m_at->value; }
        pointer operator->() const { return &m_at->value; }
        Iterator &operator++()
        {
            ++m_at;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator was = *this;
            ++m_at;
            return was;
        }
        Iterator &operator--()
        {
            --m_at;
            return *this;
        }
        Iterator operator--(int)
        {
            Iterator was = *this;
            --m_at;
            return was;
        }
        bool operator==(const Iterator &other) const { return m_at == other.m_at; }
        bool operator!=(const Iterator &other) const { return m_at != other.m_at; }

    private:
        friend class Metadata;
        Item *m_at = nullptr;
    };
    using iterator = Iterator<Entry>;
    using const_iterator = Iterator<const Entry>;
    using key_type = QString;
    using mapped_type = FieldValue;
    using size_type = qsizetype;

    Metadata() = default;
    Metadata(std::initializer_list<std::pair<QString, FieldValue>> entries)
    {
        m_entries.reserve(qsizetype(entries.size()));
        for (const auto &[key, value] : entries)
            insert(key, value);
    }

    qsizetype size() const { return m_entries.size(); }
    qsizetype count() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    bool empty() const { return m_entries.isEmpty(); }
    void reserve(qsizetype size) { m_entries.reserve(size); }
    // Gives back the room that growing left unused.
    void squeeze()
    {
        if (m_entries.capacity() > m_entries.size())
            m_entries.squeeze();
    }
    void clear() { m_entries.clear(); }

    const_iterator cbegin() const { return const_iterator(m_entries.constData()); }
    const_iterator cend() const { return const_iterator(m_entries.constData() + size()); }
    const_iterator constBegin() const { return cbegin(); }
    const_iterator constEnd() const { return cend(); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }
    iterator begin() { return iterator(m_entries.data()); }
    iterator end() { return iterator(m_entries.data() + size()); }

    const_iterator constFind(const QString &key) const
    {
        const qsizetype at = lowerBound(key);
        return at < size() && m_entries.at(at).key == key
                   ? const_iterator(m_entries.constData() + at)
                   : cend();
    }
    const_iterator find(const QString &key) const { return constFind(key); }
    iterator find(const QString &key)
    {
        const qsizetype at = lowerBound(key);
        return at < size() && m_entries.at(at).key == key ? iterator(m_entries.data() + at) : end();
    }
    bool contains(const QString &key) const { return constFind(key) != cend(); }
    FieldValue value(const QString &key, const FieldValue &fallback = FieldValue()) const
    {
        const const_iterator it = constFind(key);
        return it == cend() ? fallback : *it;
    }

    // Stores the value under the key, replacing the value stored there.
    iterator insert(const QString &key, const FieldValue &value)
    {
        const qsizetype at = lowerBound(key);
        if (at < size() && m_entries.at(at).key == key) {
            m_entries[at].value = value;
        } else {
            m_entries.insert(at, Entry{key, value});
        }
        return iterator(m_entries.data() + at);
    }
    qsizetype remove(const QString &key)
    {
        const qsizetype at = lowerBound(key);
        if (at >= size() || m_entries.at(at).key != key)
            return 0;
        m_entries.remove(at);
        return 1;
    }
    iterator erase(const_iterator it)
    {
        const qsizetype at = it.m_at - m_entries.constData();
        m_entries.remove(at);
        return iterator(m_entries.data() + at);
    }
    FieldValue take(const QString &key)
    {
        const qsizetype at = lowerBound(key);
        if (at >= size() || m_entries.at(at).key != key)
            return FieldValue();
        FieldValue taken = std::move(m_entries[at].value);
        m_entries.remove(at);
        return taken;
    }
    FieldValue &operator[](const QString &key)
    {
        const qsizetype at = lowerBound(key);
        if (at >= size() || m_entries.at(at).key != key)
            m_entries.insert(at, Entry{key, FieldValue()});
        return m_entries[at].value;
    }
    FieldValue operator[](const QString &key) const { return value(key); }

    // In key order.
    QStringList keys() const
    {
        QStringList out;
        out.reserve(size());
        for (const Entry &entry : m_entries)
            out.append(entry.key);
        return out;
    }
    QList<FieldValue> values() const
    {
        QList<FieldValue> out;
        out.reserve(size());
        for (const Entry &entry : m_entries)
            out.append(entry.value);
        return out;
    }

    bool operator==(const Metadata &other) const { return m_entries == other.m_entries; }
    bool operator!=(const Metadata &other) const { return !(*this == other); }

private:
    qsizetype lowerBound(QStringView key) const
    {
        // Entries are mostly added in key order (exiftool's JSON, a mapping's tags): the end
        // is tried first.
        const qsizetype n = size();
        if (n == 0 || QStringView(m_entries.at(n - 1).key) < key)
            return n;
        const auto it = std::lower_bound(
            m_entries.cbegin(), m_entries.cend(), key,
            [](const Entry &entry, QStringView k) { return QStringView(entry.key) < k; });
        return it - m_entries.cbegin();
    }

    QList<Entry> m_entries;
};

} // namespace ExifBridge
