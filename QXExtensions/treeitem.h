#pragma once

#include "QXExtensions/coders.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <concepts>
#include <expected>
#include <memory>
#include <optional>
#include <type_traits>

namespace QXExtensions {

namespace detail {
template<typename T> QString describe(const T &object)
{
    if constexpr (std::is_convertible_v<const T &, QString>)
        return QString(object);
    else if constexpr (std::is_arithmetic_v<T>)
        return QString::number(object);
    else if constexpr (requires { QString(object.description()); })
        return QString(object.description());
    else
        return QVariant::fromValue(object).toString();
}
} // namespace detail

// A node of a tree that holds one object. An item owns its children; its parent is a weak
// back-reference. Items compare by their objects alone.
template<typename T> class TreeItem : public std::enable_shared_from_this<TreeItem<T>>
{
    struct Private
    {
    };

public:
    using Ptr = std::shared_ptr<TreeItem>;

    TreeItem(Private, T object)
        : m_object(std::move(object))
    {
    }
    static Ptr make(T object) { return std::make_shared<TreeItem>(Private{}, std::move(object)); }

    const T &object() const { return m_object; }
    void setObject(T object) { m_object = std::move(object); }
    Ptr parent() const { return m_parent.lock(); }
    const QList<Ptr> &children() const { return m_children; }

    // The number of ancestors.
    int depth() const
    {
        int n = 0;
        for (Ptr p = parent(); p; p = p->parent())
            ++n;
        return n;
    }
    bool isLeaf() const { return m_children.isEmpty(); }

    // Every item below this one, depth first, each child before its own descendants.
    QList<Ptr> descendants() const
    {
        QList<Ptr> out;
        QList<Ptr> pending(m_children.crbegin(), m_children.crend());
        while (!pending.isEmpty()) {
            Ptr item = pending.takeLast();
            out.append(item);
            for (auto it = item->m_children.crbegin(); it != item->m_children.crend(); ++it)
                pending.append(*it);
        }
        return out;
    }

    // The first descendant holding an equal object; never the item itself.
    Ptr find(const T &object) const requires std::equality_comparable<T>
    {
        for (const Ptr &item : descendants()) {
            if (item->m_object == object)
                return item;
        }
        return nullptr;
    }
    Ptr descendant(const T &object) const requires std::equality_comparable<T>
    {
        return find(object);
    }

    bool hasObject(const T &object) const requires std::equality_comparable<T>
    {
        return m_object == object;
    }

    // Attaches the items in order, consecutively from `position` (cut to the end of the list)
    // or at the end. A child holding an object equal to this item's keeps its old parent.
    // An item is never attached below itself: this item, and any item that holds this one
    // among its descendants, is skipped. A negative position counts as 0.
    void add(const QList<Ptr> &items,
             std::optional<qsizetype> position = std::nullopt) requires std::equality_comparable<T>
    {
        std::optional<qsizetype> at = position;
        if (at && *at < 0)
            at = 0;
        for (const Ptr &item : items) {
            if (!item || wouldMakeCycle(item))
                continue;
            if (!(item->m_object == m_object))
                item->m_parent = this->weak_from_this();
            if (at) {
                m_children.insert(std::min(*at, m_children.size()), item);
                *at = std::min(*at, m_children.size() - 1) + 1;
            } else {
                m_children.append(item);
            }
        }
    }
    void
    insert(const QList<Ptr> &items,
           std::optional<qsizetype> position = std::nullopt) requires std::equality_comparable<T>
    {
        add(items, position);
    }

    // New items for the objects, attached as add() attaches items.
    void addObjects(const QList<T> &objects, std::optional<qsizetype> position =
                                                 std::nullopt) requires std::equality_comparable<T>
    {
        QList<Ptr> items;
        items.reserve(objects.size());
        for (const T &object : objects)
            items.append(make(object));
        add(items, position);
    }

    // For each item, takes out the first child equal to it (which may be another item holding
    // an equal object) and clears the given item's parent.
    void remove(const QList<Ptr> &items) requires std::equality_comparable<T>
    {
        for (const Ptr &item : items) {
            if (!item)
                continue;
            for (qsizetype i = 0; i < m_children.size(); ++i) {
                if (m_children[i]->m_object == item->m_object) {
                    item->m_parent.reset();
                    m_children.removeAt(i);
                    break;
                }
            }
        }
    }
    void removeChildren(const QList<Ptr> &items) requires std::equality_comparable<T>
    {
        remove(items);
    }

    // "<TreeItem root 0>": the object's text and the depth.
    QString description() const
    {
        return QStringLiteral("<TreeItem %1 %2>").arg(detail::describe(m_object)).arg(depth());
    }

    bool operator==(const TreeItem &other) const requires std::equality_comparable<T>
    {
        return m_object == other.m_object;
    }
    bool operator<(const TreeItem &other) const requires std::totally_ordered<T>
    {
        return m_object < other.m_object;
    }
    bool operator<=(const TreeItem &other) const requires std::totally_ordered<T>
    {
        return !(other < *this);
    }
    bool operator>(const TreeItem &other) const requires std::totally_ordered<T>
    {
        return other < *this;
    }
    bool operator>=(const TreeItem &other) const requires std::totally_ordered<T>
    {
        return !(*this < other);
    }

    // {"object": ..., "children": [...]}; parents are not written.
    QJsonValue toJson() const
    {
        QJsonArray children;
        for (const Ptr &child : m_children)
            children.append(child->toJson());
        return QJsonObject{{QStringLiteral("object"), JsonCoding<T>::encode(m_object)},
                           {QStringLiteral("children"), children}};
    }
    // Both keys are required; the items read have no parents.
    static Platform::Decoded<Ptr> fromJson(const QJsonValue &json, const QStringList &path = {})
    {
        const auto object = Platform::Json::object(json, path);
        if (!object)
            return std::unexpected(object.error());
        const auto held = Platform::Json::value(*object, QStringLiteral("object"), path);
        if (!held)
            return std::unexpected(held.error());
        const auto children = Platform::Json::array(*object, QStringLiteral("children"), path);
        if (!children)
            return std::unexpected(children.error());
        Platform::Decoded<T> decoded = JsonCoding<T>::decode(*held);
        if (!decoded)
            return std::unexpected(decoded.error());
        Ptr item = make(std::move(*decoded));
        const QStringList childrenPath = Platform::Json::appended(path, QStringLiteral("children"));
        for (qsizetype i = 0; i < children->size(); ++i) {
            Platform::Decoded<Ptr> child =
                fromJson(children->at(i),
                         Platform::Json::appended(childrenPath, Platform::Json::indexKey(i)));
            if (!child)
                return std::unexpected(child.error());
            item->m_children.append(std::move(*child));
        }
        return item;
    }

private:
    bool wouldMakeCycle(const Ptr &item) const
    {
        if (item.get() == this)
            return true;
        for (const Ptr &below : item->descendants()) {
            if (below.get() == this)
                return true;
        }
        return false;
    }

    T m_object;
    std::weak_ptr<TreeItem> m_parent;
    QList<Ptr> m_children;
};

// So that a tree of items can be decoded with the coders: TreeItem<T>::Ptr reads and writes
// its root's JSON form.
template<typename T> struct JsonCoding<std::shared_ptr<TreeItem<T>>>
{
    static QJsonValue encode(const std::shared_ptr<TreeItem<T>> &item)
    {
        return item ? item->toJson() : QJsonValue();
    }
    static Platform::Decoded<std::shared_ptr<TreeItem<T>>> decode(const QJsonValue &json)
    {
        return TreeItem<T>::fromJson(json);
    }
};

} // namespace QXExtensions
