#include "Shotwright/filewrapper.h"
#include "printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Shotwright;

namespace {

QStringList entries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                QDir::System);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

FileWrapper sampleTree()
{
    FileWrapper inner = FileWrapper::directory();
    inner.addFileWrapper(QStringLiteral("csv.json"), FileWrapper::regularFile("{\"a\": 1}"));
    FileWrapper tree = FileWrapper::directory();
    tree.addFileWrapper(QStringLiteral("mapping.json"), FileWrapper::regularFile("{}"));
    tree.addFileWrapper(QStringLiteral("datasource"), inner);
    tree.addFileWrapper(QStringLiteral("empty"), FileWrapper::directory());
    return tree;
}

} // namespace

TEST(FileWrapper, TreeRoundTripsThroughDisk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("P.shotwright"));
    ASSERT_TRUE(sampleTree().write(path).has_value());
    const auto read = FileWrapper::read(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, sampleTree());
    EXPECT_EQ(read->preferredFilename(), QStringLiteral("P.shotwright"));
    // Writing never goes over something that is there.
    EXPECT_FALSE(sampleTree().write(path).has_value());
}

TEST(FileWrapper, ReadingStaysInsideThePackage)
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("secret.txt"));
    writeFile(outside, "secret");
    QDir().mkpath(dir.filePath(QStringLiteral("elsewhere")));
    writeFile(dir.filePath(QStringLiteral("elsewhere/x")), "x");
    const QString package = dir.filePath(QStringLiteral("P.shotwright"));
    QDir().mkpath(package);
    ASSERT_TRUE(QFile::link(outside, package + QStringLiteral("/mapping.json")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")),
                            package + QStringLiteral("/datasource")));
    // A pipe would block a reader that opened it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(package + QStringLiteral("/pipe")).constData(), 0600), 0);

    const auto read = FileWrapper::read(package);
    ASSERT_TRUE(read.has_value());
    const auto children = read->fileWrappers().value();
    EXPECT_EQ(children.keys(),
              (QStringList{QStringLiteral("datasource"), QStringLiteral("mapping.json")}));
    EXPECT_TRUE(children.value(QStringLiteral("mapping.json")).isSymbolicLink());
    EXPECT_EQ(children.value(QStringLiteral("mapping.json")).regularFileContents(), std::nullopt);
    EXPECT_TRUE(children.value(QStringLiteral("datasource")).isSymbolicLink());
    EXPECT_EQ(children.value(QStringLiteral("datasource")).fileWrappers(), std::nullopt);

    // The package itself may be reached through a link the user chose.
    const QString alias = dir.filePath(QStringLiteral("Alias.shotwright"));
    ASSERT_TRUE(QFile::link(package, alias));
    EXPECT_TRUE(FileWrapper::read(alias).value_or(FileWrapper::regularFile({})).isDirectory());
}

TEST(FileWrapper, ReplacingSwapsInTheCompleteTree)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("P.shotwright"));
    QDir().mkpath(path + QStringLiteral("/stale"));
    writeFile(path + QStringLiteral("/mapping.json"), "old");

    const mode_t previousMask = ::umask(022);
    ASSERT_TRUE(sampleTree().writeReplacing(path).has_value());
    ::umask(previousMask);
    EXPECT_EQ(FileWrapper::read(path).value(), sampleTree());
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("P.shotwright")});
    // Not left private like the temporary folder it started as.
    EXPECT_TRUE(QFileInfo(path).permissions().testFlag(QFile::ReadOther));

    // A link to the package stays a link; its destination gets the new contents.
    const QString alias = dir.filePath(QStringLiteral("Alias.shotwright"));
    ASSERT_TRUE(QFile::link(path, alias));
    FileWrapper changed = sampleTree();
    changed.removeFileWrapper(QStringLiteral("empty"));
    ASSERT_TRUE(changed.writeReplacing(alias).has_value());
    EXPECT_TRUE(QFileInfo(alias).isSymLink());
    EXPECT_EQ(FileWrapper::read(path).value(), changed);
}

TEST(FileWrapper, UnwritableNamesFailWithoutTouchingTheOld)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("P.shotwright"));
    ASSERT_TRUE(sampleTree().write(path).has_value());
    for (const QString &name : {QString(), QStringLiteral("."), QStringLiteral(".."),
                                QStringLiteral("../x"), QStringLiteral("a/b")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(FileWrapper::isValidChildName(name));
        FileWrapper bad = sampleTree();
        bad.addFileWrapper(name, FileWrapper::regularFile("x"));
        const auto written = bad.writeReplacing(path);
        ASSERT_FALSE(written.has_value());
        EXPECT_FALSE(written.error().description().isEmpty());
        EXPECT_EQ(FileWrapper::read(path).value(), sampleTree());
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("P.shotwright")});
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x"))));
}

TEST(FileWrapper, ReadsOnlyTheNamedChildren)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("P.shotwright"));
    ASSERT_TRUE(sampleTree().write(path).has_value());
    QDir().mkpath(path + QStringLiteral("/Photos/2026"));
    writeFile(path + QStringLiteral("/Photos/2026/big.raw"), QByteArray(1 << 20, 'x'));

    const auto read =
        FileWrapper::read(path, {QStringLiteral("mapping.json"), QStringLiteral("datasource"),
                                 QStringLiteral("missing")});
    ASSERT_TRUE(read.has_value());
    FileWrapper expected = sampleTree();
    expected.removeFileWrapper(QStringLiteral("empty"));
    EXPECT_EQ(*read, expected); // the named folder is read whole, the rest not at all
}

// A save killed half-way leaves the old package whole and its own temporary folder marked as
// such, and the next save of that package removes it.
TEST(FileWrapper, AnInterruptedSaveLeavesOnlyWhatTheNextSaveRemoves)
{
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("Job.shotwright"));
    ASSERT_TRUE(sampleTree().write(old).has_value());
    const QByteArray big(64 << 20, 'x');
    writeFile(old + QStringLiteral("/big.raw"), big);
    const QString copy = dir.filePath(QStringLiteral("Copy.shotwright"));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) // Save As copies the big file, which takes a while
        ::_exit(sampleTree().writeReplacing(copy, old) ? 0 : 1);
    QString leftover;
    for (int i = 0; i < 5000 && leftover.isEmpty(); ++i) {
        for (const QString &entry : entries(dir.path())) {
            if (entry.startsWith(QStringLiteral(".Copy.shotwright.saving-")) &&
                QFile::exists(dir.filePath(entry) + QStringLiteral("/.shotwright-unfinished-save")))
                leftover = dir.filePath(entry);
        }
        if (leftover.isEmpty())
            ::usleep(1000);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFSIGNALED(status))
        GTEST_SKIP() << "the save ended before it could be stopped";
    ASSERT_FALSE(leftover.isEmpty());
    EXPECT_TRUE(QFileInfo(leftover).isDir());
    EXPECT_FALSE(QFile::exists(copy));
    FileWrapper expected = sampleTree();
    expected.addFileWrapper(QStringLiteral("big.raw"), FileWrapper::regularFile(big));
    EXPECT_EQ(FileWrapper::read(old).value(), expected);

    ASSERT_TRUE(sampleTree().writeReplacing(copy, old).has_value());
    EXPECT_EQ(entries(dir.path()),
              (QStringList{QStringLiteral("Copy.shotwright"), QStringLiteral("Job.shotwright")}));
    EXPECT_EQ(FileWrapper::read(copy).value(), expected);
}
