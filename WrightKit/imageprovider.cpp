#include "imageprovider.h"

#include "Platform/typeconformance.h"
#include "WrightKit/textutil.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace WrightKit {

QStringList imageNames(const QList<QUrl> &urls)
{
    QStringList names;
    names.reserve(urls.size());
    for (const QUrl &url : urls)
        names.append(baseFileName(url));
    return names;
}

namespace {

// The image and audiovisual files of a folder, depth first in name order. Hidden entries and
// the insides of bundles count like any other; folders themselves are never kept. Symbolic
// links to folders are not followed, so a link cycle cannot trap the listing. An entry whose
// type cannot be read (it vanished, or is a dangling link) is skipped.
void listFolder(const QString &folder, bool recursive, QList<QUrl> &out)
{
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (!entry.exists())
            continue;
        if (entry.isDir()) {
            if (recursive && !entry.isSymLink())
                listFolder(entry.filePath(), recursive, out);
            continue;
        }
        const QString name = entry.fileName();
        if (Platform::conformsToImage(name) || Platform::conformsToAudiovisualContent(name))
            out.append(QUrl::fromLocalFile(entry.filePath()));
    }
}

} // namespace

QList<QUrl> URLImageProvider::imageURLs() const
{
    QList<QUrl> result;
    QSet<QUrl> seen;
    auto add = [&](const QUrl &url) {
        if (!seen.contains(url)) {
            seen.insert(url);
            result.append(url);
        }
    };
    for (const QUrl &url : m_urls) {
        const QFileInfo info(url.isLocalFile() ? url.toLocalFile() : QString());
        if (!url.isLocalFile() || !info.isDir()) {
            add(url);
            continue;
        }
        if (lastPathComponent(url) == QLatin1String("CaptureOne")) {
            add(url);
            continue;
        }
        QList<QUrl> listed;
        QString folder = info.filePath();
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        listFolder(folder, m_recursive, listed);
        for (const QUrl &file : std::as_const(listed))
            add(file);
    }
    return result;
}

void URLImageProvider::expandURLs()
{
    m_urls = imageURLs();
}

void URLImageProvider::addURLs(const QList<QUrl> &urls)
{
    m_urls.append(urls);
}

void URLImageProvider::replaceURLs(const QList<QUrl> &urls)
{
    m_urls = urls;
}

} // namespace WrightKit
