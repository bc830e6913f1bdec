#include "ExifBridge/exiftool.h"
#include "ExifBridge/exiftoolshares.h"

#include "fakeexiftool.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sched.h>
#include <thread>

using namespace ExifBridge;
using TestEnv::FakeExiftool;

namespace {

// Runs and returns the one result; fails the test when the completion is not called once.
ExifTool::Result runOnce(const ExifTool &tool, const QStringList &arguments)
{
    int calls = 0;
    std::optional<ExifTool::Result> out;
    tool.run(arguments, [&](ExifTool::Result result) {
        ++calls;
        out = std::move(result);
    });
    EXPECT_EQ(calls, 1);
    return out.value_or(std::unexpected(ExiftoolError::exiftoolNotFound(QString())));
}

QString writeScript(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    f.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(ExifTool, MissingExecutableIsReportedBeforeRunReturnsWithoutTrace)
{
    QTemporaryDir dir;
    const QString notExecutable = writeScript(dir, "plain", "#!/bin/sh\n");
    QFile::setPermissions(notExecutable, QFile::ReadOwner | QFile::WriteOwner);
    for (const QString &location :
         {QStringLiteral("/nonexistent/exiftool"), notExecutable, dir.path()}) {
        SCOPED_TRACE(location.toStdString());
        bool traced = false;
        ExifTool tool(location, [&](auto &&, auto &&) { traced = true; });
        bool returned = false;
        std::optional<ExifTool::Result> seen;
        tool.run({"-ver"}, [&](ExifTool::Result r) {
            EXPECT_FALSE(returned);
            seen = r;
        });
        returned = true;
        ASSERT_TRUE(seen && !seen->has_value());
        EXPECT_EQ(seen->error().kind(), ExiftoolError::Kind::exiftoolNotFound);
        EXPECT_EQ(seen->error().failureReason(), "exiftool not found at " + location);
        EXPECT_EQ(seen->error().summary(), "Exiftool could not be launched");
        EXPECT_FALSE(traced);
    }
}

TEST(ExifTool, FinalArgumentListsAndTrace)
{
    FakeExiftool fake;
    const QStringList caller{"-json", "/a b/$(touch x).jpg"};
    const struct
    {
        ExiftoolConfig config;
        bool overwrite;
        QStringList expected;
    } cases[] = {
        {ExiftoolConfig::path("/x.cfg"),
         true,
         {"-config", "/x.cfg", "-json", "/a b/$(touch x).jpg", "-overwrite_original"}},
        {ExiftoolConfig::url(QUrl::fromLocalFile("/c d.cfg")),
         false,
         {"-config", "/c d.cfg", "-json", "/a b/$(touch x).jpg"}},
        {ExiftoolConfig::standard(),
         true,
         {"-config", "-json", "/a b/$(touch x).jpg", "-overwrite_original"}},
        {ExiftoolConfig::none(), false, {"-json", "/a b/$(touch x).jpg"}},
    };
    int call = 0;
    for (const auto &c : cases) {
        QStringList traces;
        ExifTool tool(fake.path(), [&](const std::optional<QString> &text, auto &&bytes) {
            traces.append(text.value_or("<none>"));
            EXPECT_FALSE(bytes);
        });
        tool.setConfig(c.config);
        tool.setOverwriteOriginal(c.overwrite);
        ASSERT_TRUE(runOnce(tool, caller).has_value());
        EXPECT_EQ(fake.arguments(call++), c.expected);
        EXPECT_EQ(traces, QStringList{fake.path() + " " + c.expected.join(' ')});
    }
}

TEST(ExifTool, OutcomesOfTheChild)
{
    FakeExiftool fake;
    ExifTool tool(fake.path());

    // Nothing printed, status 0.
    fake.setStdout({});
    ExifTool::Result r = runOnce(tool, {});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->terminationStatus, 0);
    EXPECT_TRUE(r->response.isEmpty());

    // One line on standard error and status 1: that line, line end included, is the reason.
    fake.setStderr("Error: File not found - /x.jpg\n");
    fake.setStdout("ignored");
    fake.setExitCode(1);
    r = runOnce(tool, {});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), ExiftoolError::Kind::responseNotZero);
    EXPECT_EQ(r.error().exitStatus(), 1);
    EXPECT_EQ(r.error().failureReason(), "Error: File not found - /x.jpg\n");
    EXPECT_EQ(r.error().summary(), "exiftool exited normally");
    EXPECT_EQ(r.error().description(),
              "The operation couldn\u2019t be completed. Error: File not found - /x.jpg\n");
    EXPECT_TRUE(r.error().hasGenericDescription());

    // Standard error that is not UTF-8 leaves no text.
    fake.setStderr("\xff\xfe bad\n");
    r = runOnce(tool, {});
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().stdErr());
    EXPECT_FALSE(r.error().failureReason());
}

