/*
 * Runs the main window on real documents, most of them read from packages written to a job folder,
 * and checks what a user's actions do to the panel, the rule rows, the undo stack and the stored
 * settings. A test opens a document, builds a view on it, acts through the path control, the menu
 * or the drop target, and reads the outcome from both view and document. The fixture replaces
 * process-wide hooks for printing, logging and CSV alerts and must put them back afterwards. Some
 * window changes wait for the event loop, so several checks come after processEvents(). The
 * document has to outlive its view.
 */
#include "Shotwright/appnotifications.h"
#include "Shotwright/csvpanel/csvdatasourceviewcontroller.h"
#include "Shotwright/csvpanel/pathcontrol.h"
#include "Shotwright/mainwindow/destinationtextfield.h"
#include "Shotwright/mainwindow/imagewarningviewcontroller.h"
#include "Shotwright/mainwindow/progressindicator.h"
#include "Shotwright/mainwindow/viewcontroller.h"
#include "Shotwright/mappingsdoc.h"
#include "Shotwright/ruleeditor/ruleeditor.h"
#include "Shotwright/userdefaults.h"
#include "WrightKit/shotlistcoordinator.h"

#include "Platform/log.h"
#include "mainwindowtesting.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QUndoStack>

#include <memory>

#include <gtest/gtest.h>

using namespace Shotwright;

namespace {

// Answers every alert of the window's CSV panels, so a test never waits on a modal dialog.
struct CountingAlerts : CSVPanelAlerts
{
    // Points at the fixture's counter. Each panel gets its own alerts object, but all of them add
    // to the same number, which must outlive the panels.
    int *shown;
    explicit CountingAlerts(int *shown)
        : shown(shown)
    {
    }
    // Answers yes, so a header mismatch would let the load go on. The count is then the one sign
    // that a question was asked.
    bool confirmHeaderMismatch(QWidget *) override
    {
        ++*shown;
        return true;
    }
    void presentLoadError(QWidget *, const QString &, const QString &) override { ++*shown; }
};

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::standard().setWriteMethodValue(1);
        UserDefaults::standard().setWarnOnHeaderMismatch(true);
        Platform::setPrintSink([this](const QString &line) { printed.append(line); });
        Platform::setSystemLogSink([this](const QString &line) { logged.append(line); });
        // The window builds its CSV panels itself, so their alerts can be swapped through this
        // factory alone. It has to be in place before a test opens a window.
        CSVDataSourceViewController::setAlertsFactory(
            [this] { return std::make_unique<CountingAlerts>(&alertsShown); });
        // Two rows under three headers. The tests take their expected row keys, field names and
        // row counts from this text.
        csv = job.writeFile("shots.csv", "Shot,Caption,Keywords\nA_01,Red,x\nA_02,Blue,y\n");
    }
    // The sinks and the factory capture the fixture. They are removed here, before it is
    // destroyed, so that a later message doesn't reach a dead object.
    void TearDown() override
    {
        Platform::setPrintSink({});
        Platform::setSystemLogSink({});
        CSVDataSourceViewController::setAlertsFactory({});
    }

    std::unique_ptr<MappingsDoc> openDocument(const QString &package)
    {
        auto doc = std::make_unique<MappingsDoc>();
        const auto read = doc->readFromPath(package);
        // The error is read only when the read failed. A failure is recorded and the document is
        // returned all the same, so the test goes on with an unread document.
        EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().failureReason.toStdString());
        return doc;
    }

    std::unique_ptr<ViewController> showWindow(MappingsDoc *doc)
    {
        auto view = std::make_unique<ViewController>(doc);
        view->resize(800, 640);
        view->show();
        return view;
    }

    // Gives null when the window shows a panel of another kind. Some tests rely on that to prove
    // that the source was switched.
    static CSVDataSourceViewController *csvPanel(ViewController &view)
    {
        return dynamic_cast<CSVDataSourceViewController *>(view.datasourceView());
    }

    static QAction *menuItem(ViewController &view, const QString &identifier)
    {
        for (QAction *item : view.dataSourceMenu()->actions()) {
            if (item->objectName() == identifier)
                return item;
        }
        return nullptr;
    }

    JobFixture job;
    QString csv;
    QStringList printed;
    QStringList logged;
    // googletest makes a new fixture for each test, so this starts at 0 every time. Inside a test
    // that loops over cases it keeps adding up.
    int alertsShown = 0;
};

