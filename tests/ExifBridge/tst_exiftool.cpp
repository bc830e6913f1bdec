#include "ExifBridge/exiftool.h"

#include "fakeexiftool.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
