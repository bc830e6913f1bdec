#pragma once

#include "Platform/log.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace TestEnv {

// Collects printed and system-log lines, from any thread, while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        Platform::setPrintSink([this](const QString &line) { add(m_printed, line); });
        Platform::setSystemLogSink([this](const QString &line) { add(m_logged, line); });
    }
    ~LogCapture()
    {
        Platform::setPrintSink({});
        Platform::setSystemLogSink({});
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList printed() const { return copy(m_printed); }
    QStringList logged() const { return copy(m_logged); }
    // Lines containing `text`.
    int printedCount(const QString &text) const { return count(m_printed, text); }
    int loggedCount(const QString &text) const { return count(m_logged, text); }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_printed.clear();
        m_logged.clear();
    }

private:
    void add(QStringList &lines, const QString &line)
    {
        QMutexLocker lock(&m_mutex);
        lines.append(line);
    }
    QStringList copy(const QStringList &lines) const
    {
        QMutexLocker lock(&m_mutex);
        return lines;
    }
    int count(const QStringList &lines, const QString &text) const
    {
        QMutexLocker lock(&m_mutex);
        int n = 0;
        for (const QString &line : lines)
            n += line.contains(text) ? 1 : 0;
        return n;
    }

    mutable QMutex m_mutex;
    QStringList m_printed;
    QStringList m_logged;
};

} // namespace TestEnv
