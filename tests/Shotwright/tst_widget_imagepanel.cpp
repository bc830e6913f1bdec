// The image data-source panel in its window, with the real exiftool reading the dropped images.

#include "Platform/paths.h"
#include "Shotwright/capturefolders/capturefoldercommand.h"
#include "Shotwright/csvpanel/csvdatasourceviewcontroller.h"
#include "Shotwright/imagepanel/imagedatasoucecontroller.h"
#include "Shotwright/mainwindow/destinationtextfield.h"
#include "Shotwright/mainwindow/viewcontroller.h"
#include "Shotwright/mappingsdoc.h"
#include "Shotwright/ruleeditor/ruleeditor.h"
#include "Shotwright/userdefaults.h"

#include "logcapture.h"
#include "mainwindowtesting.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace Shotwright;
using MatchingStyle = WrightKit::FileNameDataSource::MatchingStyle;

namespace {

// Answers the capture-folder panel with a fixed folder, at once.
struct FixedFolderPanel : CaptureFolderPanel
{
    QUrl folder;
    explicit FixedFolderPanel(QUrl folder)
        : folder(std::move(folder))
    {
    }
    // Calls the completion before returning, so an export triggered through this panel has run to
    // its end when trigger() returns. The capture-folder test relies on that and checks the log
    // and the disk without waiting.
    void begin(QWidget *, Completion completion) override { completion(QDialog::Accepted, folder); }
};

// Each test builds a MappingsDoc, then a ViewController on a raw pointer to it. Declare the
// document first, so that the view is destroyed before the document it points to.
class ImagePanelTest : public ::testing::Test
{
protected:
    // UserDefaults::standard() is shared by the whole process, so both values are set again here
    // instead of trusting what an earlier test left behind.
    void SetUp() override
    {
        UserDefaults::standard().setWriteMethodValue(1);
        UserDefaults::standard().setWarnOnHeaderMismatch(true);
    }
    // Both hooks outlive a test unless they are reset. The panel factory set in the capture-folder
    // test captures a local variable by reference, so leaving it installed would let a later
    // export read a variable that is gone.
    void TearDown() override
    {
        Platform::setExiftoolPathOverride({});
        CaptureFolderCommand::setPanelFactory({});
    }

    // A JPEG whose metadata has a description and keywords, as exiftool writes them.
    QString taggedJpeg(const QString &name, const QString &description)
    {
        // The base name matters to the callers: the import uses it as the row key, so "A_01.jpg"
        // becomes row "A_01".
        const QString path = job.path("reference/" + name);
        QDir().mkpath(job.path("reference"));
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns a QString.
        EXPECT_TRUE(TestEnv::writeJpeg(path));
        // Starts at -1, so a command that never reports an exit code fails the check below instead
        // of passing as 0.
        int exitCode = -1;
        // Writes a description and one keyword but no title. The import test needs that gap for
        // its mapping on "XMP:Title". Without -overwrite_original, exiftool would leave a backup
        // copy beside the image.
        TestEnv::runCommand(TestEnv::realExiftool(),
                            {"-overwrite_original", "-XMP-dc:Description=" + description,
                             "-XMP-dc:Subject=studio", path},
                            &exitCode);
        EXPECT_EQ(exitCode, 0);
        return path;
    }

    // An image-source package; `style` < 0 writes no "image.json".
    QString imagePackage(const QString &name, const QList<QPair<QString, QString>> &mappings,
                         int style)
    {
        const QString package =
            job.writePackage(name, mappings, QString(), {}, QString(), "imagesource");
        // A style of 4 stores {"selectedMatchStyle": 4}. With -1 the package has no settings file
        // at all, and the panel has to start from its default.
        if (style >= 0)
            job.writeFile(name + "/datasource/image.json",
                          QJsonDocument(QJsonObject{{"selectedMatchStyle", style}}).toJson());
        return package;
    }

    std::unique_ptr<ViewController> showWindow(MappingsDoc *doc)
    {
        auto view = std::make_unique<ViewController>(doc);
        view->resize(800, 640);
        view->show();
        return view;
    }

    // Gives null when the window shows another kind of panel, so tests assert on the result before
    // using it. The window replaces its panel when the source is switched, so don't keep the
    // pointer past a switch.
    static ImageDataSouceController *imagePanel(ViewController &view)
    {
        return dynamic_cast<ImageDataSouceController *>(view.datasourceView());
    }

