// How the windows sit on a desktop: sizes, empty states, dialogs and alerts.

#include "Shotwright/appdelegate.h"
#include "Shotwright/appinfo.h"
#include "Shotwright/csvpanel/csvdatasourceviewcontroller.h"
#include "Shotwright/documentcontroller.h"
#include "Shotwright/documentwindow.h"
#include "Shotwright/elidingcombobox.h"
#include "Shotwright/erroralert.h"
#include "Shotwright/feedback/contactform.h"
#include "Shotwright/filedialogs.h"
#include "Shotwright/mainwindow/destinationview.h"
#include "Shotwright/mainwindow/imageopenpanel.h"
#include "Shotwright/mainwindow/imagevalidator.h"
#include "Shotwright/mainwindow/imagewarningviewcontroller.h"
#include "Shotwright/mainwindow/viewcontroller.h"
#include "Shotwright/mappingsdoc.h"
#include "Shotwright/preferences/generalpreferenceviewcontroller.h"
#include "Shotwright/preferences/preferenceswindowcontroller.h"
#include "Shotwright/preferences/softwareupdater.h"
#include "Shotwright/preferences/updatesviewcontroller.h"
#include "Shotwright/ruleeditor/ruleeditor.h"
#include "Shotwright/shotlist/shotlistviewcontroller.h"
#include "Shotwright/userdefaults.h"

#include "Platform/log.h"
#include "mainwindowtesting.h"
#include "testenv.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardItemModel>
#include <QStyle>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace Shotwright;

namespace {

// Answers the CSV panel's alerts, so no test waits on a modal dialog.
struct SilentAlerts : CSVPanelAlerts
{
    // Both overrides return at once. The header question is answered with yes, and a load error is
    // dropped without a word, so a test has to check the loaded document itself.
    bool confirmHeaderMismatch(QWidget *) override { return true; }
    void presentLoadError(QWidget *, const QString &, const QString &) override {}
};

// Builds one row in the form that mapping.json stores, with the mappers nested inside "actions". A
// row without mappers still gets an empty array there rather than a missing key.
QJsonObject mapping(const QString &key, const QString &tag, const QJsonArray &mappers = {})
{
    return {{"keyName", key}, {"destTag", tag}, {"actions", QJsonObject{{"mappers", mappers}}}};
}

class DesktopWindowTest : public ::testing::Test
{
protected:
    // The sinks and the alerts factory belong to the whole process, not to a window, so they are
    // installed before any document or view is made and taken out again in TearDown.
    void SetUp() override
    {
        // The shared defaults outlive each test, so the value is set here every time instead of
        // relying on what an earlier test left.
        UserDefaults::standard().setWriteMethodValue(1);
        Platform::setPrintSink([](const QString &) {});
        Platform::setSystemLogSink([](const QString &) {});
        CSVDataSourceViewController::setAlertsFactory(
            [] { return std::make_unique<SilentAlerts>(); });
        // The quotes keep "a, b" together as one Keywords cell. Without them the comma would split
        // it and move Ann out of the Photographer column.
        csv = job.writeFile("shots.csv", "Shot,Caption,Keywords,Photographer\n"
                                         "A_01,Red barn,\"a, b\",Ann\nA_02,Blue sky,c,Bo\n");
    }
    void TearDown() override
    {
        Platform::setPrintSink({});
        Platform::setSystemLogSink({});
        CSVDataSourceViewController::setAlertsFactory({});
    }

    // A package over the CSV whose rows are `rows`; without `withCsv` its CSV was never chosen.
    QString writePackage(const QString &name, const QJsonArray &rows, bool withCsv = true)
    {
        const QString package =
            job.writePackage(name, {}, withCsv ? csv : QString(),
                             {"Shot", "Caption", "Keywords", "Photographer"}, "Shot");
        const QJsonObject doc{
            {"version", 2}, {"mappings", rows}, {"isEditable", true}, {"datasource", "csvsource"}};
        // Written after the package, so that these rows, with their mappers, are the ones the
        // document reads. An empty `rows` gives a document with a data source but no mappings.
        job.writeFile(name + "/mapping.json", QJsonDocument(doc).toJson());
        return package;
    }

    // A failed read is recorded with EXPECT and the document is returned all the same, so the
    // calling test goes on and may report further failures that follow from the first.
    std::unique_ptr<MappingsDoc> openDocument(const QString &package)
    {
        auto doc = std::make_unique<MappingsDoc>();
        EXPECT_TRUE(doc->readFromPath(package).has_value());
        return doc;
    }

