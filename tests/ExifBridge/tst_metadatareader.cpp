#include "ExifBridge/metadatareader.h"

#include "fakeexiftool.h"
#include "helper_metadata.h"
#include "printcapture.h"
#include "testenv.h"

#include "Platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <QDirIterator>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace ExifBridge;
using TestEnv::FakeExiftool;
using TestEnv::PrintCapture;
using namespace MetadataTest;

namespace {

class RealExiftool : public ImagesFixture
{
protected:
    QString importFile() const { return dir.filePath("import/ShotwrightMetadata.json"); }
};

} // namespace

TEST_F(RealExiftool, ReadsImages)
{
    const QString a = image("a.jpg"), b = image("b.jpg");
    MetadataReader reader;
    for (int round = 0; round < 2; ++round) {
        const auto o = outcomeOf([&](auto done) {
            reader.readMetadata({}, {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}, done);
        });
        ASSERT_TRUE(o) << reasonOf(o);
        EXPECT_EQ(*o, "Read 2 new images");
        EXPECT_EQ(reader.loadedURLs(), (QList{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
    }
    const ExifImagePtr record = reader.image(QUrl::fromLocalFile(a));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->metadata().value("SourceFile"), FieldValue(a)); // stays a text
    EXPECT_EQ(record->metadata().value("File:ImageWidth"), FieldValue(qint64(16)));
    EXPECT_EQ(record->sourceFileURL(), QUrl::fromLocalFile(a));
}

TEST_F(RealExiftool, ReadSplitOverProcessesGivesTheRecordsOfOneProcessInImageOrder)
{
    // Given against name order, each image told apart by its width.
    QList<QUrl> urls;
    for (int i = 0; i < 23; ++i) {
        const QString path =
            dir.filePath(QStringLiteral("img_%1.jpg").arg(22 - i, 2, 10, QChar('0')));
        ASSERT_TRUE(TestEnv::writeJpeg(path, 8 + i));
        urls.append(QUrl::fromLocalFile(path));
    }
    const auto read = [&](MetadataReader &reader) {
        const auto o =
            outcomeOf([&](auto done) { reader.readMetadata({"File:ImageWidth"}, urls, done); });
        EXPECT_TRUE(o) << reasonOf(o);
        return o ? *o : QString();
    };
    MetadataReader one;
    EXPECT_EQ(read(one), "Read 23 new images");

    const SplitLow low(4, 5);
    MetadataReader split;
    PrintCapture printed;
    EXPECT_EQ(read(split), "Read 23 new images");
    EXPECT_EQ(printed.lines.filter("-groupNames").size(), 4);
    EXPECT_EQ(split.loadedURLs(), urls);
    for (int i = 0; i < urls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(split.image(urls[i])->metadata(), one.image(urls[i])->metadata());
        EXPECT_EQ(split.image(urls[i])->metadata().value("File:ImageWidth"),
                  FieldValue(qint64(8 + i)));
    }

    // A missing image fails the read as it fails one process, with exiftool's words.
    urls.insert(17, QUrl::fromLocalFile(dir.filePath("missing.jpg")));
    MetadataReader failing;
    const auto o = outcomeOf([&](auto done) { failing.readMetadata({}, urls, done); });
    ASSERT_FALSE(o);
    EXPECT_TRUE(reasonOf(o).find("missing.jpg") != std::string::npos) << reasonOf(o);
    EXPECT_TRUE(failing.loadedURLs().isEmpty());
}

TEST_F(RealExiftool, WritesIntoTheImagesAndReadsBack)
{
    const QString path = image("direct.jpg");
    auto record = ExifImage::create(QUrl::fromLocalFile(path));
    const QString title = QStringLiteral("He said \"cheese\" / then left \U0001F600");
    record->merge(
        {{"XMP:Title", FieldValue(title)},
         {"XMP:Subject", FieldValue(QStringList{"Alps", "Snow, Ice"})},
         {"XMP:Rating", FieldValue(qint64(4))},
         {"EXIF:ExposureTime", FieldValue(0.004)},
         {"XMP:Marked", FieldValue(true)},
         {"EXIF:DateTimeOriginal", FieldValue(QDateTime(QDate(2021, 3, 5), QTime(14, 7, 9)))},
         {"IPTC:City", FieldValue(QStringLiteral("Москва"))}},
        true);
    const Metadata before = record->metadata();

    MetadataReader reader;
    reader.addImages({record});
    ASSERT_TRUE(reader.writeImportFile(importFile(), false));
    EXPECT_EQ(record->metadata(), before); // writing changes no record
    const auto o = outcomeOf([&](auto done) { reader.writeMetadata(importFile(), done); });
    ASSERT_TRUE(o) << reasonOf(o);
    EXPECT_EQ(*o, "Finished writing images.");

    const QJsonObject back = readBack(path);
    EXPECT_EQ(back["XMP:Title"].toString(), title);
    EXPECT_EQ(back["XMP:Subject"].toArray(), (QJsonArray{"Alps", "Snow, Ice"}));
    EXPECT_EQ(back["XMP:Rating"].toInt(), 4);
    EXPECT_DOUBLE_EQ(back["EXIF:ExposureTime"].toDouble(), 0.004);
    EXPECT_TRUE(back["XMP:Marked"].toBool())
        << back["XMP:Marked"].toVariant().toString().toStdString();
    EXPECT_EQ(back["EXIF:DateTimeOriginal"].toString(), "2021:03:05 14:07:09");
    EXPECT_EQ(back["IPTC:City"].toString(), QStringLiteral("Москва"));
}

TEST_F(RealExiftool, WritesSidecarsAndLeavesTheImage)
{
    const QString path = image("IMG_0001.jpg");
    const QByteArray original = readFile(path);
    auto record = ExifImage::create(QUrl::fromLocalFile(path));
    record->merge({{"XMP:Title", FieldValue("first")},
                   {"EXIF:Make", FieldValue("Canon")},
                   {"IPTC:City", FieldValue("Bern")}},
                  true);
    MetadataReader reader;
    reader.addImages({record});
    PrintCapture printed;
    for (const char *title : {"first", "second"}) {
        SCOPED_TRACE(title);
        record->setValue("XMP:Title", FieldValue(title));
        ASSERT_TRUE(reader.writeImportFile(importFile(), true));
        const auto o = outcomeOf([&](auto done) { reader.writeSidecars(importFile(), done); });
        ASSERT_TRUE(o) << reasonOf(o);
        // The values a sidecar cannot hold are not lost in silence.
        EXPECT_EQ(*o, "Finished writing XMP sidecar files. 2 values were not written: XMP "
                      "sidecar files hold only XMP tags.");
        EXPECT_EQ(readBack(dir.filePath("IMG_0001.xmp"))["XMP:Title"].toString(), title);
    }
    EXPECT_TRUE(printed.contains("EXIF:Make, IPTC:City"));
    EXPECT_EQ(readFile(path), original);
    EXPECT_EQ(record->sourceFileURL(), QUrl::fromLocalFile(path));
}

TEST_F(RealExiftool, MissingImageFileCarriesExiftoolsMessage)
{
    const QString missing = dir.filePath("missing.jpg");
    MetadataReader reader;
    reader.addImages({ExifImage::create(QUrl::fromLocalFile(missing))});
    ASSERT_TRUE(reader.writeImportFile(importFile(), false));
    const auto o = outcomeOf([&](auto done) { reader.writeMetadata(importFile(), done); });
    ASSERT_FALSE(o);
    ASSERT_TRUE(o.error().exiftoolError());
    EXPECT_EQ(o.error().exiftoolError()->kind(), ExiftoolError::Kind::responseNotZero);
    EXPECT_TRUE(o.error().failureReason()->contains("File not found")) << reasonOf(o);
    EXPECT_TRUE(o.error().failureReason()->contains(missing));
}

TEST_F(RealExiftool, KeysThatWouldTouchTheFileSystemNeverReachExiftool)
{
    const QString path = image("keep.jpg");
    auto record = ExifImage::create(QUrl::fromLocalFile(path));
    record->merge({{"File:FileName", FieldValue("moved.jpg")},
                   {"FileName", FieldValue("moved2.jpg")},
                   {"System:Directory", FieldValue(dir.filePath("elsewhere"))},
                   {"XMP:SymLink", FieldValue(dir.filePath("link.jpg"))},
                   {"HardLink", FieldValue(dir.filePath("hard.jpg"))},
                   {"testname", FieldValue(dir.filePath("t.jpg"))},
                   {"FilePermissions", FieldValue(qint64(0))},
                   {"FileModifyDate", FieldValue("2001:01:01 00:00:00")},
                   {"XAttrQuarantine", FieldValue("x")},
                   {"XMP:Title", FieldValue("kept")}},
                  true);
    MetadataReader reader;
    reader.addImages({record});
    PrintCapture printed;
    ASSERT_TRUE(reader.writeImportFile(importFile(), false));
    const QJsonObject written =
        QJsonDocument::fromJson(readFile(importFile())).array()[0].toObject();
    EXPECT_EQ(written.keys(), (QStringList{"SourceFile", "XMP:Title"}));
    EXPECT_TRUE(printed.contains("FileName"));
    const auto o = outcomeOf([&](auto done) { reader.writeMetadata(importFile(), done); });
    ASSERT_TRUE(o) << reasonOf(o);
    EXPECT_EQ(QDir(dir.path()).entryList({"*.jpg"}, QDir::Files), QStringList{"keep.jpg"});
    EXPECT_TRUE(QFileInfo(path).isReadable());
    EXPECT_GT(QFileInfo(path).lastModified().date().year(), 2001);
    EXPECT_EQ(readBack(path)["XMP:Title"].toString(), "kept");
}

TEST(MetadataReader, MissingExiftoolIsReportedAtOnce)
{
    MetadataReader reader;
    bool traced = false;
    reader.exiftool().setExiftoolLocation("/nonexistent/exiftool");
    reader.exiftool().setTrace([&](auto &&, auto &&) { traced = true; });
    ASSERT_TRUE(reader.writeImportFile(QDir::temp().filePath("sw-missing.json"), false));
    for (int sidecar = 0; sidecar < 2; ++sidecar) {
        bool returned = false;
        std::optional<MetadataManager::Outcome> seen;
        auto done = [&](MetadataManager::Outcome o) {
            EXPECT_FALSE(returned);
            seen = o;
        };
        if (sidecar)
            reader.writeSidecars(QDir::temp().filePath("sw-missing.json"), done);
        else
            reader.writeMetadata(QDir::temp().filePath("sw-missing.json"), done);
        returned = true;
        ASSERT_TRUE(seen && !*seen);
        EXPECT_EQ(seen->error().failureReason(), "exiftool not found at /nonexistent/exiftool");
    }
    EXPECT_FALSE(traced);
}

TEST(MetadataReader, ArgumentLists)
{
    FakeExiftool fake;
    MetadataReader reader;
    reader.exiftool().setExiftoolLocation(fake.path());
    fake.setStdout("[]");
    const QList<QUrl> urls{QUrl::fromLocalFile("/s/a.jpg"), QUrl::fromLocalFile("/s/b c.jpg")};
    ASSERT_TRUE(outcomeOf([&](auto done) {
        reader.readMetadata({"XMP:Title", "EXIF:Make"}, urls, done);
    }));
    EXPECT_EQ(fake.arguments(0),
              (QStringList{"-groupNames", "-json", "-ignoreMinorErrors", "-n", "/s/a.jpg",
                           "/s/b c.jpg", "-XMP:Title", "-EXIF:Make", "-overwrite_original"}));

    fake.setStdout("    2 image files updated\n");
    reader.addImageURLs(urls);
    ASSERT_TRUE(outcomeOf([&](auto done) { reader.writeMetadata("/p/i.json", done); }));
    EXPECT_EQ(fake.arguments(1), (QStringList{"-json=/p/i.json", "-struct", "-ignoreMinorErrors",
                                              "/s/a.jpg", "/s/b c.jpg", "-overwrite_original"}));
    ASSERT_TRUE(outcomeOf([&](auto done) { reader.writeSidecars("/p/i.json", done); }));
    EXPECT_EQ(fake.arguments(2), (QStringList{"-json=/p/i.json", "-srcfile", "%d%f.xmp", "/s/a.jpg",
                                              "/s/b c.jpg", "-overwrite_original"}));

    // With nothing loaded exiftool still runs, without paths.
    reader.removeAllImages();
    ASSERT_TRUE(outcomeOf([&](auto done) { reader.writeMetadata("/p/i.json", done); }));
    EXPECT_EQ(fake.arguments(3), (QStringList{"-json=/p/i.json", "-struct", "-ignoreMinorErrors",
                                              "-overwrite_original"}));
}

TEST(MetadataReader, RefusesTagNamesThatCouldBeOptions)
{
    FakeExiftool fake;
    MetadataReader reader;
    reader.exiftool().setExiftoolLocation(fake.path());
    fake.setStdout("[]");
    for (const char *name :
         {"XMP:Title", "Title", "XMP-dc:Subject", "1IPTC:Keywords", "Sub-location"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(outcomeOf([&](auto done) { reader.readMetadata({name}, {}, done); }));
    }
    const int calls = fake.callCount();
    for (const char *name :
         {"", "-o", "o", "w", "if", "TagsFromFile", "execute2", "G1:2", "progress:x", "all",
          "XMP:Title=", "XMP:Title<x", "a b", "$x", "-", ":Title", "XMP:Tïtle"}) {
        SCOPED_TRACE(name);
        const auto o = outcomeOf([&](auto done) {
            reader.readMetadata({"XMP:Title", QString::fromUtf8(name)}, {}, done);
        });
        ASSERT_FALSE(o);
        EXPECT_EQ(o.error().kind(), MetadataError::Kind::invalidTagName);
    }
    EXPECT_EQ(fake.callCount(), calls);
}

TEST(MetadataReader, ReadsOnlyListsOfObjectsWithATextSourceFile)
{
    FakeExiftool fake;
    MetadataReader reader;
    reader.exiftool().setExiftoolLocation(fake.path());
    const struct
    {
        const char *json;
        const char *text;
        int loaded;
    } cases[] = {
        {R"({"SourceFile": "/a.jpg"})", "Read 0 new images", 0},
        {R"([{"SourceFile": "/a.jpg"}, 3])", "Read 0 new images", 0},
        {R"([{"SourceFile": "/a.jpg", "XMP:Rating": 3}, {"SourceFile": 4}, {"X:Y": 1}])",
         "Read 1 new images", 1},
        {R"([{"SourceFile": "/b.jpg"}, {"SourceFile": "/a.jpg"}])", "Read 2 new images", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        reader.removeAllImages();
        fake.setStdout(c.json);
        const auto o = outcomeOf([&](auto done) { reader.readMetadata({}, {}, done); });
        ASSERT_TRUE(o) << reasonOf(o);
        EXPECT_EQ(*o, c.text);
        EXPECT_EQ(reader.loadedURLs().size(), c.loaded);
    }
    EXPECT_EQ(reader.image(QUrl::fromLocalFile("/a.jpg"))->metadata().value("SourceFile"),
              FieldValue("/a.jpg"));

    fake.setStdout("not json");
    reader.removeAllImages();
    const auto bad = outcomeOf([&](auto done) { reader.readMetadata({}, {}, done); });
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind(), MetadataError::Kind::invalidOutput);
    EXPECT_TRUE(reader.loadedURLs().isEmpty());
}

TEST(MetadataReader, ExitZeroIsNotEnoughForAWrite)
{
    FakeExiftool fake;
    MetadataReader reader;
    reader.exiftool().setExiftoolLocation(fake.path());
    reader.addImageURLs({QUrl::fromLocalFile("/s/a.jpg"), QUrl::fromLocalFile("/s/b.jpg")});
    const struct
    {
        const char *out;
        const char *err;
        bool ok;
    } cases[] = {
        {"", "No SourceFile '/s/b.jpg' in imported JSON database\n    1 image files updated\n",
         false},
        {"",
         "Error opening JSON file '/p/i.json'\nNo SourceFile '/s/a.jpg' in imported JSON "
         "database\n",
         false},
        {"    1 image files updated\n", "Error: Not a valid JPG - /s/b.jpg\n", false},
        {"", "", false},
        {"", "Warning: [minor] Odd offset - /s/a.jpg\n", false},
        {"    2 image files updated\n", "", true},
        {"",
         "Warning: [minor] Odd offset - /s/a.jpg\n    1 image files updated\n"
         "    1 image files unchanged\n",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.out) + "|" + c.err);
        fake.setStdout(c.out);
        fake.setStderr(c.err);
        PrintCapture printed;
        const auto o = outcomeOf([&](auto done) { reader.writeMetadata("/p/i.json", done); });
        ASSERT_EQ(bool(o), c.ok) << reasonOf(o);
        if (!c.ok) {
            EXPECT_EQ(o.error().exiftoolError()->kind(), ExiftoolError::Kind::filesNotWritten);
            if (*c.err) {
                EXPECT_EQ(o.error().failureReason(), QString::fromUtf8(c.err));
            }
        } else if (*c.err) {
            EXPECT_TRUE(printed.contains("Warning: [minor] Odd offset - /s/a.jpg"));
        }
    }
}

TEST(MetadataReader, ImportFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("not/yet/there/i.json");
    MetadataReader reader;

    // Nothing loaded: an empty list, in a folder made for it.
    ASSERT_TRUE(reader.writeImportFile(target, false));
    EXPECT_EQ(QJsonDocument::fromJson(readFile(target)).array(), QJsonArray());

    auto raw = ExifImage::create(QUrl::fromLocalFile("/Shoot/A.CR3"));
    raw->merge({{"IPTC:Keywords", FieldValue(QStringList{"x"})},
                {"XMP:Label", FieldValue("a/b")},
                {"XMP:Rating", FieldValue()}},
               true);
    auto plain = ExifImage::create(QUrl::fromLocalFile("/Shoot/README"));
    auto read = ExifImage::create(Metadata{{"SourceFile", FieldValue("/Shoot/C.jpg")}});
    reader.addImages({raw, plain, read, ExifImage::create()});
    EXPECT_EQ(reader.loadedURLs().size(), 3);

    QByteArray first;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(reader.writeImportFile(target, true));
        const QByteArray bytes = readFile(target);
        if (round == 0)
            first = bytes;
        EXPECT_EQ(bytes, first); // a retry writes the same file
    }
    EXPECT_TRUE(first.contains("\"a/b\"")); // slashes are not escaped
    const QJsonArray objects = QJsonDocument::fromJson(first).array();
    ASSERT_EQ(objects.size(), 3);
    const QJsonObject a = objects[0].toObject();
    EXPECT_EQ(a["SourceFile"].toString(), "/Shoot/A.xmp");
    EXPECT_EQ(a["IPTC:CodedCharacterSet"].toString(), "UTF8");
    EXPECT_FALSE(a.contains("XMP:Rating")); // no value is not written as null
    EXPECT_EQ(objects[1].toObject()["SourceFile"].toString(), "/Shoot/README.xmp");
    EXPECT_FALSE(objects[1].toObject().contains("IPTC:CodedCharacterSet"));
    EXPECT_EQ(objects[2].toObject()["SourceFile"].toString(), "/Shoot/C.jpg");
    EXPECT_EQ(raw->sourceFileURL(), QUrl::fromLocalFile("/Shoot/A.CR3"));
    EXPECT_EQ(reader.loadedURLs()[0], QUrl::fromLocalFile("/Shoot/A.CR3"));

    // Values JSON cannot hold fail the write and leave the old file alone.
    for (const FieldValue &bad : {FieldValue(std::nan("")), FieldValue(HUGE_VAL),
                                  FieldValue(FieldValue::List{FieldValue(-HUGE_VAL)})}) {
        SCOPED_TRACE(bad.description().toStdString());
        plain->setValue("XMP:Rating", bad);
        const auto written = reader.writeImportFile(target, false);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().kind(), MetadataError::Kind::invalidValue);
        EXPECT_EQ(readFile(target), first);
    }
}

