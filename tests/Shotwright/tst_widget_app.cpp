#include "Shotwright/appdelegate.h"
#include "Shotwright/appinfo.h"
#include "Shotwright/documentcontroller.h"
#include "Shotwright/documentwindow.h"
#include "Shotwright/mainwindow/viewcontroller.h"
#include "Shotwright/mappingsdoc.h"
#include "Shotwright/ruleeditor/ruleeditor.h"
#include "Shotwright/userdefaults.h"
#include "printers.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace Shotwright;
using WrightKit::MetadataMapping;

namespace {

using Choice = DocumentController::SaveChoice;

class App : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DocumentController &c = controller();
        c.askToSave = [this](MappingsDoc *doc, QWidget *) {
            asked << doc->displayName();
            return answers.isEmpty() ? Choice::DontSave : answers.takeFirst();
        };
        c.confirmRevert = [](MappingsDoc *, QWidget *) { return true; };
        c.chooseOpenPaths = [this](QWidget *) { return openPaths; };
        c.chooseSavePath = [this](MappingsDoc *, QWidget *) { return savePath; };
        c.presentError = [this](const DocumentError &error, QWidget *) { errors << error; };
        c.clearRecentDocuments();
    }

    void TearDown() override
    {
        answers.clear();
        controller().closeAllDocuments();
        flushDeletes();
        controller().restoreDefaultDialogs();
    }

    static DocumentController &controller() { return DocumentController::shared(); }
    static void flushDeletes()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    static DocumentWindow *windowOf(MappingsDoc *doc)
    {
        const auto windows = doc->windowControllers();
        return windows.isEmpty() ? nullptr : qobject_cast<DocumentWindow *>(windows.first());
    }
    static QList<MetadataMapping> rows()
    {
        return {{QStringLiteral("Caption"), QStringLiteral("XMP:Description"), {}},
                {QStringLiteral("Keywords"),
                 QStringLiteral("XMP:Subject"),
                 {WrightKit::ArrayMapper(QStringLiteral(", "))}}};
    }
    static QStringList menuTitles(QMenu *menu)
    {
        QStringList titles;
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                titles << action->text();
        return titles;
    }

    QTemporaryDir dir;
    QStringList asked;
    QList<Choice> answers;
    QStringList openPaths;
    QString savePath;
    QList<DocumentError> errors;
};

} // namespace

TEST_F(App, StartsWithANewDocumentWindow)
{
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(UserDefaults::standard().writeMethodValue(), 1);

    EXPECT_EQ(openLaunchDocuments({}), 0);
    ASSERT_EQ(controller().documents().size(), 1);
    MappingsDoc *doc = controller().documents().first();
    DocumentWindow *window = windowOf(doc);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->document(), doc);
    ASSERT_NE(window->contentView(), nullptr);
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Untitled")));
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(menuTitles(window->fileMenu()),
              (QStringList{QStringLiteral("&New"), QStringLiteral("&Open\u2026"),
                           QStringLiteral("Open &Recent"), QStringLiteral("&Close"),
                           QStringLiteral("&Save"), QStringLiteral("Save &As\u2026"),
                           QStringLiteral("Re&vert to Saved"), QStringLiteral("&Quit")}));

    // New opens one more window; the preferences window is made once.
    window->fileMenu()->actions().first()->trigger();
    EXPECT_EQ(controller().documents().size(), 2);
    delegate.preferencesMenuItemActionHandler();
    QWidget *preferences = delegate.preferencesWindowController();
    ASSERT_NE(preferences, nullptr);
    delegate.preferencesMenuItemActionHandler();
    EXPECT_EQ(delegate.preferencesWindowController(), preferences);
    EXPECT_TRUE(preferences->isVisible());
}

TEST_F(App, SaveAsWritesAPackageThatOpenReadsBack)
{
    MappingsDoc *doc = controller().newDocument();
    DocumentWindow *window = windowOf(doc);
    doc->setCriteria(rows());
    EXPECT_TRUE(window->isWindowModified());

    savePath = dir.filePath(QStringLiteral("Job")); // the extension is added
    ASSERT_TRUE(controller().saveDocumentAs(doc, window));
    const QString path = dir.filePath(QStringLiteral("Job.shotwright"));
    EXPECT_EQ(doc->filePath(), path);
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("/mapping.json")));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Job[*]"));
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(controller().recentDocumentPaths(), QStringList{path});

    ASSERT_TRUE(controller().closeDocument(doc, window));
    EXPECT_TRUE(asked.isEmpty()); // a saved document closes without a question
    flushDeletes();
    EXPECT_TRUE(controller().documents().isEmpty());

    // Open… through the dialog, then again from the command line: one document, one window.
    openPaths = {path};
    controller().openDocumentWithDialog();
    ASSERT_EQ(controller().documents().size(), 1);
    MappingsDoc *reopened = controller().documents().first();
    EXPECT_EQ(reopened->currentCriteriaRows(), rows());
    EXPECT_FALSE(reopened->isDocumentEdited());
    EXPECT_EQ(openLaunchDocuments({path}), 1);
    EXPECT_EQ(controller().documents().size(), 1);
    EXPECT_EQ(reopened->windowControllers().size(), 1);
    EXPECT_TRUE(errors.isEmpty());
}

