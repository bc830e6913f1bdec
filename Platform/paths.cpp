#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {
QMutex &overrideMutex()
{
    static QMutex mutex;
    return mutex;
}
QString &exiftoolOverride()
{
    static QString path;
    return path;
}
} // namespace

bool isExecutableFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return ::access(native.constData(), X_OK) == 0;
}

QString defaultExiftoolPath()
{
    return QStringLiteral("/usr/local/bin/exiftool");
}

QString exiftoolPath()
{
    {
        QMutexLocker lock(&overrideMutex());
        if (!exiftoolOverride().isEmpty())
            return exiftoolOverride();
    }
    if (QCoreApplication::instance()) {
        const QString bundled =
            QCoreApplication::applicationDirPath() + QStringLiteral("/exiftool");
        if (isExecutableFile(bundled))
            return bundled;
    }
    if (isExecutableFile(defaultExiftoolPath()))
        return defaultExiftoolPath();
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (!onPath.isEmpty())
        return onPath;
    return defaultExiftoolPath();
}

void setExiftoolPathOverride(const QString &path)
{
    QMutexLocker lock(&overrideMutex());
    exiftoolOverride() = path;
}

QString privateDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    const QString dir = base + QStringLiteral("/shotwright");
    QDir().mkpath(dir);
    // Whatever made the folder, only its owner may enter it.
    ::chmod(QFile::encodeName(dir).constData(), S_IRWXU);
    return dir;
}

QString importFilePath()
{
    return privateDirectory() + QLatin1Char('/') + QLatin1String(importFileName);
}

bool lacksWriteBit(mode_t mode, uid_t owner, gid_t group)
{
    mode_t writeBits = S_IWUSR | S_IWGRP | S_IWOTH;
    const uid_t uid = ::geteuid();
    if (uid == owner)
        writeBits = S_IWUSR;
    else if (uid != 0 && ::getegid() == group)
        writeBits = S_IWGRP;
    else if (uid != 0)
        writeBits = S_IWOTH;
    return (mode & writeBits) == 0;
}

} // namespace Platform