    // Compares the object name, which holds the source identifier, not the text the user sees.
    // Gives null when no entry has that identifier.
    static QAction *menuItem(ViewController &view, const QString &identifier)
    {
        for (QAction *item : view.dataSourceMenu()->actions()) {
            if (item->objectName() == identifier)
                return item;
        }
        return nullptr;
    }

    // The result tells whether the drop was taken, not whether the import worked. exiftool runs
    // afterwards, so callers wait for rows, metadata or an alert before they check anything.
    static bool drop(ImageDataSouceController &panel, const QStringList &paths)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        mime.setUrls(urls);
        return panel.sourceImagesLabel()->performDrop(&mime);
    }

    // Searches from the top-level window down through all its children by object name, so an alert
    // is found wherever in the window it was parented.
    static QList<QMessageBox *> alerts(ViewController &view, const char *name)
    {
        return view.window()->findChildren<QMessageBox *>(name);
    }

    JobFixture job;
    TestEnv::LogCapture log;
};

} // namespace

TEST_F(ImagePanelTest, NewImageSourceDocumentBeginsWithPrefixAndSavesIt)
{
    auto doc = std::make_unique<MappingsDoc>();
    // Set before the window exists, so that the first panel the window builds is already the image
    // panel. Setting it directly on the document leaves the document unedited, as checked below.
    doc->setDatasource("imagesource");
    auto view = showWindow(doc.get());
    ImageDataSouceController *panel = imagePanel(*view);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->delegate(), view.get());
    EXPECT_EQ(panel->matchingStylePopUp()->currentText(), "begins with");
    EXPECT_EQ(panel->imageDataSource()->matchingStyle(), MatchingStyle::prefix);
    EXPECT_FALSE(panel->hasMetadata());
    EXPECT_EQ(view->ruleEditor()->numberOfRows(), 0);
    EXPECT_FALSE(doc->isDocumentEdited());

    QAction *imageItem = menuItem(*view, "imagesource");
    QAction *csvItem = menuItem(*view, "csvsource");
    ASSERT_NE(imageItem, nullptr);
    ASSERT_NE(csvItem, nullptr);
    // The check marks are brought up to date by validation, so the test calls it by hand instead
    // of opening the menu.
    view->validateUserInterfaceItem(imageItem);
    view->validateUserInterfaceItem(csvItem);
    EXPECT_TRUE(imageItem->isChecked());
    EXPECT_FALSE(csvItem->isChecked());

    // Builds the package in memory. The default style must be in it although the user chose
    // nothing, so the saved document doesn't depend on what the default is when it is read back.
    const auto package = doc->fileWrapperOfType(doc->fileType());
    ASSERT_TRUE(package);
    const auto folder = package->fileWrappers()->value("datasource").fileWrappers();
    ASSERT_TRUE(folder && folder->contains("image.json"));
    // Compares the exact bytes, so indentation, the final newline and any additional key count
    // too. Here 2 is the stored number for "begins with".
    EXPECT_EQ(*folder->value("image.json").regularFileContents(),
              QByteArray("{\n    \"selectedMatchStyle\": 2\n}\n"));
}

TEST_F(ImagePanelTest, StoredStyleIsRestoredWithoutMarkingTheDocumentEdited)
{
    // Style 4 is "ends with", which differs from the default of 2, so the checks below can't pass
    // on a panel that ignored the stored value.
    const QString package = imagePackage(
        "suffix.shotwright", {{"XMP:Description", "XMP:Title"}, {"XMP:Title", "XMP:Subject"}}, 4);
    auto doc = std::make_unique<MappingsDoc>();
    ASSERT_TRUE(doc->readFromPath(package));
    auto view = showWindow(doc.get());
    ImageDataSouceController *panel = imagePanel(*view);
    ASSERT_NE(panel, nullptr);

    EXPECT_EQ(panel->matchingStylePopUp()->currentText(), "ends with");
    EXPECT_EQ(panel->imageDataSource()->matchingStyle(), MatchingStyle::suffix);
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(doc->undoManager()->count(), 0);
    EXPECT_EQ(doc->currentCriteriaRows().size(), 2);
    // The document holds two mappings but the editor shows none: without imported images there are
    // no fields to build rows from. The mappings have to survive in the document until an import
    // comes.
    EXPECT_EQ(view->ruleEditor()->numberOfRows(), 0);
}