// Text typed into a row and not yet committed by Return or a focus change is part of a save, and
// closing asks about it.
TEST_F(App, TypedTextIsSavedAndClosingAsksAboutIt)
{
    const QString csv = dir.filePath("shots.csv");
    const QString package = dir.filePath("Typed.shotwright");
    QDir().mkpath(package + "/datasource");
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(csv, "Shot,Keywords\nA_01,x\n");
    write(package + "/mapping.json", R"({"version": 2, "mappings": [], "isEditable": true})");
    write(package + "/datasource/csv.json",
          R"({"keyNames": ["Shot", "Keywords"], "selectedMatchStyle": 2, "currentURL": ")" +
              csv.toUtf8() + "\"}");
    MappingsDoc *doc = controller().openDocumentPresentingError(package);
    ASSERT_NE(doc, nullptr);
    doc->setCriteria({{"Keywords", "XMP:Subject", {WrightKit::ArrayMapper(", ")}}});
    ASSERT_TRUE(controller().saveDocument(doc));
    DocumentWindow *window = windowOf(doc);
    auto *view = qobject_cast<ViewController *>(window->contentView());
    ASSERT_NE(view, nullptr);
    const auto typeWithoutCommitting = [&](const QString &text) {
        auto *field = qobject_cast<QLineEdit *>(view->ruleEditor()->control(0, 3));
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    };

    typeWithoutCommitting("|");
    ASSERT_FALSE(doc->isDocumentEdited());
    ASSERT_TRUE(controller().saveDocument(doc, window));
    EXPECT_FALSE(doc->isDocumentEdited());
    MappingsDoc saved;
    ASSERT_TRUE(saved.readFromPath(package).has_value());
    EXPECT_EQ(saved.currentCriteriaRows(),
              (QList<MetadataMapping>{{"Keywords", "XMP:Subject", {WrightKit::ArrayMapper("|")}}}));

    typeWithoutCommitting(";");
    answers = {Choice::Cancel};
    EXPECT_FALSE(window->close());
    EXPECT_EQ(asked, QStringList{"Typed"});
    EXPECT_TRUE(doc->isDocumentEdited());
}

TEST_F(App, OpenFailurePresentsTheErrorAndOpensNoWindow)
{
    const QString path = dir.filePath(QStringLiteral("Broken.shotwright"));
    QDir().mkpath(path);
    EXPECT_EQ(openLaunchDocuments({path}), 0);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().description,
              QStringLiteral("The document \u201cBroken\u201d could not be opened."));
    EXPECT_TRUE(errors.first().failureReason.contains(
        QStringLiteral("File with name 'mapping.json' was not found")));
    // Nothing could be opened, so the launch falls back to a new document.
    ASSERT_EQ(controller().documents().size(), 1);
    EXPECT_TRUE(controller().documents().first()->filePath().isEmpty());
}

TEST_F(App, ClosingAnEditedDocumentAsks)
{
    MappingsDoc *doc = controller().newDocument();
    DocumentWindow *window = windowOf(doc);
    doc->toggleIsEditable();

    answers = {Choice::Cancel};
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(controller().documents().size(), 1);

    // Save on an untitled document asks for a place; cancelling that keeps the document open.
    answers = {Choice::Save};
    savePath.clear();
    EXPECT_FALSE(window->close());
    EXPECT_EQ(controller().documents().size(), 1);

    answers = {Choice::Save};
    savePath = dir.filePath(QStringLiteral("Closed.shotwright"));
    EXPECT_TRUE(window->close());
    flushDeletes();
    EXPECT_TRUE(controller().documents().isEmpty());
    EXPECT_EQ(asked.size(), 3);
    EXPECT_TRUE(QFile::exists(savePath + QStringLiteral("/mapping.json")));
}

