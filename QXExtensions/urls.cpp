#include "urls.h"

#include "strings.h"

#include <QDir>
#include <QFileInfo>

namespace QXExtensions {

namespace {

struct PathParts
{
    QString folder;    // up to and including the last slash before the name
    QString baseName;  // the name without its extension
    QString extension; // without the dot
    QString trailing;  // a trailing slash, when there was one
};

PathParts partsOf(const QUrl &url)
{
    PathParts parts;
    QString path = url.path(QUrl::FullyDecoded);
    if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        parts.trailing = QStringLiteral("/");
        path.chop(1);
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    parts.folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        parts.baseName = name.left(dot);
        parts.extension = name.mid(dot + 1);
    } else {
        parts.baseName = name;
    }
    return parts;
}

QString withExtension(const QString &name, const QString &extension)
{
    return extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
}

QUrl withName(const QUrl &url, const PathParts &parts, const QString &name)
{
    QUrl out(url);
    out.setPath(parts.folder + name + parts.trailing, QUrl::DecodedMode);
    return out;
}

} // namespace

QUrl incrementingTrailingNumber(const QUrl &url, qint64 start, qint64 step, const QString &format,
                                const QString &separator)
{
    const PathParts parts = partsOf(url);
    const QString base = incrementingTrailingNumber(parts.baseName, start, step, format, separator);
    return withName(url, parts, withExtension(base, parts.extension));
}

void incrementTrailingNumber(QUrl &url, qint64 start, qint64 step, const QString &format,
                             const QString &separator)
{
    url = incrementingTrailingNumber(url, start, step, format, separator);
}

QUrl replacingPathExtension(const QUrl &url, const QString &extension)
{
    const PathParts parts = partsOf(url);
    return withName(url, parts, withExtension(parts.baseName, extension));
}

void replacePathExtension(QUrl &url, const QString &extension)
{
    url = replacingPathExtension(url, extension);
}

QUrl replacingLastPathComponent(const QUrl &url, const QString &name, bool keepingExtension)
{
    const PathParts parts = partsOf(url);
    return withName(url, parts, keepingExtension ? withExtension(name, parts.extension) : name);
}

void replaceLastPathComponent(QUrl &url, const QString &name, bool keepingExtension)
{
    url = replacingLastPathComponent(url, name, keepingExtension);
}

std::optional<QString> bookmarkData(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QFileInfo info(url.toLocalFile());
    if (!info.exists())
        return std::nullopt;
    return QDir::cleanPath(info.absoluteFilePath());
}

std::optional<QUrl> resolveBookmarkData(const QVariant &data)
{
    if (data.typeId() != QMetaType::QString && data.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QString path = data.toString();
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || !QFileInfo::exists(path))
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

void setBookmark(QSettings &settings, const std::optional<QUrl> &url, const QString &key)
{
    const std::optional<QString> data = url ? bookmarkData(*url) : std::nullopt;
    if (data)
        settings.setValue(key, *data);
    else
        settings.remove(key);
}

std::optional<QUrl> bookmarkURL(const QSettings &settings, const QString &key)
{
    return resolveBookmarkData(settings.value(key));
}

} // namespace QXExtensions
