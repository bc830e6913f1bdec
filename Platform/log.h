#pragma once

#include <QString>

#include <functional>

namespace Platform {

// "Printed" diagnostics go to standard output, one line each.
void printLine(const QString &line);
// Notable events go to the system log as plain text, never as a format.
void systemLog(const QString &line);

// Tests capture what would be printed or logged. An empty function restores the default.
using LogSink = std::function<void(const QString &)>;
void setPrintSink(LogSink sink);
void setSystemLogSink(LogSink sink);

} // namespace Platform
