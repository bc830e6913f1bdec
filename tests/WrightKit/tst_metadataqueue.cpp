#include "WrightKit/metadataqueue.h"

#include "fakeexiftool.h"
#include "logcapture.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace WrightKit;
using ExifBridge::ExifImage;
using ExifBridge::FieldValue;
using TestEnv::FakeExiftool;
using Method = MetadataQueue::WriteMethod;

namespace {

ExifImagePtr record(const QString &path, const QString &title = QStringLiteral("t"))
{
    auto image = ExifImage::create(QUrl::fromLocalFile(path));
    image->setValue("XMP:Title", FieldValue(title));
    return image;
}

// The "SourceFile" and "XMP:Title" of every object of an import file, in order.
QStringList written(const QByteArray &importFile)
{
    QStringList out;
    for (const QJsonValue &v : QJsonDocument::fromJson(importFile).array()) {
        const QJsonObject o = v.toObject();
        out.append(o["SourceFile"].toString() + '=' + o["XMP:Title"].toString());
    }
    return out;
}

struct Completions
{
    QList<MetadataQueue::Outcome> outcomes;
    QList<bool> onMainThread;
    QList<int> countAtCompletion;
    MetadataQueue::Completion make(MetadataQueue &queue)
    {
        return [this, &queue](MetadataQueue::Outcome o) {
            onMainThread.append(QThread::currentThread() == QCoreApplication::instance()->thread());
            countAtCompletion.append(queue.count());
            outcomes.append(std::move(o));
        };
    }
    bool waitFor(int n)
    {
        return TestEnv::waitFor([&] { return outcomes.size() >= n; });
    }
};

class QueueTest : public ::testing::Test
{
protected:
    FakeExiftool fake;
    TestEnv::LogCapture log;
    void SetUp() override { fake.install(); }
};

} // namespace

TEST_F(QueueTest, SharedQueuesOnePerMethod)
{
    MetadataQueue &direct = MetadataQueue::sharedQueue(Method::direct);
    EXPECT_EQ(&direct, &MetadataQueue::sharedQueue(Method::direct));
    MetadataQueue &xmp = MetadataQueue::sharedQueue(Method::xmp);
    MetadataQueue &captureOne = MetadataQueue::sharedQueue(Method::captureOne);
    EXPECT_NE(&direct, &xmp);
    EXPECT_NE(&xmp, &captureOne);
    EXPECT_EQ(captureOne.writeMethod(), Method::captureOne);
    EXPECT_EQ(direct.timerBuffer(), 60.0);
    // No exiftool beside the test binary: each queue said so once, when it was made.
    EXPECT_EQ(log.printedCount("Could not locate ExifTool in main bundle. Defaulting to '" +
                               fake.path() + "'"),
              3);
    EXPECT_EQ(direct.exifWriter().exiftool().exiftoolLocation(), fake.path());
}

TEST_F(QueueTest, WriteMethodsByRawValue)
{
    EXPECT_EQ(MetadataQueue::writeMethodFromRawValue(0), Method::direct);
    EXPECT_EQ(MetadataQueue::writeMethodFromRawValue(2), Method::captureOne);
    EXPECT_FALSE(MetadataQueue::writeMethodFromRawValue(3));
    EXPECT_FALSE(MetadataQueue::writeMethodFromRawValue(-1));
    EXPECT_EQ(MetadataQueue::writeMethodName(Method::xmp), "xmp");
}

TEST_F(QueueTest, EnqueueKeepsOneRecordPerImage)
{
    MetadataQueue queue(Method::direct, true, 60.0);
    log.clear();
    const auto later = record("/s/a.jpg", "later");
    queue.enqueue({record("/s/a.jpg", "earlier"), later, ExifImage::create()});
    EXPECT_EQ(queue.count(), 1);
    EXPECT_EQ(queue.imageQueue().value(QUrl::fromLocalFile("/s/a.jpg")), later);
    EXPECT_EQ(
        log.printed().mid(0, 4),
        (QStringList{"Invalidating timer with 1 queued items", "Creating timer for 1 queued items",
                     "Enqueueing 3 new image(s)", "Queue now contains 1 images"}));
    EXPECT_EQ(log.printedCount("Timer will fire at "), 1);
    ASSERT_TRUE(queue.hasPendingTimer());
    const std::optional<QString> status = queue.statusText();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->startsWith("Writing 1 item directly at ")) << status->toStdString();

    queue.clearQueue();
    EXPECT_EQ(queue.count(), 0);
    EXPECT_FALSE(queue.hasPendingTimer());
    EXPECT_FALSE(queue.statusText());
    EXPECT_EQ(log.printedCount("Clearing queue with 1 items"), 1);

    // Records handed to the designated initializer wait without a timer.
    MetadataQueue seeded({record("/s/b.jpg"), ExifImage::create()}, Method::xmp, false, 60.0);
    EXPECT_EQ(seeded.count(), 1);
    EXPECT_FALSE(seeded.hasPendingTimer());
}

