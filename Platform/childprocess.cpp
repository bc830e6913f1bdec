#include "childprocess.h"

#include <QCoreApplication>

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
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace Platform {

namespace {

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

// A child's standard output: a file in memory, read once the child has ended.
struct MemoryFile
{
    int fd = -1;
    bool open()
    {
        fd = ::memfd_create("child-output", MFD_CLOEXEC);
        return fd >= 0;
    }
    // Everything written, read from the start: the child, which has ended, moved the offset
    // it shared.
    QByteArray readAll() const
    {
        QByteArray bytes;
        if (::lseek(fd, 0, SEEK_SET) == 0)
            drain(fd, &bytes);
        return bytes;
    }
    ~MemoryFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Every child the application runs, and the steps that end its worker threads.
class ChildRegistry
{
public:
    static ChildRegistry &instance()
    {
        static ChildRegistry *registry = new ChildRegistry; // outlives the exit handler
        return *registry;
    }

    void addStep(std::function<void()> step)
    {
        hookEnd();
        std::lock_guard lock(m_mutex);
        m_steps.push_back(std::move(step));
    }

    // Starts the program with the null device as standard input and the two descriptors as
    // standard output and standard error.
    std::expected<pid_t, ChildStartError> spawn(const char *program, char *const argv[], int outFd,
                                                int errFd)
    {
        hookEnd();
        {
            std::lock_guard lock(m_mutex);
            if (m_quitting)
                return std::unexpected(ChildStartError{true, 0});
        }
        // Several threads start their children at once: the lock is not held while a child
        // starts, only while it is entered.
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0)
            return std::unexpected(ChildStartError{false, errno});
        const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (nullFd < 0) {
            const int error = errno;
            ::close(report[0]);
            ::close(report[1]);
            return std::unexpected(ChildStartError{false, error});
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
            return std::unexpected(ChildStartError{false, forkError});
        }
        {
            std::lock_guard lock(m_mutex);
            m_running.insert(pid);
            // The end began while the child started: it is stopped as the others were.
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
            return std::unexpected(ChildStartError{false, childError});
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
        if (m_exiting)
            m_changed.wait(lock, [] { return false; });
        return status;
    }

    void shutDown(bool atExit)
    {
        using namespace std::chrono_literals;
        std::vector<std::function<void()>> steps;
        {
            std::unique_lock lock(m_mutex);
            if (atExit)
                m_exiting = true;
            if (m_quitting)
                return;
            m_quitting = true;
            for (const pid_t pid : m_running)
                ::kill(pid, SIGINT);
            if (!m_changed.wait_for(lock, 10s, [this] { return m_running.empty(); })) {
                for (const pid_t pid : m_running)
                    ::kill(pid, SIGKILL);
                m_changed.wait_for(lock, 2s, [this] { return m_running.empty(); });
            }
            steps.swap(m_steps);
        }
        // At exit() the threads cannot be ended safely any more: Qt's globals go next.
        if (atExit)
            return;
        for (auto step = steps.rbegin(); step != steps.rend(); ++step)
            (*step)();
    }

private:
    // The end runs when the application object goes, or at exit() without one.
    void hookEnd()
    {
        static std::once_flag hooked;
        std::call_once(hooked, [] {
            qAddPostRoutine([] { instance().shutDown(false); });
            std::atexit([] { instance().shutDown(true); });
        });
    }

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
        // Nothing else of the application reaches the child (the report pipe closes on exec).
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

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<pid_t> m_running;
    std::vector<std::function<void()>> m_steps;
    bool m_quitting = false; // no child starts any more
    bool m_exiting = false;  // exit() has begun: waiting threads stay where they are
};

} // namespace

QString ChildStartError::reason() const
{
    if (quitting)
        return QStringLiteral("the application is quitting");
    return QString::fromLocal8Bit(std::strerror(error));
}

std::expected<ChildExit, ChildStartError> runChild(const QByteArray &program,
                                                   const QList<QByteArray> &arguments)
{
    QList<QByteArray> words = arguments;
    std::vector<char *> argv;
    argv.reserve(size_t(words.size()) + 2);
    argv.push_back(const_cast<char *>(program.constData()));
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    MemoryFile out;
    Pipe err;
    if (!out.open() || !err.open())
        return std::unexpected(ChildStartError{false, errno});
    const std::expected<pid_t, ChildStartError> started =
        ChildRegistry::instance().spawn(program.constData(), argv.data(), out.fd, err.fds[1]);
    err.closeWrite();
    if (!started)
        return std::unexpected(started.error());

    ChildExit exit;
    // Standard error ends when the child does; its output is then complete.
    drain(err.fds[0], &exit.standardError);
    const int status = ChildRegistry::instance().reap(*started);
    exit.standardOutput = out.readAll();
    exit.signalled = WIFSIGNALED(status);
    exit.code = exit.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    return exit;
}

void onShutdown(std::function<void()> step)
{
    ChildRegistry::instance().addStep(std::move(step));
}

void shutDown()
{
    ChildRegistry::instance().shutDown(false);
}

void parallelFor(qsizetype count, const std::function<void(qsizetype)> &work)
{
    std::vector<std::jthread> threads;
    threads.reserve(size_t(std::max<qsizetype>(0, count - 1)));
    QList<qsizetype> withoutThread;
    for (qsizetype i = 1; i < count; ++i) {
        try {
            threads.emplace_back(work, i);
        } catch (const std::system_error &) {
            withoutThread.append(i);
        }
    }
    if (count > 0)
        work(0);
    for (const qsizetype i : std::as_const(withoutThread))
        work(i);
}

} // namespace Platform
