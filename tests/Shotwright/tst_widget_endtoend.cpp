// The main road with the real exiftool: open a job, see its CSV loaded, drop images, press
// "Assign Metadata" and read the written metadata back.

#include "ExifBridge/exiftool.h"
#include "ExifBridge/metadatamanager.h"
#include "Shotwright/csvpanel/csvdatasourceviewcontroller.h"
#include "Shotwright/documentcontroller.h"
#include "Shotwright/documentwindow.h"
#include "Shotwright/mainwindow/imagewarningviewcontroller.h"
#include "Shotwright/mainwindow/progressindicator.h"
#include "Shotwright/mainwindow/viewcontroller.h"
#include "Shotwright/mappingsdoc.h"
#include "Shotwright/ruleeditor/ruleeditor.h"
#include "Shotwright/userdefaults.h"
#include "WrightKit/metadataqueue.h"

#include "Platform/log.h"
#include "mainwindowtesting.h"
#include "testenv.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Shotwright;
using WrightKit::MetadataQueue;

namespace {

// The tests share one shape: SetUp writes a job package and some images to disk, the test opens
// the job, drops files, presses the button and compares what exiftool reads back. The document
// controller, the user defaults and the metadata queues are shared objects that outlive a test, so
// what it leaves in them is met by the next one.
class EndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // pressAndWait learns from these lines that a write has ended, so the sink must be in
        // place before a job is opened. The lambda holds `this`, which is why TearDown takes it
        // out again.
        Platform::setSystemLogSink([this](const QString &line) { logged.append(line); });
        DocumentController::shared().askToSave = [](MappingsDoc *, QWidget *) {
            return DocumentController::SaveChoice::DontSave;
        };
        UserDefaults::standard().setWarnOnHeaderMismatch(true);

        // Shot names the image a row belongs to. The first row has two keywords to split, the
        // second has one, and no row fits B_99.
        csv = job.writeFile("job/shots.csv", "Shot,Caption,Keywords\n"
                                             "A_01,Red barn,farm;red\n"
                                             "A_02,Blue sky,sky\n");
        // Caption goes to the headline as it is; Keywords becomes a list at each ";".
        const QJsonObject mapping{
            {"version", 2},
            {"isEditable", true},
            {"datasource", "csvsource"},
            {"mappings",
             QJsonArray{QJsonObject{{"keyName", "Caption"},
                                    {"destTag", "XMP:Headline"},
                                    {"actions", QJsonObject{{"mappers", QJsonArray()}}}},
                        QJsonObject{
                            {"keyName", "Keywords"},
                            {"destTag", "XMP:Subject"},
                            {"actions",
                             QJsonObject{{"mappers", QJsonArray{QJsonObject{
                                                         {"type", "array"},
                                                         {"attributes",
                                                          QJsonObject{{"delimiter", ";"}}}}}}}}}}}};
        package = job.path("job/Job.shotwright");
        job.writeFile("job/Job.shotwright/mapping.json", QJsonDocument(mapping).toJson());
        // The package finds its CSV through the path in currentURL. With these settings the row
        // A_01 takes A_01.jpg and also longer names that begin with A_01_, which the partial write
        // test depends on.
        const QJsonObject csvSettings{{"keyNames", QJsonArray{"Shot", "Caption", "Keywords"}},
                                      {"selectedHeader", "Shot"},
                                      {"selectedMatchStyle", 2},
                                      {"currentURL", csv}};
        job.writeFile("job/Job.shotwright/datasource/csv.json",
                      QJsonDocument(csvSettings).toJson());