TEST_F(QueueTest, SuccessfulWriteClearsBeforeTheCompletionOnTheMainThread)
{
    MetadataQueue queue(Method::direct, true, 60.0);
    queue.enqueue({record("/s/a.jpg"), record("/s/b.jpg")});
    log.clear();
    Completions done;
    queue.writeQueue(done.make(queue));
    ASSERT_TRUE(done.waitFor(1));
    ASSERT_TRUE(done.outcomes[0]) << done.outcomes[0].error().description().toStdString();
    EXPECT_TRUE(done.outcomes[0]->isComplete());
    EXPECT_EQ(done.outcomes[0]->successText(), "Finished writing images.");
    EXPECT_TRUE(done.onMainThread[0]);
    EXPECT_EQ(done.countAtCompletion[0], 0);
    EXPECT_FALSE(queue.hasPendingTimer());
    EXPECT_EQ(written(fake.importFile(0)), (QStringList{"/s/a.jpg=t", "/s/b.jpg=t"}));
    EXPECT_EQ(fake.arguments(0).mid(1),
              (QStringList{"-struct", "-ignoreMinorErrors", "-v0", "/s/a.jpg", "/s/b.jpg",
                           "-overwrite_original"}));
    EXPECT_EQ(log.printedCount("Clearing queue with 2 items"), 1);
    EXPECT_EQ(log.loggedCount("Writing metadata via direct at "), 1);
    EXPECT_EQ(log.loggedCount("Write finished after "), 1);
}

TEST_F(QueueTest, RecordsQueuedDuringAWriteWaitForTheNext)
{
    MetadataQueue queue(Method::xmp, true, 60.0);
    queue.enqueue({record("/s/a.jpg", "1"), record("/s/b.jpg", "1")});
    fake.setBlocking(true);
    Completions done;
    queue.writeQueue(done.make(queue));
    ASSERT_TRUE(fake.waitForCall(0));
    // While exiftool runs: a newer record for a, and one for a new image c.
    queue.enqueue({record("/s/a.jpg", "2"), record("/s/c.jpg", "2")});
    fake.release();
    ASSERT_TRUE(done.waitFor(1));
    ASSERT_TRUE(done.outcomes[0]);
    EXPECT_EQ(done.countAtCompletion[0], 2);
    EXPECT_TRUE(queue.hasPendingTimer()); // others still wait
    EXPECT_EQ(written(fake.importFile(0)), (QStringList{"/s/a.xmp=1", "/s/b.xmp=1"}));

    fake.setBlocking(false);
    queue.writeQueue(done.make(queue));
    ASSERT_TRUE(done.waitFor(2));
    ASSERT_TRUE(done.outcomes[1]);
    EXPECT_EQ(written(fake.importFile(1)), (QStringList{"/s/a.xmp=2", "/s/c.xmp=2"}));
    EXPECT_EQ(queue.count(), 0);
    EXPECT_FALSE(queue.hasPendingTimer());
}