    // Events are processed after show() so that pending layout work is done before a test reads
    // sizes or positions. The view gets a bare pointer: callers declare the document first, so
    // that it is destroyed after the view.
    std::unique_ptr<ViewController> showWindow(MappingsDoc *doc)
    {
        auto view = std::make_unique<ViewController>(doc);
        view->show();
        QApplication::processEvents();
        return view;
    }

    JobFixture job;
    // Path of the CSV that writePackage stores in a package. A test may point it at another file
    // before it builds its package.
    QString csv;
};

} // namespace

TEST_F(DesktopWindowTest, TheMinimumSizeKeepsEveryRowsButtonsReachable)
{
    // Wide rows (a mapper adds its controls) and more rows than the editor shows at once.
    QJsonArray rows{
        mapping("Keywords", "XMP:Subject",
                {QJsonObject{{"type", "array"}, {"attributes", QJsonObject{{"delimiter", ", "}}}}}),
        mapping("Photographer", "XMP:Creator",
                {QJsonObject{{"type", "stringCase"},
                             {"attributes", QJsonObject{{"transformation", "uppercase"}}}}}),
    };
    // Together with the two mapper rows above this makes the 10 rows expected below.
    for (int i = 0; i < 8; ++i)
        rows.append(mapping("Caption", "XMP:Description"));
    auto doc = openDocument(writePackage("Wide.shotwright", rows));
    auto view = showWindow(doc.get());
    // The count must be certain before going on: the button loop runs up to numberOfRows(), so an
    // empty editor would pass it without checking anything.
    ASSERT_EQ(view->ruleEditor()->numberOfRows(), 10);

    view->resize(view->minimumSizeHint());
    QApplication::processEvents();
    // Checks that the window really took the small size. If something held it larger, the checks
    // that follow would say nothing about the minimum.
    ASSERT_EQ(view->size(), view->minimumSizeHint());
    auto *scroll = view->ruleEditor()->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "rows wider than the window";
    for (int row = 0; row < view->ruleEditor()->numberOfRows(); ++row) {
        SCOPED_TRACE(row);
        for (QWidget *button :
             {view->ruleEditor()->removeButton(row), view->ruleEditor()->addButton(row)}) {
            ASSERT_NE(button, nullptr);
            // Vertical scrolling is allowed, so each row is brought into view first. The margins
            // of 0 ask for no more than the button itself. Sideways scrolling is already ruled out
            // by the scroll bar's maximum of 0.
            scroll->ensureWidgetVisible(button, 0, 0);
            // The button's position is relative to its own parent, so its corner is mapped into
            // the viewport's coordinates. contains() then asks for the whole button, not just a
            // part of it.
            const QRect inViewport(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport)) << inViewport.x();
        }
    }

    // Height the window gains goes to the rows; the drop area keeps its own.
    const int dropHeight = view->imageDropTarget()->height();
    // Both heights are taken at the minimum size, as the base for the growth check. If the window
    // gains 200 pixels, the editor must gain exactly 200 and the drop area none.
    const int editorHeight = view->ruleEditor()->height();
    view->resize(view->width(), view->height() + 200);
    QApplication::processEvents();
    EXPECT_EQ(view->imageDropTarget()->height(), dropHeight);
    EXPECT_EQ(view->ruleEditor()->height(), editorHeight + 200);
}

