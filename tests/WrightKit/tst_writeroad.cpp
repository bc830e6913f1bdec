// The write road end to end: a CSV file, stored mappings and images, written by the real
// exiftool through the metadata queue.
#include "ExifBridge/exiftoolshares.h"
#include "WrightKit/csvdatasource.h"
#include "WrightKit/imageprovider.h"
#include "WrightKit/metadataqueue.h"

#include "logcapture.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace WrightKit;
using Kind = ExifBridge::WriteReason::Kind;
using NotWritten = ExifBridge::WriteReport::NotWritten;

namespace {

// Mappings as a version-2 document stores them.
const char storedMappings[] = R"([
  {"keyName": "Caption", "destTag": "XMP:Description", "actions": {"mappers": []}},
  {"keyName": "Keywords", "destTag": "XMP:Subject",
   "actions": {"mappers": [{"attributes": {"delimiter": ";"}, "type": "array"}]}},
  {"keyName": "Date", "destTag": "XMP:DateCreated",
   "actions": {"mappers": [{"attributes": {"format": "dd.MM.yyyy"}, "type": "date"}]}},
  {"keyName": "Title", "destTag": "XMP:Title",
   "actions": {"mappers": [{"attributes": {"transformation": "uppercase"}, "type": "stringCase"}]}}
])";

const QString caption = QStringLiteral("Hello, \"world\" \\ back");

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QJsonObject readBack(const QString &path)
{
    const QByteArray out =
        TestEnv::runCommand(TestEnv::realExiftool(), {"-G", "-json", "-n", "-XMP:all", path});
    return QJsonDocument::fromJson(out).array().at(0).toObject();
}

class WriteRoad : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    CSVDataSource source;
    QList<MetadataMapping> mappings;
    QList<QUrl> images;

    void SetUp() override
    {
        QFile csv(dir.filePath("shots.csv"));
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write("\xEF\xBB\xBF"
                  "Shot,Caption,Keywords,Date,Title\r\n"
                  "A_01,\"Hello, \"\"world\"\" \\ back\",red;green,05.03.2021,spring look\r\n"
                  "Z_99,Plain,blue,31.12.2024,winter\r\n");
        csv.close();
        ASSERT_TRUE(source.loadCSV(QUrl::fromLocalFile(csv.fileName())));
        source.selectKeyColumn("Shot");
        source.setMatchingStyle(FileNameDataSource::MatchingStyle::prefix);

        for (const QJsonValue &v : QJsonDocument::fromJson(storedMappings).array()) {
            auto decoded = MetadataMapping::fromJson(v);
            ASSERT_TRUE(decoded.has_value());
            mappings.append(*decoded);
        }
        for (const char *name : {"A_01.jpg", "A_010.jpg", "Z_99.jpg"}) {
            const QString path = dir.filePath(name);
            ASSERT_TRUE(TestEnv::writeJpeg(path));
            images.append(QUrl::fromLocalFile(path));
        }
    }

    MetadataQueue::Outcome write(MetadataQueue &queue)
    {
        queue.enqueueFromSource(ListImageProvider(images), source, mappings);
        std::optional<MetadataQueue::Outcome> outcome;
        queue.writeQueue([&](MetadataQueue::Outcome o) { outcome = std::move(o); });
        EXPECT_TRUE(TestEnv::waitFor([&] { return outcome.has_value(); }, 60000));
        return outcome.value_or(std::unexpected(MetadataQueue::Error(
            MetadataQueue::WriteError::writerNotImplemented(queue.writeMethod()))));
    }
};

void expectShotA(const QJsonObject &xmp)
{
    EXPECT_EQ(xmp["XMP:Description"].toString(), caption);
    EXPECT_EQ(xmp["XMP:Subject"].toArray(), (QJsonArray{"red", "green"}));
    EXPECT_EQ(xmp["XMP:DateCreated"].toString(), "2021:03:05 00:00:00");
    EXPECT_EQ(xmp["XMP:Title"].toString(), "SPRING LOOK");
}

} // namespace

