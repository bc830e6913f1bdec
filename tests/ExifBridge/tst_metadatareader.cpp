#include "ExifBridge/importfile_p.h"
#include "ExifBridge/metadatareader.h"
#include "ExifBridge/tagtraits_p.h"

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
#include <QScopeGuard>
#include <QTemporaryDir>

#include <QDirIterator>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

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
    const auto o = writeOutcomeOf([&](auto done) { reader.writeMetadata(importFile(), done); });
    ASSERT_TRUE(o) << reasonOf(o);
    EXPECT_TRUE(o->isComplete());
    EXPECT_EQ(o->successText(), "Finished writing images.");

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
        const auto o = writeOutcomeOf([&](auto done) { reader.writeSidecars(importFile(), done); });
        ASSERT_TRUE(o) << reasonOf(o);
        // The values a sidecar cannot hold are not lost in silence.
        EXPECT_TRUE(o->isComplete());
        EXPECT_EQ(o->successText(), "Finished writing XMP sidecar files.");
        EXPECT_EQ(o->sidecarUnfitValues(), 2);
        EXPECT_EQ(readBack(dir.filePath("IMG_0001.xmp"))["XMP:Title"].toString(), title);
    }
    EXPECT_TRUE(printed.contains("EXIF:Make, IPTC:City"));
    EXPECT_EQ(readFile(path), original);
    EXPECT_EQ(record->sourceFileURL(), QUrl::fromLocalFile(path));
}

namespace {

// A shoot written twice, by one exiftool process and by several at once.
class SplitWrite : public RealExiftool
{
protected:
    // IMG_00.jpg ... IMG_<n-1>.jpg, then IMG_05.png: in a sidecar write both IMG_05 images
    // share IMG_05.xmp.
    QList<ExifImagePtr> shoot(const QString &folder, int n = 36)
    {
        QDir().mkpath(dir.filePath(folder));
        QList<ExifImagePtr> records;
        for (int i = 0; i <= n; ++i) {
            const QString path =
                i < n
                    ? dir.filePath(folder + QStringLiteral("/IMG_%1.jpg").arg(i, 2, 10, QChar('0')))
                    : dir.filePath(folder + "/IMG_05.png");
            EXPECT_TRUE(i < n ? TestEnv::writeJpeg(path)
                              : QImage(8, 8, QImage::Format_RGB32).save(path));
            // One image of the last share holds Latin-1 IPTC text, converted as the write
            // marks the IPTC as UTF-8.
            if (i == n - 3) {
                TestEnv::runCommand(TestEnv::realExiftool(),
                                    {"-overwrite_original", "-charset", "iptc=Latin",
                                     "-IPTC:By-line=Müller", path});
            }
            auto record = ExifImage::create(QUrl::fromLocalFile(path));
            record->merge({{"XMP:Title", FieldValue(QStringLiteral("Look %1").arg(i))},
                           {"XMP:Subject", FieldValue(QStringList{"spring", QString::number(i)})},
                           {"XMP:Rating", FieldValue(qint64(i % 5))},
                           {"IPTC:City", FieldValue(QStringLiteral("Zürich"))}},
                          true);
            records.append(record);
        }
        return records;
    }

    MetadataManager::WriteOutcome write(const QList<ExifImagePtr> &records, bool sidecar,
                                        const QString &importFile)
    {
        MetadataReader reader;
        reader.addImages(records);
        const auto made = reader.makeImportFile(importFile, sidecar);
        EXPECT_TRUE(made);
        return made ? reader.write(*made) : std::unexpected(made.error());
    }

    // What exiftool reads back from every file of the folder by name, less what names or
    // dates the file itself.
    QMap<QString, QJsonObject> tagsIn(const QString &folder, const QString &extension)
    {
        const QJsonArray files =
            QJsonDocument::fromJson(
                TestEnv::runCommand(TestEnv::realExiftool(),
                                    {"-G", "-json", "-n", "-ext", extension, dir.filePath(folder)}))
                .array();
        QMap<QString, QJsonObject> out;
        for (const QJsonValue &file : files) {
            QJsonObject tags = file.toObject();
            const QString name = tags["File:FileName"].toString();
            for (const QString &key : tags.keys()) {
                if (key.startsWith("File:") || key == "SourceFile")
                    tags.remove(key);
            }
            out.insert(name, tags);
        }
        return out;
    }
};

} // namespace

