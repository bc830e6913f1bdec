#include "processrunner.h"

#include "Platform/log.h"
#include "Platform/text.h"
#include "regularexpression.h"

#include <QObject>
#include <QProcess>
#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

namespace QXExtensions {

namespace {

using Platform::decodeUtf8;

ProcessTask taskOf(const QProcess &process)
{
    ProcessTask task;
    task.program = process.program();
    task.arguments = process.arguments();
    task.workingDirectory = process.workingDirectory();
    return task;
}

std::expected<ProcessOutput, ProcessError> run(QProcess &process, bool verbose)
{
    if (verbose) {
        Platform::printLine(process.program() + QLatin1Char(' ') +
                            process.arguments().join(QLatin1Char(' ')));
    }
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(-1)) {
        ProcessTask task = taskOf(process);
        task.terminationReason = ProcessTask::TerminationReason::notLaunched;
        task.terminationStatus = -1;
        return std::unexpected(ProcessError(task, {}, {}, process.errorString()));
    }
    process.closeWriteChannel();
    // Waiting reads both channels as data arrives, so a full pipe never stalls the child.
    process.waitForFinished(-1);
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    ProcessTask task = taskOf(process);
    // On a crash Qt reports the signal number as the exit code.
    task.terminationStatus = process.exitCode();
    task.terminationReason = process.exitStatus() == QProcess::CrashExit
                                 ? ProcessTask::TerminationReason::uncaughtSignal
                                 : ProcessTask::TerminationReason::exit;
    if (task.terminationReason == ProcessTask::TerminationReason::exit &&
        task.terminationStatus == 0)
        return ProcessOutput{0, out};
    return std::unexpected(ProcessError(task, out, err));
}

class EscapeSequenceWatcher : public QObject
{
public:
    EscapeSequenceWatcher(int fd, std::function<void(const QString &)> callback)
        : m_fd(fd)
        , m_callback(std::move(callback))
        , m_notifier(fd, QSocketNotifier::Read, this)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { readChunk(); });
    }

private:
    void readChunk()
    {
        char buffer[64 * 1024];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            // End of file (or a descriptor that can no longer be read): never wake again.
            m_notifier.setEnabled(false);
            deleteLater();
            return;
        }
        const std::optional<QString> text = decodeUtf8(QByteArray(buffer, qsizetype(n)));
        if (!text)
            return;
        static const QString pattern = QStringLiteral("\\033]\\d;(\\w+)\\007");
        if (const std::optional<QString> word = firstCapture(*text, pattern))
            m_callback(*word);
    }

    int m_fd;
    std::function<void(const QString &)> m_callback;
    QSocketNotifier m_notifier;
};

} // namespace

std::optional<QString> ProcessOutput::responseString() const
{
    return decodeUtf8(response);
}

ProcessError::ProcessError(ProcessTask task, QByteArray stdOut, QByteArray stdErr,
                           std::optional<QString> launchFailure)
    : m_task(std::move(task))
    , m_stdOut(std::move(stdOut))
    , m_stdErr(std::move(stdErr))
    , m_stdOutString(decodeUtf8(m_stdOut))
    , m_stdErrString(decodeUtf8(m_stdErr))
    , m_launchFailure(std::move(launchFailure))
{
}

std::optional<QString> ProcessError::failureReason() const
{
    if (m_launchFailure)
        return m_launchFailure;
    return m_stdErrString;
}

QString ProcessError::description() const
{
    return Platform::genericErrorDescription();
}

QString ProcessError::terminationDescription() const
{
    switch (m_task.terminationReason) {
    case ProcessTask::TerminationReason::uncaughtSignal:
        return QStringLiteral("exited with uncaught signal: %1").arg(m_task.terminationStatus);
    case ProcessTask::TerminationReason::notLaunched:
        return QStringLiteral("did not start");
    case ProcessTask::TerminationReason::exit:
        break;
    }
    return QStringLiteral("exited normally");
}

std::expected<ProcessOutput, ProcessError>
runTask(QProcess &process, const std::optional<QString> &workingFolder, bool verbose)
{
    process.setWorkingDirectory(workingFolder.value_or(QString()));
    if (verbose)
        Platform::printLine(workingFolder.value_or(QStringLiteral("Working path not set")));
    return run(process, verbose);
}

std::expected<ProcessOutput, ProcessError> runTask(QProcess &process, bool verbose)
{
    return run(process, verbose);
}

std::optional<QString> outputString(int readFd)
{
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(readFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        bytes.append(buffer, qsizetype(n));
    }
    return decodeUtf8(bytes);
}

void printOutput(int readFd)
{
    if (const std::optional<QString> text = outputString(readFd))
        Platform::printLine(*text);
}

QObject *watchEscapeSequences(int readFd, std::function<void(const QString &)> callback)
{
    return new EscapeSequenceWatcher(readFd, std::move(callback));
}

} // namespace QXExtensions