// The caller owns the result. Passing get() of the temporary straight to performDrop() works
// because the temporary lives until the end of that full expression.
std::unique_ptr<QMimeData> urlDrag(const QList<QUrl> &urls)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls(urls);
    return mime;
}

} // namespace

TEST_F(MainWindowTest, OpeningNeverMarksEditedAndTheFirstChangeIsOneUndoStep)
{
    struct Case
    {
        const char *name;
        bool csvPresent;
    };
    for (const Case &c : {Case{"csv present", true}, Case{"csv gone", false}}) {
        SCOPED_TRACE(c.name);
        // "gone.csv" is never created, so the second case opens a document whose stored path leads
        // nowhere.
        const QString file = c.csvPresent ? csv : job.path("gone.csv");
        const QString package =
            job.writePackage(QString("%1.shotwright").arg(c.name),
                             {{"Caption", "XMP:Title"}, {"Keywords", "XMP:Subject"}}, file,
                             {"Shot", "Caption", "Keywords"}, "Shot");
        auto doc = openDocument(package);
        auto view = showWindow(doc.get());
        QApplication::processEvents();

        EXPECT_FALSE(view->firstLoad());
        EXPECT_FALSE(doc->isDocumentEdited());
        EXPECT_EQ(doc->undoManager()->count(), 0);
        EXPECT_EQ(doc->currentCriteriaRows().size(), 2);
        // Without the file there are no fields to build rows from, so the editor is empty, while
        // the document still holds both mappings, as the check above shows.
        EXPECT_EQ(view->ruleEditor()->numberOfRows(), c.csvPresent ? 2 : 0);
        EXPECT_EQ(csvPanel(*view)->hasMetadata(), c.csvPresent);
        EXPECT_EQ(csvPanel(*view)->settings().selectedHeader, QString("Shot"));

        // The user's first change: another matching style, or, with the file gone, the file
        // chosen again (a style alone changes no rows then, and the rows are not rewritten).
        if (c.csvPresent) {
            QComboBox *style = csvPanel(*view)->matchingStylePopUp();
            // Setting the index from code doesn't count as a user's choice in Qt, so the panel's
            // handler is called by hand on the next line.
            style->setCurrentIndex(style->findText("is equal to"));
            csvPanel(*view)->matchStyleSelect();
        } else {
            // The chosen file has the same headers as the ones stored in the package. Both
            // mappings find their field again and no mismatch question is asked.
            csvPanel(*view)->pathControl()->choose(QUrl::fromLocalFile(csv));
            EXPECT_EQ(view->ruleEditor()->numberOfRows(), 2);
        }
        EXPECT_EQ(doc->undoManager()->count(), 1);
        EXPECT_TRUE(doc->isDocumentEdited());
        EXPECT_EQ(doc->currentCriteriaRows().size(), 2);
        ASSERT_TRUE(doc->datasourceWrappers().contains("csv.json"));
        const QJsonObject stored =
            QJsonDocument::fromJson(
                *doc->datasourceWrappers().value("csv.json").regularFileContents())
                .object();
        // 1 is "is equal to", chosen in the first case. In the second case the style was not
        // touched and stays at the default 2, while the path has moved to the file just chosen.
        EXPECT_EQ(stored.value("selectedMatchStyle").toInt(), c.csvPresent ? 1 : 2);
        EXPECT_EQ(stored.value("currentURL").toString(), csv);
        // Covers both ways of opening: a missing file raises no alert when the document opens, and
        // choosing a file with matching headers asks nothing.
        EXPECT_EQ(alertsShown, 0);
    }
}