TEST_F(SplitWrite, SeveralProcessesWriteEveryImageAsOneProcessDoes)
{
    for (const bool sidecar : {false, true}) {
        SCOPED_TRACE(sidecar ? "sidecars" : "direct");
        const QString one = sidecar ? "one-xmp" : "one", split = sidecar ? "split-xmp" : "split";
        const auto single = write(shoot(one), sidecar, importFile());
        ASSERT_TRUE(wroteAll(single)) << reasonOf(single);

        const SplitLow low(4, 5);
        PrintCapture printed;
        const auto shared = write(shoot(split), sidecar, importFile());
        ASSERT_TRUE(wroteAll(shared)) << reasonOf(shared);
        EXPECT_EQ(shared->successText(), single->successText());
        EXPECT_EQ(shared->sidecarUnfitValues(), single->sidecarUnfitValues());
        EXPECT_EQ(shared->imageCount(), 37);
        // Four processes, each with an import file of its own share, spent after the write.
        const QStringList runs = printed.lines.filter("-json=");
        ASSERT_EQ(runs.size(), 4);
        for (int share = 1; share <= 4; ++share) {
            const QString file = detail::shareImportFile(importFile(), share);
            EXPECT_EQ(runs.filter(" -json=" + file + " ").size(), 1) << file.toStdString();
            EXPECT_FALSE(QFile::exists(file));
        }
        EXPECT_TRUE(QFile::exists(importFile()));
        // The whole import file, made from the shares' files, holds every record in order.
        QFile whole(importFile());
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        QJsonParseError parsed;
        const QJsonArray records = QJsonDocument::fromJson(whole.readAll(), &parsed).array();
        EXPECT_EQ(parsed.error, QJsonParseError::NoError) << parsed.errorString().toStdString();
        ASSERT_EQ(records.size(), 37);
        for (int i = 0; i < 37; ++i) {
            const QString image = i < 36 ? QStringLiteral("IMG_%1.jpg").arg(i, 2, 10, QChar('0'))
                                         : QStringLiteral("IMG_05.png");
            const QString path = dir.filePath(split + '/' + image);
            EXPECT_EQ(records[i]["SourceFile"].toString(),
                      sidecar ? detail::sidecarPath(path) : path);
        }

        const QString extension = sidecar ? "xmp" : "*";
        const QMap<QString, QJsonObject> expected = tagsIn(one, extension);
        const QMap<QString, QJsonObject> actual = tagsIn(split, extension);
        EXPECT_EQ(expected.size(), sidecar ? 36 : 37);
        EXPECT_EQ(actual.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            EXPECT_EQ(QJsonDocument(actual.value(it.key())).toJson().toStdString(),
                      QJsonDocument(it.value()).toJson().toStdString())
                << it.key().toStdString();
        EXPECT_EQ(actual.value(sidecar ? "IMG_17.xmp" : "IMG_17.jpg")["XMP:Title"], "Look 17");
        if (!sidecar) {
            EXPECT_EQ(actual.value("IMG_33.jpg")["IPTC:By-line"].toString().toStdString(),
                      "Müller");
        }
    }
}

TEST_F(SplitWrite, AProcessThatFailsNeverHidesWhatTheOthersWrote)
{
    // exiftool itself, except that a process given the named image is killed.
    const QString wrapper = dir.filePath("exiftool");
    {
        QFile f(wrapper);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in *\"$(cat \"$0.kill\")\"*) kill -9 $$;; "
            "esac; done\nexec " +
            QFile::encodeName(TestEnv::realExiftool()) + " \"$@\"\n");
        f.close();
        QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QList<ExifImagePtr> records = shoot("shoot", 20).mid(0, 20);
    const SplitLow low(4, 5);
    const auto writeKilling = [&](const QByteArray &pattern) {
        QFile kill(wrapper + ".kill");
        EXPECT_TRUE(kill.open(QIODevice::WriteOnly));
        kill.write(pattern);
        kill.close();
        MetadataReader reader;
        reader.exiftool().setExiftoolLocation(wrapper);
        reader.addImages(records);
        const auto made = reader.makeImportFile(importFile(), false);
        EXPECT_TRUE(made);
        return made ? reader.write(*made) : std::unexpected(made.error());
    };

    // The third share of five images dies; the other fifteen are written.
    const auto o = writeKilling("/IMG_13.jpg");
    ASSERT_TRUE(o) << reasonOf(o);
    QStringList written, killed;
    for (int i = 0; i < 20; ++i)
        (i >= 10 && i < 15 ? killed : written).append(records[i]->sourceFileURL()->toLocalFile());
    EXPECT_EQ(o->written(), written);
    QList<WriteReport::NotWritten> expected;
    for (const QString &path : killed)
        expected.append({path, {WriteReason::Kind::stoppedBySignal, "9"}});
    EXPECT_EQ(o->notWritten(), expected);
    EXPECT_EQ(readBack(written.last())["XMP:Title"], "Look 19");
    EXPECT_FALSE(readBack(killed.first()).contains("XMP:Title"));

    // When every process fails, the write fails as one process would.
    const auto all = writeKilling("/IMG_");
    ASSERT_FALSE(all);
    ASSERT_TRUE(all.error().exiftoolError());
    EXPECT_TRUE(all.error().exiftoolError()->endedBySignal());
}

TEST_F(SplitWrite, AProcessStoppedMidShareReportsNoOldImageWritten)
{
    // Ten images over two processes; the second one is stopped by SIGINT while it writes
    // IMG_06, which is large enough to be caught at it.
    const QList<ExifImagePtr> records = shoot("shoot", 10).mid(0, 10);
    for (const ExifImagePtr &r : records)
        r->setValue("IPTC:City", FieldValue());
    const QString big = records[6]->sourceFileURL()->toLocalFile();
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() + 200 * 1024 * 1024)); // a trailer exiftool copies
    }
    const QByteArray temporary = QFile::encodeName(big + "_exiftool_tmp");
    const SplitLow low(2, 5);
    std::optional<MetadataManager::WriteOutcome> o;
    std::atomic<bool> finished = false;
    std::thread writer([&] {
        o = write(records, false, importFile());
        finished = true;
    });
    // The process is found first, so that it is signalled the moment it is caught at it.
    pid_t process = 0;
    bool stopped = false;
    for (int waited = 0; waited < 120000 && !stopped && !finished; ++waited) {
        if (process == 0) {
            QDirIterator processes("/proc", {"[0-9]*"}, QDir::Dirs);
            while (processes.hasNext() && process == 0) {
                const QString proc = processes.next();
                const QByteArray commandLine = readFile(proc + "/cmdline");
                if (commandLine.contains(QFile::encodeName(big)) && commandLine.contains("-json="))
                    process = QFileInfo(proc).fileName().toInt();
            }
        } else if (::access(temporary.constData(), F_OK) == 0) {
            stopped = ::kill(process, SIGINT) == 0;
        }
        QThread::usleep(250);
    }
    writer.join();
    ASSERT_TRUE(stopped) << "exiftool was not caught writing " << big.toStdString();
    ASSERT_TRUE(o && *o) << (o ? reasonOf(*o) : "none");
    // Every image reported written holds its new values; the one exiftool was at when it
    // stopped is still old and reported so.
    const QStringList written = (*o)->written();
    for (const ExifImagePtr &r : records) {
        const QString path = r->sourceFileURL()->toLocalFile();
        SCOPED_TRACE(path.toStdString());
        if (written.contains(path)) {
            EXPECT_FALSE(readBack(path)["XMP:Title"].toString().isEmpty());
        }
    }
    EXPECT_TRUE(written.contains(records[4]->sourceFileURL()->toLocalFile()));
    EXPECT_FALSE(written.contains(big));
    EXPECT_FALSE(readBack(big).contains("XMP:Title"));
    QStringList unconfirmed;
    for (const WriteReport::NotWritten &n : (*o)->notWritten()) {
        if (n.reason.kind == WriteReason::Kind::notConfirmed)
            unconfirmed.append(n.imagePath);
    }
    EXPECT_EQ(unconfirmed, QStringList{big});
    EXPECT_FALSE(QFile::exists(QString::fromLocal8Bit(temporary)));
}

