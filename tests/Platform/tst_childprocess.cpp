#include "Platform/childprocess.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <latch>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

using Platform::ChildExit;
using Platform::runChild;

namespace {

std::expected<ChildExit, Platform::ChildStartError> shell(const QByteArray &script)
{
    return runChild("/bin/sh", {"-c", script});
}

} // namespace

TEST(ChildProcess, ReportsHowTheChildEndedAndWhatItWrote)
{
    const struct
    {
        const char *name;
        QByteArray script;
        bool signalled;
        int code;
        QByteArray out;
        QByteArray err;
    } cases[] = {
        {"success", "printf 'a\\nb'; printf e >&2", false, 0, "a\nb", "e"},
        {"exit status", "echo out; echo err >&2; exit 3", false, 3, "out\n", "err\n"},
        {"signal", "echo before; kill -TERM $$", true, SIGTERM, "before\n", ""},
        // Standard input is the null device: a reader ends at once.
        {"no input", "cat; echo done", false, 0, "done\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto ended = shell(c.script);
        ASSERT_TRUE(ended.has_value());
        EXPECT_EQ(ended->signalled, c.signalled);
        EXPECT_EQ(ended->code, c.code);
        EXPECT_EQ(ended->standardOutput, c.out);
        EXPECT_EQ(ended->standardError, c.err);
        EXPECT_EQ(ended->succeeded(), !c.signalled && c.code == 0);
    }
}

TEST(ChildProcess, BothStreamsArriveWholeWhenLarge)
{
    // More than a pipe holds on either stream, written at once: nothing blocks or is lost.
    const auto ended = shell("head -c 3000000 /dev/zero | tr '\\0' o & "
                             "head -c 3000000 /dev/zero | tr '\\0' e >&2; wait");
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->standardOutput, QByteArray(3000000, 'o'));
    EXPECT_EQ(ended->standardError, QByteArray(3000000, 'e'));
}

TEST(ChildProcess, StartFailuresSayWhy)
{
    QTemporaryDir dir;
    const QByteArray notExecutable = QFile::encodeName(dir.path() + "/script");
    QFile file(QString::fromLocal8Bit(notExecutable));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    const struct
    {
        QByteArray program;
        int error;
    } cases[] = {{QFile::encodeName(dir.path() + "/missing"), ENOENT}, {notExecutable, EACCES}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program.constData());
        const auto ended = runChild(c.program, {});
        ASSERT_FALSE(ended.has_value());
        EXPECT_FALSE(ended.error().quitting);
        EXPECT_EQ(ended.error().error, c.error);
        EXPECT_FALSE(ended.error().reason().isEmpty());
    }
}

TEST(ChildProcess, NoOtherDescriptorOfTheApplicationReachesTheChild)
{
    // A descriptor someone opened without close-on-exec.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    const QByteArray fd = QByteArray::number(leaked);
    const auto ended =
        shell("for n in 0 1 2 " + fd + "; do if [ -e /proc/$$/fd/$n ]; then echo $n; fi; done");
    ::close(leaked);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->standardOutput, "0\n1\n2\n");
}

TEST(ChildProcess, ParallelForRunsEveryIndexOnceAllAtTheSameTime)
{
    for (const qsizetype count : {0, 1, 2, 9}) {
        SCOPED_TRACE(count);
        std::mutex mutex;
        std::multiset<qsizetype> seen;
        std::set<std::thread::id> threads;
        // Each waits for all the others: only a run that has them all at once gets past it.
        std::latch together(std::max<qsizetype>(count, 1));
        Platform::parallelFor(count, [&](qsizetype i) {
            together.arrive_and_wait();
            std::lock_guard lock(mutex);
            seen.insert(i);
            threads.insert(std::this_thread::get_id());
        });
        std::multiset<qsizetype> expected;
        for (qsizetype i = 0; i < count; ++i)
            expected.insert(i);
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(qsizetype(threads.size()), count);
    }
}

TEST(ChildProcess, ShutdownStopsChildrenFirstThenTheWorkerThreadsLastGivenFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [] {
        std::atomic<int> endedBy{0};
        std::thread worker([&] {
            const auto ended = shell("exec sleep 60");
            endedBy = ended && ended->signalled ? ended->code : -1;
        });
        // The child is running once the worker waits in it.
        for (int i = 0; i < 500 && std::system("pgrep -x -P $PPID sleep >/dev/null") != 0; ++i)
            ::usleep(10000);
        QByteArray order;
        Platform::onShutdown([&] { order += "first "; });
        Platform::onShutdown([&] {
            worker.join(); // without the children stopped first this waits a minute
            order += "last(" + QByteArray::number(endedBy.load()) + ") ";
        });
        Platform::shutDown();
        Platform::shutDown(); // once only
        const auto refused = shell("true");
        order += refused || !refused.error().quitting ? "started" : "refused";
        ::write(STDERR_FILENO, order.constData(), size_t(order.size()));
        std::_Exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "^last\\(2\\) first refused$");
}
