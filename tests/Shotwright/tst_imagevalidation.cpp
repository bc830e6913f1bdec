#include "Shotwright/mainwindow/imagevalidator.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Shotwright;

namespace {

QUrl fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

QStringList names(const QList<QUrl> &urls)
{
    QStringList result;
    for (const QUrl &url : urls)
        result.append(QFileInfo(url.toLocalFile()).fileName());
    return result;
}

} // namespace

TEST(ImageValidation, ExtensionListIsTheFixedUpperCaseSet)
{
    const QStringList &extensions = ImageValidator::writableExtensions();
    EXPECT_EQ(extensions.size(), 96);
    EXPECT_EQ(extensions.first(), "3G2");
    EXPECT_EQ(extensions.last(), "X3F");
    for (const QString &extension : extensions)
        EXPECT_EQ(extension, extension.toUpper());
    EXPECT_EQ(QSet<QString>(extensions.cbegin(), extensions.cend()).size(), 96);
}

TEST(ImageValidation, WritabilityTable)
{
    QTemporaryDir dir;
    const QString base = dir.path();
    QDir(base).mkdir("folder");
    QDir(base).mkdir("folder.txt");
    touch(base + "/photo.Cr3");
    touch(base + "/notes.txt");
    touch(base + "/README");

    struct Case
    {
        QString path;
        bool writable;
    };
    const Case cases[] = {
        {base + "/photo.Cr3", true},                                   // compared in upper case
        {base + "/missing.jpg", true},                                 // judged by extension alone
        {base + "/clip.MOV", true},                                    // missing, writable type
        {base + "/archive.tar.TIFF", true},                            // last extension only
        {base + "/notes.txt", false},       {base + "/README", false}, // no extension
        {base + "/missing", false},   // nothing there, no extension
        {base + "/folder", true},     // an existing folder
        {base + "/folder/", true},    // trailing slash
        {base + "/folder.txt", true}, // a folder, whatever its name says
        {base + "/gone-folder/", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(ImageValidator::isWritable(fileUrl(c.path)), c.writable);
    }
}

TEST(ImageValidation, ValidateByWriteMethod)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("folder");
    const QList<QUrl> urls = {fileUrl(dir.path() + "/a.jpg"), fileUrl(dir.path() + "/b.txt"),
                              fileUrl(dir.path() + "/folder"), fileUrl(dir.path() + "/c")};

    const ValidatedImages direct = ImageValidator::validate(urls, 0);
    EXPECT_EQ(direct.validImages, (QList<QUrl>{urls[0], urls[2]}));
    EXPECT_EQ(direct.invalidCount, 2);
    ASSERT_TRUE(direct.message.has_value());
    EXPECT_EQ(*direct.message,
              "Exiftool can't write to 2 of the selected images. They will be ignored.");

    // Sidecars, Capture One and any unknown value take every image as it is.
    for (qint64 method : {1, 2, 3, 7, -1}) {
        SCOPED_TRACE(method);
        const ValidatedImages all = ImageValidator::validate(urls, method);
        EXPECT_EQ(all.validImages, urls);
        EXPECT_EQ(all.invalidCount, 0);
        EXPECT_FALSE(all.message.has_value());
    }
}

TEST(ImageValidation, MessageNamesTheCountAndVanishesWhenAllPass)
{
    const QList<QUrl> one = {fileUrl("/x/a.jpg"), fileUrl("/x/b.txt"), fileUrl("/x/c.NEF")};
    EXPECT_EQ(ImageValidator::validate(one, 0).message.value_or(QString()),
              "Exiftool can't write to 1 of the selected images. They will be ignored.");

    const ValidatedImages clean = ImageValidator::validate({fileUrl("/x/a.jpg")}, 0);
    EXPECT_EQ(clean.invalidCount, 0);
    EXPECT_FALSE(clean.message.has_value());

    const ValidatedImages empty = ImageValidator::validate({}, 0);
    EXPECT_TRUE(empty.validImages.isEmpty());
    EXPECT_FALSE(empty.message.has_value());
}

TEST(ImageValidation, ExpandListsFoldersWithoutDescendingAndKeepsCaptureOne)
{
    QTemporaryDir dir;
    const QString shoot = dir.path() + "/shoot";
    QDir().mkpath(shoot + "/sub");
    QDir().mkpath(shoot + "/CaptureOne/Cache");
    ASSERT_TRUE(TestEnv::writeJpeg(shoot + "/a.jpg"));
    touch(shoot + "/clip.mov");
    touch(shoot + "/notes.txt");
    ASSERT_TRUE(TestEnv::writeJpeg(shoot + "/sub/d.jpg"));
    ASSERT_TRUE(TestEnv::writeJpeg(shoot + "/CaptureOne/Cache/e.jpg"));

    QList<QUrl> flat;
    ImageValidator::expand(fileUrl(shoot), flat, false);
    QStringList flatNames = names(flat);
    flatNames.sort();
    EXPECT_EQ(flatNames, (QStringList{"a.jpg", "clip.mov"}));

    QList<QUrl> deep;
    ImageValidator::expand(fileUrl(shoot), deep, true);
    QStringList deepNames = names(deep);
    deepNames.sort();
    EXPECT_EQ(deepNames, (QStringList{"a.jpg", "clip.mov", "d.jpg", "e.jpg"}));

    // A "CaptureOne" folder, a plain file and a missing path stay themselves, in drop order,
    // appended after what the list already holds, duplicates kept.
    QList<QUrl> list = {fileUrl(shoot + "/a.jpg")};
    ImageValidator::expand(fileUrl(shoot + "/CaptureOne"), list, false);
    ImageValidator::expand(fileUrl(shoot + "/notes.txt"), list, false);
    ImageValidator::expand(fileUrl(shoot + "/gone.jpg"), list, false);
    ImageValidator::expand(fileUrl(shoot + "/a.jpg"), list, false);
    EXPECT_EQ(names(list), (QStringList{"a.jpg", "CaptureOne", "notes.txt", "gone.jpg", "a.jpg"}));

    // The name test is exact: "captureone" is listed like any folder.
    QDir().mkpath(dir.path() + "/captureone");
    ASSERT_TRUE(TestEnv::writeJpeg(dir.path() + "/captureone/f.jpg"));
    QList<QUrl> lower;
    ImageValidator::expand(fileUrl(dir.path() + "/captureone"), lower, false);
    EXPECT_EQ(names(lower), (QStringList{"f.jpg"}));
}