TEST_F(SplitWrite, ImportFilesWrittenInTheOtherOrderEachWriteTheirOwnRecords)
{
    const SplitLow low(3, 4);
    // One image of the first shoot holds IPTC text whose code page cannot be told, and is set
    // a city outside ASCII: it is refused. The second shoot ends with a record that sets
    // nothing.
    QList<ExifImagePtr> first = shoot("first", 12), second = shoot("second", 12);
    const QString undecided = first[2]->sourceFileURL()->toLocalFile();
    TestEnv::runCommand(TestEnv::realExiftool(), {"-overwrite_original", "-charset", "iptc=Latin",
                                                  "-IPTC:By-line=ÄÖÜ", undecided});
    for (const ExifImagePtr &r : second)
        r->setValue("XMP:Title", FieldValue("Second " + r->value("XMP:Title").text()));
    const QString bare = dir.filePath("second/bare.jpg");
    ASSERT_TRUE(TestEnv::writeJpeg(bare));
    second.append(ExifImage::create(QUrl::fromLocalFile(bare)));

    // One reader makes both, one after the other, as the queue's reader does.
    MetadataReader reader;
    reader.addImages(first);
    const auto madeFirst = reader.makeImportFile(dir.filePath("first.json"), false);
    ASSERT_TRUE(madeFirst);
    reader.removeAllImages();
    reader.addImages(second);
    const auto madeSecond = reader.makeImportFile(dir.filePath("second.json"), false);
    ASSERT_TRUE(madeSecond);
    reader.removeAllImages();

    // Each value carries its split and its refusals.
    EXPECT_EQ(madeFirst->shares.size(), 3);
    EXPECT_EQ(madeSecond->shares.size(), 3);
    ASSERT_EQ(madeFirst->targets.size(), 13);
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(madeFirst->targets[i].imagePath, first[i]->sourceFileURL()->toLocalFile());
        EXPECT_TRUE(madeFirst->targets[i].hasValues);
        EXPECT_EQ(
            madeFirst->targets[i].refusal,
            i == 2 ? std::optional(WriteReason{WriteReason::Kind::iptcCodePageUnknown, "IPTC:City"})
                   : std::nullopt);
    }
    ASSERT_EQ(madeSecond->targets.size(), 14);
    EXPECT_FALSE(madeSecond->targets.last().hasValues);
    for (const WriteTarget &t : madeSecond->targets)
        EXPECT_FALSE(t.refusal) << t.imagePath.toStdString();

    PrintCapture printed;
    const auto wroteSecond = reader.write(*madeSecond);
    const auto wroteFirst = reader.write(*madeFirst);
    EXPECT_EQ(printed.lines.filter("-json=").size(), 6);
    ASSERT_TRUE(wroteAll(wroteSecond)) << reasonOf(wroteSecond);
    ASSERT_TRUE(wroteFirst) << reasonOf(wroteFirst);
    QStringList secondPaths, firstPaths;
    for (const ExifImagePtr &r : second)
        secondPaths.append(r->sourceFileURL()->toLocalFile());
    for (const ExifImagePtr &r : first)
        firstPaths.append(r->sourceFileURL()->toLocalFile());
    firstPaths.removeOne(undecided);
    EXPECT_EQ(wroteSecond->written(), secondPaths);
    EXPECT_EQ(wroteFirst->written(), firstPaths);
    ASSERT_EQ(wroteFirst->notWritten().size(), 1);
    EXPECT_EQ(wroteFirst->notWritten()[0].imagePath, undecided);
    EXPECT_EQ(wroteFirst->notWritten()[0].reason.kind, WriteReason::Kind::iptcCodePageUnknown);
    EXPECT_EQ(readBack(dir.filePath("first/IMG_07.jpg"))["XMP:Title"], "Look 7");
    EXPECT_EQ(readBack(dir.filePath("second/IMG_07.jpg"))["XMP:Title"], "Second Look 7");
    EXPECT_FALSE(readBack(undecided).contains("XMP:Title"));
    for (const ImportFile *made : {&*madeFirst, &*madeSecond}) {
        EXPECT_TRUE(QFile::exists(made->path));
        for (const ImportFile::Share &share : made->shares)
            EXPECT_FALSE(QFile::exists(share.file)) << share.file.toStdString();
    }
}