TEST_F(WriteRoad, Direct)
{
    MetadataQueue queue(MetadataQueue::WriteMethod::direct, true, 60.0);
    const auto outcome = write(queue);
    ASSERT_TRUE(outcome) << outcome.error().description().toStdString();
    EXPECT_TRUE(outcome->isComplete());
    EXPECT_EQ(outcome->successText(), "Finished writing images.");
    EXPECT_EQ(queue.count(), 0);
    {
        SCOPED_TRACE("A_01");
        expectShotA(readBack(dir.filePath("A_01.jpg")));
    }
    {
        SCOPED_TRACE("A_010, same row under the prefix style");
        expectShotA(readBack(dir.filePath("A_010.jpg")));
    }
    const QJsonObject z = readBack(dir.filePath("Z_99.jpg"));
    EXPECT_EQ(z["XMP:Title"].toString(), "WINTER");
    EXPECT_EQ(z["XMP:Subject"].toString(), "blue"); // exiftool prints a list of one as its item
    EXPECT_EQ(z["XMP:DateCreated"].toString(), "2024:12:31 00:00:00");
}

TEST_F(WriteRoad, Sidecars)
{
    QList<QByteArray> before;
    for (const QUrl &url : images)
        before.append(readFile(url.toLocalFile()));
    MetadataQueue queue(MetadataQueue::WriteMethod::xmp, true, 60.0);
    const auto outcome = write(queue);
    ASSERT_TRUE(outcome) << outcome.error().description().toStdString();
    EXPECT_TRUE(outcome->isComplete());
    EXPECT_EQ(outcome->successText(), "Finished writing XMP sidecar files.");
    EXPECT_EQ(outcome->sidecarUnfitValues(), 0);
    for (int i = 0; i < images.size(); ++i)
        EXPECT_EQ(readFile(images[i].toLocalFile()), before[i]) << i;
    EXPECT_EQ(QDir(dir.path()).entryList({"*.xmp"}, QDir::Files, QDir::Name),
              (QStringList{"A_01.xmp", "A_010.xmp", "Z_99.xmp"}));
    expectShotA(readBack(dir.filePath("A_010.xmp")));
    EXPECT_EQ(readBack(dir.filePath("Z_99.xmp"))["XMP:Title"].toString(), "WINTER");
}

