#pragma once

#include <QString>

#include <functional>

namespace TestEnv {

// Gives the test process private runtime, config and data directories, so parallel test
// processes never share the import file or settings.
void isolate();

// Runs the Qt event loop until `done` is true or `timeoutMs` passes; returns `done()`.
bool waitFor(const std::function<bool()> &done, int timeoutMs = 20000);

// Writes a small JPEG (16x16 by default) that exiftool can read and write.
bool writeJpeg(const QString &path, int size = 16);

// The real exiftool, as the program would find it.
QString realExiftool();

// Runs a command and returns its standard output (empty on failure).
QByteArray runCommand(const QString &program, const QStringList &arguments,
                      int *exitCode = nullptr);

} // namespace TestEnv
