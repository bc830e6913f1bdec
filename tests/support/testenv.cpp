#include "testenv.h"

#include "Platform/paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace TestEnv {

void isolate()
{
    static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/shotwright-test-XXXXXX"));
    const QString base = root.path();
    for (const char *name : {"runtime", "config", "data", "cache"})
        QDir().mkpath(base + QLatin1Char('/') + QLatin1String(name));
    QFile::setPermissions(base + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (base + QStringLiteral("/runtime")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (base + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (base + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (base + QStringLiteral("/cache")).toUtf8());
    QStandardPaths::setTestModeEnabled(false);
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

bool writeJpeg(const QString &path, int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    return image.save(path, "JPEG");
}

QString realExiftool()
{
    return Platform::exiftoolPath();
}

QByteArray runCommand(const QString &program, const QStringList &arguments, int *exitCode)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        if (exitCode)
            *exitCode = -1;
        return QByteArray();
    }
    if (exitCode)
        *exitCode = process.exitCode();
    return process.readAllStandardOutput();
}

} // namespace TestEnv