        QDir().mkpath(job.path("images"));
        for (const char *name : {"A_01.jpg", "A_02.jpg", "B_99.jpg"})
            ASSERT_TRUE(TestEnv::writeJpeg(job.path(QString("images/") + name)));
        job.writeFile("images/notes.txt", "not an image");
    }

    void TearDown() override
    {
        // Documents are closed while askToSave still answers DontSave; once the default dialogs
        // are back, an edited one could stop the run with a question.
        for (MappingsDoc *doc : DocumentController::shared().documents())
            DocumentController::shared().closeDocument(doc);
        DocumentController::shared().restoreDefaultDialogs();
        Platform::setSystemLogSink({});
    }

    // Gives the view of the opened job, or null after a recorded failure. ASSERT macros need a
    // void function, so this one uses EXPECT with an early return and the tests assert on the
    // result.
    ViewController *openJob()
    {
        auto opened = DocumentController::shared().openDocument(package);
        EXPECT_TRUE(opened.has_value());
        if (!opened)
            return nullptr;
        MappingsDoc *doc = *opened;
        auto *window = qobject_cast<DocumentWindow *>(doc->windowControllers().value(0));
        EXPECT_NE(window, nullptr);
        if (!window)
            return nullptr;
        window->show();
        // A child widget counts as visible once its window is shown, so later checks of notices
        // and buttons mean something from here on.
        EXPECT_TRUE(TestEnv::waitFor([window] { return window->isVisible(); }));
        return qobject_cast<ViewController *>(window->contentView());
    }

    // Drags the files over the drop area and drops them, as the window system would.
    static bool dropFiles(QWidget *target, const QStringList &paths)
    {
        // Both events keep a bare pointer to this object. That holds because sendEvent returns
        // after the event was handled.
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        mime.setUrls(urls);
        const QPoint centre = target->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(centre), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    QStringList imagePaths() const
    {
        QStringList paths;
        for (const char *name : {"A_01.jpg", "A_02.jpg", "B_99.jpg", "notes.txt"})
            paths.append(job.path(QString("images/") + name));
        return paths;
    }

    // Presses the button and waits until the write has come back and the button with it.
    bool pressAndWait(ViewController *view)
    {
        // Lines before this point belong to earlier writes. Without the mark, a second press in
        // the same test would end at once on the ERROR line of the first.
        const qsizetype before = logged.size();
        QTest::mouseClick(view->actionButton(), Qt::LeftButton);
        // contains compares whole lines, so a change to either log text makes this wait run out.
        // Both outcomes end it: a true result means the write is over, not that it succeeded, and
        // the tests look into `logged` for that.
        const auto finished = [this, before] {
            const QStringList since = logged.mid(before);
            return since.contains("Metadata written successfully") ||
                   since.contains("ERROR writing metadata");
        };
        if (!TestEnv::waitFor(finished, 60000))
            return false;
        // The log line can come before the window is idle again. The label includes the "&" of its
        // shortcut, and the next press needs the button back in this state.
        return TestEnv::waitFor([view] {
            return view->actionButton()->text() == "&Assign Metadata" &&
                   !view->progressIndicator()->isAnimating();
        });
    }

    // The window's write alerts.
    static QList<QMessageBox *> writeAlerts(ViewController *view)
    {
        // An alert counts as long as it is a child of the window, shown or not, so a test that
        // expects none needs the closed one to be deleted.
        return view->window()->findChildren<QMessageBox *>("writeErrorAlert");
    }
    // The first write alert, once one is shown; none when none comes.
    static QMessageBox *waitForWriteAlert(ViewController *view)
    {
        if (!TestEnv::waitFor([view] { return !writeAlerts(view).isEmpty(); }))
            return nullptr;
        QApplication::processEvents();
        return writeAlerts(view).first();
    }

    // The tags exiftool reads from `file`, by name without group.
    static QJsonObject readBack(const QString &file)
    {
        // With -j exiftool prints an array with one object per file. A tag the file lacks has no
        // key, and output that is not JSON gives an empty object.
        int exitCode = -1;
        const QByteArray out = TestEnv::runCommand(
            TestEnv::realExiftool(), {"-j", "-XMP:Headline", "-XMP:Subject", file}, &exitCode);
        return QJsonDocument::fromJson(out).array().first().toObject();
    }

    JobFixture job;
    QString csv;
    QString package;
    QStringList logged;
};

} // namespace