TEST_F(ImagePanelTest, UndecodableSettingsArePrintedAndKeepTheDefault)
{
    // In order: text that doesn't parse, a missing key, one past the last style, one below the
    // first, a string in place of a number, and a directory in place of a file. Valid styles run
    // from 0 to 4.
    const FileWrapper bad[] = {
        FileWrapper::regularFile("not json"),
        FileWrapper::regularFile("{}"),
        FileWrapper::regularFile(R"({"selectedMatchStyle": 5})"),
        FileWrapper::regularFile(R"({"selectedMatchStyle": -1})"),
        FileWrapper::regularFile(R"({"selectedMatchStyle": "3"})"),
        FileWrapper::directory(),
    };
    for (const FileWrapper &wrapper : bad) {
        // A directory wrapper has no file contents, so the trace falls back to a fixed word for
        // it.
        SCOPED_TRACE(wrapper.regularFileContents().value_or("directory").toStdString());
        ImageDataSouceController panel;
        // Cleared for each case, so that the count of 1 below belongs to this wrapper alone.
        log.clear();
        // The settings are loaded before the view is asked for, so the pop-up has to pick them up
        // when it is built. The "csv.json" entry belongs to the other panel and must not add a
        // second printed line.
        panel.load({{"image.json", wrapper}, {"csv.json", FileWrapper::regularFile("{}")}});
        panel.view();
        EXPECT_EQ(panel.settings(), ImageDatasourceSettings());
        EXPECT_EQ(panel.matchingStylePopUp()->currentText(), "begins with");
        EXPECT_EQ(log.printed().size(), 1);
    }
}

TEST_F(ImagePanelTest, ChoosingAStyleStoresItAndRevalidates)
{
    const QString package = imagePackage("style.shotwright", {}, -1);
    auto doc = std::make_unique<MappingsDoc>();
    ASSERT_TRUE(doc->readFromPath(package));
    auto view = showWindow(doc.get());
    ImageDataSouceController *panel = imagePanel(*view);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(drop(*panel, {taggedJpeg("A_01.jpg", "Red")}));
    ASSERT_TRUE(TestEnv::waitFor([panel] { return panel->hasMetadata(); }));
    // Lets work still queued behind the import finish, so the undo count taken next is settled.
    // The import may itself add steps, which is why the later checks compare against this count
    // and not against 0.
    QApplication::processEvents();
    const int undoSteps = doc->undoManager()->count();

    // Images named A_01_*: the button works while the style lets them match.
    QMimeData images;
    images.setUrls({QUrl::fromLocalFile(taggedJpeg("A_01_002.jpg", "x"))});
    // This is the window's own target, for the images to be written to. The panel's field used
    // above takes the images that serve as data source. "A_01_002" begins with the row key "A_01",
    // so the default style matches it.
    ASSERT_TRUE(view->imageDropTarget()->performDrop(&images));
    EXPECT_TRUE(view->actionButton()->isEnabled());

    QComboBox *style = panel->matchingStylePopUp();
    style->setFocus();
    // A key press acts as a user's choice would. Setting the index from code would not make the
    // combo box emit its activated signal. One step down from "begins with" is "matches".
    QTest::keyClick(style, Qt::Key_Down); // "matches"
    EXPECT_EQ(style->currentText(), "matches");
    EXPECT_EQ(panel->settings().selectedMatchStyle, MatchingStyle::regex);
    EXPECT_EQ(panel->imageDataSource()->matchingStyle(), MatchingStyle::regex);
    EXPECT_EQ(doc->undoManager()->count(), undoSteps + 1);
    EXPECT_TRUE(doc->isDocumentEdited());
    const QJsonObject stored =
        QJsonDocument::fromJson(
            *doc->datasourceWrappers().value("image.json").regularFileContents())
            .object();
    EXPECT_EQ(stored, QJsonObject({{"selectedMatchStyle", 3}}));

    // A tag outside the styles changes nothing.
    panel->selectMatchingStyle(5);
    // 5 is one past the last style and -1 is the index Qt uses for no selection. Neither may reach
    // the settings or add an undo step.
    panel->selectMatchingStyle(-1);
    EXPECT_EQ(panel->settings().selectedMatchStyle, MatchingStyle::regex);
    EXPECT_EQ(doc->undoManager()->count(), undoSteps + 1);
}