TEST_F(QueueTest, WriteWhoseRecordsAnEarlierWriteTookReportsSuccess)
{
    // Three windows press while a long write runs: the second write takes the records of the
    // second and the third window, and the third finds nothing left. exiftool run on no file
    // fails ("No file specified"), which would tell the third window its images were not
    // written.
    MetadataQueue queue(Method::direct, true, 60.0);
    queue.enqueue({record("/s/a.jpg")});
    fake.setBlocking(true);
    Completions done;
    queue.writeQueue(done.make(queue));
    ASSERT_TRUE(fake.waitForCall(0));
    queue.enqueue({record("/s/b.jpg")});
    queue.writeQueue(done.make(queue));
    queue.enqueue({record("/s/c.jpg")});
    queue.writeQueue(done.make(queue));
    fake.release();
    ASSERT_TRUE(done.waitFor(3));
    EXPECT_EQ(fake.callCount(), 2);
    EXPECT_EQ(written(fake.importFile(1)), (QStringList{"/s/b.jpg=t", "/s/c.jpg=t"}));
    ASSERT_TRUE(done.outcomes[2]) << done.outcomes[2].error().description().toStdString();
    EXPECT_TRUE(done.outcomes[2]->isComplete());
    EXPECT_EQ(done.outcomes[2]->successText(), "Finished writing images.");
    EXPECT_EQ(queue.count(), 0);
    EXPECT_FALSE(queue.hasPendingTimer());

    // Asked with nothing waiting, a write still runs and reports what exiftool says.
    fake.setBlocking(false);
    fake.setExitCode(1);
    queue.writeQueue(done.make(queue));
    ASSERT_TRUE(done.waitFor(4));
    EXPECT_EQ(fake.callCount(), 3);
    EXPECT_FALSE(done.outcomes[3]);
}

TEST_F(QueueTest, FailedWriteKeepsRecordsAndTheTimerRetriesOnce)
{
    MetadataQueue queue(Method::direct, true, 2.0);
    fake.setExitCode(1);
    fake.setStderr("Error: Corrupted JPEG image - /s/a.jpg\n");
    const auto a = record("/s/a.jpg");
    queue.enqueue({a});
    Completions done;
    queue.writeQueue(done.make(queue));
    ASSERT_TRUE(done.waitFor(1));
    ASSERT_TRUE(done.outcomes[0]);
    ASSERT_FALSE(done.outcomes[0]->isComplete());
    EXPECT_EQ(done.outcomes[0]->notWritten(),
              (QList<ExifBridge::WriteReport::NotWritten>{
                  {"/s/a.jpg", {ExifBridge::WriteReason::Kind::notValidJpeg}}}));
    EXPECT_EQ(queue.imageQueue().value(QUrl::fromLocalFile("/s/a.jpg")), a);
    // On a loaded machine the first write can outlast the interval; then the timer has
    // already fired and its write is under way.
    EXPECT_TRUE(queue.hasPendingTimer() || fake.callCount() == 2);

    // The timer writes once more, prints the image left unwritten (without the application's
    // words, by its path), and nothing retries after that.
    ASSERT_TRUE(TestEnv::waitFor([&] { return fake.callCount() == 2; }, 10000));
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.printed().count("/s/a.jpg") == 1; }));
    TestEnv::waitFor([] { return false; }, 2400);
    EXPECT_EQ(fake.callCount(), 2);
    EXPECT_EQ(queue.count(), 1);
    EXPECT_FALSE(queue.hasPendingTimer());
    EXPECT_EQ(log.printedCount("MetadataQueue timer block has been called"), 1);
}

// What writeNow prints of a partial write: each image's path, or the installed words.
TEST_F(QueueTest, WriteNowPrintsAPartialWriteByPathsOrInTheInstalledWords)
{
    MetadataQueue queue(Method::direct, true, 3600.0);
    fake.setExitCode(1);
    fake.setStderr("Error: Corrupted JPEG image - /s/a.jpg\n"
                   "Error: Corrupted JPEG image - /s/b.jpg\n");
    queue.enqueue({record("/s/a.jpg"), record("/s/b.jpg")});
    queue.writeNow();
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.printed().contains("/s/b.jpg"); }));
    const QStringList printed = log.printed();
    const qsizetype a = printed.indexOf("/s/a.jpg");
    ASSERT_GE(a, 0);
    EXPECT_EQ(printed.mid(a), (QStringList{"/s/a.jpg", "/s/b.jpg"}));

    const auto uninstall = qScopeGuard([] { MetadataQueue::setReportWords({}); });
    MetadataQueue::setReportWords([](const ExifBridge::WriteReport &report) {
        return QStringLiteral("%1 left unwritten").arg(report.notWritten().size());
    });
    queue.writeNow();
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.printed().contains("2 left unwritten"); }));
    EXPECT_EQ(log.printed().count("/s/a.jpg"), 1);
}