TEST_F(DesktopWindowTest, ColumnsLineUpAndTextsShortenOnlyWhereTheyDoNotFit)
{
    const QString header = "Photographer and second shooter of the day (credit line)";
    // Replaces the fixture's CSV with one whose last column has a very long name. The package
    // built next must list the same header, or its stored columns would differ from the file.
    csv = job.writeFile("long.csv",
                        ("Shot,Caption,Keywords," + header + "\nA_01,Red,x,Ann\n").toUtf8());
    const QString package = job.writePackage("Long.shotwright", {}, csv,
                                             {"Shot", "Caption", "Keywords", header}, "Shot");
    // Each row has its part: row 0 holds the long header, row 1 a mapper with a delimiter field,
    // row 2 is the one that grows later, and row 3 is the one whose note is checked.
    const QJsonArray rows{
        mapping(header, "XMP:Creator"),
        mapping("Keywords", "XMP:Subject",
                {QJsonObject{{"type", "array"}, {"attributes", QJsonObject{{"delimiter", ", "}}}}}),
        mapping("Caption", "XMP:Description"),
        mapping("Caption", "XMP:Headline"),
    };
    job.writeFile("Long.shotwright/mapping.json",
                  QJsonDocument(QJsonObject{{"version", 2},
                                            {"mappings", rows},
                                            {"isEditable", true},
                                            {"datasource", "csvsource"}})
                      .toJson());
    auto doc = openDocument(package);
    auto view = showWindow(doc.get());
    RuleEditor *editor = view->ruleEditor();
    ASSERT_EQ(editor->numberOfRows(), 4);
    auto *scroll = editor->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // Finds a row's note by the start of its tooltip and by its parent, which it shares with the
    // row's first control. The text on screen is returned, so a shortened note would differ from
    // rowNote(). Without a visible match the result is an empty string.
    const auto shownNote = [editor](int row) {
        for (QLabel *label : editor->findChildren<QLabel *>()) {
            if (label->isVisible() && label->toolTip().startsWith("Only the first row") &&
                label->parentWidget() == editor->control(row, 0)->parentWidget())
                return label->text();
        }
        return QString();
    };
    // The width of an M in the editor's font serves as the unit, so the limit for the delimiter
    // field follows the font instead of a fixed number of pixels.
    const int em = editor->fontMetrics().horizontalAdvance(u'M');

    // The order matters: the last pass leaves the window at 1240, and the check after the loop
    // that the long header fits depends on that width.
    for (const int width : {853, 1000, 1240}) {
        SCOPED_TRACE(width);
        view->resize(width, view->height());
        QApplication::processEvents();
        // One width per column of controls, whatever each row holds.
        for (int level = 0; level < 2; ++level) {
            // Row 0 is the reference, so the comparison starts at row 1. Only levels 0 and 1 are
            // compared, as further controls depend on the row's mapper.
            for (int row = 1; row < editor->numberOfRows(); ++row)
                EXPECT_EQ(editor->control(row, level)->width(), editor->control(0, level)->width())
                    << "level " << level << ", row " << row;
        }
        // The note shows whole: the row has the room.
        EXPECT_EQ(shownNote(3), editor->rowNote(3));
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
        // The delimiter field stays usable.
        auto *delimiter = qobject_cast<QLineEdit *>(editor->control(1, 3));
        ASSERT_NE(delimiter, nullptr);
        // Six M widths at least: with an M of 12 pixels the field must be 72 or wider.
        EXPECT_GE(delimiter->width(), em * 6);
        auto *field = qobject_cast<QComboBox *>(editor->control(0, 0));
        ASSERT_NE(field, nullptr);
        // The full header is in the tooltip at every width, so it can still be read when the box
        // shows it shortened.
        EXPECT_EQ(field->toolTip(), header);
    }
    // Where the long header has room it shows whole; where not, it gives way first.
    EXPECT_GE(editor->control(0, 0)->width(), editor->control(0, 0)->sizeHint().width());
    view->resize(853, view->height());
    QApplication::processEvents();
    // At 853 the first column is narrower than it would like to be, while the tag column, checked
    // below, still has its full preferred width. This is what shows which of the two gives way.
    EXPECT_LT(editor->control(0, 0)->width(), editor->control(0, 0)->sizeHint().width());
    auto *elided = dynamic_cast<ElidingComboBox *>(editor->control(0, 0));
    ASSERT_NE(elided, nullptr);
    EXPECT_TRUE(elided->isElided());
    EXPECT_GE(editor->control(0, 1)->width(), editor->control(0, 1)->sizeHint().width());

    // A row that grows does not widen the window; its buttons stay in sight.
    const int before = view->width();
    auto *mapper = qobject_cast<QComboBox *>(editor->control(2, 1));
    ASSERT_NE(mapper, nullptr);
    // The text has to match the entry letter for letter. findText() gives -1 when there is none,
    // and the assertion stops the test before that index is selected.
    const int replace = mapper->findText("replace occurences");
    ASSERT_GE(replace, 0);
    mapper->setCurrentIndex(replace);
    // Qt emits activated() only when a user picks an entry, not when code calls setCurrentIndex().
    // It is emitted by hand so that the editor reacts as to a real choice.
    emit mapper->activated(replace);
    QApplication::processEvents();
    // Proves that the new mapper did add controls to the row. Otherwise an unchanged window width
    // would mean nothing.
    ASSERT_GT(editor->criteria(2).size(), 4);
    EXPECT_EQ(view->width(), before);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    QWidget *add = editor->addButton(2);
    const QRect inViewport(add->mapTo(scroll->viewport(), QPoint(0, 0)), add->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport)) << inViewport.x();
    // Undo takes the change back through the document, and the window must keep its width in that
    // direction too.
    doc->undoManager()->undo();
    QApplication::processEvents();
    EXPECT_EQ(view->width(), before);
}