TEST_F(SplitWrite, OneImageByThreePathsGoesToOneProcess)
{
    // The same image as "shoot/A.jpg", "shoot/./A.jpg" and through a linked folder, each
    // where a split by the path's text would give it a process of its own.
    QList<ExifImagePtr> records = shoot("shoot", 15).mid(0, 15);
    ASSERT_TRUE(QFile::link(dir.filePath("shoot"), dir.filePath("link")));
    const QString a = dir.filePath("shoot/A.jpg");
    ASSERT_TRUE(TestEnv::writeJpeg(a));
    const QString paths[] = {a, dir.filePath("shoot/./A.jpg"), dir.filePath("link/A.jpg")};
    const char *tags[] = {"XMP:Title", "XMP:Headline", "XMP:Description"};
    for (int k = 0; k < 3; ++k) {
        auto r = ExifImage::create(QUrl::fromLocalFile(paths[k]));
        r->setValue(tags[k], FieldValue(QStringLiteral("by path %1").arg(k)));
        records[5 * k] = r;
    }
    const SplitLow low(3, 5);
    PrintCapture printed;
    const auto o = write(records, false, importFile());
    ASSERT_TRUE(wroteAll(o)) << reasonOf(o);
    const QStringList runs = printed.lines.filter("-json=");
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs.filter(" " + paths[0] + " ").size(), 1);
    EXPECT_EQ(runs.filter(" " + paths[1] + " ").size(), 1);
    EXPECT_EQ(runs.filter(" " + paths[0] + " ").first(), runs.filter(" " + paths[2] + " ").first());
    EXPECT_EQ(runs.filter(" " + paths[0] + " ").first(), runs.filter(" " + paths[1] + " ").first());
    // One process wrote the three records one after another, so none was lost.
    const QJsonObject back = readBack(a);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(back[tags[k]].toString(), QStringLiteral("by path %1").arg(k)) << tags[k];
    EXPECT_EQ(QDir(dir.filePath("shoot")).entryList({"*_exiftool_tmp"}, QDir::Files),
              QStringList());
}

TEST_F(RealExiftool, NamesWithLineBreaksAreReadWholeAndOverlongOnesSaySo)
{
    QDir(dir.path()).mkdir("d\nir");
    const QString good = image("new\nline.jpg"), inFolder = image("d\nir/a.jpg"),
                  broken = dir.filePath("d\nir/b.jpg");
    // A name that fits the folder, but not with exiftool's "_exiftool_tmp" after it.
    const QString longName = image(QString(245, 'x') + ".jpg");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no JPEG");
    }
    MetadataReader reader;
    for (const QString &p : {good, inFolder, broken, longName}) {
        auto r = ExifImage::create(QUrl::fromLocalFile(p));
        r->setValue("XMP:Title", FieldValue("lines"));
        reader.addImages({r});
    }
    ASSERT_TRUE(reader.writeImportFile(importFile(), false));
    const auto o = writeOutcomeOf([&](auto done) { reader.writeMetadata(importFile(), done); });
    ASSERT_TRUE(o) << reasonOf(o);
    EXPECT_EQ(o->written(), (QStringList{good, inFolder}));
    EXPECT_EQ(o->notWritten(),
              (QList<WriteReport::NotWritten>{{broken, {WriteReason::Kind::notValidJpeg}},
                                              {longName, {WriteReason::Kind::nameTooLong}}}));
    EXPECT_EQ(readBack(good)["XMP:Title"].toString(), "lines");
    EXPECT_EQ(readBack(inFolder)["XMP:Title"].toString(), "lines");
}

TEST_F(RealExiftool, MissingImageFileCarriesExiftoolsMessage)
{
    const QString missing = dir.filePath("missing.jpg");
    MetadataReader reader;
    reader.addImages({ExifImage::create(QUrl::fromLocalFile(missing))});
    ASSERT_TRUE(reader.writeImportFile(importFile(), false));
    const auto o = writeOutcomeOf([&](auto done) { reader.writeMetadata(importFile(), done); });
    ASSERT_TRUE(o) << reasonOf(o);
    EXPECT_EQ(o->notWritten(),
              (QList<WriteReport::NotWritten>{{missing, {WriteReason::Kind::missing}}}));
    EXPECT_TRUE(o->written().isEmpty());
}

TEST_F(RealExiftool, WhatExiftoolLeavesUnchangedIsNotWritten)
{
    const QString good = image("good.jpg"), rating = image("rating.jpg"),
                  unknown = image("unknown.jpg"), bare = image("bare.jpg");
    auto record = [](const QString &path, const char *tag, const char *value) {
        auto r = ExifImage::create(QUrl::fromLocalFile(path));
        r->setValue(tag, FieldValue(value));
        return r;
    };
    MetadataReader reader;
    // A record with nothing to set is no failure.
    reader.addImages({record(good, "XMP:Title", "fine"), record(rating, "XMP:Rating", "good"),
                      record(unknown, "XMP:NoSuchTag", "x"),
                      ExifImage::create(QUrl::fromLocalFile(bare))});
    ASSERT_TRUE(reader.writeImportFile(importFile(), false));
    const auto o = writeOutcomeOf([&](auto done) { reader.writeMetadata(importFile(), done); });
    ASSERT_TRUE(o) << reasonOf(o);
    EXPECT_EQ(o->written(), (QStringList{good, bare}));
    const WriteReason unchanged{WriteReason::Kind::noValueSet, {}, true};
    EXPECT_EQ(o->notWritten(),
              (QList<WriteReport::NotWritten>{{rating, unchanged}, {unknown, unchanged}}));
    EXPECT_EQ(readBack(good)["XMP:Title"].toString(), "fine");
}

TEST_F(RealExiftool, ReadOnlyImagesStayAsTheyAreInADirectWrite)
{
    const QString path = image("locked.jpg"), other = image("open.jpg");
    const QByteArray before = readFile(path);
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
    MetadataReader reader;
    for (const QString &p : {path, other}) {
        auto r = ExifImage::create(QUrl::fromLocalFile(p));
        r->setValue("XMP:Title", FieldValue("new"));
        reader.addImages({r});
    }
    ASSERT_TRUE(reader.writeImportFile(importFile(), false));
    const auto o = writeOutcomeOf([&](auto done) { reader.writeMetadata(importFile(), done); });
    ASSERT_TRUE(o) << reasonOf(o);
    EXPECT_EQ(o->written(), QStringList{other});
    EXPECT_EQ(o->notWritten(),
              (QList<WriteReport::NotWritten>{{path, {WriteReason::Kind::readOnly}}}));
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(QFileInfo(path).permissions() & QFile::WriteOwner, 0);

    // A sidecar leaves the image alone anyway.
    ASSERT_TRUE(reader.writeImportFile(importFile(), true));
    const auto s = writeOutcomeOf([&](auto done) { reader.writeSidecars(importFile(), done); });
    ASSERT_TRUE(wroteAll(s)) << reasonOf(s);
    EXPECT_EQ(readBack(dir.filePath("locked.xmp"))["XMP:Title"].toString(), "new");
}

