#include "ExifBridge/imagefilechecks_p.h"

#include "helper_metadata.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <iostream>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ExifBridge;
using namespace MetadataTest;

namespace {

class RealExiftool : public ImagesFixture
{
};

} // namespace

// What is set aside before exiftool runs, judged by one status call an image.
TEST(SetAside, FoldersAndWriteProtectedImages)
{
    QTemporaryDir dir;
    const auto file = [&](const char *name) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return f.fileName();
    };
    const QString open = file("open.jpg"), locked = file("locked.jpg");
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup);
    QDir(dir.path()).mkdir("folder.jpg");
    // The file flags, where the file system keeps them (set as root only).
    const auto setFlag = [](const QString &path, int flag) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        int flags = 0;
        const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                         (flags |= flag, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (fd >= 0)
            ::close(fd);
        return set;
    };
    const QString immutable = file("immutable.jpg"), appendOnly = file("append.jpg");
    const bool flagsSet = setFlag(immutable, FS_IMMUTABLE_FL) && setFlag(appendOnly, FS_APPEND_FL);
    const auto clearFlags = qScopeGuard([&] {
        for (const QString &path : {immutable, appendOnly}) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            int flags = 0;
            if (fd >= 0) {
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
                ::close(fd);
            }
        }
    });

    QList<WriteTarget> targets;
    for (const QString &path : {open, locked, dir.filePath("folder.jpg"), immutable, appendOnly,
                                dir.filePath("missing.jpg")})
        targets.append({path, path, true});
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "sidecar");
        WriteReport report;
        QStringList kept;
        for (const WriteTarget &t : detail::setAsideUnwritable(targets, direct, &report))
            kept.append(QFileInfo(t.imagePath).fileName());
        using Kind = WriteReason::Kind;
        const WriteReport::NotWritten folder{dir.filePath("folder.jpg"), {Kind::folder}};
        if (!direct) {
            EXPECT_EQ(kept, (QStringList{"open.jpg", "locked.jpg", "immutable.jpg", "append.jpg",
                                         "missing.jpg"}));
            EXPECT_EQ(report.notWritten(), QList<WriteReport::NotWritten>{folder});
        } else if (flagsSet) {
            EXPECT_EQ(kept, (QStringList{"open.jpg", "missing.jpg"}));
            EXPECT_EQ(report.notWritten(),
                      (QList<WriteReport::NotWritten>{{locked, {Kind::readOnly}},
                                                      folder,
                                                      {immutable, {Kind::readOnly}},
                                                      {appendOnly, {Kind::readOnly}}}));
        } else {
            std::cout << "file flags cannot be set here; their rows are not checked\n";
            EXPECT_TRUE(kept.contains("open.jpg") && !kept.contains("locked.jpg"));
        }
    }
}

// Only a JPEG shown to hold no APP13 segment is spared the read of its old IPTC texts.
TEST_F(RealExiftool, OnlyJpegsWithoutPhotoshopSegmentHoldNoIptc)
{
    const QString plain = image("plain.jpg");
    const QString xmpOnly = image("xmp.jpg");
    TestEnv::runCommand(TestEnv::realExiftool(),
                        {"-overwrite_original", "-XMP:Title=Grüße", xmpOnly});
    const QString withIptc = image("iptc.jpg");
    TestEnv::runCommand(TestEnv::realExiftool(),
                        {"-overwrite_original", "-IPTC:City=Zug", withIptc});
    auto fileOf = [&](const char *name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString fifo = dir.filePath("fifo.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::pair<QString, bool> cases[] = {
        {plain, false},
        {xmpOnly, false},
        {withIptc, true},
        {fileOf("cut.jpg", QByteArray("\xFF\xD8\xFF\xE0\x00", 5)), true},
        {fileOf("zero-length.jpg", QByteArray("\xFF\xD8\xFF\xE1\x00\x00", 6)), true},
        {fileOf("image.png", QByteArray("\x89PNG\r\n\x1a\n", 8)), true},
        {dir.filePath("missing.jpg"), true},
        // Opening a FIFO without a writer waits for one, unless told not to.
        {fifo, true},
    };
    for (const auto &[path, may] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(detail::mayHoldIptc(path), may);
    }
}