// Two documents without mappings are compared, one without a data source and one with. The plus is
// shown disabled in the first, with a tooltip that gives the reason, and enabled in the second.
TEST_F(DesktopWindowTest, TheEmptyEditorsPlusWaitsForADataSource)
{
    MappingsDoc fresh;
    auto view = showWindow(&fresh);
    QWidget *plus = view->ruleEditor()->emptyRowHint();
    ASSERT_TRUE(plus->isVisible());
    EXPECT_FALSE(plus->isEnabled());
    EXPECT_TRUE(plus->toolTip().startsWith("Choose a data source first"))
        << plus->toolTip().toStdString();

    // No rows are stored, but the CSV is set, so the data source is what makes the difference to
    // the first window.
    auto doc = openDocument(writePackage("Job.shotwright", {}));
    auto loaded = showWindow(doc.get());
    EXPECT_TRUE(loaded->ruleEditor()->emptyRowHint()->isEnabled());
}

TEST_F(DesktopWindowTest, AnEmptyMappingsAreaSaysWhatToDo)
{
    // A new document: nothing stored, no data source.
    MappingsDoc fresh;
    auto view = showWindow(&fresh);
    EXPECT_TRUE(view->mappingsNotice()->isVisible());
    // Wrapped at the minimum size, the text still leaves the editor whole.
    view->resize(view->minimumSizeHint());
    QApplication::processEvents();
    const QWidget *section = view->ruleEditor()->parentWidget();
    // geometry() is already in the parent's coordinates, so it can be compared with the parent's
    // rect() without mapping. An editor pushed out or cut off by the wrapped notice would fail
    // here.
    EXPECT_TRUE(section->rect().contains(view->ruleEditor()->geometry()));
    EXPECT_TRUE(view->mappingsNotice()->text().contains("choose a CSV file"))
        << view->mappingsNotice()->text().toStdString();

    // Stored rows whose CSV was never chosen (as older documents are).
    const QJsonArray three{mapping("Caption", "XMP:Description"),
                           mapping("Keywords", "XMP:Subject"),
                           mapping("Photographer", "XMP:Creator")};
    // Passing false leaves the CSV path empty, while the columns and the three rows are stored as
    // usual.
    auto stored = openDocument(writePackage("Stored.shotwright", three, false));
    auto storedView = showWindow(stored.get());
    EXPECT_EQ(storedView->ruleEditor()->numberOfRows(), 0);
    EXPECT_TRUE(storedView->mappingsNotice()->isVisible());
    // The 3 counts the rows stored in the document, as the editor itself shows 0 at this point.
    EXPECT_EQ(
        storedView->mappingsNotice()->text(),
        "This document\u2019s 3 mappings are stored and appear once the data source is loaded.");

    // Once the data source is loaded the rows say it all.
    auto loaded = openDocument(writePackage("Loaded.shotwright", three));
    auto loadedView = showWindow(loaded.get());
    EXPECT_EQ(loadedView->ruleEditor()->numberOfRows(), 3);
    EXPECT_FALSE(loadedView->mappingsNotice()->isVisible());
    // Showing a document whose rows cannot appear yet must not mark it as changed, though the
    // editor is empty while the document holds three mappings.
    EXPECT_FALSE(stored->isDocumentEdited());
}

TEST_F(DesktopWindowTest, TheIgnoredImagesAreListedWithTheirReasons)
{
    const QString jpeg = job.path("a.jpg"); // no such file: judged by its extension, and kept
    const QString text = job.writeFile("notes.txt", "x");
    // Has the same extension as notes.txt but is never created. It is reported as missing and not
    // as a wrong type, so for such a file the missing reason wins.
    const QString gone = job.path("gone.txt");
    const ValidatedImages checked = ImageValidator::validate(
        {QUrl::fromLocalFile(jpeg), QUrl::fromLocalFile(text), QUrl::fromLocalFile(gone)}, 0);
    // Three files go in and two are refused. The list keeps the order of the input, which is why
    // index 0 is notes.txt and index 1 is gone.txt.
    ASSERT_EQ(checked.invalidCount, 2);
    ASSERT_EQ(checked.ignoredImages.size(), 2);
    EXPECT_EQ(checked.ignoredImages[0].url, QUrl::fromLocalFile(text));
    EXPECT_EQ(checked.ignoredImages[0].reason, IgnoredImage::Reason::notWritableType);
    EXPECT_EQ(checked.ignoredImages[1].url, QUrl::fromLocalFile(gone));
    EXPECT_EQ(checked.ignoredImages[1].reason, IgnoredImage::Reason::missing);
    // The same text file that is listed when the second argument is 0 is not listed when it is 1.
    EXPECT_TRUE(ImageValidator::validate({QUrl::fromLocalFile(text)}, 1).ignoredImages.isEmpty());

    ImageWarningViewController warning;
    // Both members are filled in before show(), and the list is read only after it.
    warning.warningText = checked.message;
    warning.ignoredImages = checked.ignoredImages;
    warning.show();
    ASSERT_EQ(warning.ignoredImagesList()->count(), 2);
    EXPECT_EQ(warning.ignoredImagesList()->item(0)->text(),
              "notes.txt \u2014 not a type exiftool can write");
    EXPECT_EQ(warning.ignoredImagesList()->item(1)->text(), "gone.txt \u2014 missing");
    // The entry's text has only the file name, so the tooltip carries the full path to tell apart
    // files of the same name.
    EXPECT_EQ(warning.ignoredImagesList()->item(1)->toolTip(), gone);
}

