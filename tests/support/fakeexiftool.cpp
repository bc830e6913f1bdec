#include "fakeexiftool.h"

#include "Platform/paths.h"
#include "testenv.h"

#include <QDir>
#include <QFile>

namespace TestEnv {

FakeExiftool::FakeExiftool()
{
    const QString script = m_dir.path() + QStringLiteral("/exiftool");
    QFile::copy(QStringLiteral(SHOTWRIGHT_TEST_SUPPORT_DIR "/fake-exiftool"), script);
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

FakeExiftool::~FakeExiftool()
{
    // A blocked call must not outlive its folder.
    release();
    if (m_installed)
        Platform::setExiftoolPathOverride(QString());
}

QString FakeExiftool::path() const
{
    return m_dir.path() + QStringLiteral("/exiftool");
}

void FakeExiftool::install()
{
    Platform::setExiftoolPathOverride(path());
    m_installed = true;
}

QString FakeExiftool::file(const QString &name) const
{
    return m_dir.path() + QLatin1Char('/') + name;
}

void FakeExiftool::writeFile(const QString &name, const QByteArray &content)
{
    QFile f(file(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
}

void FakeExiftool::setExitCode(int code)
{
    writeFile(QStringLiteral("exit-code"), QByteArray::number(code));
}

void FakeExiftool::setStdout(const QByteArray &text)
{
    writeFile(QStringLiteral("stdout"), text);
}

void FakeExiftool::setStderr(const QByteArray &text)
{
    writeFile(QStringLiteral("stderr"), text);
}

void FakeExiftool::setStderrFiller(qint64 bytes)
{
    writeFile(QStringLiteral("stderr-filler"), QByteArray::number(bytes));
}

void FakeExiftool::setBlocking(bool block)
{
    QFile::remove(file(QStringLiteral("release")));
    if (block)
        writeFile(QStringLiteral("block"), QByteArray());
    else
        QFile::remove(file(QStringLiteral("block")));
}

void FakeExiftool::release()
{
    writeFile(QStringLiteral("release"), QByteArray());
}

int FakeExiftool::callCount() const
{
    return int(QDir(file(QStringLiteral("calls")))
                   .entryList({QStringLiteral("*.args")}, QDir::Files)
                   .size());
}

QString FakeExiftool::callFile(int call, const char *suffix) const
{
    return file(QStringLiteral("calls/%1.%2")
                    .arg(call + 1, 6, 10, QLatin1Char('0'))
                    .arg(QLatin1String(suffix)));
}

static QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList FakeExiftool::arguments(int call) const
{
    const QByteArray raw = readAll(callFile(call, "args"));
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\0') {
            out.append(QString::fromUtf8(raw.mid(start, i - start)));
            start = i + 1;
        }
    }
    return out;
}

QByteArray FakeExiftool::importFile(int call) const
{
    return readAll(callFile(call, "json"));
}

QByteArray FakeExiftool::argumentFile(int call) const
{
    return readAll(callFile(call, "argfile"));
}

bool FakeExiftool::waitForCall(int call, int timeoutMs) const
{
    const QString started = callFile(call, "started");
    return waitFor([&] { return QFile::exists(started); }, timeoutMs);
}

QStringList FakeExiftool::events() const
{
    return QString::fromUtf8(readAll(file(QStringLiteral("events"))))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace TestEnv