TEST_F(EndToEndTest, WritesIntoTheImagesDirectly)
{
    // The method decides which files pass the check after a drop as well as which queue is used:
    // here notes.txt is refused, with sidecars it passes.
    UserDefaults::standard().setWriteMethodValue(0);
    ViewController *view = openJob();
    ASSERT_NE(view, nullptr);

    // The document's CSV is loaded and its mappings are shown.
    auto *panel = dynamic_cast<CSVDataSourceViewController *>(view->datasourceView());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->hasMetadata());
    EXPECT_EQ(view->ruleEditor()->numberOfRows(), 2);
    EXPECT_FALSE(view->document()->isDocumentEdited());
    EXPECT_TRUE(view->imageDropNotice()->isVisible());
    EXPECT_FALSE(view->actionButton()->isEnabled());

    ASSERT_TRUE(dropFiles(view->imageDropTarget(), imagePaths()));
    // The label counts what was dropped, refused file included: three JPEGs and notes.txt make 4,
    // and the warning below speaks of the 1.
    EXPECT_EQ(view->imageCountLabel()->text(), "4 Images");
    EXPECT_TRUE(view->imageWarningButton()->isVisible());
    EXPECT_EQ(view->validatedImages()->message.value_or(QString()),
              "Exiftool can't write to 1 of the selected images. They will be ignored.");
    EXPECT_TRUE(view->actionButton()->isEnabled());

    ASSERT_TRUE(pressAndWait(view));
    EXPECT_FALSE(view->progressIndicator()->isAnimating());
    EXPECT_TRUE(view->actionButton()->isEnabled());
    EXPECT_TRUE(logged.contains("Metadata written successfully"))
        << logged.join('\n').toStdString();
    EXPECT_TRUE(view->findChildren<QMessageBox *>().isEmpty());

    const QJsonObject first = readBack(job.path("images/A_01.jpg"));
    EXPECT_EQ(first.value("Headline").toString(), "Red barn");
    EXPECT_EQ(first.value("Subject").toVariant().toStringList(), (QStringList{"farm", "red"}));
    const QJsonObject second = readBack(job.path("images/A_02.jpg"));
    EXPECT_EQ(second.value("Headline").toString(), "Blue sky");
    // "sky" has no ";" and gives a list of one entry, which exiftool prints as a plain string.
    EXPECT_EQ(second.value("Subject").toVariant().toString(), "sky");
    // No row for B_99: left alone.
    EXPECT_FALSE(readBack(job.path("images/B_99.jpg")).contains("Headline"));
    QFile notes(job.path("images/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), "not an image");
    // The queue is shared by the tests; a record left here would be tried again by the next direct
    // write.
    EXPECT_EQ(MetadataQueue::sharedQueue(MetadataQueue::WriteMethod::direct).count(), 0);
}

TEST_F(EndToEndTest, WritesSidecarsBesideTheImages)
{
    UserDefaults::standard().setWriteMethodValue(1);
    ViewController *view = openJob();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(dropFiles(view->imageDropTarget(), imagePaths()));
    // Every file passes with sidecars.
    EXPECT_FALSE(view->imageWarningButton()->isVisible());
    EXPECT_EQ(view->validatedImages()->validImages.size(), 4);

    ASSERT_TRUE(pressAndWait(view));
    EXPECT_TRUE(logged.contains("Metadata written successfully"))
        << logged.join('\n').toStdString();

    const QStringList sidecars = QDir(job.path("images")).entryList({"*.xmp"}, QDir::Files);
    // Passing the check is not enough to get a sidecar: B_99.jpg and notes.txt have no CSV row,
    // which leaves the 2 for A_01 and A_02.
    ASSERT_EQ(sidecars.size(), 2) << sidecars.join(' ').toStdString();
    for (const QString &sidecar : sidecars) {
        SCOPED_TRACE(sidecar.toStdString());
        const QJsonObject tags = readBack(job.path("images/" + sidecar));
        if (sidecar.startsWith("A_01"))
            EXPECT_EQ(tags.value("Headline").toString(), "Red barn");
        else
            EXPECT_EQ(tags.value("Headline").toString(), "Blue sky");
    }
    // The images themselves are untouched.
    EXPECT_FALSE(readBack(job.path("images/A_01.jpg")).contains("Headline"));
}

TEST_F(EndToEndTest, MissingExiftoolIsPresentedOnceAndTheRecordsWait)
{
    UserDefaults::standard().setWriteMethodValue(0);
    MetadataQueue &queue = MetadataQueue::sharedQueue(MetadataQueue::WriteMethod::direct);
    // Kept to be put back later, as the shared queue would carry the false location into the
    // following tests.
    const QString location = queue.exifWriter().exiftool().exiftoolLocation();
    queue.exifWriter().exiftool().setExiftoolLocation(job.path("no-such-exiftool"));

    ViewController *view = openJob();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(dropFiles(view->imageDropTarget(), imagePaths()));
    ASSERT_TRUE(pressAndWait(view));

    ASSERT_NE(waitForWriteAlert(view), nullptr);
    const auto alerts = writeAlerts(view);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(
        (alerts.first()->text() + alerts.first()->informativeText()).contains("no-such-exiftool"))
        << alerts.first()->text().toStdString();
    // ... and how to install it.
    EXPECT_TRUE(alerts.first()->informativeText().contains("libimage-exiftool-perl"));
    EXPECT_TRUE(view->actionButton()->isEnabled());
    EXPECT_TRUE(logged.contains("ERROR writing metadata"));
    EXPECT_EQ(queue.count(), 2);
    // readBack runs TestEnv's own exiftool, so the changed location does not disturb this check.
    EXPECT_FALSE(readBack(job.path("images/A_01.jpg")).contains("Headline"));

    alerts.first()->close();

    // With exiftool back, a second press writes the same images.
    queue.exifWriter().exiftool().setExiftoolLocation(location);
    // Images are not dropped again. The count of 0 below shows that the records kept from the
    // first press and the new press leave nothing behind for the same files.
    ASSERT_TRUE(pressAndWait(view));
    EXPECT_TRUE(logged.contains("Metadata written successfully"));
    EXPECT_EQ(readBack(job.path("images/A_01.jpg")).value("Headline").toString(), "Red barn");
    EXPECT_EQ(queue.count(), 0);
    EXPECT_TRUE(writeAlerts(view).isEmpty());
}

TEST_F(EndToEndTest, APartialWriteNamesTheImagesLeftAndKeepsItsAlertSmall)
{
    UserDefaults::standard().setWriteMethodValue(0);
    MetadataQueue &queue = MetadataQueue::sharedQueue(MetadataQueue::WriteMethod::direct);
    QStringList paths{job.path("images/A_01.jpg"), job.path("images/A_02.jpg")};
    // Seven read-only images of the row A_01, with long names that must stay whole.
    for (int i = 1; i <= 7; ++i) {
        const QString path = job.path(
            QString("images/A_01_a_rather_long_file_name_that_does_not_wrap_%1.jpg").arg(i));
        ASSERT_TRUE(TestEnv::writeJpeg(path));
        // Neither owner nor group may write, which makes these seven fail one by one while the two
        // other images are still written.
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
        paths.append(path);
    }
    ViewController *view = openJob();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(dropFiles(view->imageDropTarget(), paths));
    ASSERT_TRUE(pressAndWait(view));
    QMessageBox *alert = waitForWriteAlert(view);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), "Metadata Partly Written");
    EXPECT_EQ(alert->text(), "Wrote 2 of 9 images. 7 were not written:");
    const QStringList shown = alert->informativeText().split('\n');
    // Five names and a closing line: 7 failures less the 5 shown are the "2 more".
    ASSERT_EQ(shown.size(), 6);
    EXPECT_EQ(shown[0], "A_01_a_rather_long_file_name_that_does_not_wrap_1.jpg: read-only");
    EXPECT_EQ(shown[5], "and 2 more (see the details)");
    const QString details = alert->detailedText();
    EXPECT_EQ(details.split('\n').size(), 7);
    EXPECT_TRUE(details.contains(paths.last() + ": read-only"));
    // That suffix belongs to the temporary file exiftool writes beside an image. Its error
    // messages may carry it, and the alert must not pass it on.
    EXPECT_FALSE((alert->informativeText() + details).contains("_exiftool_tmp"));
    EXPECT_LT(alert->sizeHint().height(), 600);

    EXPECT_EQ(readBack(job.path("images/A_01.jpg")).value("Headline").toString(), "Red barn");
    EXPECT_EQ(queue.count(), 7);
    alert->close();
    // Without this the next direct write would take up these records again and report them as
    // waiting from earlier writes.
    queue.clearQueue();
}