TEST_F(WriteRoad, OneBadImageNeverBlocksTheRest)
{
    {
        QFile broken(dir.filePath("Z_99.jpg"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("this is no JPEG");
    }
    // Both match the row A_01 under the prefix style.
    const QString readOnly = dir.filePath("A_011.jpg");
    ASSERT_TRUE(TestEnv::writeJpeg(readOnly));
    const QByteArray readOnlyBytes = readFile(readOnly);
    ASSERT_TRUE(
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(QDir(dir.path()).mkdir("A_012.jpg"));
    images << QUrl::fromLocalFile(readOnly) << QUrl::fromLocalFile(dir.filePath("A_012.jpg"))
           << QUrl::fromLocalFile(dir.filePath("A_013.jpg")); // not there

    MetadataQueue queue(MetadataQueue::WriteMethod::direct, true, 60.0);
    const QList<NotWritten> expected{{dir.filePath("Z_99.jpg"), {Kind::notValidJpeg}},
                                     {readOnly, {Kind::readOnly}},
                                     {dir.filePath("A_012.jpg"), {Kind::folder}},
                                     {dir.filePath("A_013.jpg"), {Kind::missing}}};
    const auto outcome = write(queue);
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->isComplete());
    EXPECT_EQ(outcome->written(),
              (QStringList{dir.filePath("A_01.jpg"), dir.filePath("A_010.jpg")}));
    EXPECT_EQ(outcome->notWritten(), expected);
    // The good images are written and leave the queue, and so do the folder and the missing
    // image, which no retry can help; the others wait for the timer.
    expectShotA(readBack(dir.filePath("A_01.jpg")));
    expectShotA(readBack(dir.filePath("A_010.jpg")));
    EXPECT_EQ(queue.count(), 2);
    EXPECT_TRUE(queue.hasPendingTimer());
    EXPECT_EQ(readFile(readOnly), readOnlyBytes);
    EXPECT_EQ(readFile(dir.filePath("Z_99.jpg")), "this is no JPEG");

    // The next write takes only those that are left, and names them again.
    std::optional<MetadataQueue::Outcome> again;
    queue.writeQueue([&](MetadataQueue::Outcome o) { again = std::move(o); });
    ASSERT_TRUE(TestEnv::waitFor([&] { return again.has_value(); }, 60000));
    ASSERT_TRUE(*again);
    ASSERT_FALSE((*again)->isComplete());
    EXPECT_TRUE((*again)->written().isEmpty());
    EXPECT_EQ((*again)->notWritten(), expected.first(2));
    EXPECT_EQ(queue.count(), 2);
    EXPECT_EQ(readFile(readOnly), readOnlyBytes);
}

TEST_F(WriteRoad, AStaleTemporaryFileKeepsItsImageQueued)
{
    // What a killed exiftool leaves beside an image.
    const QString stale = dir.filePath("A_010.jpg_exiftool_tmp");
    {
        QFile f(stale);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    MetadataQueue queue(MetadataQueue::WriteMethod::direct, true, 60.0);
    const auto outcome = write(queue);
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->isComplete());
    EXPECT_EQ(outcome->written().size(), 2);
    EXPECT_EQ(outcome->notWritten(),
              (QList<NotWritten>{{dir.filePath("A_010.jpg"), {Kind::temporaryFileInWay, stale}}}));
    expectShotA(readBack(dir.filePath("A_01.jpg")));
    EXPECT_FALSE(readBack(dir.filePath("A_010.jpg")).contains("XMP:Title"));
    ASSERT_EQ(queue.count(), 1);
    EXPECT_EQ(queue.waitingImages().first()->sourceFileURL(),
              QUrl::fromLocalFile(dir.filePath("A_010.jpg")));
}

TEST_F(WriteRoad, ABrokenImageInOneOfSeveralProcessesNeverHoldsBackTheOthers)
{
    // 32 images over four exiftool processes, the broken one in the third.
    images.clear();
    for (int i = 0; i < 32; ++i) {
        const QString path = dir.filePath(QStringLiteral("A_01_%1.jpg").arg(i, 2, 10, QChar('0')));
        ASSERT_TRUE(TestEnv::writeJpeg(path));
        images.append(QUrl::fromLocalFile(path));
    }
    {
        QFile broken(dir.filePath("A_01_19.jpg"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("this is no JPEG");
    }
    ExifBridge::ExiftoolShares::setForTesting(4, 5);
    TestEnv::LogCapture log;
    MetadataQueue queue(MetadataQueue::WriteMethod::direct, true, 60.0);
    const auto outcome = write(queue);
    ExifBridge::ExiftoolShares::setForTesting(0, 0);
    EXPECT_EQ(log.printedCount(" -json="), 4);
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->isComplete());
    EXPECT_EQ(outcome->written().size(), 31);
    EXPECT_EQ(outcome->notWritten(),
              (QList<NotWritten>{{dir.filePath("A_01_19.jpg"), {Kind::notValidJpeg}}}));
    // Every other image, in every process's share, is written and leaves the queue.
    for (const QUrl &url : std::as_const(images)) {
        if (url.fileName() == "A_01_19.jpg")
            continue;
        SCOPED_TRACE(url.fileName().toStdString());
        expectShotA(readBack(url.toLocalFile()));
    }
    ASSERT_EQ(queue.count(), 1);
    EXPECT_EQ(queue.waitingImages().first()->sourceFileURL(),
              QUrl::fromLocalFile(dir.filePath("A_01_19.jpg")));
    EXPECT_EQ(readFile(dir.filePath("A_01_19.jpg")), "this is no JPEG");
}