TEST_F(ImagePanelTest, ImportRebuildsTheRowsFromTheStoredMappings)
{
    // The images will have "XMP:Description" but no "XMP:Title". The first mapping therefore gets
    // a normal row and the second, row 1 counting from 0, gets a note about the missing field.
    const QString package = imagePackage(
        "import.shotwright", {{"XMP:Description", "XMP:Title"}, {"XMP:Title", "XMP:Subject"}}, 2);
    auto doc = std::make_unique<MappingsDoc>();
    ASSERT_TRUE(doc->readFromPath(package));
    auto view = showWindow(doc.get());
    ImageDataSouceController *panel = imagePanel(*view);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(view->ruleEditor()->numberOfRows(), 0);

    ASSERT_TRUE(drop(*panel, {taggedJpeg("A_01.jpg", "Red"), taggedJpeg("B_02.jpg", "Blue")}));
    EXPECT_EQ(panel->sourceImagesLabel()->text(), "2 selected files");
    // Waits for the rows and not just for metadata, since the rows are what the import leads to
    // last and what the checks below read.
    ASSERT_TRUE(TestEnv::waitFor([&] { return view->ruleEditor()->numberOfRows() == 2; }));

    EXPECT_EQ(panel->imageDataSource()->rowKeys(), (QStringList{"A_01", "B_02"}));
    EXPECT_TRUE(panel->imageDataSource()->fieldNames().contains("XMP:Description"));
    EXPECT_EQ(log.printedCount("Storing metadata for A_01. Metadata: "), 1);
    EXPECT_TRUE(alerts(*view, "imageImportErrorAlert").isEmpty());

    // The mapping on a field the images do not have stays, read-only, and nothing changed.
    EXPECT_EQ(view->ruleEditor()->rowNote(1), "the data source has no field \u201cXMP:Title\u201d");
    ASSERT_EQ(doc->currentCriteriaRows().size(), 2);
    EXPECT_EQ(doc->currentCriteriaRows().first().keyName(), "XMP:Description");
    EXPECT_FALSE(doc->isDocumentEdited());
}

TEST_F(ImagePanelTest, FailedImportIsPresentedAndChangesNothing)
{
    const QString package = imagePackage("fail.shotwright", {{"XMP:Description", "XMP:Title"}}, 2);
    auto doc = std::make_unique<MappingsDoc>();
    ASSERT_TRUE(doc->readFromPath(package));
    auto view = showWindow(doc.get());
    ImageDataSouceController *panel = imagePanel(*view);
    ASSERT_NE(panel, nullptr);
    // A first import that works gives the panel a row to lose. Without it, the later check that
    // nothing changed would prove little.
    ASSERT_TRUE(drop(*panel, {taggedJpeg("A_01.jpg", "Red")}));
    // The images bring the stored mapping's field: the rows show it and nothing changed.
    ASSERT_TRUE(TestEnv::waitFor([&] { return view->ruleEditor()->numberOfRows() == 1; }));
    EXPECT_FALSE(doc->isDocumentEdited());
    const int undoSteps = doc->undoManager()->count();
    const auto rows = doc->currentCriteriaRows();

    // The second image is tagged before the exiftool path is replaced, so the replacement bears on
    // the import alone.
    const QString second = taggedJpeg("B_02.jpg", "Blue");
    const QString missing = job.path("no-such-exiftool");
    Platform::setExiftoolPathOverride(missing);
    // The drop is still accepted although the tool doesn't exist. The failure shows up later, as
    // an alert on the window.
    ASSERT_TRUE(drop(*panel, {second}));
    ASSERT_TRUE(
        TestEnv::waitFor([&] { return !alerts(*view, "imageImportErrorAlert").isEmpty(); }));
    // One more pass after the alert, so that a late change to the rows or the undo stack would be
    // caught by the checks below.
    QApplication::processEvents();

    const auto shown = alerts(*view, "imageImportErrorAlert");
    ASSERT_EQ(shown.size(), 1);
    // The path may stand in either part of the message, so the two texts are joined before the
    // search.
    EXPECT_TRUE((shown.first()->text() + shown.first()->informativeText()).contains(missing))
        << shown.first()->text().toStdString();
    EXPECT_EQ(panel->imageDataSource()->rowKeys(), QStringList{"A_01"});
    EXPECT_EQ(doc->undoManager()->count(), undoSteps);
    EXPECT_EQ(doc->currentCriteriaRows(), rows);
    EXPECT_EQ(view->ruleEditor()->numberOfRows(), 1);
    shown.first()->close();
}

TEST_F(ImagePanelTest, LockedDocumentDisablesTheStyleButNotTheDropField)
{
    const QString package = imagePackage("locked.shotwright", {}, 2);
    auto doc = std::make_unique<MappingsDoc>();
    ASSERT_TRUE(doc->readFromPath(package));
    auto view = showWindow(doc.get());
    ImageDataSouceController *panel = imagePanel(*view);
    ASSERT_NE(panel, nullptr);

    // The style is stored in the document, so locking disables it. The source images are not a
    // document setting and can still be imported while it is locked.
    doc->toggleIsEditable();
    EXPECT_FALSE(panel->matchingStylePopUp()->isEnabled());
    EXPECT_TRUE(panel->sourceImagesLabel()->isEnabled());
    ASSERT_TRUE(drop(*panel, {taggedJpeg("A_01.jpg", "Red")}));
    EXPECT_TRUE(TestEnv::waitFor([panel] { return panel->hasMetadata(); }));
    doc->toggleIsEditable();
    EXPECT_TRUE(panel->matchingStylePopUp()->isEnabled());
}