TEST(ExifTool, ReadsBothStreamsAtOnce)
{
    // Far more than a pipe holds goes to standard error while standard output is still open.
    FakeExiftool fake;
    ExifTool tool(fake.path());
    fake.setStderrFiller(4 * 1024 * 1024);
    fake.setStdout("done");
    ExifTool::Result r = runOnce(tool, {});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->response, "done");
    EXPECT_EQ(r->standardError.size(), 4 * 1024 * 1024);

    fake.setExitCode(2);
    r = runOnce(tool, {});
    ASSERT_FALSE(r.has_value());
    ASSERT_TRUE(r.error().stdErr());
    EXPECT_EQ(r.error().stdErr()->size(), 4 * 1024 * 1024);
}

TEST(ExifTool, ChildrenThatCannotStartOrDie)
{
    QTemporaryDir dir;
    const struct
    {
        const char *name;
        QByteArray script;
        ExiftoolError::Kind kind;
        const char *reasonContains;
    } cases[] = {
        {"bad-interpreter", "#!/nonexistent/perl\n", ExiftoolError::Kind::launchFailed,
         "No such file or directory"},
        {"not-a-program", QByteArray("\x01\x02\x03garbage", 10), ExiftoolError::Kind::launchFailed,
         "Exec format error"},
        {"killed", "#!/bin/sh\nkill -9 $$\n", ExiftoolError::Kind::responseNotZero, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeScript(dir, c.name, c.script);
        ExifTool tool(path);
        const ExifTool::Result r = runOnce(tool, {});
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), c.kind);
        if (c.reasonContains) {
            EXPECT_TRUE(r.error().failureReason()->contains(path));
            EXPECT_TRUE(r.error().failureReason()->contains(c.reasonContains))
                << r.error().failureReason()->toStdString();
        } else {
            EXPECT_TRUE(r.error().endedBySignal());
            EXPECT_EQ(r.error().summary(), "exiftool exited with uncaught signal");
            EXPECT_EQ(r.error().description(), "exiftool was stopped by signal 9.");
            EXPECT_FALSE(r.error().hasGenericDescription());
        }
    }
}

TEST(ExifTool, StandardInputIsTheNullDevice)
{
    QTemporaryDir dir;
    const QString path = writeScript(dir, "stdin", "#!/bin/sh\nreadlink /proc/self/fd/0\ncat\n");
    const ExifTool::Result r = runOnce(ExifTool(path), {});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->response, "/dev/null\n");
}

