#include "log.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <syslog.h>

namespace Platform {

namespace {
QMutex &sinkMutex()
{
    static QMutex mutex;
    return mutex;
}
LogSink &printSink()
{
    static LogSink sink;
    return sink;
}
LogSink &systemSink()
{
    static LogSink sink;
    return sink;
}
} // namespace

void printLine(const QString &line)
{
    QMutexLocker lock(&sinkMutex());
    if (printSink()) {
        printSink()(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void systemLog(const QString &line)
{
    QMutexLocker lock(&sinkMutex());
    if (systemSink()) {
        systemSink()(line);
        return;
    }
    syslog(LOG_INFO, "%s", line.toUtf8().constData());
}

void setPrintSink(LogSink sink)
{
    QMutexLocker lock(&sinkMutex());
    printSink() = std::move(sink);
}

void setSystemLogSink(LogSink sink)
{
    QMutexLocker lock(&sinkMutex());
    systemSink() = std::move(sink);
}

} // namespace Platform