TEST_F(ImagePanelTest, PanelReplacedDuringAnImportIgnoresItsResult)
{
    const QString package =
        imagePackage("switch.shotwright", {{"XMP:Description", "XMP:Title"}}, 2);
    auto doc = std::make_unique<MappingsDoc>();
    ASSERT_TRUE(doc->readFromPath(package));
    auto view = showWindow(doc.get());
    ImageDataSouceController *panel = imagePanel(*view);
    ASSERT_NE(panel, nullptr);
    // An open shotlist keeps the source alive after its panel has gone.
    const auto source = panel->imageDataSource();

    ASSERT_TRUE(drop(*panel, {taggedJpeg("A_01.jpg", "Red")}));
    // Triggered before the event loop runs again, so the import is still under way when its panel
    // is replaced. The local panel pointer must not be used after this line.
    menuItem(*view, "csvsource")->trigger();
    ASSERT_NE(dynamic_cast<CSVDataSourceViewController *>(view->datasourceView()), nullptr);
    // Taken after the switch, because switching the source is an undo step of its own.
    const int undoSteps = doc->undoManager()->count();
    // The source, kept alive by the local pointer, still gets its row, which shows that the import
    // did finish. The passes after it give a late notification the chance to reach the window.
    ASSERT_TRUE(TestEnv::waitFor([&] { return source->rowCount() == 1; }));
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();

    EXPECT_EQ(doc->undoManager()->count(), undoSteps);
    EXPECT_EQ(view->ruleEditor()->numberOfRows(), 0);
    EXPECT_EQ(doc->datasource(), "csvsource");
}

TEST_F(ImagePanelTest, CaptureFoldersFromTheWindowsImageSource)
{
    const QString package = imagePackage("folders.shotwright", {}, 2);
    auto doc = std::make_unique<MappingsDoc>();
    ASSERT_TRUE(doc->readFromPath(package));
    auto view = showWindow(doc.get());
    ImageDataSouceController *panel = imagePanel(*view);
    ASSERT_NE(panel, nullptr);
    const QString shoot = job.path("Shoot");
    QDir().mkpath(shoot);
    // The factory makes a new panel for each export. It holds the folder by reference, which is
    // sound while this test runs, and TearDown removes it.
    CaptureFolderCommand::setPanelFactory(
        [&] { return std::make_unique<FixedFolderPanel>(QUrl::fromLocalFile(shoot)); });
    ASSERT_NE(view->exportCaptureFoldersItem(), nullptr);

    // Before any import there are no shots.
    view->exportCaptureFoldersItem()->trigger();
    EXPECT_EQ(log.loggedCount("Creating 0 capture folders in " + shoot), 1);
    // With 0 shots the export still runs and logs its line, but it creates nothing.
    EXPECT_TRUE(QDir(shoot).isEmpty());

    // A file in the way of the second shot: the first gets its folder, the error is shown on
    // the window.
    ASSERT_TRUE(drop(*panel, {taggedJpeg("A_01.jpg", "Red"), taggedJpeg("B_02.jpg", "Blue"),
                              taggedJpeg("C_03.jpg", "Green")}));
    ASSERT_TRUE(TestEnv::waitFor([panel] { return panel->imageDataSource()->rowCount() == 3; }));
    job.writeFile("Shoot/B_02", "not a folder");
    view->exportCaptureFoldersItem()->trigger();

    // The count is the number of shots planned, logged even though not all folders get made. A_01
    // is created, B_02 fails because a file has that name, and C_03 is not attempted, so the
    // export stops at the first error.
    EXPECT_EQ(log.loggedCount("Creating 3 capture folders in " + shoot), 1);
    EXPECT_TRUE(QFileInfo(shoot + "/A_01").isDir());
    EXPECT_FALSE(QFileInfo::exists(shoot + "/C_03"));
    const auto shown = alerts(*view, "captureFolderErrorAlert");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first()->text().contains(shoot + "/B_02"))
        << shown.first()->text().toStdString();
    shown.first()->close();
}
