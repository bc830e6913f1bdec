#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestEnv {

// A fake exiftool in a folder of its own (tests/support/fake-exiftool): it records the
// arguments of every call, can be told what to print and how to exit, and can block until
// released. By default it exits 0 and prints the summary of one updated file.
class FakeExiftool
{
public:
    FakeExiftool();
    ~FakeExiftool();
    FakeExiftool(const FakeExiftool &) = delete;
    FakeExiftool &operator=(const FakeExiftool &) = delete;

    QString path() const;
    // Makes every caller that asks Platform::exiftoolPath() use this fake until destroyed.
    void install();

    void setExitCode(int code);
    void setStdout(const QByteArray &text);
    void setStderr(const QByteArray &text);
    // Writes this many bytes to standard error before anything else.
    void setStderrFiller(qint64 bytes);
    // While blocking, every call waits (up to a minute) until release().
    void setBlocking(bool block);
    void release();

    int callCount() const;
    // Calls count from 0.
    QStringList arguments(int call) const;
    // The JSON import file named by "-json=" as it was during the call; empty when none.
    QByteArray importFile(int call) const;
    // The argument file named after "-@" as it was during the call; empty when none.
    QByteArray argumentFile(int call) const;
    // Waits, running the event loop, until the call has started; true when it did.
    bool waitForCall(int call, int timeoutMs = 20000) const;
    // "start <n>" / "end <n>" lines, in the order the calls made them.
    QStringList events() const;

private:
    QString file(const QString &name) const;
    void writeFile(const QString &name, const QByteArray &content);
    QString callFile(int call, const char *suffix) const;

    QTemporaryDir m_dir;
    bool m_installed = false;
};

} // namespace TestEnv
