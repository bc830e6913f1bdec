#include "ExifBridge/metadatabatchwriter.h"

#include "fakeexiftool.h"
#include "helper_metadata.h"
#include "printcapture.h"
#include "testenv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace ExifBridge;
using TestEnv::FakeExiftool;
using TestEnv::PrintCapture;
using namespace MetadataTest;

namespace {

class BatchWriterOnImages : public ImagesFixture
{
protected:
    QString importFile() const { return dir.filePath("import/batch.json"); }
    const QList<MetadataValueBox> tags{
        {"XMP:Title", FieldValue("Summer")},
        {"XMP:Subject", FieldValue(QStringList{"Alps", "Snow, Ice"})},
        {"XMP:Rating", FieldValue(qint64(3))},
        {"IPTC:City", FieldValue(QStringLiteral("Москва"))},
    };
};

} // namespace

TEST_F(BatchWriterOnImages, WritesTheSameValuesIntoEveryImage)
{
    const QString a = image("a.jpg"), b = image("b.jpg");
    MetadataBatchWriter writer({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}, tags);
    ASSERT_TRUE(writer.writeImportFile(importFile(), false));
    const auto o = writeOutcomeOf([&](auto done) { writer.writeMetadata(importFile(), done); });
    ASSERT_TRUE(o) << reasonOf(o);
    EXPECT_TRUE(o->isComplete());
    EXPECT_EQ(o->successText(), "Finished writing images.");
    for (const QString &path : {a, b}) {
        SCOPED_TRACE(path.toStdString());
        const QJsonObject back = readBack(path);
        EXPECT_EQ(back["XMP:Title"].toString(), "Summer");
        EXPECT_EQ(back["XMP:Subject"].toArray(), (QJsonArray{"Alps", "Snow, Ice"}));
        EXPECT_EQ(back["XMP:Rating"].toInt(), 3);
        EXPECT_EQ(back["IPTC:City"].toString(), QStringLiteral("Москва"));
    }
}

TEST_F(BatchWriterOnImages, WritesSidecarsBesideTheImages)
{
    const QString a = image("a.jpg"), b = image("b.jpg");
    const QByteArray imageBefore = readFile(a);
    MetadataBatchWriter writer({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}, tags);
    ASSERT_TRUE(writer.writeImportFile(importFile(), true));
    PrintCapture printed;
    const auto o = writeOutcomeOf([&](auto done) { writer.writeSidecars(importFile(), done); });
    ASSERT_TRUE(o) << reasonOf(o);
    // The IPTC city cannot go into a sidecar: two values, one per file, are left out.
    EXPECT_TRUE(o->isComplete());
    EXPECT_EQ(o->successText(), "Finished writing XMP sidecar files.");
    EXPECT_EQ(o->sidecarUnfitValues(), 2);
    EXPECT_TRUE(printed.contains("IPTC:City"));
    EXPECT_EQ(readFile(a), imageBefore);
    for (const char *sidecar : {"a.xmp", "b.xmp"}) {
        SCOPED_TRACE(sidecar);
        EXPECT_EQ(readBack(dir.filePath(sidecar))["XMP:Title"].toString(), "Summer");
    }
}

TEST_F(BatchWriterOnImages, AMissingFileIsNotWrittenTheOthersAre)
{
    const QString a = image("a.jpg"), missing = dir.filePath("missing.jpg");
    MetadataBatchWriter writer({QUrl::fromLocalFile(a), QUrl::fromLocalFile(missing)}, tags);
    ASSERT_TRUE(writer.writeImportFile(importFile(), false));
    const auto o = writeOutcomeOf([&](auto done) { writer.writeMetadata(importFile(), done); });
    ASSERT_TRUE(o) << reasonOf(o);
    EXPECT_EQ(o->written(), QStringList{a});
    EXPECT_EQ(o->notWritten(),
              (QList<WriteReport::NotWritten>{{missing, {WriteReason::Kind::missing}}}));
    EXPECT_EQ(readBack(a)["XMP:Title"].toString(), "Summer");
}

