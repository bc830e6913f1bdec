#include "QXExtensions/processrunner.h"

#include "printcapture.h"
#include "testenv.h"

#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <unistd.h>

using namespace QXExtensions;
using TestEnv::PrintCapture;

namespace {

std::expected<ProcessOutput, ProcessError> shell(const QString &script, bool verbose = false)
{
    QProcess process;
    process.setProgram("/bin/sh");
    process.setArguments({"-c", script});
    return runTask(process, std::nullopt, verbose);
}

struct Pipe
{
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe()
    {
        closeWrite();
        if (fds[0] >= 0)
            ::close(fds[0]);
    }
    void write(const QByteArray &bytes)
    {
        EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), bytes.size());
    }
    void closeWrite()
    {
        if (fds[1] >= 0)
            ::close(fds[1]);
        fds[1] = -1;
    }
    int waiting() const
    {
        int n = 0;
        ::ioctl(fds[0], FIONREAD, &n);
        return n;
    }
};

} // namespace

TEST(RunTask, BothStreamsWholeWhateverTheExitStatus)
{
    // Standard error fills its pipe before standard output is written.
    const QString big = "head -c 1048576 /dev/zero | tr '\\0' e >&2; "
                        "head -c 1048576 /dev/zero | tr '\\0' o; exit %1";
    const auto ok = shell(big.arg(0));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->terminationStatus, 0);
    EXPECT_EQ(ok->response, QByteArray(1048576, 'o'));

    const auto failed = shell(big.arg(3));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().stdOut(), QByteArray(1048576, 'o'));
    EXPECT_EQ(failed.error().stdErr(), QByteArray(1048576, 'e'));
    EXPECT_EQ(failed.error().task().terminationStatus, 3);
}

TEST(RunTask, Failures)
{
    const auto status = shell("echo partial; echo 'it broke' >&2; exit 3");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().terminationDescription(), "exited normally");
    EXPECT_EQ(status.error().failureReason(), "it broke\n");
    EXPECT_EQ(status.error().stdOutString(), "partial\n");

    const auto killed = shell("kill -9 $$");
    ASSERT_FALSE(killed);
    EXPECT_EQ(killed.error().terminationDescription(), "exited with uncaught signal: 9");

    const auto binary = shell("printf '\\377'; printf '\\377' >&2; exit 1");
    ASSERT_FALSE(binary);
    EXPECT_EQ(binary.error().stdErr(), QByteArray("\xff"));
    EXPECT_FALSE(binary.error().stdErrString());
    EXPECT_FALSE(binary.error().failureReason());

    const auto notUtf8 = shell("printf '\\377'");
    ASSERT_TRUE(notUtf8);
    EXPECT_EQ(notUtf8->response, QByteArray("\xff"));
    EXPECT_FALSE(notUtf8->responseString());

    QProcess missing;
    missing.setProgram("/nonexistent/tool");
    const auto unstarted = runTask(missing, false);
    ASSERT_FALSE(unstarted);
    EXPECT_EQ(unstarted.error().task().terminationReason,
              ProcessTask::TerminationReason::notLaunched);
    EXPECT_TRUE(unstarted.error().failureReason());
}

TEST(RunTask, WorkingFolderVerboseLinesAndStandardInput)
{
    {
        PrintCapture printed;
        ASSERT_TRUE(shell("exit 0", true));
        EXPECT_EQ(printed.lines, (QStringList{"Working path not set", "/bin/sh -c exit 0"}));
    }
    QTemporaryDir dir;
    QProcess process;
    process.setProgram("/bin/pwd");
    {
        PrintCapture printed;
        const auto out = runTask(process, dir.path(), true);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->responseString(), dir.path() + "\n");
        EXPECT_EQ(printed.lines, (QStringList{dir.path(), "/bin/pwd "}));
    }
    {
        // The folder set before stays, and only the command line is printed.
        PrintCapture printed;
        const auto out = runTask(process, true);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->responseString(), dir.path() + "\n");
        EXPECT_EQ(printed.lines, (QStringList{"/bin/pwd "}));
    }
    // A child that reads its standard input finds its end rather than waiting forever.
    const auto reader = shell("cat; echo done");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->responseString(), "done\n");
}

TEST(PipeOutput, WholeTextOrNone)
{
    {
        Pipe pipe;
        pipe.write("h\xc3\xa9llo\n");
        pipe.closeWrite();
        EXPECT_EQ(outputString(pipe.fds[0]), QString::fromUtf8("h\xc3\xa9llo\n"));
    }
    {
        Pipe pipe;
        pipe.write("\xff");
        pipe.closeWrite();
        PrintCapture printed;
        printOutput(pipe.fds[0]);
        EXPECT_TRUE(printed.lines.isEmpty());
    }
    {
        Pipe pipe;
        pipe.write("line");
        pipe.closeWrite();
        PrintCapture printed;
        printOutput(pipe.fds[0]);
        EXPECT_EQ(printed.lines, QStringList{"line"});
    }
}

TEST(EscapeSequences, FirstWordOfEachChunkUntilEndOfFile)
{
    Pipe pipe;
    QStringList words;
    QPointer<QObject> watcher =
        watchEscapeSequences(pipe.fds[0], [&](const QString &word) { words.append(word); });
    auto send = [&](const QByteArray &chunk) {
        pipe.write(chunk);
        ASSERT_TRUE(TestEnv::waitFor([&] { return pipe.waiting() == 0; }));
    };
    send("\x1b]0;title\x07");
    send("before \x1b]2;first\x07 and \x1b]0;second\x07");
    send("]0;plain\x07");
    send("\x1b]0;two words\x07");
    send("\xff\x1b]0;broken\x07");
    send("\x1b]12;x\x07");
    EXPECT_EQ(words, (QStringList{"title", "first"}));

    pipe.closeWrite();
    ASSERT_TRUE(TestEnv::waitFor([&] { return watcher.isNull(); }));
}