TEST(MetadataReader, LoadedImages)
{
    MetadataReader reader;
    auto first = ExifImage::create(QUrl::fromLocalFile("/a/IMG_1.jpg"));
    auto second = ExifImage::create(QUrl::fromLocalFile("/a/IMG_1.jpg"));
    auto lower = ExifImage::create(QUrl::fromLocalFile("/b/img_1.jpg"));
    reader.addImages({first, second, lower});
    EXPECT_EQ(reader.loadedImageList(), (QList{second, lower}));
    EXPECT_EQ(reader.imageForFileName("IMG_1.jpg"), second);
    EXPECT_EQ(reader.imageForFileName("img_1.jpg"), lower);
    EXPECT_FALSE(reader.imageForFileName("IMG_2.jpg"));
    reader.setImageForFileName("IMG_2.jpg", first); // no match: nothing happens
    EXPECT_EQ(reader.loadedURLs().size(), 2);
    reader.setImageForFileName("IMG_1.jpg", nullptr);
    EXPECT_EQ(reader.loadedImageList(), QList{lower});
    // Records are shared, not copied.
    lower->setValue("XMP:Title", FieldValue("seen"));
    EXPECT_EQ(reader.image(QUrl::fromLocalFile("/b/img_1.jpg"))->value("XMP:Title"),
              FieldValue("seen"));
}

