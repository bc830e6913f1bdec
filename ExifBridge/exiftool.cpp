#include "exiftool.h"

#include "ExifBridge/exiftoolshares.h"
#include "Platform/log.h"
#include "Platform/paths.h"
#include "Platform/text.h"

#include <QFile>
#include <QTemporaryFile>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <mutex>
#include <set>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace ExifBridge {

namespace {

using Platform::decodeUtf8;
using Platform::isExecutableFile;

std::atomic<qsizetype> argumentLimitOverride{0};


// What the kernel accepts for argv plus the environment, with room to spare.
qsizetype argumentLimit()
{
    if (const qsizetype forced = argumentLimitOverride.load())
        return forced;
    long max = ::sysconf(_SC_ARG_MAX);
    if (max <= 0)
        max = 128 * 1024;
    qsizetype environment = 0;
    for (char **e = environ; e && *e; ++e)
        environment += qsizetype(std::strlen(*e)) + 1 + qsizetype(sizeof(char *));
    return qsizetype(max) - environment - 16 * 1024;
}

// Linux also limits each single argument.
constexpr qsizetype singleArgumentLimit = 128 * 1024 - 1;

bool fitsCommandLine(const QString &program, const QList<QByteArray> &arguments)
{
    qsizetype total = program.size() + 1 + qsizetype(sizeof(char *));
    for (const QByteArray &a : arguments) {
        if (a.size() >= singleArgumentLimit)
            return false;
        total += a.size() + 1 + qsizetype(sizeof(char *));
    }
    return total <= argumentLimit();
}

// One argument as a line of an exiftool argument file, or none when the format cannot hold it.
// Plain lines lose leading blanks and line ends; "#[CSTR]" lines keep them but cannot hold
// '$' or '@'.
std::optional<QByteArray> argumentLine(const QByteArray &argument)
{
    const bool plain = !argument.isEmpty() && !argument.contains('\n') &&
                       !argument.contains('\r') && argument[0] != '#' &&
                       !std::isspace(static_cast<unsigned char>(argument[0])) &&
                       !(argument[0] == '-' && argument.contains(' '));
    if (plain)
        return argument;
    if (argument.contains('$') || argument.contains('@'))
        return std::nullopt;
    QByteArray line("#[CSTR]");
    for (char c : argument) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        case '\t':
            line += "\\t";
            break;
        case '"':
            line += "\\\"";
            break;
        default:
            line += c;
        }
    }
    return line;
}

struct Pipe
{
    int fds[2] = {-1, -1};
    bool open() { return ::pipe2(fds, O_CLOEXEC) == 0; }
    void closeRead()
    {
        if (fds[0] >= 0)
            ::close(fds[0]);
        fds[0] = -1;
    }
    void closeWrite()
    {
        if (fds[1] >= 0)
            ::close(fds[1]);
        fds[1] = -1;
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
};

// Every exiftool child the application runs, so that none outlives it. The kernel interrupts
// a child when the thread that started it ends, however the application ends; on a normal
// exit the running children are interrupted and waited for. exiftool stops on SIGINT without
// leaving a half-written image: it writes into a temporary file, deletes that file when
// interrupted and holds the signal back while it renames the file over the image.
class ChildRegistry
{
public:
    // The error of spawn once the application has begun to exit.
    static constexpr int quitting = -1;

    static ChildRegistry &instance()
    {
        static ChildRegistry *registry = new ChildRegistry; // outlives the exit handler
        return *registry;
    }

    // Starts the program with the null device as standard input and the two descriptors as
    // standard output and standard error; the error is an errno value or `quitting`.
    std::expected<pid_t, int> spawn(const char *program, char *const argv[], int outFd, int errFd)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_quitting)
                return std::unexpected(quitting);
            static const bool hooked = std::atexit([] { instance().stopAll(); }) == 0;
            Q_UNUSED(hooked);
        }
        // Several threads start their processes at once: the lock is not held while a child
        // starts, only while it is entered.
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0)
            return std::unexpected(errno);
        const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (nullFd < 0) {
            const int error = errno;
            ::close(report[0]);
            ::close(report[1]);
            return std::unexpected(error);
        }
        const pid_t parent = ::getpid();
        // No handler of the application may run in the child before exec.
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        // vfork: the child borrows the application's memory until exec, so starting it costs
        // no copy of a large application's page tables.
        const pid_t pid = ::vfork();
        if (pid == 0)
            execChild(parent, program, argv, nullFd, outFd, errFd, report[1]);
        const int forkError = errno;
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        ::close(report[1]);
        ::close(nullFd);
        if (pid < 0) {
            ::close(report[0]);
            return std::unexpected(forkError);
        }
        {
            std::lock_guard lock(m_mutex);
            m_running.insert(pid);
            // The exit began while the child started: it is stopped as the others were.
            if (m_quitting)
                ::kill(pid, SIGINT);
        }

        // The report pipe closes on a successful exec; a failed one writes its errno first.
        int childError = 0;
        ssize_t n;
        while ((n = ::read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
        }
        ::close(report[0]);
        if (n == ssize_t(sizeof childError)) {
            reap(pid);
            return std::unexpected(childError);
        }
        return pid;
    }

    // Waits for the child's end and returns its wait status.
    int reap(pid_t pid)
    {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        std::unique_lock lock(m_mutex);
        m_running.erase(pid);
        m_changed.notify_all();
        // The application is exiting: the rest of this thread's run would only race the
        // teardown of the process, so the thread waits for its end here.
        if (m_quitting)
            m_changed.wait(lock, [] { return false; });
        return status;
    }

