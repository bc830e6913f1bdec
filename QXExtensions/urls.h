#pragma once

#include <QSettings>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

namespace QXExtensions {

// A file's extension is what follows the last dot of its name, not counting a leading dot
// (".profile" has none); appending an empty extension leaves the name as it is. A trailing
// slash (a folder) is kept.

// The sibling whose base name has its trailing number incremented (strings.h), the extension
// kept: /shoot/IMG_007.tif -> /shoot/IMG_008.tif.
QUrl incrementingTrailingNumber(const QUrl &url, qint64 start, qint64 step, const QString &format,
                                const QString &separator);
void incrementTrailingNumber(QUrl &url, qint64 start, qint64 step, const QString &format,
                             const QString &separator);
// Only the last extension is replaced: /a/b.tar.gz with "zip" -> /a/b.tar.zip.
QUrl replacingPathExtension(const QUrl &url, const QString &extension);
void replacePathExtension(QUrl &url, const QString &extension);
QUrl replacingLastPathComponent(const QUrl &url, const QString &name, bool keepingExtension);
void replaceLastPathComponent(QUrl &url, const QString &name, bool keepingExtension);

// Bookmarks keep a file reachable in a later run. Here there is no sandbox to reopen, so a
// bookmark is the file's absolute, clean path, stored as text. Making one fails for a URL
// that is not a local file that exists; resolving fails when the file is gone.
std::optional<QString> bookmarkData(const QUrl &url);
std::optional<QUrl> resolveBookmarkData(const QVariant &data);

// Any store with value(key), setValue(key, value) and removeValue(key), as the application's
// user defaults have.
template<typename Store>
concept BookmarkStore = requires(Store store, const QString &key, const QVariant &value)
{
    {
        store.value(key)
        } -> std::convertible_to<QVariant>;
    store.setValue(key, value);
    store.removeValue(key);
};

// Stores the URL's bookmark under the key; an absent URL, or one no bookmark can be made
// for, removes the key's value.
template<BookmarkStore Store>
void setBookmark(Store &store, const std::optional<QUrl> &url, const QString &key)
{
    const std::optional<QString> data = url ? bookmarkData(*url) : std::nullopt;
    if (data)
        store.setValue(key, *data);
    else
        store.removeValue(key);
}

// The URL the key's bookmark resolves to; none without a value or when it does not resolve.
template<BookmarkStore Store>
std::optional<QUrl> bookmarkURL(const Store &store, const QString &key)
{
    return resolveBookmarkData(store.value(key));
}

void setBookmark(QSettings &settings, const std::optional<QUrl> &url, const QString &key);
std::optional<QUrl> bookmarkURL(const QSettings &settings, const QString &key);

} // namespace QXExtensions