TEST_F(MainWindowTest, ImportingIntoAnOpenDocumentIsStoredAndRebuildsTheRows)
{
    const QString package = job.writePackage("empty.shotwright", {}, QString(), {}, QString());
    auto doc = openDocument(package);
    auto view = showWindow(doc.get());
    EXPECT_EQ(view->ruleEditor()->numberOfRows(), 0);
    EXPECT_FALSE(doc->isDocumentEdited());

    // The package has no mappings, so unlike a reload of stored rows this import creates a row.
    // That is a real change, and the document becomes edited.
    csvPanel(*view)->pathControl()->choose(QUrl::fromLocalFile(csv));

    // One row: the first field, the value as it is, the first destination tag.
    EXPECT_EQ(view->ruleEditor()->numberOfRows(), 1);
    EXPECT_TRUE(doc->isDocumentEdited());
    ASSERT_EQ(doc->currentCriteriaRows().size(), 1);
    EXPECT_EQ(doc->currentCriteriaRows().first().keyName(), "Shot");
    EXPECT_TRUE(doc->datasourceWrappers().contains("csv.json"));

    // A shotlist of this window sees its images and its panel's rows.
    QDir().mkpath(job.path("A_01"));
    ASSERT_TRUE(TestEnv::writeJpeg(job.path("A_01/A_01_002.jpg")));
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(job.path("A_01"))});
    ASSERT_TRUE(view->imageDropTarget()->performDrop(&drop));
    // The coordinator gets one request for each CSV row. "A_01_002" begins with "A_01", so the
    // first shot has an image, and nothing matches "A_02".
    const auto shots = view->makeShotlistCoordinator()->shotRequests();
    ASSERT_EQ(shots.size(), 2);
    EXPECT_EQ(shots.at(0).name, "A_01");
    EXPECT_TRUE(shots.at(0).hasImages());
    EXPECT_FALSE(shots.at(1).hasImages());
}

TEST_F(MainWindowTest, DataSourceSwitch)
{
    // Header "Caption" and style 0, "contains", both differ from what a new panel would choose, so
    // finding them again in the fresh panel proves that they came from the document.
    const QString package =
        job.writePackage("switch.shotwright", {{"Caption", "XMP:Title"}}, csv,
                         {"Shot", "Caption", "Keywords"}, "Caption", "csvsource", 0);
    auto doc = openDocument(package);
    auto view = showWindow(doc.get());
    DataSourcePresentable *first = view->datasourceView();
    ASSERT_NE(csvPanel(*view), nullptr);

    // Made by hand because the window's own menu can't be counted on to have an entry without an
    // identifier or with an unknown one.
    QAction csvItem(QStringLiteral("CSV File"));
    csvItem.setObjectName("csvsource");
    QAction noIdentifier(QStringLiteral("Nameless"));
    QAction bogus(QStringLiteral("Bogus"));
    bogus.setObjectName("bogus");
    for (QAction *item : {&csvItem, &noIdentifier, &bogus})
        item->setCheckable(true);

    view->setDatasource(&noIdentifier);
    EXPECT_TRUE(printed.contains("MenuItem must have an identifier"));
    view->setDatasource(&bogus);
    EXPECT_TRUE(printed.contains("bogus is an invalid source"));
    // Both refused items leave the very same panel object in place. A bad item must not tear down
    // the panel before it is found to be bad.
    EXPECT_EQ(view->datasourceView(), first);
    EXPECT_EQ(doc->datasource(), "csvsource");

    // The same kind again: a fresh panel that restores its settings from the document.
    view->setDatasource(&csvItem);
    ASSERT_NE(view->datasourceView(), nullptr);
    EXPECT_NE(view->datasourceView(), first);
    CSVDataSourceViewController *fresh = csvPanel(*view);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->delegate(), view.get());
    EXPECT_EQ(fresh->settings().selectedHeader, QString("Caption"));
    EXPECT_EQ(fresh->matchingStylePopUp()->currentText(), "contains");
    // The keys come from the "Caption" column and are sorted. The file has Red before Blue.
    EXPECT_EQ(fresh->csvDataSource()->rowKeys(), (QStringList{"Blue", "Red"}));
    EXPECT_EQ(fresh->view()->parentWidget(), static_cast<QWidget *>(view->dataSourceBox()));
    // Exactly one panel in the box: the replaced one has to be gone, not just hidden behind the
    // new one.
    EXPECT_EQ(view->dataSourceBox()->findChildren<CSVDataSourceViewController *>().size(), 1);

    // Check marks.
    EXPECT_TRUE(view->validateUserInterfaceItem(&csvItem));
    EXPECT_TRUE(csvItem.isChecked());
    QAction imageItem;
    imageItem.setCheckable(true);
    // Checked on purpose beforehand, so the test shows that validation clears a wrong mark as well
    // as setting the right one.
    imageItem.setChecked(true);
    imageItem.setObjectName("imagesource");
    EXPECT_TRUE(view->validateUserInterfaceItem(&imageItem));
    EXPECT_FALSE(imageItem.isChecked());
    ASSERT_NE(menuItem(*view, "csvsource"), nullptr);
}