TEST_F(DesktopWindowTest, TheShotlistOpensInsideTheScreen)
{
    auto doc =
        openDocument(writePackage("Job.shotwright", {mapping("Caption", "XMP:Description")}));
    auto view = showWindow(doc.get());
    const QString image = job.path("A_01.jpg");
    ASSERT_TRUE(TestEnv::writeJpeg(image));
    view->setDroppedImages({QUrl::fromLocalFile(image)});
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 in the move below. With
    // an area 1040 high from 0, bottom() is 1039, and a window 600 high goes to y = 440 and ends
    // exactly on the last row.
    const QRect available = view->screen()->availableGeometry();
    // The window's bottom edge on the screen's: below the button there is no room.
    view->move(available.left(), available.bottom() + 1 - view->height());
    QApplication::processEvents();
    view->showShotlist();
    ShotlistViewController *shotlist = view->shotlistView();
    ASSERT_NE(shotlist, nullptr);
    EXPECT_TRUE(available.contains(shotlist->geometry())) << shotlist->y();
    shotlist->close();
}

TEST(ErrorAlert, LeadsWithTheErrorsOwnWords)
{
    const QString generic = QStringLiteral("The operation couldn\u2019t be completed.");
    EXPECT_EQ(genericErrorDescription(), generic);
    struct Case
    {
        // The first two members are what goes into the alert, the last two what it must show as
        // main text and as informative text.
        QString description, informative, text, shownInformative;
    };
    // The reason in the first case ends in a line break, which must be gone once the reason
    // becomes the main text.
    const QList<Case> cases{
        // An error with nothing but the generic text to say before its reason: the reason
        // leads, and is not repeated.
        {"", "Error: File not found - /x.jpg\n", "Error: File not found - /x.jpg", ""},
        // Nothing at all to say: the generic text stays.
        {"", "", generic, ""},
        // A description of its own keeps its reason below it.
        {"The document \u201cJob\u201d could not be opened.", "No such file",
         "The document \u201cJob\u201d could not be opened.", "No such file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        // The box has no parent to delete it, so the unique_ptr does. It is only built and read
        // here, never shown.
        std::unique_ptr<QMessageBox> box(makeErrorAlert(nullptr, c.description, c.informative));
        EXPECT_EQ(box->text(), c.text);
        EXPECT_EQ(box->informativeText(), c.shownInformative);
    }
    std::unique_ptr<QMessageBox> detailed(makeErrorAlert(nullptr, "Failed.", "", "line 1\nline 2"));
    EXPECT_EQ(detailed->detailedText(), "line 1\nline 2");
}

TEST(DocumentOpen, AcceptsAPackageFolderAndAMappingJsonPath)
{
    JobFixture job;
    const QString package =
        job.writePackage("Job.shotwright", {{"Caption", "XMP:Description"}}, {}, {}, {});
    // Writing a file into it is what creates the folder Plain, so the third case offers a folder
    // that exists but is no package.
    job.writeFile("Plain/readme.txt", "x");
    struct Case
    {
        QString chosen;
        bool accepted;
    };
    const QList<Case> cases{
        {package, true},
        {package + "/mapping.json", true},
        // A plain folder is opened in the panel, not as a document.
        {job.path("Plain"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        DocumentOpenPanel panel;
        panel.setDirectory(job.dir.path());
        panel.selectFile(c.chosen);
        // accept() is called directly, without showing the panel, and takes the path just selected
        // as the user's choice.
        panel.accept();
        EXPECT_EQ(panel.result() == QDialog::Accepted, c.accepted);
        // Choosing mapping.json yields the package folder around it, not the file. A refused
        // choice leaves the list empty.
        EXPECT_EQ(panel.chosenPaths(), c.accepted ? QStringList{package} : QStringList{});
    }

    // Opened by either path, it is one document at the package.
    DocumentController &controller = DocumentController::shared();
    const auto byMapping = controller.openDocument(package + "/mapping.json");
    ASSERT_TRUE(byMapping.has_value());
    // Canonical paths are compared because a temporary folder may be reached through a symbolic
    // link, which would make two spellings of one place look different.
    EXPECT_EQ(QFileInfo((*byMapping)->filePath()).canonicalFilePath(),
              QFileInfo(package).canonicalFilePath());
    const auto byFolder = controller.openDocument(package);
    ASSERT_TRUE(byFolder.has_value());
    // Compares the document pointers themselves: the second call must return the document that is
    // already open, not load another copy. So one closeDocument() is enough for both calls.
    EXPECT_EQ(*byFolder, *byMapping);
    controller.closeDocument(*byMapping);
}

TEST(PreferencesHere, CaptureOneIsShownDisabledAndAStoredTwoSurvives)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.ini");
    {
        // As a settings file from a Mac holds it.
        QSettings mac(file, QSettings::IniFormat);
        // The inner block ends before the defaults are read, because QSettings writes its pending
        // values to the file when it is destroyed.
        mac.setValue("writeMethodValue", 2);
    }
    // The defaults and the updater are declared before the window, so they are destroyed after it
    // and its panes can use them for as long as they exist.
    UserDefaults defaults(file);
    defaults.registerDefaults();
    SoftwareUpdater updater;
    auto *general = new GeneralPreferenceViewController(defaults);
    auto *updates = new UpdatesViewController(defaults, QVariantMap(), &updater);
    PreferencesWindowController window({general, updates}, {});
    window.showWindow();
    QApplication::processEvents();

    QComboBox *popUp = general->writeMethodPopUp();
    const int captureOne = popUp->findData(2);
    ASSERT_GE(captureOne, 0);
    auto *model = qobject_cast<QStandardItemModel *>(popUp->model());
    ASSERT_NE(model, nullptr);
    // QComboBox has no call to disable a single entry, so the flag is read from the item in its
    // model. A disabled entry can still be the current one, which is how the stored 2 stays
    // visible.
    EXPECT_FALSE(model->item(captureOne)->isEnabled());
    EXPECT_EQ(popUp->itemData(captureOne, Qt::ToolTipRole).toString(),
              "AppleScript is not available on this system");
    EXPECT_EQ(popUp->currentIndex(), captureOne);
    EXPECT_TRUE(general->writeMethodNote()->isVisible());

    // The sentence is shown whole, at the height and width it needs.
    QLabel *description = general->writeMethodDescription();
    EXPECT_EQ(description->text(),
              "Use AppleEvents to write metadata to the open Capture One document.");
    EXPECT_GE(description->width(),
              description->fontMetrics().horizontalAdvance(description->text()));
    EXPECT_GE(description->height(), description->fontMetrics().height());
    EXPECT_TRUE(general->rect().contains(description->geometry()));

    // Choosing by keyboard passes it by.
    popUp->setFocus();
    // Home and End go to the first and last entry that can be chosen. After both keys the stored
    // value is 1, so the disabled entry was not selected again on the way.
    QTest::keyClick(popUp, Qt::Key_Home);
    QTest::keyClick(popUp, Qt::Key_End);
    EXPECT_EQ(defaults.writeMethodValue(), 1);
    // The key presses have changed the setting, so 2 is put back before the window closes. What is
    // checked next is that closing writes nothing over it.
    defaults.setWriteMethodValue(2);
    window.close();
    QSettings(file, QSettings::IniFormat).sync();
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).value("writeMethodValue").toInt(), 2);

    // Only opening it changes nothing.
    {
        // A second round on the same file without any key press. Registering defaults, showing the
        // pane and closing it must all leave the stored 2 alone.
        UserDefaults again(file);
        again.registerDefaults();
        auto *pane = new GeneralPreferenceViewController(again);
        PreferencesWindowController shown({pane}, {});
        shown.showWindow();
        QApplication::processEvents();
        shown.close();
    }
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).value("writeMethodValue").toInt(), 2);
}