TEST_F(BatchWriterOnImages, LatinOneIptcTextKeepsItsEncoding)
{
    const QString latin = image("latin.jpg"), fresh = image("fresh.jpg");
    TestEnv::runCommand(TestEnv::realExiftool(), {"-overwrite_original", "-charset", "iptc=Latin",
                                                  "-IPTC:By-line=Müller", latin});
    MetadataBatchWriter writer({QUrl::fromLocalFile(latin), QUrl::fromLocalFile(fresh)},
                               {{"IPTC:City", FieldValue(QStringLiteral("Zürich"))}});
    ASSERT_TRUE(writer.writeImportFile(importFile(), false));
    // One set of values cannot carry each image's own texts again: no marker this time.
    EXPECT_FALSE(QJsonDocument::fromJson(readFile(importFile()))
                     .object()
                     .contains("IPTC:CodedCharacterSet"));
    const auto o = writeOutcomeOf([&](auto done) { writer.writeMetadata(importFile(), done); });
    ASSERT_TRUE(wroteAll(o)) << reasonOf(o);
    const QJsonObject back = readBack(latin, {"IPTC:all"});
    EXPECT_FALSE(back.contains("IPTC:CodedCharacterSet"));
    EXPECT_EQ(back["IPTC:By-line"].toString(), QStringLiteral("Müller"));
    EXPECT_EQ(back["IPTC:City"].toString(), QStringLiteral("Zürich"));

    // What that encoding cannot hold would be written as "??????" into every image.
    const QByteArray latinBefore = readFile(latin), freshBefore = readFile(fresh);
    writer.setTags({{"IPTC:City", FieldValue(QStringLiteral("Москва"))}});
    const auto made = writer.makeImportFile(importFile(), false);
    ASSERT_TRUE(made);
    ASSERT_EQ(made->targets.size(), 2);
    for (const WriteTarget &t : made->targets)
        EXPECT_EQ(t.refusal, (WriteReason{WriteReason::Kind::iptcEncodingUnfit, "IPTC:City"}));
    // A write given only the path looks at the images again, and refuses them as well.
    const auto cyrillic =
        writeOutcomeOf([&](auto done) { writer.writeMetadata(importFile(), done); });
    ASSERT_TRUE(cyrillic) << reasonOf(cyrillic);
    EXPECT_TRUE(cyrillic->written().isEmpty()) << reasonOf(cyrillic);
    EXPECT_EQ(cyrillic->notWritten().size(), 2);
    EXPECT_EQ(readFile(latin), latinBefore);
    EXPECT_EQ(readFile(fresh), freshBefore);
}

TEST(MetadataBatchWriter, ArgumentLists)
{
    FakeExiftool fake;
    MetadataBatchWriter writer;
    EXPECT_TRUE(writer.exiftool().trace()); // traced from the start
    EXPECT_TRUE(writer.exiftool().overwriteOriginal());
    writer.exiftool().setExiftoolLocation(fake.path());
    const QUrl a = QUrl::fromLocalFile("/s/a.jpg");
    // The same file twice goes in twice; a record without an image file is skipped.
    writer.addImages({ExifImage::create(a), ExifImage::create(),
                      ExifImage::create(Metadata{{"SourceFile", FieldValue(a)},
                                                 {"XMP:Title", FieldValue("kept out")}})});
    EXPECT_EQ(writer.urls(), (QList{a, a}));

    ASSERT_TRUE(writeOutcomeOf([&](auto done) { writer.writeMetadata("/p/i.json", done); }));
    EXPECT_EQ(fake.arguments(0), (QStringList{"-json=/p/i.json", "-v0", "/s/a.jpg", "/s/a.jpg",
                                              "-overwrite_original"}));
    ASSERT_TRUE(writeOutcomeOf([&](auto done) { writer.writeSidecars("/p/i.json", done); }));
    EXPECT_EQ(fake.arguments(1), (QStringList{"-json=/p/i.json", "-srcfile", "%d%f.xmp", "-v0",
                                              "/s/a.jpg", "/s/a.jpg", "-overwrite_original"}));

    writer.setTags({{"XMP:Title", FieldValue("t")}});
    writer.removeAllImages();
    EXPECT_EQ(writer.tags().size(), 1);
    ASSERT_TRUE(writeOutcomeOf([&](auto done) { writer.writeMetadata("/p/i.json", done); }));
    EXPECT_EQ(fake.arguments(2), (QStringList{"-json=/p/i.json", "-v0", "-overwrite_original"}));

    // Exit status 0 without a word of any file written is no success.
    fake.setStdout("");
    writer.setUrls({a});
    const auto silent = writeOutcomeOf([&](auto done) { writer.writeMetadata("/p/i.json", done); });
    ASSERT_TRUE(silent);
    EXPECT_TRUE(silent->written().isEmpty());
    EXPECT_EQ(silent->notWritten().size(), 1);

    writer.exiftool().setExiftoolLocation("/nonexistent/exiftool");
    const auto missing =
        writeOutcomeOf([&](auto done) { writer.writeSidecars("/p/i.json", done); });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().exiftoolError()->kind(), ExiftoolError::Kind::exiftoolNotFound);
}