TEST_F(EndToEndTest, ImagesStillWaitingFromEarlierWritesFollowThisWritesOwn)
{
    UserDefaults::standard().setWriteMethodValue(0);
    MetadataQueue &queue = MetadataQueue::sharedQueue(MetadataQueue::WriteMethod::direct);
    // Left waiting by an earlier write of another window.
    const QString earlier = job.path("elsewhere/SH005_02.jpg");
    QDir().mkpath(job.path("elsewhere"));
    ASSERT_TRUE(TestEnv::writeJpeg(earlier));
    // Read-only, so this write fails for the image again and it is still waiting when the alert is
    // made.
    ASSERT_TRUE(QFile::setPermissions(earlier, QFile::ReadOwner | QFile::ReadGroup));
    auto waiting = ExifBridge::ExifImage::create(QUrl::fromLocalFile(earlier));
    waiting->setValue("XMP:Title", ExifBridge::FieldValue("old"));
    queue.enqueue({waiting});

    ViewController *view = openJob();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(dropFiles(view->imageDropTarget(), imagePaths()));
    ASSERT_TRUE(pressAndWait(view));
    QMessageBox *alert = waitForWriteAlert(view);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), "Metadata Partly Written");
    // The counts cover this window's images, A_01 and A_02. The older failure does not lower them
    // but still causes the alert.
    EXPECT_EQ(alert->text(), "Wrote 2 of 2 images.");
    EXPECT_EQ(alert->informativeText(), "Still waiting from earlier writes: SH005_02.jpg");
    EXPECT_EQ(queue.count(), 1);
    alert->close();
    queue.clearQueue();
}