TEST_F(RealExiftool, TextsReachTheFileAsWritten)
{
    const QString path = image("texts.jpg");
    const QString odd[] = {"base64:SGk=", "\\u0041", "a\\nb", "C:\\dir\\x", "plain ü"};
    auto record = ExifImage::create(QUrl::fromLocalFile(path));
    record->merge({{"XMP:Title", FieldValue(odd[0])},
                   {"XMP:Description", FieldValue(odd[1])},
                   {"XMP:Headline", FieldValue(odd[2])},
                   {"XMP:Subject", FieldValue(QStringList{odd[3], odd[0], odd[4]})},
                   {"IPTC:City", FieldValue(odd[1])}},
                  true);
    MetadataReader reader;
    reader.addImages({record});
    ASSERT_TRUE(reader.writeImportFile(importFile(), false));
    const auto o = writeOutcomeOf([&](auto done) { reader.writeMetadata(importFile(), done); });
    ASSERT_TRUE(wroteAll(o)) << reasonOf(o);
    const QJsonObject back = readBack(path);
    EXPECT_EQ(back["XMP:Title"].toString(), odd[0]);
    EXPECT_EQ(back["XMP:Description"].toString(), odd[1]);
    EXPECT_EQ(back["XMP:Headline"].toString(), odd[2]);
    EXPECT_EQ(back["XMP:Subject"].toArray(), (QJsonArray{odd[3], odd[0], odd[4]}));
    EXPECT_EQ(back["IPTC:City"].toString(), odd[1]);

    // A NUL inside a value reaches exiftool, and IPTC text holds it.
    record->setValue("IPTC:Caption-Abstract", FieldValue(QString::fromUtf8("x\0y", 3)));
    ASSERT_TRUE(reader.writeImportFile(importFile(), false));
    ASSERT_TRUE(
        wroteAll(writeOutcomeOf([&](auto done) { reader.writeMetadata(importFile(), done); })));
    EXPECT_EQ(TestEnv::runCommand(TestEnv::realExiftool(), {"-b", "-IPTC:Caption-Abstract", path}),
              QByteArray("x\0y", 3));
}

TEST_F(RealExiftool, LatinOneIptcTextSurvivesAUtf8Write)
{
    const QString path = image("latin.jpg");
    TestEnv::runCommand(TestEnv::realExiftool(),
                        {"-overwrite_original", "-charset", "iptc=Latin", "-IPTC:By-line=Müller",
                         "-IPTC:Keywords=Köln", "-IPTC:Keywords=Bern", "-IPTC:City=Zug", path});
    // Read as UTF-8, exiftool hands the stored bytes over unconverted.
    const QStringList rawByLine{"-charset", "iptc=UTF8", "-b", "-IPTC:By-line", path};
    ASSERT_EQ(TestEnv::runCommand(TestEnv::realExiftool(), rawByLine), "M\xfcller");

    auto record = ExifImage::create(QUrl::fromLocalFile(path));
    record->merge({{"IPTC:Caption-Abstract", FieldValue(QStringLiteral("Grüße 中"))},
                   {"IPTC:City", FieldValue(QStringLiteral("Zürich"))}},
                  true);
    MetadataReader reader;
    reader.addImages({record});
    ASSERT_TRUE(reader.writeImportFile(importFile(), false));
    const auto o = writeOutcomeOf([&](auto done) { reader.writeMetadata(importFile(), done); });
    ASSERT_TRUE(wroteAll(o)) << reasonOf(o);

    const QJsonObject back = readBack(path, {"IPTC:all"});
    EXPECT_EQ(back["IPTC:CodedCharacterSet"].toString(), "\x1b%G");
    EXPECT_EQ(back["IPTC:By-line"].toString(), QStringLiteral("Müller"));
    EXPECT_EQ(back["IPTC:Keywords"].toArray(), (QJsonArray{QStringLiteral("Köln"), "Bern"}));
    EXPECT_EQ(back["IPTC:City"].toString(), QStringLiteral("Zürich"));
    EXPECT_EQ(back["IPTC:Caption-Abstract"].toString(), QStringLiteral("Grüße 中"));
    EXPECT_EQ(TestEnv::runCommand(TestEnv::realExiftool(), rawByLine), "M\xc3\xbcller");
}