// Switching the kind of source is a change of the document: one undo step, and undo brings the
// previous panel back with its settings.
TEST_F(MainWindowTest, DataSourceSwitchIsAnUndoableEdit)
{
    const QString package = job.writePackage("kind.shotwright", {{"Caption", "XMP:Title"}}, csv,
                                             {"Shot", "Caption", "Keywords"}, "Caption");
    auto doc = openDocument(package);
    auto view = showWindow(doc.get());
    ASSERT_FALSE(doc->isDocumentEdited());

    // Takes the window's real menu entry. The edit must go through the undo stack as one step,
    // since the undo below has to bring back both the kind and the settings.
    view->setDatasource(menuItem(*view, "imagesource"));
    QApplication::processEvents();
    EXPECT_EQ(doc->datasource(), "imagesource");
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_EQ(doc->undoManager()->count(), 1);
    EXPECT_EQ(csvPanel(*view), nullptr);

    doc->undoManager()->undo();
    QApplication::processEvents();
    EXPECT_EQ(doc->datasource(), "csvsource");
    // Undoing the single step returns the stack to its clean state, so rebuilding the CSV panel
    // must not push a step of its own. A push would also throw away the redo that is checked
    // below.
    EXPECT_FALSE(doc->isDocumentEdited());
    ASSERT_NE(csvPanel(*view), nullptr);
    EXPECT_EQ(csvPanel(*view)->settings().selectedHeader, QString("Caption"));
    EXPECT_TRUE(csvPanel(*view)->hasMetadata());
    EXPECT_EQ(view->ruleEditor()->numberOfRows(), 1);
    // Showing the panel again stored nothing new: redo is still there.
    EXPECT_TRUE(doc->undoManager()->canRedo());
    doc->undoManager()->redo();
    QApplication::processEvents();
    EXPECT_EQ(csvPanel(*view), nullptr);
}

// A stored CSV that is away (an unmounted disk) stays the document's file: a store keeps its
// path, a change of the panel's settings is an edit, and the file loads once it is back.
TEST_F(MainWindowTest, MissingCSVKeepsItsPathAcrossAStore)
{
    // The folder "away" doesn't exist yet. It is created further down, once the document has been
    // stored without it.
    const QString away = job.path("away/shots.csv");
    const QString package = job.writePackage("away.shotwright", {{"Caption", "XMP:Title"}}, away,
                                             {"Shot", "Caption", "Keywords"}, "Shot");
    auto doc = openDocument(package);
    auto view = showWindow(doc.get());
    CSVDataSourceViewController *panel = csvPanel(*view);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->hasMetadata());
    // The control goes on showing the stored address and marks it as missing. Clearing it would
    // lose the path at the next store.
    EXPECT_EQ(panel->pathControl()->url(), QUrl::fromLocalFile(away));
    EXPECT_TRUE(panel->pathControl()->showsMissing());

    QComboBox *style = panel->matchingStylePopUp();
    style->setCurrentIndex(style->findText("ends with"));
    panel->matchStyleSelect();
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_EQ(doc->undoManager()->count(), 1);
    // Reads the stored settings anew at each call, so both checks below look at what the document
    // holds now.
    const auto stored = [&] {
        return QJsonDocument::fromJson(
                   *doc->datasourceWrappers().value("csv.json").regularFileContents())
            .object();
    };
    EXPECT_EQ(stored().value("currentURL").toString(), away);
    // "ends with" is stored as 4, next to the untouched path. The change of style alone must not
    // drop the path or the one mapping.
    EXPECT_EQ(stored().value("selectedMatchStyle").toInt(), 4);
    EXPECT_EQ(doc->currentCriteriaRows().size(), 1);

    // Saved and reopened with the file back: it loads.
    ASSERT_TRUE(doc->saveToPath(package).has_value());
    // The panel and style pointers taken above die with this view and must not be used from here
    // on.
    view.reset();
    // QFile::copy doesn't create folders, so the folder has to exist first.
    QDir().mkpath(job.path("away"));
    ASSERT_TRUE(QFile::copy(csv, away));
    auto reopened = openDocument(package);
    auto again = showWindow(reopened.get());
    ASSERT_NE(csvPanel(*again), nullptr);
    EXPECT_TRUE(csvPanel(*again)->hasMetadata());
    EXPECT_FALSE(csvPanel(*again)->pathControl()->showsMissing());
    EXPECT_EQ(again->ruleEditor()->numberOfRows(), 1);
    EXPECT_FALSE(reopened->isDocumentEdited());
}