TEST(DocumentMenus, HelpHasAboutAndPreferencesHasAKey)
{
    DocumentController &controller = DocumentController::shared();
    MappingsDoc *doc = controller.newDocument();
    // value(0) gives a null pointer when the document has no window controller, so the assertion
    // fails cleanly where an index into an empty list would not.
    auto *window = qobject_cast<DocumentWindow *>(doc->windowControllers().value(0));
    ASSERT_NE(window, nullptr);
    QAction *about = nullptr;
    // The action is found by its object name, so the search does not depend on the menu text,
    // which is checked separately.
    for (QAction *action : window->helpMenu()->actions())
        if (action->objectName() == QLatin1String("about"))
            about = action;
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), "&About Shotwright");
    about->trigger();
    auto *panel = window->findChild<QMessageBox *>("aboutPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->informativeText().contains(AppInfo().shortVersion));
    about->trigger();
    // The second trigger comes while the first panel is still open and must not add another one to
    // the window.
    EXPECT_EQ(window->findChildren<QMessageBox *>("aboutPanel").size(), 1);
    panel->close();

    bool preferencesHasKey = false;
    // The role identifies the item whatever its text is. Without such an item the flag stays false
    // and the test fails.
    for (QAction *action : window->editMenu()->actions())
        if (action->menuRole() == QAction::PreferencesRole)
            preferencesHasKey = !action->shortcut().isEmpty();
    EXPECT_TRUE(preferencesHasKey);

    // Every item of the Help menu, and the window's own controls, have a mnemonic.
    for (QAction *action : window->helpMenu()->actions()) {
        if (!action->isSeparator()) {
            EXPECT_TRUE(action->text().contains(u'&')) << action->text().toStdString();
        }
    }
    auto *view = qobject_cast<ViewController *>(window->contentView());
    ASSERT_NE(view, nullptr);
    QStringList texts;
    for (const QAbstractButton *button : view->findChildren<QAbstractButton *>())
        texts << button->text();
    for (const QLabel *label : view->findChildren<QLabel *>())
        texts << label->text();
    // The texts contain an ellipsis outside ASCII, so they are turned from UTF-8 into QString
    // before the comparison.
    for (const char *text :
         {"&Choose…", "Choose &Images…", "&Assign Metadata", "&Key Column:", "File &Name:"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    controller.closeDocument(doc);
}

TEST(DocumentSave, SavesToAnExistingPackageOnlyWhenReplacingIsAllowed)
{
    JobFixture job;
    const QString package = job.writePackage("Job.shotwright", {}, {}, {}, {});
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        DocumentSavePanel panel(nullptr, job.dir.path(), "Job",
                                "Shotwright Mappings (*.shotwright)");
        QStringList asked;
        panel.confirmReplace = [&](const QString &path) {
            asked.append(path);
            return replace;
        };
        panel.accept();
        // Exactly one question, with the full package path: the typed name "Job" has been given
        // its .shotwright ending by then.
        EXPECT_EQ(asked, QStringList{package});
        EXPECT_EQ(panel.result() == QDialog::Accepted, replace);
        // A package is a folder, and a file dialog would normally step into a folder that is
        // accepted. The directory must still be the one it started in, whichever answer was given.
        EXPECT_EQ(panel.directory().absolutePath(), job.dir.path()) << "entered the package";
    }
    // A new name saves without asking.
    DocumentSavePanel fresh(nullptr, job.dir.path(), "New", "Shotwright Mappings (*.shotwright)");
    fresh.confirmReplace = [](const QString &) {
        // Being called at all is the failure. The false after it only satisfies the return type.
        ADD_FAILURE() << "asked for a new name";
        return false;
    };
    fresh.accept();
    EXPECT_EQ(fresh.result(), QDialog::Accepted);
    EXPECT_EQ(fresh.selectedFiles(), QStringList{job.path("New.shotwright")});
}

TEST(FileDialogs, TheCompletionPopUpClosesWithTheDialog)
{
    // The shared image panel, used twice: its tidying survives each use's own answer.
    ImageOpenPanel *panel = ImageOpenPanel::sharedOpenPanel();
    // The second round works on the same panel object, so anything the first one used up or
    // disconnected would show here.
    for (int use = 0; use < 2; ++use) {
        SCOPED_TRACE(use);
        panel->beginSheet(nullptr, [](int) {});
        auto *completer = panel->findChild<QCompleter *>();
        ASSERT_NE(completer, nullptr);
        // Nothing is typed in this test, so the completion list is opened by hand before the panel
        // is rejected.
        completer->popup()->show();
        panel->reject();
        EXPECT_FALSE(completer->popup()->isVisible());
    }
}

TEST(SecondaryWindows, CloseWithEscapeAndCtrlW)
{
    Platform::setSystemLogSink([](const QString &) {});
    struct Case
    {
        const char *name;
        // A function rather than a window, because every key closes the window it is tried on and
        // the next key needs a new one.
        std::function<QWidget *()> make;
    };
    const Case windows[] = {
        {"Preferences",
         [] {
             return new PreferencesWindowController(
                 {new GeneralPreferenceViewController, new UpdatesViewController}, {});
         }},
        {"shotlist", [] { return new ShotlistViewController(nullptr); }},
        {"ignored images", [] { return new ImageWarningViewController; }},
        // Escape is the form's Cancel, which closes an empty form at once.
        {"feedback form", [] { return makeFeedbackWindowController(QVariantMap()); }},
    };
    const QKeyCombination keys[] = {QKeyCombination(Qt::Key_Escape),
                                    QKeyCombination(Qt::CTRL | Qt::Key_W)};
    for (const Case &c : windows) {
        for (const QKeyCombination key : keys) {
            SCOPED_TRACE(std::string(c.name) + " " + QKeySequence(key).toString().toStdString());
            // QPointer turns null if the window is deleted by someone else, and the delete at the
            // end of the round then does nothing.
            QPointer<QWidget> window = c.make();
            // With this off, closing only hides the window, so isVisible() can still be asked
            // afterwards and the test deletes the window itself.
            window->setAttribute(Qt::WA_DeleteOnClose, false);
            window->show();
            QApplication::setActiveWindow(window);
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            // Keys go to the widget with the focus, as they would from a real keyboard, so a child
            // that swallowed Escape would be noticed. The window itself is the fallback when
            // nothing has the focus.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                        : window.data(),
                            key.key(), key.keyboardModifiers());
            // A button's shortcut clicks it a moment later.
            EXPECT_TRUE(QTest::qWaitFor([&window] { return !window->isVisible(); }, 2000));
            delete window;
        }
    }
    Platform::setSystemLogSink({});
}