TEST(MetadataBatchWriter, ImportFileIsOneObjectOfTheTags)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("new/folder/i.json");
    MetadataBatchWriter writer({QUrl::fromLocalFile("/s/a.jpg")},
                               {{"XMP:Title", FieldValue("first")},
                                {"XMP:Subject", FieldValue(QStringList{"a", "b"})},
                                {"XMP:Title", FieldValue("second")},
                                {"XMP:Rating", FieldValue(qint64(5))},
                                {"XMP:Label", FieldValue("gone")},
                                {"XMP:Label", FieldValue()},
                                {"File:FileName", FieldValue("../elsewhere.jpg")},
                                {"System:FileModifyDate", FieldValue("2020:01:01 00:00:00")},
                                {"SymLink", FieldValue("/tmp/link")}});
    PrintCapture printed;
    ASSERT_TRUE(writer.writeImportFile(target, false));
    const QByteArray bytes = readFile(target);
    const QJsonDocument written = QJsonDocument::fromJson(bytes);
    ASSERT_TRUE(written.isObject()) << bytes.toStdString();
    EXPECT_EQ(written.object(), (QJsonObject{{"XMP:Title", "second"},
                                             {"XMP:Subject", QJsonArray{"a", "b"}},
                                             {"XMP:Rating", 5}}));
    EXPECT_TRUE(printed.contains("Not writing File:FileName"));
    EXPECT_TRUE(printed.contains("Not writing SymLink"));

    // The sidecar flag writes the same file.
    ASSERT_TRUE(writer.writeImportFile(target, true));
    EXPECT_EQ(readFile(target), bytes);

    writer.setTags({{"IPTC:Keywords", FieldValue(QStringList{"x"})}});
    ASSERT_TRUE(writer.writeImportFile(target, false));
    EXPECT_EQ(QJsonDocument::fromJson(readFile(target)).object()["IPTC:CodedCharacterSet"], "UTF8");
}

TEST(MetadataBatchWriter, ValuesJsonCannotHoldFailTheImportFile)
{
    QTemporaryDir dir;
    const struct
    {
        const char *name;
        FieldValue value;
    } cases[] = {
        {"date", FieldValue(QDateTime(QDate(2021, 3, 5), QTime(14, 7, 9)))},
        {"url", FieldValue(QUrl::fromLocalFile("/a/b.jpg"))},
        {"date in a list",
         FieldValue(FieldValue::List{FieldValue("a"),
                                     FieldValue(QDateTime(QDate(2021, 1, 1), QTime(0, 0)))})},
        {"not a number", FieldValue(std::nan(""))},
        {"infinity", FieldValue(HUGE_VAL)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = dir.filePath(QString::fromUtf8(c.name) + ".json");
        MetadataBatchWriter writer({}, {{"XMP:Title", FieldValue("t")}, {"XMP:Odd", c.value}});
        const auto written = writer.writeImportFile(target, false);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().kind(), MetadataError::Kind::invalidValue);
        EXPECT_TRUE(written.error().failureReason().value_or("").contains("XMP:Odd"));
        EXPECT_FALSE(QFile::exists(target));
    }
}