TEST_F(RealExiftool, NoUtf8MarkerOverIptcTextsThatWereNotRead)
{
    // exiftool itself, except that the read of the old IPTC texts is stopped.
    const QString wrapper = dir.filePath("exiftool");
    {
        QFile f(wrapper);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = -IPTC:all ] && kill -9 $$; done\nexec " +
                QFile::encodeName(TestEnv::realExiftool()) + " \"$@\"\n");
        f.close();
        QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString latin = image("latin.jpg"), fresh = image("fresh.jpg");
    TestEnv::runCommand(TestEnv::realExiftool(), {"-overwrite_original", "-charset", "iptc=Latin",
                                                  "-IPTC:By-line=Müller", latin});
    MetadataReader reader;
    reader.exiftool().setExiftoolLocation(wrapper);
    for (const QString &p : {latin, fresh}) {
        auto r = ExifImage::create(QUrl::fromLocalFile(p));
        r->merge(
            {{"IPTC:City", FieldValue(QStringLiteral("Zürich"))}, {"XMP:Title", FieldValue("t")}},
            true);
        reader.addImages({r});
    }
    ASSERT_TRUE(reader.writeImportFile(importFile(), false));
    const auto o = writeOutcomeOf([&](auto done) { reader.writeMetadata(importFile(), done); });
    ASSERT_TRUE(o) << reasonOf(o);
    // The image without IPTC was not read at all, and is written.
    EXPECT_EQ(o->written(), QStringList{fresh});
    EXPECT_EQ(o->notWritten(),
              (QList<WriteReport::NotWritten>{{latin, {WriteReason::Kind::iptcUnread}}}));
    const QJsonObject back = readBack(latin, {"IPTC:all"});
    EXPECT_FALSE(back.contains("IPTC:CodedCharacterSet"));
    EXPECT_EQ(back["IPTC:By-line"].toString(), QStringLiteral("Müller"));
    EXPECT_EQ(readBack(fresh, {"IPTC:City"})["IPTC:City"].toString(), QStringLiteral("Zürich"));
}

// Old unmarked IPTC texts are converted only when their code page can be told; otherwise the
// image keeps its bytes and encoding.
TEST_F(RealExiftool, UnmarkedIptcTextsInOtherCodePages)
{
    const struct
    {
        const char *name;
        const char *charset; // the old By-line's code page
        const char *byLine;
        const char *city; // what the write sets
        bool written;
        const char *rawByLine; // the By-line's bytes after the write
    } cases[] = {
        {"windows-1251 converted", "cp1251", "Москва", "Киев", true, "Москва"},
        {"UTF-8 without marker", "UTF8", "Grüße", "Zürich", true, "Grüße"},
        {"Latin-1 as today", "Latin", "Müller", "Zürich", true, "Müller"},
        // uchardet cannot tell: the image keeps its IPTC as it is, and takes only ASCII.
        {"undecided, ASCII value", "Latin", "ÄÖÜ", "Zug", true, "\xc4\xd6\xdc"},
        {"undecided, value outside ASCII", "Latin", "ÄÖÜ", "Zürich", false, "\xc4\xd6\xdc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = image(QString(c.name) + ".jpg");
        TestEnv::runCommand(TestEnv::realExiftool(),
                            {"-overwrite_original", "-charset", QString("iptc=") + c.charset,
                             QString("-IPTC:By-line=") + QString::fromUtf8(c.byLine), path});
        auto r = ExifImage::create(QUrl::fromLocalFile(path));
        r->setValue("IPTC:City", FieldValue(QString::fromUtf8(c.city)));
        MetadataReader reader;
        reader.addImages({r});
        ASSERT_TRUE(reader.writeImportFile(importFile(), false));
        const auto o = writeOutcomeOf([&](auto done) { reader.writeMetadata(importFile(), done); });
        ASSERT_TRUE(o) << reasonOf(o);
        EXPECT_EQ(o->isComplete(), c.written) << reasonOf(o);
        EXPECT_EQ(TestEnv::runCommand(TestEnv::realExiftool(),
                                      {"-charset", "iptc=UTF8", "-b", "-IPTC:By-line", path}),
                  QByteArray(c.rawByLine));
        const QJsonObject back = readBack(path, {"IPTC:all"});
        if (!c.written) {
            ASSERT_EQ(o->notWritten().size(), 1);
            EXPECT_EQ(o->notWritten()[0].reason,
                      (WriteReason{WriteReason::Kind::iptcCodePageUnknown, "IPTC:City"}));
            EXPECT_FALSE(back.contains("IPTC:City"));
        } else if (QByteArray(c.rawByLine) == QByteArray(c.byLine)) {
            EXPECT_EQ(back["IPTC:CodedCharacterSet"].toString(), "\x1b%G");
            EXPECT_EQ(back["IPTC:City"].toString(), QString::fromUtf8(c.city));
        } else {
            EXPECT_FALSE(back.contains("IPTC:CodedCharacterSet"));
            EXPECT_EQ(back["IPTC:City"].toString(), QString::fromUtf8(c.city));
        }
    }
}

TEST_F(RealExiftool, AWriteByPathAloneStillRefusesWhatTheOldIptcForbids)
{
    const QString undecided = image("undecided.jpg"), fresh = image("fresh.jpg");
    TestEnv::runCommand(TestEnv::realExiftool(), {"-overwrite_original", "-charset", "iptc=Latin",
                                                  "-IPTC:By-line=ÄÖÜ", undecided});
    const QByteArray before = readFile(undecided);
    QList<ExifImagePtr> records;
    for (const QString &p : {undecided, fresh}) {
        auto r = ExifImage::create(QUrl::fromLocalFile(p));
        r->merge(
            {{"IPTC:City", FieldValue(QStringLiteral("Zürich"))}, {"XMP:Title", FieldValue("t")}},
            true);
        records.append(r);
    }
    // The file is made by one reader and written by another, which knows only its path.
    MetadataReader maker, writer;
    maker.addImages(records);
    ASSERT_TRUE(maker.writeImportFile(importFile(), false));
    writer.addImages(records);
    const auto o = writeOutcomeOf([&](auto done) { writer.writeMetadata(importFile(), done); });
    ASSERT_TRUE(o) << reasonOf(o);
    EXPECT_EQ(o->written(), QStringList{fresh});
    EXPECT_EQ(o->notWritten(),
              (QList<WriteReport::NotWritten>{
                  {undecided, {WriteReason::Kind::iptcCodePageUnknown, "IPTC:City"}}}));
    EXPECT_EQ(readFile(undecided), before);
    EXPECT_EQ(readBack(fresh)["XMP:Title"].toString(), "t");
}

TEST_F(RealExiftool, SidecarNamesAreExiftools)
{
    const struct
    {
        const char *image;
        const char *sidecar;
    } cases[] = {{"IMG.", "IMG.xmp"},
                 {".hidden", ".xmp"},
                 {"README", "README.xmp"},
                 {"A.b.CR3", "A.b.xmp"},
                 {"IMG..jpg", "IMG..xmp"}};
    MetadataReader reader;
    for (const auto &c : cases) {
        auto r = ExifImage::create(QUrl::fromLocalFile(image(c.image)));
        r->setValue("XMP:Title", FieldValue(c.image));
        reader.addImages({r});
    }
    ASSERT_TRUE(reader.writeImportFile(importFile(), true));
    const auto o = writeOutcomeOf([&](auto done) { reader.writeSidecars(importFile(), done); });
    ASSERT_TRUE(wroteAll(o)) << reasonOf(o);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.image);
        EXPECT_EQ(detail::sidecarPath(dir.filePath(c.image)), dir.filePath(c.sidecar));
        EXPECT_EQ(readBack(dir.filePath(c.sidecar))["XMP:Title"].toString(), c.image);
    }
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
    const auto o = writeOutcomeOf([&](auto done) { reader.writeMetadata(importFile(), done); });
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
        std::optional<MetadataManager::WriteOutcome> seen;
        auto done = [&](MetadataManager::WriteOutcome o) {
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
        EXPECT_TRUE(
            seen->error().recoverySuggestion().value_or("").contains("libimage-exiftool-perl"));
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
    ASSERT_TRUE(writeOutcomeOf([&](auto done) { reader.writeMetadata("/p/i.json", done); }));
    EXPECT_EQ(fake.arguments(1),
              (QStringList{"-json=/p/i.json", "-struct", "-ignoreMinorErrors", "-v0", "/s/a.jpg",
                           "/s/b c.jpg", "-overwrite_original"}));
    ASSERT_TRUE(writeOutcomeOf([&](auto done) { reader.writeSidecars("/p/i.json", done); }));
    EXPECT_EQ(fake.arguments(2), (QStringList{"-json=/p/i.json", "-srcfile", "%d%f.xmp", "-v0",
                                              "/s/a.jpg", "/s/b c.jpg", "-overwrite_original"}));

    // With nothing loaded exiftool still runs, without paths.
    reader.removeAllImages();
    ASSERT_TRUE(writeOutcomeOf([&](auto done) { reader.writeMetadata("/p/i.json", done); }));
    EXPECT_EQ(fake.arguments(3), (QStringList{"-json=/p/i.json", "-struct", "-ignoreMinorErrors",
                                              "-v0", "-overwrite_original"}));
}