TEST(ExifTool, LongArgumentListsGoThroughAnArgumentFile)
{
    // Forced low limit: the real exiftool echoes back what it read from the argument file.
    const QStringList awkward{"/shoot/a b.jpg",
                              " leading blank",
                              "trailing blank ",
                              "#not a comment",
                              "line\nbreak",
                              "quote \" and back\\slash",
                              "-json= spaced",
                              "tab\there",
                              "dollar $HOME and @at",
                              "",
                              "Ünïcödé ✓"};
    QStringList arguments;
    for (const QString &a : awkward)
        arguments << "-echo" << a;
    ExifTool tool(TestEnv::realExiftool());
    tool.setOverwriteOriginal(true);
    QStringList traces;
    tool.setTrace([&](const std::optional<QString> &t, auto &&) { traces.append(*t); });

    setArgumentLimitForTesting(64);
    const ExifTool::Result r = runOnce(tool, arguments);
    setArgumentLimitForTesting(0);
    ASSERT_TRUE(r.has_value()) << r.error().failureReason().value_or("").toStdString();
    EXPECT_EQ(QString::fromUtf8(r->response), awkward.join('\n') + '\n');
    ASSERT_EQ(traces.size(), 1);
    EXPECT_TRUE(traces[0].contains(" -@ ")) << traces[0].toStdString();
    EXPECT_TRUE(traces[0].endsWith(" -overwrite_original"));

    // The argument file is gone after the run.
    const QString argumentFile = traces[0].section(' ', 2, 2);
    EXPECT_FALSE(QFile::exists(argumentFile)) << argumentFile.toStdString();

    // A list that fits keeps its exact form.
    traces.clear();
    ASSERT_TRUE(runOnce(tool, {"-echo", "short"}).has_value());
    EXPECT_EQ(traces, QStringList{tool.exiftoolLocation() + " -echo short -overwrite_original"});
}

TEST(ExifTool, AShootOfThirtyThousandImagesStarts)
{
    QStringList arguments{"-groupNames", "-json", "-ignoreMinorErrors", "-n"};
    const QString folder = "/nonexistent/" + QString(100, 'f');
    for (int i = 0; i < 30000; ++i)
        arguments.append(QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(i, 5, 10, QChar('0')));
    ExifTool tool(TestEnv::realExiftool());
    const ExifTool::Result r = runOnce(tool, arguments);
    // exiftool ran and reported the missing files; it was not refused by the system.
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), ExiftoolError::Kind::responseNotZero);
    ASSERT_TRUE(r.error().stdErr());
    EXPECT_TRUE(r.error().stdErr()->contains("IMG_29999.jpg"));
}

TEST(ExifTool, RunAllRunsTheListsAtOnceAndReportsEachInItsPlace)
{
    FakeExiftool fake;
    fake.setBlocking(true);
    ExifTool blocking(fake.path());
    std::optional<QList<ExifTool::Result>> blocked;
    std::thread runner([&] { blocked = blocking.runAll({{"a"}, {"b"}, {"c"}}); });
    // All three are under way before any may end.
    for (int call = 0; call < 3; ++call)
        EXPECT_TRUE(fake.waitForCall(call)) << call;
    fake.release();
    runner.join();
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->size(), 3);

    QTemporaryDir dir;
    const QString echo = writeScript(dir, "echo",
                                     "#!/bin/sh\n"
                                     "[ \"$1\" = fail ] && { echo \"bad $2\" >&2; exit 1; }\n"
                                     "echo \"$@\"\n");
    QStringList traces;
    ExifTool tool(echo, [&](const std::optional<QString> &t, auto &&) { traces.append(*t); });
    const QList<ExifTool::Result> results =
        tool.runAll({{"one", "1"}, {"fail", "two"}, {"three"}, {}});
    ASSERT_EQ(results.size(), 4);
    ASSERT_TRUE(results[0].has_value());
    EXPECT_EQ(results[0]->response, "one 1\n");
    ASSERT_FALSE(results[1].has_value());
    EXPECT_EQ(results[1].error().failureReason(), "bad two\n");
    ASSERT_TRUE(results[2].has_value());
    EXPECT_EQ(results[2]->response, "three\n");
    ASSERT_TRUE(results[3].has_value());
    EXPECT_EQ(results[3]->response, "\n");
    traces.sort();
    EXPECT_EQ(traces,
              (QStringList{echo + " ", echo + " fail two", echo + " one 1", echo + " three"}));
    EXPECT_TRUE(tool.runAll({}).isEmpty());
}