private:
    [[noreturn]] static void execChild(pid_t parent, const char *program, char *const argv[],
                                       int nullFd, int outFd, int errFd, int reportFd)
    {
        // The child shares the application's memory and stack until exec: plain system calls
        // only, and no return from here.
        ::prctl(PR_SET_PDEATHSIG, SIGINT);
        if (::getppid() != parent)
            ::_exit(127);
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        ::sigaction(SIGINT, &standard, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int targets[3] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
        const int sources[3] = {nullFd, outFd, errFd};
        for (int i = 0; i < 3; ++i) {
            const bool ok = sources[i] == targets[i] ? ::fcntl(targets[i], F_SETFD, 0) == 0
                                                     : ::dup2(sources[i], targets[i]) == targets[i];
            if (!ok)
                fail(reportFd);
        }
        // Nothing else of the application reaches exiftool (the report pipe closes on exec).
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execve(program, argv, environ);
        fail(reportFd);
    }

    [[noreturn]] static void fail(int reportFd)
    {
        const int error = errno;
        ssize_t written;
        do {
            written = ::write(reportFd, &error, sizeof error);
        } while (written < 0 && errno == EINTR);
        ::_exit(127);
    }

    void stopAll()
    {
        using namespace std::chrono_literals;
        std::unique_lock lock(m_mutex);
        m_quitting = true;
        for (const pid_t pid : m_running)
            ::kill(pid, SIGINT);
        if (m_changed.wait_for(lock, 10s, [this] { return m_running.empty(); }))
            return;
        for (const pid_t pid : m_running)
            ::kill(pid, SIGKILL);
        m_changed.wait_for(lock, 2s, [this] { return m_running.empty(); });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<pid_t> m_running;
    bool m_quitting = false;
};

// Reads the descriptor to its end.
void drain(int fd, QByteArray *out)
{
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0)
            out->append(chunk, n);
        else if (n == 0 || errno != EINTR)
            return;
    }
}