TEST_F(QueueTest, TimerAfterEverythingWasWrittenWritesNothing)
{
    MetadataQueue queue(Method::direct, true, 0.2);
    queue.enqueue({record("/s/a.jpg")});
    fake.setBlocking(true);
    Completions done;
    queue.writeQueue(done.make(queue));
    ASSERT_TRUE(fake.waitForCall(0));
    // The timer fires while the first write still holds the record.
    ASSERT_TRUE(TestEnv::waitFor(
        [&] { return log.printedCount("MetadataQueue timer block has been called") == 1; }));
    fake.release();
    ASSERT_TRUE(done.waitFor(1));
    ASSERT_TRUE(TestEnv::waitFor(
        [&] { return log.printedCount("Queue is empty, nothing to write") == 1; }));
    EXPECT_EQ(fake.callCount(), 1);
    EXPECT_EQ(log.printedCount("Write was a success"), 0);
}

TEST_F(QueueTest, ExiftoolWritesOfDifferentQueuesNeverOverlap)
{
    MetadataQueue direct(Method::direct, true, 60.0);
    MetadataQueue xmp(Method::xmp, true, 60.0);
    direct.enqueue({record("/s/a.jpg")});
    xmp.enqueue({record("/s/b.jpg")});
    fake.setBlocking(true);
    Completions done;
    direct.writeQueue(done.make(direct));
    ASSERT_TRUE(fake.waitForCall(0));
    xmp.writeQueue(done.make(xmp));
    TestEnv::waitFor([] { return false; }, 300);
    EXPECT_EQ(fake.callCount(), 1); // the second waits for the first
    fake.release();
    ASSERT_TRUE(done.waitFor(2));
    EXPECT_EQ(fake.events(),
              (QStringList{"start 000001", "end 000001", "start 000002", "end 000002"}));
    // Each write's import file held its own queue's records.
    EXPECT_EQ(written(fake.importFile(0)), QStringList{"/s/a.jpg=t"});
    EXPECT_EQ(written(fake.importFile(1)), QStringList{"/s/b.xmp=t"});
}

TEST_F(QueueTest, CaptureOneWithoutAppleScript)
{
    MetadataQueue queue(Method::captureOne, true, 60.0);
    Completions done;
    queue.writeQueue(done.make(queue));
    ASSERT_TRUE(done.waitFor(1));
    ASSERT_TRUE(done.outcomes[0]);
    EXPECT_TRUE(done.outcomes[0]->isComplete());
    EXPECT_EQ(done.outcomes[0]->successText(), "Finished applying adjustments");

    queue.enqueue({record("/s/a.jpg")});
    queue.writeQueue(done.make(queue));
    ASSERT_TRUE(done.waitFor(2));
    ASSERT_FALSE(done.outcomes[1]);
    EXPECT_EQ(done.outcomes[1].error().description(),
              "AppleScript is not available on this system");
    EXPECT_EQ(queue.count(), 1);
    EXPECT_EQ(fake.callCount(), 0);
}

TEST_F(QueueTest, ImportFileThatCannotBeWrittenStopsBeforeExiftool)
{
    MetadataQueue queue(Method::direct, true, 60.0);
    auto bad = record("/s/a.jpg");
    bad->setValue("XMP:Rating", FieldValue(std::numeric_limits<double>::quiet_NaN()));
    queue.enqueue({bad});
    Completions done;
    queue.writeQueue(done.make(queue));
    ASSERT_TRUE(done.waitFor(1));
    ASSERT_FALSE(done.outcomes[0]);
    EXPECT_EQ(fake.callCount(), 0);
    EXPECT_EQ(queue.count(), 1);
}

TEST_F(QueueTest, AnotherProcessWritingHoldsTheWriteBack)
{
    // What another application process holds while it writes the import file.
    const QByteArray lockPath = QFile::encodeName(MetadataQueue::importFileLockPath());
    const int other = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);

    MetadataQueue queue(Method::direct, true, 60.0);
    queue.enqueue({record("/s/a.jpg")});
    Completions done;
    queue.writeQueue(done.make(queue));
    TestEnv::waitFor([] { return false; }, 500);
    EXPECT_EQ(fake.callCount(), 0);
    EXPECT_TRUE(done.outcomes.isEmpty());

    ::close(other);
    ASSERT_TRUE(done.waitFor(1));
    EXPECT_TRUE(done.outcomes[0]);
    EXPECT_EQ(fake.callCount(), 1);
}
