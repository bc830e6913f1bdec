#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

class QObject;
class QProcess;

namespace QXExtensions {

// A run that ended with exit status 0.
struct ProcessOutput
{
    int terminationStatus = 0;
    QByteArray response; // standard output
    // None when standard output is not valid UTF-8.
    std::optional<QString> responseString() const;
};

// What is kept of a process after it ran.
struct ProcessTask
{
    enum class TerminationReason {
        exit,           // it exited by itself
        uncaughtSignal, // a signal ended it; terminationStatus is the signal number
        notLaunched,    // it could not be started at all
    };

    QString program;
    QStringList arguments;
    QString workingDirectory;
    int terminationStatus = 0;
    TerminationReason terminationReason = TerminationReason::exit;
};

// A run whose exit status was not 0, or that could not be started.
class ProcessError
{
public:
    ProcessError(ProcessTask task, QByteArray stdOut, QByteArray stdErr,
                 std::optional<QString> launchFailure = std::nullopt);

    const ProcessTask &task() const { return m_task; }
    const QByteArray &stdOut() const { return m_stdOut; }
    const QByteArray &stdErr() const { return m_stdErr; }
    const std::optional<QString> &stdOutString() const { return m_stdOutString; }
    const std::optional<QString> &stdErrString() const { return m_stdErrString; }

    // Standard error as text; for a process that never started, why it did not.
    std::optional<QString> failureReason() const;
    QString description() const;
    // "exited normally" or "exited with uncaught signal: <n>".
    QString terminationDescription() const;

private:
    ProcessTask m_task;
    QByteArray m_stdOut;
    QByteArray m_stdErr;
    std::optional<QString> m_stdOutString;
    std::optional<QString> m_stdErrString;
    std::optional<QString> m_launchFailure;
};

// Runs a configured, not yet started process to its end, blocking the calling thread, and
// keeps both of its output streams, read at the same time so that neither can fill up and
// stall the child. Its standard input is closed once it runs, so a child that reads it
// sees the end at once. With `workingFolder` none, the child starts in this process's
// current folder. With `verbose`, prints the folder and the command line first.
std::expected<ProcessOutput, ProcessError>
runTask(QProcess &process, const std::optional<QString> &workingFolder, bool verbose);
// The same, keeping whatever working folder the process was given; prints only the command.
std::expected<ProcessOutput, ProcessError> runTask(QProcess &process, bool verbose);

// Reads the pipe's reading end to its end (blocking until every writer has closed it).
// None when the bytes are not valid UTF-8.
std::optional<QString> outputString(int readFd);
// Prints outputString as one line; prints nothing when it is none.
void printOutput(int readFd);

// Watches a readable file descriptor from the calling thread's event loop and hands the word
// of the first "ESC ] digit ; word BEL" sequence of each chunk read to `callback`, on that
// thread. Stops at end of file; the returned watcher then deletes itself. The descriptor
// stays open: it belongs to the caller.
QObject *watchEscapeSequences(int readFd, std::function<void(const QString &)> callback);

} // namespace QXExtensions
