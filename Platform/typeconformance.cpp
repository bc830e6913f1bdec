#include "typeconformance.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QSet>

namespace Platform {

namespace {

// Camera raw formats, whether or not the installed MIME database knows them.
const QSet<QString> &rawExtensions()
{
    static const QSet<QString> extensions = {
        QStringLiteral("3fr"), QStringLiteral("ari"), QStringLiteral("arw"), QStringLiteral("bay"),
        QStringLiteral("cap"), QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("crw"),
        QStringLiteral("dcr"), QStringLiteral("dcs"), QStringLiteral("dng"), QStringLiteral("drf"),
        QStringLiteral("eip"), QStringLiteral("erf"), QStringLiteral("fff"), QStringLiteral("gpr"),
        QStringLiteral("iiq"), QStringLiteral("k25"), QStringLiteral("kdc"), QStringLiteral("mdc"),
        QStringLiteral("mef"), QStringLiteral("mos"), QStringLiteral("mrw"), QStringLiteral("nef"),
        QStringLiteral("nrw"), QStringLiteral("orf"), QStringLiteral("pef"), QStringLiteral("ptx"),
        QStringLiteral("pxn"), QStringLiteral("r3d"), QStringLiteral("raf"), QStringLiteral("raw"),
        QStringLiteral("rw2"), QStringLiteral("rwl"), QStringLiteral("rwz"), QStringLiteral("sr2"),
        QStringLiteral("srf"), QStringLiteral("srw"), QStringLiteral("x3f"),
    };
    return extensions;
}

QString extensionOf(const QString &fileName)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1 || dot == fileName.size() - 1)
        return QString();
    return fileName.mid(dot + 1).toLower();
}

QMimeType mimeTypeOf(const QString &fileName)
{
    static const QMimeDatabase database;
    return database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
}

bool hasTopLevel(const QMimeType &type, QLatin1StringView prefix)
{
    if (type.name().startsWith(prefix))
        return true;
    const QStringList ancestors = type.allAncestors();
    for (const QString &ancestor : ancestors) {
        if (ancestor.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

bool conformsToImage(const QString &fileName)
{
    const QString extension = extensionOf(fileName);
    if (extension.isEmpty())
        return false;
    if (rawExtensions().contains(extension))
        return true;
    return hasTopLevel(mimeTypeOf(fileName), QLatin1StringView("image/"));
}

bool conformsToAudiovisualContent(const QString &fileName)
{
    if (extensionOf(fileName).isEmpty())
        return false;
    const QMimeType type = mimeTypeOf(fileName);
    return hasTopLevel(type, QLatin1StringView("video/")) ||
           hasTopLevel(type, QLatin1StringView("audio/"));
}

} // namespace Platform