TEST_F(MainWindowTest, UnknownStoredSourceOpensWithTheCSVPanel)
{
    const QString package =
        job.writePackage("odd.shotwright", {}, QString(), {}, QString(), "spreadsheet");
    auto doc = openDocument(package);
    auto view = showWindow(doc.get());
    EXPECT_NE(csvPanel(*view), nullptr);
    // The document keeps the name it was read with. Falling back to the CSV panel is a matter of
    // display and must not rewrite the document or mark it edited.
    EXPECT_EQ(doc->datasource(), "spreadsheet");
    EXPECT_TRUE(printed.contains("spreadsheet is an invalid source"));
    QAction *item = menuItem(*view, "csvsource");
    ASSERT_NE(item, nullptr);
    view->validateUserInterfaceItem(item);
    // The mark follows the panel that is shown, not the stored name, which matches no menu entry.
    EXPECT_TRUE(item->isChecked());
    EXPECT_FALSE(doc->isDocumentEdited());
}

TEST_F(MainWindowTest, ImageStatusAndTheEnableRule)
{
    QDir().mkpath(job.path("imgs"));
    const QString jpg = job.path("imgs/A_01.jpg");
    const QString txt = job.path("imgs/notes.txt");
    ASSERT_TRUE(TestEnv::writeJpeg(jpg));
    job.writeFile("imgs/notes.txt", "x");
    // A header line without rows: the file loads and has fields but yields no shots. This is the
    // source for the case where images have nothing to match.
    const QString header = job.writeFile("header.csv", "Shot,Caption\n");

    struct Case
    {
        const char *name;
        QStringList images;
        bool sourceHasRows;
        // The write method as stored in the user defaults. The case names give the meaning: 0
        // writes directly, 1 writes sidecars, 2 goes through Capture One. 9 is unknown.
        qint64 method;
        bool enabled;
        bool warning;
    };
    // The button needs source rows and at least one usable image. A text file alone under method 0
    // leaves 0 usable images: disabled, with a warning. Under method 1 the same file is usable, so
    // the button is enabled and there is no warning. With a JPEG added under method 0 one image
    // remains: enabled, but still with a warning for the other.
    const Case cases[] = {
        {"no images", {}, true, 1, false, false},
        {"images, rows", {jpg}, true, 1, true, false},
        {"images, no rows", {jpg}, false, 1, false, false},
        {"only unwritable, direct", {txt}, true, 0, false, true},
        {"only unwritable, sidecars", {txt}, true, 1, true, false},
        {"only unwritable, Capture One", {txt}, true, 2, true, false},
        {"mixed, direct", {jpg, txt}, true, 0, true, true},
        {"mixed, unknown method", {jpg, txt}, true, 9, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the window is built, so each case starts with its method instead of testing
        // the reaction to a change.
        UserDefaults::standard().setWriteMethodValue(c.method);
        const QString package = job.writePackage(
            QString("%1.shotwright").arg(c.name), {}, c.sourceHasRows ? csv : header,
            c.sourceHasRows ? QStringList{"Shot", "Caption", "Keywords"}
                            : QStringList{"Shot", "Caption"},
            "Shot");
        auto doc = openDocument(package);
        auto view = showWindow(doc.get());
        QList<QUrl> urls;
        for (const QString &image : c.images)
            urls.append(QUrl::fromLocalFile(image));
        // An empty drag is refused, so the expected result is true just when the case has images.
        ASSERT_EQ(view->imageDropTarget()->performDrop(urlDrag(urls).get()), !urls.isEmpty());

        EXPECT_EQ(view->actionButton()->isEnabled(), c.enabled);
        // isVisibleTo() asks whether the widget would show if the view did, so the result doesn't
        // depend on whether the window really is on the screen.
        EXPECT_EQ(view->imageWarningButton()->isVisibleTo(view.get()), c.warning);
        EXPECT_EQ(view->imageDropNotice()->isVisibleTo(view.get()), urls.isEmpty());
        EXPECT_EQ(view->imageStatusButton()->isVisibleTo(view.get()), !urls.isEmpty());
        EXPECT_EQ(view->imageCountLabel()->isVisibleTo(view.get()), !urls.isEmpty());
        EXPECT_EQ(alertsShown, 0);
        if (!urls.isEmpty()) {
            EXPECT_EQ(view->imageCountLabel()->text(), QString("%1 Images").arg(urls.size()));
        }

        // The end of a write follows the same rule.
        view->setWorking(true);
        QApplication::processEvents();
        EXPECT_FALSE(view->actionButton()->isEnabled());
        view->setWorking(false);
        QApplication::processEvents();
        // Ending the work must run the rule again. Simply enabling the button would be wrong for
        // the cases where it was disabled to begin with.
        EXPECT_EQ(view->actionButton()->isEnabled(), c.enabled);
    }
}

TEST_F(MainWindowTest, WorkingStateShowsAtTheNextPass)
{
    auto doc = std::make_unique<MappingsDoc>();
    auto view = showWindow(doc.get());
    view->setWorking(true);
    // Right after the call the old text is still there, because the change of state waits for the
    // event loop. Code that reads the button must let a pass go by first, in both directions.
    EXPECT_EQ(view->actionButton()->text(), "&Assign Metadata");
    QApplication::processEvents();
    EXPECT_EQ(view->actionButton()->text(), "Working…");
    EXPECT_TRUE(view->progressIndicator()->isAnimating());
    EXPECT_FALSE(view->actionButton()->isEnabled());
    view->setWorking(false);
    QApplication::processEvents();
    EXPECT_EQ(view->actionButton()->text(), "&Assign Metadata");
    EXPECT_FALSE(view->progressIndicator()->isAnimating());
}

TEST_F(MainWindowTest, DropsTakeLocalFilesOnlyAndNeverDescend)
{
    auto doc = std::make_unique<MappingsDoc>();
    auto view = showWindow(doc.get());
    QDir().mkpath(job.path("shoot/sub"));
    QDir().mkpath(job.path("shoot/CaptureOne"));
    ASSERT_TRUE(TestEnv::writeJpeg(job.path("shoot/a.jpg")));
    ASSERT_TRUE(TestEnv::writeJpeg(job.path("shoot/sub/b.jpg")));
    // Turned on to show that a drop ignores this setting. It must also still be on afterwards, as
    // checked below.
    view->provider().setRecursive(true);

    // Nothing local: refused, nothing changes.
    EXPECT_FALSE(view->imageDropTarget()->performDrop(
        urlDrag({QUrl("https://example.invalid/a.jpg")}).get()));
    QMimeData text;
    text.setText("a.jpg");
    EXPECT_FALSE(view->imageDropTarget()->performDrop(&text));
    EXPECT_TRUE(view->provider().urls().isEmpty());

    // A mixed drop keeps its local part; folders are listed without subfolders.
    ASSERT_TRUE(view->imageDropTarget()->performDrop(
        urlDrag({QUrl("https://example.invalid/x.jpg"), QUrl::fromLocalFile(job.path("shoot")),
                 QUrl::fromLocalFile(job.path("shoot/CaptureOne"))})
            .get()));
    // "a.jpg" comes from listing the shoot folder, and "sub/b.jpg" is left out. The CaptureOne
    // folder is an entry in its own right and appears once, though it was dropped by itself and
    // also lies inside the shoot folder.
    EXPECT_EQ(view->provider().urls(),
              (QList<QUrl>{QUrl::fromLocalFile(job.path("shoot/a.jpg")),
                           QUrl::fromLocalFile(job.path("shoot/CaptureOne"))}));
    EXPECT_TRUE(view->provider().recursive());
    // Counts the entries in the list, so the CaptureOne folder counts as one image here.
    EXPECT_EQ(view->imageCountLabel()->text(), "2 Images");

    // Hidden and shown again, the window keeps its panel and its images.
    DataSourcePresentable *panel = view->datasourceView();
    view->hide();
    view->show();
    EXPECT_EQ(view->datasourceView(), panel);
    EXPECT_EQ(view->provider().urls().size(), 2);

    // A drop of a folder without images empties the list again.
    QDir().mkpath(job.path("empty"));
    // The drop is accepted because the folder is local, though it holds no images. A drop replaces
    // the list instead of adding to it, so the two earlier entries go.
    ASSERT_TRUE(view->imageDropTarget()->performDrop(
        urlDrag({QUrl::fromLocalFile(job.path("empty"))}).get()));
    EXPECT_TRUE(view->provider().urls().isEmpty());
    EXPECT_TRUE(view->imageDropNotice()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->actionButton()->isEnabled());
}

TEST_F(MainWindowTest, OpenPanelCompletion)
{
    QDir().mkpath(job.path("shoot/sub"));
    QDir().mkpath(job.path("CaptureOne"));
    ASSERT_TRUE(TestEnv::writeJpeg(job.path("shoot/a.jpg")));
    ASSERT_TRUE(TestEnv::writeJpeg(job.path("shoot/sub/b.jpg")));
    const QUrl shoot = QUrl::fromLocalFile(job.path("shoot"));

    struct Case
    {
        const char *name;
        int response;
        QList<QUrl> chosen;
        bool subfolders;
        QStringList expected;
        bool completed;
    };
    // A cancelled panel keeps the old list and doesn't call the completion. An accepted one
    // replaces the list, so "keep.jpg" is gone in the other three cases. The CaptureOne folder
    // stays a single entry even with subfolders on.
    const Case cases[] = {
        {"cancelled", QDialog::Rejected, {shoot}, false, {"keep.jpg"}, false},
        {"folder, flat", QDialog::Accepted, {shoot}, false, {"a.jpg"}, true},
        {"folder, with subfolders", QDialog::Accepted, {shoot}, true, {"a.jpg", "b.jpg"}, true},
        {"CaptureOne folder",
         QDialog::Accepted,
         {QUrl::fromLocalFile(job.path("CaptureOne"))},
         true,
         {"CaptureOne"},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new provider for each case, starting with one entry and subfolders off, so that both a
        // kept and a replaced value can be seen.
        WrightKit::URLImageProvider provider({QUrl::fromLocalFile(job.path("keep.jpg"))}, false);
        bool completed = false;
        // Called without a window or a dialog. The completion is expected to have run by the time
        // the call returns, since the flag is read right after it.
        ViewController::openPanelDidEnd(c.response, c.chosen, c.subfolders, provider,
                                        [&] { completed = true; });
        QStringList names;
        for (const QUrl &url : provider.urls())
            names.append(QFileInfo(url.toLocalFile()).fileName());
        // Sorted, so the comparison doesn't depend on the order in which the folders are listed.
        names.sort();
        EXPECT_EQ(names, c.expected);
        EXPECT_EQ(completed, c.completed);
        if (c.completed) {
            EXPECT_EQ(provider.recursive(), c.subfolders);
        }
    }
    EXPECT_TRUE(printed.contains("Opening 1 images"));
}

TEST_F(MainWindowTest, WriteMethodChangeRevalidatesAndChangesNoDocument)
{
    const QString package = job.writePackage("method.shotwright", {{"Caption", "XMP:Title"}}, csv,
                                             {"Shot", "Caption", "Keywords"}, "Shot");
    auto doc = openDocument(package);
    auto view = showWindow(doc.get());
    job.writeFile("notes.txt", "x");
    ASSERT_TRUE(view->imageDropTarget()->performDrop(
        urlDrag({QUrl::fromLocalFile(job.path("notes.txt"))}).get()));
    // Under method 1, set in SetUp, a text file counts as usable. This is the state that the
    // change of method has to overturn.
    EXPECT_TRUE(view->actionButton()->isEnabled());
    // Created after the window is set up and the images are dropped, so the posts from that are
    // not counted.
    QSignalSpy posted(&AppNotifications::shared(), &AppNotifications::dataSourceChanged);

    // The window reacts within this call. No event loop pass comes before the checks below.
    UserDefaults::standard().setWriteMethodValue(0);

    EXPECT_FALSE(view->actionButton()->isEnabled());
    EXPECT_TRUE(view->imageWarningButton()->isVisibleTo(view.get()));
    ASSERT_TRUE(view->validatedImages().has_value());
    EXPECT_EQ(view->validatedImages()->invalidCount, 1);
    ASSERT_EQ(posted.count(), 1);
    // The post carries the view as its sender. That lets a window tell its own posts from those of
    // others, which the posts with a stranger below depend on.
    EXPECT_EQ(posted.at(0).at(0).value<QObject *>(), view.get());
    // The window stores on the post, but nothing of the document changed: it stays unedited,
    // so Quit has nothing to ask about it.
    EXPECT_EQ(doc->undoManager()->count(), 0);
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(doc->currentCriteriaRows().size(), 1);

    // Another window's post is not this window's business.
    QObject stranger;
    AppNotifications::shared().postDataSourceChanged(&stranger);
    AppNotifications::shared().postCriteriaChanged(&stranger);
    EXPECT_EQ(doc->undoManager()->count(), 0);

    // The warning view shows the validator's message.
    view->imageWarningButton()->click();
    auto warnings = view->findChildren<ImageWarningViewController *>();
    ASSERT_EQ(warnings.size(), 1);
    // The number is the validator's count of unusable images, here the one text file.
    EXPECT_EQ(warnings.first()->warningTextField()->text(),
              "Exiftool can't write to 1 of the selected images. They will be ignored.");
    warnings.first()->close();
}

TEST_F(MainWindowTest, DropFieldCountsLocalFilesAndRefusesWhileDisabled)
{
    DestinationTextField field;
    QSignalSpy dropped(&field, &DestinationTextField::urlsDropped);
    const QList<QUrl> three = {QUrl::fromLocalFile(job.path("a.jpg")),
                               QUrl::fromLocalFile(job.path("b.jpg")),
                               QUrl::fromLocalFile(job.path("c.jpg"))};

    field.setEnabled(false);
    // Kept in a variable because the drag event below holds a plain pointer to the data, and the
    // same data is dropped again once the field is enabled.
    const auto drag = urlDrag(three);
    EXPECT_FALSE(field.performDrop(drag.get()));
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
    // The refusal is tested on both routes, the direct call above and a drag event sent as the
    // system would send it.
    QApplication::sendEvent(&field, &enter);
    EXPECT_FALSE(enter.isAccepted());

    field.setEnabled(true);
    const auto remote = urlDrag({QUrl("https://example.invalid/a.jpg")});
    EXPECT_FALSE(field.performDrop(remote.get()));
    // Neither the drop while disabled nor the drop of a remote address may emit the signal, so a
    // listener hears of accepted drops alone.
    EXPECT_EQ(dropped.count(), 0);

    EXPECT_TRUE(field.performDrop(drag.get()));
    EXPECT_EQ(field.text(), "3 selected files");
    EXPECT_EQ(field.urls(), three);
    // Three files give one signal for the whole drop, and the field keeps them in the order they
    // were dropped.
    EXPECT_EQ(dropped.count(), 1);
}