// exiftool's standard output goes to a file in memory rather than a pipe: exiftool writes a
// line a file, and waking a reader for each would take the processor from the writer.
struct MemoryFile
{
    int fd = -1;
    bool open()
    {
        fd = ::memfd_create("exiftool-output", MFD_CLOEXEC);
        return fd >= 0;
    }
    // Everything written, read from the start: the child shares the file's offset.
    QByteArray readAll() const
    {
        QByteArray bytes;
        char chunk[65536];
        off_t at = 0;
        for (;;) {
            const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
            if (n > 0) {
                bytes.append(chunk, n);
                at += n;
            } else if (n == 0 || errno != EINTR) {
                return bytes;
            }
        }
    }
    ~MemoryFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

void setArgumentLimitForTesting(qsizetype bytes)
{
    argumentLimitOverride.store(bytes);
}

QStringList ExiftoolConfig::arguments() const
{
    switch (m_kind) {
    case Kind::None:
        return {};
    case Kind::Standard:
        return {QStringLiteral("-config")};
    case Kind::Url:
    case Kind::Path:
        return {QStringLiteral("-config"), m_path};
    }
    return {};
}

ExiftoolError ExiftoolError::responseNotZero(int exitStatus, bool endedBySignal,
                                             std::optional<QString> stdErr,
                                             QByteArray standardOutput, QByteArray standardError)
{
    ExiftoolError e(Kind::responseNotZero);
    e.m_exitStatus = exitStatus;
    e.m_endedBySignal = endedBySignal;
    e.m_stdErr = std::move(stdErr);
    e.m_standardOutput = std::move(standardOutput);
    e.m_standardError = std::move(standardError);
    return e;
}

ExiftoolError ExiftoolError::exiftoolNotFound(const QString &at)
{
    ExiftoolError e(Kind::exiftoolNotFound);
    e.m_location = at;
    return e;
}

ExiftoolError ExiftoolError::launchFailed(const QString &at, const QString &reason)
{
    ExiftoolError e(Kind::launchFailed);
    e.m_location = at;
    e.m_reason = reason;
    return e;
}

std::optional<QString> ExiftoolError::failureReason() const
{
    switch (m_kind) {
    case Kind::responseNotZero:
        return m_stdErr;
    case Kind::exiftoolNotFound:
        return QStringLiteral("exiftool not found at ") + m_location;
    case Kind::launchFailed:
        return QStringLiteral("exiftool at %1 could not be started: %2").arg(m_location, m_reason);
    }
    return std::nullopt;
}

bool ExiftoolError::hasGenericDescription() const
{
    return !(m_kind == Kind::responseNotZero && m_endedBySignal);
}

QString ExiftoolError::description() const
{
    const QString lead = !hasGenericDescription()
                             ? QStringLiteral("exiftool was stopped by signal ") +
                                   QString::number(m_exitStatus) + QLatin1Char('.')
                             : Platform::genericErrorDescription();
    const std::optional<QString> reason = failureReason();
    return reason && !reason->trimmed().isEmpty() ? lead + QLatin1Char(' ') + *reason : lead;
}

std::optional<QString> ExiftoolError::recoverySuggestion() const
{
    if (m_kind != Kind::exiftoolNotFound)
        return std::nullopt;
    return QStringLiteral("Install exiftool, on Debian and Ubuntu with the package "
                          "libimage-exiftool-perl (sudo apt install libimage-exiftool-perl).");
}

QString ExiftoolError::summary() const
{
    switch (m_kind) {
    case Kind::exiftoolNotFound:
    case Kind::launchFailed:
        return QStringLiteral("Exiftool could not be launched");
    case Kind::responseNotZero:
        return m_endedBySignal ? QStringLiteral("exiftool exited with uncaught signal")
                               : QStringLiteral("exiftool exited normally");
    }
    return QString();
}

const TraceFunction &defaultTrace()
{
    static const TraceFunction trace = [](const std::optional<QString> &text,
                                          const std::optional<QByteArray> &bytes) {
        if (text)
            Platform::printLine(*text);
        if (bytes) {
            if (const std::optional<QString> decoded = decodeUtf8(*bytes))
                Platform::printLine(*decoded);
        }
    };
    return trace;
}

ExifTool::ExifTool(QString exiftoolLocation, TraceFunction trace)
    : m_location(std::move(exiftoolLocation))
    , m_trace(std::move(trace))
{
}

QStringList ExifTool::finalArguments(const QStringList &arguments) const
{
    QStringList out = m_config.arguments();
    out += arguments;
    if (m_overwriteOriginal)
        out.append(QStringLiteral("-overwrite_original"));
    return out;
}

void ExifTool::run(const QStringList &arguments, const Completion &completion) const
{
    const QString location = m_location;
    if (!isExecutableFile(location)) {
        completion(std::unexpected(ExiftoolError::exiftoolNotFound(location)));
        return;
    }

    const QStringList final = finalArguments(arguments);
    QStringList shown = final;
    QList<QByteArray> argv8;
    argv8.reserve(final.size());
    for (const QString &a : final)
        argv8.append(a.toUtf8());

    // A shoot of tens of thousands of images does not fit a command line: the caller's
    // arguments then go through an argument file, configuration and the trailing option stay.
    std::unique_ptr<QTemporaryFile> argumentFile;
    if (!fitsCommandLine(location, argv8)) {
        const qsizetype configCount = m_config.arguments().size();
        const qsizetype callerEnd = configCount + arguments.size();
        QByteArray content;
        QList<QByteArray> kept;
        for (qsizetype i = configCount; i < callerEnd; ++i) {
            if (const std::optional<QByteArray> line = argumentLine(argv8[i])) {
                content += *line;
                content += '\n';
            } else {
                kept.append(argv8[i]);
            }
        }
        argumentFile = std::make_unique<QTemporaryFile>(Platform::privateDirectory() +
                                                        QStringLiteral("/exiftool-args-XXXXXX"));
        if (!argumentFile->open() || argumentFile->write(content) != content.size() ||
            !argumentFile->flush()) {
            completion(std::unexpected(ExiftoolError::launchFailed(
                location, QStringLiteral("the argument file could not be written: ") +
                              argumentFile->errorString())));
            return;
        }
        shown = m_config.arguments();
        shown << QStringLiteral("-@") << argumentFile->fileName();
        for (const QByteArray &a : kept)
            shown.append(QString::fromUtf8(a));
        for (qsizetype i = callerEnd; i < final.size(); ++i)
            shown.append(final[i]);
        QList<QByteArray> shortened = argv8.mid(0, configCount);
        shortened.append(QByteArrayLiteral("-@"));
        shortened.append(QFile::encodeName(argumentFile->fileName()));
        shortened += kept;
        shortened += argv8.mid(callerEnd);
        argv8 = std::move(shortened);
    }

    if (m_trace)
        m_trace(location + QLatin1Char(' ') + shown.join(QLatin1Char(' ')), std::nullopt);

    const QByteArray program = QFile::encodeName(location);
    std::vector<char *> argv;
    argv.reserve(size_t(argv8.size()) + 2);
    argv.push_back(const_cast<char *>(program.constData()));
    for (QByteArray &a : argv8)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    MemoryFile out;
    Pipe err;
    if (!out.open() || !err.open()) {
        completion(std::unexpected(
            ExiftoolError::launchFailed(location, QString::fromLocal8Bit(std::strerror(errno)))));
        return;
    }
    const std::expected<pid_t, int> started =
        ChildRegistry::instance().spawn(program.constData(), argv.data(), out.fd, err.fds[1]);
    err.closeWrite();
    if (!started) {
        completion(std::unexpected(ExiftoolError::launchFailed(
            location, started.error() == ChildRegistry::quitting
                          ? QStringLiteral("the application is quitting")
                          : QString::fromLocal8Bit(std::strerror(started.error())))));
        return;
    }
    const pid_t pid = *started;

    // Standard error ends when exiftool does; its output is then complete.
    QByteArray stdErr;
    drain(err.fds[0], &stdErr);
    const int status = ChildRegistry::instance().reap(pid);
    QByteArray stdOut = out.readAll();

    const bool signalled = WIFSIGNALED(status);
    const int exitStatus = signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    if (!signalled && exitStatus == 0) {
        completion(ProcessResult{0, std::move(stdOut), std::move(stdErr)});
        return;
    }
    std::optional<QString> errText = decodeUtf8(stdErr);
    completion(std::unexpected(ExiftoolError::responseNotZero(
        exitStatus, signalled, std::move(errText), std::move(stdOut), std::move(stdErr))));
}

QList<ExifTool::Result> ExifTool::runAll(const QList<QStringList> &argumentLists) const
{
    QList<Result> out;
    out.reserve(argumentLists.size());
    for (std::optional<Result> &result : runPrepared(
             argumentLists.size(), [&argumentLists](qsizetype i) { return argumentLists[i]; })) {
        out.append(result ? std::move(*result)
                          : Result(std::unexpected(ExiftoolError::launchFailed(
                                m_location, QStringLiteral("the run reported nothing")))));
    }
    return out;
}

QList<std::optional<ExifTool::Result>> ExifTool::runPrepared(
    qsizetype count, const std::function<std::optional<QStringList>(qsizetype)> &prepare) const
{
    // The runs trace from several threads; the trace sees one line at a time.
    ExifTool tool = *this;
    if (m_trace) {
        auto mutex = std::make_shared<std::mutex>();
        tool.setTrace([mutex, trace = m_trace](const std::optional<QString> &text,
                                               const std::optional<QByteArray> &bytes) {
            std::lock_guard lock(*mutex);
            trace(text, bytes);
        });
    }
    // Each slot is written by its own thread only.
    std::vector<std::optional<Result>> results(size_t(std::max<qsizetype>(0, count)));
    // run() blocks while its process works, so each list gets a thread of its own.
    ExiftoolShares::runAtOnce(count, [&](qsizetype i) {
        const std::optional<QStringList> arguments = prepare(i);
        if (arguments)
            tool.run(*arguments, [&](Result result) { results[size_t(i)] = std::move(result); });
    });
    QList<std::optional<Result>> out;
    out.reserve(count);
    for (std::optional<Result> &result : results)
        out.append(std::move(result));
    return out;
}

void ExifTool::runDecoding(
    const QStringList &arguments,
    const std::function<void(std::expected<QJsonDocument, DecodeError>)> &completion) const
{
    run(arguments, [&](Result result) {
        if (!result) {
            completion(std::unexpected(DecodeError{result.error(), QString()}));
            return;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(result->response, &error);
        if (error.error != QJsonParseError::NoError) {
            completion(std::unexpected(DecodeError{std::nullopt, error.errorString()}));
            return;
        }
        completion(document);
    });
}

} // namespace ExifBridge