TEST(MetadataReader, QuittingDuringAWriteLeavesNoExiftoolAndNoHalfWrittenImage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child that the death test starts runs this test again; it finds the folder here.
    QTemporaryDir own;
    if (qEnvironmentVariableIsEmpty("SHOTWRIGHT_DEATH_TEST_DIR"))
        qputenv("SHOTWRIGHT_DEATH_TEST_DIR", QFile::encodeName(own.path()));
    const QString dir = qEnvironmentVariable("SHOTWRIGHT_DEATH_TEST_DIR");
    QList<ExifImagePtr> records;
    for (int i = 0; i < 800; ++i) {
        const QString path = QStringLiteral("%1/IMG_%2.jpg").arg(dir).arg(i, 3, 10, QChar('0'));
        if (!QFile::exists(path)) {
            ASSERT_TRUE(TestEnv::writeJpeg(path));
        }
        auto record = ExifImage::create(QUrl::fromLocalFile(path));
        record->merge({{"XMP:Title", FieldValue(QStringLiteral("Look %1").arg(i))}}, true);
        records.append(record);
    }
    const auto writeThenQuit = [&] {
        std::thread([records] {
            const SplitLow low(2, 100);
            MetadataReader reader;
            reader.setVerbose(false);
            reader.addImages(records);
            const QString importFile = Platform::privateDirectory() + "/quit.json";
            if (reader.writeImportFile(importFile, false))
                reader.writeMetadata(importFile, [](MetadataManager::Outcome) {});
        }).detach();
        QThread::msleep(600); // exiftool has started and is writing
        std::exit(0);
    };
    EXPECT_EXIT(writeThenQuit(), ::testing::ExitedWithCode(0), "");

    // No exiftool of that write still runs.
    QDirIterator processes("/proc", {"[0-9]*"}, QDir::Dirs);
    while (processes.hasNext()) {
        QByteArray commandLine = readFile(processes.next() + "/cmdline");
        EXPECT_FALSE(commandLine.contains(QFile::encodeName(dir)))
            << commandLine.replace('\0', ' ').toStdString();
    }
    // Every image is whole, written or not, and no temporary file is left behind.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).filter("_exiftool_tmp"), QStringList());
    int exitCode = -1;
    const QJsonArray images =
        QJsonDocument::fromJson(TestEnv::runCommand(TestEnv::realExiftool(),
                                                    {"-json", "-XMP:Title", "-validate", dir},
                                                    &exitCode))
            .array();
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(images.size(), 800);
    for (const QJsonValue &image : images)
        EXPECT_EQ(image["Validate"].toString(), "OK")
            << image["SourceFile"].toString().toStdString();
    qunsetenv("SHOTWRIGHT_DEATH_TEST_DIR");
}