TEST_F(EndToEndTest, ALongStandardErrorOfAFailedRunLeadsAndTheRestIsInTheDetails)
{
    ViewController *view = openJob();
    ASSERT_NE(view, nullptr);
    QStringList stderrLines;
    for (int i = 1; i <= 40; ++i)
        stderrLines.append(
            QString("Error: File not found - /shoot/a_rather_long_folder_name/IMG_%1.jpg").arg(i));
    const ExifBridge::MetadataError failed(
        ExifBridge::ExiftoolError::responseNotZero(1, false, stderrLines.join('\n') + '\n'));
    view->metadataWriteDidFinish(std::unexpected(MetadataQueue::Error(failed)));
    QMessageBox *alert = waitForWriteAlert(view);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), "Metadata Not Written");
    const QStringList shown = alert->text().split('\n');
    // Here the lines stand in text() itself, where a partial write puts them under its summary in
    // informativeText().
    ASSERT_EQ(shown.size(), 6) << alert->text().toStdString();
    EXPECT_EQ(shown[0], stderrLines[0]);
    EXPECT_EQ(shown[5], "and 35 more (see the details)");
    EXPECT_EQ(alert->detailedText(), stderrLines.join('\n'));
    EXPECT_LT(alert->sizeHint().height(), 600);
    alert->close();
}
