#pragma once

#include "Platform/log.h"

#include <QStringList>

namespace TestEnv {

// Collects printed lines while it lives (the test's own thread only; see LogCapture for more).
struct PrintCapture
{
    QStringList lines;
    PrintCapture()
    {
        Platform::setPrintSink([this](const QString &line) { lines.append(line); });
    }
    ~PrintCapture() { Platform::setPrintSink({}); }
    PrintCapture(const PrintCapture &) = delete;
    PrintCapture &operator=(const PrintCapture &) = delete;
    bool contains(const QString &text) const
    {
        for (const QString &line : lines) {
            if (line.contains(text))
                return true;
        }
        return false;
    }
};

} // namespace TestEnv