TEST(MetadataReader, RefusesTagNamesThatCouldBeOptions)
{
    FakeExiftool fake;
    MetadataReader reader;
    reader.exiftool().setExiftoolLocation(fake.path());
    fake.setStdout("[]");
    for (const char *name :
         {"XMP:Title", "Title", "XMP-dc:Subject", "1IPTC:Keywords", "Sub-location", "GPSLatitude",
          "FileSource", "Version", "Listing", "Description"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(outcomeOf([&](auto done) { reader.readMetadata({name}, {}, done); }));
    }
    const int calls = fake.callCount();
    for (const char *name : {"",
                             "-o",
                             "o",
                             "w",
                             "if",
                             "TagsFromFile",
                             "addTagsFromFile",
                             "allTagsFromFile",
                             "listg1",
                             "htmlDump12",
                             "ee3",
                             "efile2",
                             "F12",
                             "fixBase",
                             "api",
                             "ver",
                             "require",
                             "nop",
                             "argFormat",
                             "PrintConv",
                             "unknown2",
                             "wext",
                             "Sep",
                             "geotag",
                             "execute2",
                             "G1:2",
                             "progress:x",
                             "all",
                             "XMP:Title=",
                             "XMP:Title<x",
                             "a b",
                             "$x",
                             "-",
                             ":Title",
                             "XMP:Tïtle"}) {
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
    const struct
    {
        const char *json;
        int counted; // by each process
        int loaded;
    } cases[] = {
        {R"({"SourceFile": "/a.jpg"})", 0, 0},
        {R"([{"SourceFile": "/a.jpg"}, 3])", 0, 0},
        {R"([{"SourceFile": "/a.jpg", "XMP:Rating": 3}, {"SourceFile": 4}, {"X:Y": 1}])", 1, 1},
        {R"([{"SourceFile": "/b.jpg"}, {"SourceFile": "/a.jpg"}])", 2, 2},
    };
    // One process, then two that each print the same: what one process's output does not
    // load, neither does one process among several.
    for (const int processes : {1, 2}) {
        SCOPED_TRACE(processes);
        const SplitLow low(processes, 1);
        const QList<QUrl> urls{QUrl::fromLocalFile("/a.jpg"), QUrl::fromLocalFile("/b.jpg")};
        MetadataReader reader;
        reader.exiftool().setExiftoolLocation(fake.path());
        for (const auto &c : cases) {
            SCOPED_TRACE(c.json);
            reader.removeAllImages();
            fake.setStdout(c.json);
            const auto o = outcomeOf([&](auto done) { reader.readMetadata({}, urls, done); });
            ASSERT_TRUE(o) << reasonOf(o);
            EXPECT_EQ(*o, QStringLiteral("Read %1 new images").arg(c.counted * processes));
            EXPECT_EQ(reader.loadedURLs().size(), c.loaded);
        }
        EXPECT_EQ(reader.image(QUrl::fromLocalFile("/a.jpg"))->metadata().value("SourceFile"),
                  FieldValue("/a.jpg"));

        fake.setStdout("not json");
        reader.removeAllImages();
        const auto bad = outcomeOf([&](auto done) { reader.readMetadata({}, urls, done); });
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error().kind(), MetadataError::Kind::invalidOutput);
        EXPECT_TRUE(reader.loadedURLs().isEmpty());
    }
}

TEST(MetadataReader, ImportFilesOfASplitWrite)
{
    QTemporaryDir dir;
    // IMG_00.jpg ... IMG_10.jpg, then IMG_00.CR3, whose sidecar is that of IMG_00.jpg.
    QList<ExifImagePtr> records;
    for (int i = 0; i <= 11; ++i) {
        auto record = ExifImage::create(QUrl::fromLocalFile(
            i < 11 ? QStringLiteral("/Shoot/IMG_%1.jpg").arg(i, 2, 10, QChar('0'))
                   : QStringLiteral("/Shoot/IMG_00.CR3")));
        record->merge({{"XMP:Title", FieldValue(QStringLiteral("Look %1").arg(i))},
                       {"XMP:Subject", FieldValue(QStringList{"a", QString::number(i)})}},
                      true);
        records.append(record);
    }
    const auto importFileOf = [&](bool sidecar, bool split) {
        const QString target = dir.filePath(split ? "split.json" : "one.json");
        std::optional<SplitLow> low;
        if (split)
            low.emplace(3, 4);
        MetadataReader reader;
        reader.addImages(records);
        const auto made = reader.makeImportFile(target, sidecar);
        EXPECT_TRUE(made);
        return made.value_or(ImportFile());
    };
    for (const bool sidecar : {false, true}) {
        SCOPED_TRACE(sidecar ? "sidecars" : "direct");
        const ImportFile oneFile = importFileOf(sidecar, false),
                         splitFile = importFileOf(sidecar, true);
        const QString one = oneFile.path, split = splitFile.path;
        // The whole file is the one a single process gets, byte for byte.
        EXPECT_EQ(readFile(split), readFile(one));
        EXPECT_FALSE(QFile::exists(detail::shareImportFile(one, 1)));
        // Each share holds its own records; IMG_00.CR3 goes with IMG_00.jpg for sidecars.
        const QJsonArray whole = QJsonDocument::fromJson(readFile(one)).array();
        const QList<QList<int>> expected =
            sidecar ? QList<QList<int>>{{0, 1, 2, 3, 11}, {4, 5, 6, 7}, {8, 9, 10}}
                    : QList<QList<int>>{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}};
        // The value made names each share's file and records; one process has the whole file.
        ASSERT_EQ(oneFile.shares.size(), 1);
        EXPECT_EQ(oneFile.shares[0].file, one);
        EXPECT_EQ(oneFile.shares[0].indexes.size(), 12);
        ASSERT_EQ(splitFile.shares.size(), 3);
        for (int share = 0; share < 3; ++share) {
            EXPECT_EQ(splitFile.shares[share].file, detail::shareImportFile(split, share + 1));
            EXPECT_EQ(splitFile.shares[share].indexes,
                      QList<qsizetype>(expected[share].cbegin(), expected[share].cend()));
        }
        EXPECT_EQ(splitFile.sidecar, sidecar);
        ASSERT_EQ(splitFile.targets.size(), 12);
        EXPECT_EQ(splitFile.targets[11].imagePath, "/Shoot/IMG_00.CR3");
        EXPECT_EQ(splitFile.targets[11].filePath,
                  sidecar ? "/Shoot/IMG_00.xmp" : "/Shoot/IMG_00.CR3");
        for (int share = 0; share < 3; ++share) {
            QJsonArray held;
            for (const int i : expected[share])
                held.append(whole[i]);
            EXPECT_EQ(QJsonDocument::fromJson(readFile(detail::shareImportFile(split, share + 1)))
                          .array(),
                      held)
                << share;
        }
        EXPECT_FALSE(QFile::exists(detail::shareImportFile(split, 4)));
    }
    // The file written for a write by path alone leaves no share's file behind: that write
    // runs one process over the whole file.
    {
        const SplitLow low(3, 4);
        MetadataReader reader;
        reader.addImages(records);
        const QString byPath = dir.filePath("by-path.json");
        ASSERT_TRUE(reader.writeImportFile(byPath, false));
        EXPECT_EQ(QJsonDocument::fromJson(readFile(byPath)).array().size(), 12);
        for (int share = 1; share <= 3; ++share)
            EXPECT_FALSE(QFile::exists(detail::shareImportFile(byPath, share))) << share;
    }
    EXPECT_EQ(detail::shareImportFile("/p/ShotwrightMetadata.json", 2),
              "/p/ShotwrightMetadata.2.json");

    // A value the file cannot hold, in two shares: the first image in order is named, and no
    // file of the write is left for a process to run.
    records[9]->setValue("XMP:Rating", FieldValue(std::nan("")));
    records[5]->setValue("XMP:Rating", FieldValue(std::nan("")));
    const SplitLow low(3, 4);
    MetadataReader reader;
    reader.addImages(records);
    const QString bad = dir.filePath("bad.json");
    const auto written = reader.writeImportFile(bad, false);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().description().contains("/Shoot/IMG_05.jpg"))
        << written.error().description().toStdString();
    EXPECT_FALSE(QFile::exists(bad));
    for (int share = 1; share <= 3; ++share)
        EXPECT_FALSE(QFile::exists(detail::shareImportFile(bad, share))) << share;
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

TEST(MetadataReader, AFullFolderSaysSo)
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    if (::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "a small file system cannot be mounted here";
    const auto unmount = qScopeGuard([&] { ::umount(folder.constData()); });
    QJsonArray big;
    for (int i = 0; i < 2000; ++i)
        big.append(QJsonObject{{"SourceFile", QString("/shoot/IMG_%1.jpg").arg(i)}});
    const auto written = MetadataReader::writeJSONFile(big, dir.filePath("i.json"));
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().description().contains("No space left on device"))
        << written.error().description().toStdString();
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
            if (const auto made = reader.makeImportFile(importFile, false))
                reader.write(*made);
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
