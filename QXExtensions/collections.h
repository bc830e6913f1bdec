#pragma once

#include <QList>
#include <QString>

#include <algorithm>
#include <optional>

namespace QXExtensions {

inline QString orEmpty(const std::optional<QString> &text)
{
    return text.value_or(QString());
}

// The element at `index`, or none outside the list (never a failure).
template<typename T> std::optional<T> safeAt(const QList<T> &list, qint64 index)
{
    if (index < 0 || index >= qint64(list.size()))
        return std::nullopt;
    return list.at(qsizetype(index));
}

// Orders the list by where each element first occurs in `order`. Elements missing from
// `order` go first with `absentFirst`, else after every element that occurs there.
// Elements with equal positions keep no guaranteed order.
template<typename T> void sortByOrder(QList<T> &list, const QList<T> &order, bool absentFirst)
{
    const qsizetype absent = absentFirst ? 0 : order.size();
    auto position = [&](const T &element) {
        const qsizetype i = order.indexOf(element);
        return i < 0 ? absent : i;
    };
    QList<std::pair<qsizetype, T>> keyed;
    keyed.reserve(list.size());
    for (const T &element : std::as_const(list))
        keyed.append({position(element), element});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (qsizetype i = 0; i < keyed.size(); ++i)
        list[i] = keyed[i].second;
}

template<typename T> QList<T> sortedByOrder(QList<T> list, const QList<T> &order, bool absentFirst)
{
    sortByOrder(list, order, absentFirst);
    return list;
}

template<typename T> struct MinMax
{
    T min;
    T max;
};

template<typename T> std::optional<MinMax<T>> minMax(const QList<T> &list)
{
    if (list.isEmpty())
        return std::nullopt;
    const auto [lo, hi] = std::minmax_element(list.cbegin(), list.cend());
    return MinMax<T>{*lo, *hi};
}

// Position tests on a collection of `count` elements; no arithmetic on `i` can overflow.
template<typename C> bool isValidIndex(const C &collection, qint64 i)
{
    return i >= 0 && i < qint64(collection.size());
}

template<typename C> bool isLastIndex(const C &collection, qint64 i, bool orBeyond = false)
{
    const qint64 last = qint64(collection.size()) - 1;
    return orBeyond ? i >= last : i == last;
}

template<typename C> bool isFirstIndex(const C &collection, qint64 i, bool orBefore = false)
{
    return orBefore ? i <= 0 : i == 0;
}

// The values of the elements that hold one, in order.
template<typename T> QList<T> compacted(const QList<std::optional<T>> &list)
{
    QList<T> out;
    for (const std::optional<T> &element : list) {
        if (element)
            out.append(*element);
    }
    return out;
}

} // namespace QXExtensions
