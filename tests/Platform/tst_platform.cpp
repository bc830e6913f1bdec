#include "Platform/log.h"
#include "Platform/paths.h"
#include "testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Log, SinksCaptureWithoutFormatting)
{
    QStringList printed, logged;
    Platform::setPrintSink([&](const QString &l) { printed << l; });
    Platform::setSystemLogSink([&](const QString &l) { logged << l; });
    Platform::printLine(QStringLiteral("Read 2 new images"));
    Platform::systemLog(QStringLiteral("100%s %n"));
    Platform::setPrintSink({});
    Platform::setSystemLogSink({});
    EXPECT_EQ(printed, QStringList{QStringLiteral("Read 2 new images")});
    EXPECT_EQ(logged, QStringList{QStringLiteral("100%s %n")});
    // With no sink the text goes to syslog as data; a format directive must not crash it.
    Platform::systemLog(QStringLiteral("%s%s%s%n"));
}

TEST(Paths, PrivateDirectoryIsOwnerOnly)
{
    const QString dir = Platform::privateDirectory();
    QFileInfo info(dir);
    ASSERT_TRUE(info.isDir());
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther |
                                    QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_TRUE(Platform::importFilePath().endsWith(QStringLiteral("/ShotwrightMetadata.json")));
    EXPECT_FALSE(Platform::importFilePath().startsWith(QStringLiteral("/tmp/Shotwright")));
}

TEST(Paths, ExiftoolOverrideAndSearch)
{
    Platform::setExiftoolPathOverride(QStringLiteral("/nonexistent/exiftool"));
    EXPECT_EQ(Platform::exiftoolPath(), QStringLiteral("/nonexistent/exiftool"));
    Platform::setExiftoolPathOverride(QString());
    const QString found = Platform::exiftoolPath();
    EXPECT_TRUE(QFileInfo(found).isExecutable()) << found.toStdString();
}