TEST_F(App, QuitAsksForEveryEditedDocument)
{
    MappingsDoc *first = controller().newDocument();
    MappingsDoc *clean = controller().newDocument();
    MappingsDoc *second = controller().newDocument();
    first->setCriteria(rows());
    second->toggleIsEditable();
    Q_UNUSED(clean);

    answers = {Choice::DontSave, Choice::Cancel};
    EXPECT_FALSE(controller().closeAllDocuments());
    EXPECT_EQ(asked, (QStringList{first->displayName(), second->displayName()}));
    flushDeletes();
    // Cancelling stops the quit: what was not yet closed stays open.
    ASSERT_EQ(controller().documents().size(), 1);
    EXPECT_EQ(controller().documents().first(), second);

    asked.clear();
    answers = {Choice::DontSave};
    EXPECT_TRUE(controller().closeAllDocuments());
    EXPECT_EQ(asked.size(), 1);
    flushDeletes();
    EXPECT_TRUE(controller().documents().isEmpty());
}

TEST_F(App, EditMenuUndoesAndTogglesTheDocument)
{
    MappingsDoc *doc = controller().newDocument();
    DocumentWindow *window = windowOf(doc);
    QAction *toggle = window->toggleIsEditableAction();
    EXPECT_FALSE(toggle->isChecked());

    toggle->trigger();
    EXPECT_FALSE(doc->isEditable());
    EXPECT_TRUE(toggle->isChecked()); // checked exactly while not editable
    EXPECT_TRUE(window->isWindowModified());
    doc->setCriteria(rows());

    window->undoAction()->trigger();
    EXPECT_TRUE(doc->currentCriteriaRows().isEmpty());
    window->undoAction()->trigger();
    EXPECT_TRUE(doc->isEditable());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(window->isWindowModified());
    window->redoAction()->trigger();
    EXPECT_FALSE(doc->isEditable());

    // Redo from the keyboard: the key the platform already binds must not be bound twice.
    const QList<QKeySequence> redoKeys = window->redoAction()->shortcuts();
    EXPECT_TRUE(redoKeys.contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
    EXPECT_EQ(QSet<QKeySequence>(redoKeys.begin(), redoKeys.end()).size(), redoKeys.size());
    window->undoAction()->trigger();
    EXPECT_TRUE(doc->isEditable());
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(doc->isEditable());
}

TEST_F(App, RevertShowsTheSavedState)
{
    MappingsDoc *doc = controller().newDocument();
    DocumentWindow *window = windowOf(doc);
    doc->setCriteria(rows());
    savePath = dir.filePath(QStringLiteral("Revert.shotwright"));
    ASSERT_TRUE(controller().saveDocument(doc, window));
    doc->setCriteria({});
    QWidget *before = window->contentView();

    ASSERT_TRUE(controller().revertDocument(doc, window));
    EXPECT_EQ(doc->currentCriteriaRows(), rows());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_NE(window->contentView(), before); // a fresh main view reads the saved state
}

TEST_F(App, HelpMenuOpensTheConfiguredPages)
{
    QList<QUrl> opened;
    auto previous = AppDelegate::urlOpener();
    AppDelegate::urlOpener() = [&](const QUrl &url) {
        opened << url;
        return true;
    };
    AppDelegate delegate;
    delegate.showWbsite();
    delegate.showQXWebsite();
    delegate.showOnlineHelp();
    EXPECT_FALSE(AppDelegate::openConfiguredPage("NoSuchAddressKey"));
    AppDelegate::urlOpener() = previous;

    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0], QUrl(*infoString(QLatin1String(websiteURLKey))));
    EXPECT_EQ(opened[1], QUrl(*infoString(QLatin1String(makerWebsiteURLKey))));
    EXPECT_EQ(opened[2].path(), QStringLiteral("/help/"));
}

TEST_F(App, AnAddressTheDesktopCannotOpenIsNamedInAnAlert)
{
    auto previous = AppDelegate::urlOpener();
    AppDelegate::urlOpener() = [](const QUrl &) { return false; };
    QWidget window;
    window.show();
    const QUrl help(*infoString(QLatin1String(onlineHelpURLKey)));
    EXPECT_TRUE(AppDelegate::openConfiguredPage(onlineHelpURLKey, &window));
    EXPECT_FALSE(AppDelegate::openURL(QUrl::fromLocalFile("/no/such/folder"), &window));
    AppDelegate::urlOpener() = previous;

    const QList<QMessageBox *> alerts = window.findChildren<QMessageBox *>("openURLAlert");
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_TRUE(alerts[0]->text().contains(help.toString())) << alerts[0]->text().toStdString();
    EXPECT_TRUE(alerts[0]->informativeText().contains("no web browser"));
    EXPECT_TRUE(alerts[1]->text().contains("/no/such/folder"));
    EXPECT_TRUE(alerts[1]->informativeText().contains("no file manager"));
    for (QMessageBox *alert : alerts)
        alert->close();
}