TEST(SecondaryWindows, PreferencesOpensOverTheWindowItWasCalledFrom)
{
    AppDelegate delegate;
    QWidget caller;
    caller.resize(800, 500);
    const QRect available = caller.screen()->availableGeometry();
    // Puts the caller 20 pixels from the right and bottom edges. On an area of 1920 by 1040 from
    // 0, x is 1919 + 1 - 800 - 20 = 1100 and y is 520. Its centre is then far from the screen's,
    // so a window centred on the screen would not pass.
    caller.move(available.right() + 1 - 800 - 20, available.bottom() + 1 - 500 - 20);
    caller.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&caller));
    delegate.preferencesMenuItemActionHandler(&caller);
    QWidget *window = delegate.preferencesWindowController();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    // The centres of both frames are compared, so the sizes of the two windows do not matter.
    // Sideways 2 pixels are allowed, up and down the height of a title bar.
    const QPoint offset = window->frameGeometry().center() - caller.frameGeometry().center();
    EXPECT_LE(std::abs(offset.x()), 2);
    EXPECT_LE(std::abs(offset.y()), window->style()->pixelMetric(QStyle::PM_TitleBarHeight));
    window->close();
}

TEST(ErrorAlert, IsWideEnoughForItsTitleAndShowsOnePathALine)
{
    QStringList paths;
    for (int i = 0; i < 8; ++i)
        paths << QStringLiteral("/a/rather/long/folder/name/for/the/second/day/of/the/shoot/"
                                "and/another/level/below/it/ST01_10%1.jpg (read-only)")
                     .arg(i);
    // The alert is returned already shown and the call does not wait for an answer, so the test
    // can change its title and look inside it.
    QMessageBox *box =
        presentErrorAlert(nullptr, "Wrote 0 of 8 images.", "x", paths.join(QLatin1Char('\n')));
    // Titled after it is shown, as the write command does.
    const QString title = QStringLiteral("Metadata Partly Written");
    box->setWindowTitle(title);
    QApplication::processEvents();
    // A bold version of the application font is used to estimate the width of the title bar text,
    // which the box must exceed with the application's name added.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QString shown =
        title + QStringLiteral(" \u2014 ") + QApplication::applicationDisplayName();
    EXPECT_GT(box->width(), QFontMetrics(bold).horizontalAdvance(shown));
    auto *details = box->findChild<QTextEdit *>();
    ASSERT_NE(details, nullptr);
    // Without wrapping, each long path stays on one line of its own, so eight paths give eight
    // lines.
    EXPECT_EQ(details->lineWrapMode(), QTextEdit::NoWrap);
    box->close();
}