TEST(ExiftoolShares, SplitsIntoRunsKeepingEachFileInOneProcess)
{
    const auto names = [](const char *letters) {
        QStringList out;
        for (const char *c = letters; *c; ++c)
            out.append(QStringLiteral("/shoot/%1.xmp").arg(QChar(*c)));
        return out;
    };
    using Shares = QList<QList<qsizetype>>;
    const struct
    {
        const char *name;
        int processes;
        qsizetype minimumShare;
        QStringList files;
        Shares expected;
    } cases[] = {
        {"too few for two", 4, 5, names("abcdefghi"), {{0, 1, 2, 3, 4, 5, 6, 7, 8}}},
        {"two shares", 4, 5, names("abcdefghij"), {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}}},
        {"as many as processes", 3, 1, names("abcdefg"), {{0, 1}, {2, 3}, {4, 5, 6}}},
        {"one per image", 8, 1, names("abc"), {{0}, {1}, {2}}},
        {"nothing", 4, 1, {}, {{}}},
        // A.xmp comes back after its share is full: it still goes with a.xmp.
        {"same file", 2, 3, names("abcAde"), {{0, 1, 2, 3}, {4, 5}}},
        {"one file only", 2, 2, names("xxxx"), {{0, 1, 2, 3}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExiftoolShares::setForTesting(c.processes, c.minimumShare);
        EXPECT_EQ(ExiftoolShares::split(c.files), c.expected);
        // Without two names for one file, the split by position is the same.
        QStringList folded;
        for (const QString &file : c.files)
            folded.append(file.toCaseFolded());
        if (folded.removeDuplicates() == 0) {
            EXPECT_EQ(ExiftoolShares::runs(c.files.size()), c.expected);
        }
    }
    ExiftoolShares::setForTesting(0, 0);
    EXPECT_GE(ExiftoolShares::processCount(), 1);
    // A process a core this test may use, fewer only where memory is short.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
    EXPECT_LE(ExiftoolShares::processCount(), CPU_COUNT(&cores));
    EXPECT_EQ(ExiftoolShares::split(names("abcdefghij")).size(), 1);
}

namespace {

// A death test's child runs the test again from its start; it finds the parent's folder here.
QString folderSharedWithChild(const QTemporaryDir &own)
{
    const QByteArray shared = qgetenv("SHOTWRIGHT_DEATH_TEST_DIR");
    if (!shared.isEmpty())
        return QString::fromLocal8Bit(shared);
    qputenv("SHOTWRIGHT_DEATH_TEST_DIR", QFile::encodeName(own.path()));
    return own.path();
}

// Neither running nor waiting to be reaped.
bool hasEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

} // namespace

TEST(ExifTool, NoChildOutlivesTheApplication)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir own;
    const QString dir = folderSharedWithChild(own);
    const QString script = dir + "/sleeper";
    if (!QFile::exists(script)) {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho $$ > \"$1\"\nexec sleep 60\n");
        f.close();
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Starts a child that would run for a minute, then ends the application.
    const auto startThenEnd = [&](const QString &pidFile, bool killed) {
        std::thread([&script, pidFile] {
            ExifTool(script).run({pidFile}, [](ExifTool::Result) {});
        }).detach();
        for (int i = 0; i < 2000 && QFileInfo(pidFile).size() == 0; ++i)
            QThread::msleep(10);
        if (killed)
            ::raise(SIGKILL);
        std::exit(0);
    };
    const auto childPid = [](const QString &pidFile) {
        QFile f(pidFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    };

    // A normal exit interrupts the child and waits for it.
    const QString quitPid = dir + "/quit.pid";
    EXPECT_EXIT(startThenEnd(quitPid, false), ::testing::ExitedWithCode(0), "");
    const qint64 quitChild = childPid(quitPid);
    ASSERT_GT(quitChild, 0);
    EXPECT_TRUE(hasEnded(quitChild));

    // Killed outright, the application cannot wait; the kernel still ends the child.
    const QString killPid = dir + "/kill.pid";
    EXPECT_EXIT(startThenEnd(killPid, true), ::testing::KilledBySignal(SIGKILL), "");
    const qint64 killChild = childPid(killPid);
    ASSERT_GT(killChild, 0);
    for (int i = 0; i < 500 && !hasEnded(killChild); ++i)
        QThread::msleep(10);
    EXPECT_TRUE(hasEnded(killChild));
    qunsetenv("SHOTWRIGHT_DEATH_TEST_DIR");
}
