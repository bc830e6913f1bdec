#include "documentwindow.h"

#include "Shotwright/appdelegate.h"
#include "Shotwright/appinfo.h"
#include "Shotwright/documentcontroller.h"
#include "Shotwright/feedback/contactform.h"
#include "Shotwright/mainwindow/viewcontroller.h"
#include "Shotwright/mappingsdoc.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QUndoStack>

namespace Shotwright {

DocumentWindow::DocumentWindow(MappingsDoc *document, QWidget *parent)
    : WindowController(parent)
    , m_document(document)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("documentWindow"));
    buildMenus();
    setCentralWidget(new ViewController(document, this, this));

    connect(document, &Document::documentEditedChanged, this, &DocumentWindow::updateTitle);
    connect(document, &Document::filePathChanged, this, &DocumentWindow::updateTitle);
    connect(document, &MappingsDoc::isEditableChanged, this,
            [this] { m_document->validateUserInterfaceItem(m_toggleEditable); });
    connect(document, &QObject::destroyed, this, &DocumentWindow::closeWithoutAsking);
    updateTitle();
}

DocumentWindow::~DocumentWindow() = default;

void DocumentWindow::addContentMenu(QMenu *menu)
{
    menuBar()->insertMenu(m_helpMenu->menuAction(), menu);
}

Document *DocumentWindow::windowDocument() const
{
    return m_document;
}

void DocumentWindow::rebuildContent()
{
    QWidget *old = takeCentralWidget();
    setCentralWidget(new ViewController(m_document, this, this));
    if (old)
        old->deleteLater();
}

void DocumentWindow::closeWithoutAsking()
{
    m_closeConfirmed = true;
    close();
}

void DocumentWindow::closeEvent(QCloseEvent *event)
{
    if (m_closeConfirmed || !m_document) {
        event->accept();
        return;
    }
    // Closing the document closes this window (and any other of the document) for us.
    if (DocumentController::shared().closeDocument(m_document, this)) {
        m_closeConfirmed = true;
        event->accept();
    } else {
        event->ignore();
    }
}

void DocumentWindow::updateTitle()
{
    if (!m_document)
        return;
    setWindowTitle(m_document->displayName() + QStringLiteral("[*]"));
    setWindowFilePath(m_document->filePath());
    setWindowModified(m_document->isDocumentEdited());
    if (m_revert)
        m_revert->setEnabled(!m_document->filePath().isEmpty());
}

void DocumentWindow::updateRecentMenu()
{
    m_recentMenu->clear();
    const QStringList paths = DocumentController::shared().recentDocumentPaths();
    for (const QString &path : paths) {
        QAction *item = m_recentMenu->addAction(QFileInfo(path).fileName());
        item->setToolTip(path);
        item->setData(path);
        connect(item, &QAction::triggered, this, [this, path] {
            DocumentController::shared().openDocumentPresentingError(path, this);
        });
    }
    if (!paths.isEmpty())
        m_recentMenu->addSeparator();
    QAction *clear = m_recentMenu->addAction(tr("Clear Menu"));
    clear->setEnabled(!paths.isEmpty());
    connect(clear, &QAction::triggered, this,
            [] { DocumentController::shared().clearRecentDocuments(); });
}

void DocumentWindow::buildMenus()
{
    DocumentController &controller = DocumentController::shared();

    m_fileMenu = menuBar()->addMenu(tr("&File"));
    QAction *newItem = m_fileMenu->addAction(tr("&New"));
    newItem->setShortcut(QKeySequence::New);
    connect(newItem, &QAction::triggered, this, [] { DocumentController::shared().newDocument(); });
    QAction *openItem = m_fileMenu->addAction(tr("&Open\u2026"));
    openItem->setShortcut(QKeySequence::Open);
    connect(openItem, &QAction::triggered, this,
            [this] { DocumentController::shared().openDocumentWithDialog(this); });
    m_recentMenu = m_fileMenu->addMenu(tr("Open &Recent"));
    connect(m_recentMenu, &QMenu::aboutToShow, this, &DocumentWindow::updateRecentMenu);
    updateRecentMenu();
    m_fileMenu->addSeparator();
    QAction *closeItem = m_fileMenu->addAction(tr("&Close"));
    closeItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(closeItem, &QAction::triggered, this, &QWidget::close);
    QAction *saveItem = m_fileMenu->addAction(tr("&Save"));
    saveItem->setShortcut(QKeySequence::Save);
    connect(saveItem, &QAction::triggered, this,
            [this] { DocumentController::shared().saveDocument(m_document, this); });
    QAction *saveAsItem = m_fileMenu->addAction(tr("Save &As\u2026"));
    saveAsItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    connect(saveAsItem, &QAction::triggered, this,
            [this] { DocumentController::shared().saveDocumentAs(m_document, this); });
    m_revert = m_fileMenu->addAction(tr("Re&vert to Saved"));
    connect(m_revert, &QAction::triggered, this,
            [this] { DocumentController::shared().revertDocument(m_document, this); });
    m_fileMenu->addSeparator();
    QAction *quitItem = m_fileMenu->addAction(tr("&Quit"));
    quitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quitItem->setMenuRole(QAction::QuitRole);
    connect(quitItem, &QAction::triggered, &controller, &DocumentController::terminate,
            Qt::QueuedConnection);

    m_editMenu = menuBar()->addMenu(tr("&Edit"));
    m_undo = m_document->undoManager()->createUndoAction(this, tr("&Undo"));
    m_undo->setShortcut(QKeySequence::Undo);
    m_redo = m_document->undoManager()->createRedoAction(this, tr("&Redo"));
    // The platform's redo keys may already hold Ctrl+Shift+Z; the same key twice on one action
    // makes it ambiguous and it does nothing.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    const QKeySequence shiftZ(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    if (!redoKeys.contains(shiftZ))
        redoKeys.prepend(shiftZ);
    m_redo->setShortcuts(redoKeys);
    m_editMenu->addAction(m_undo);
    m_editMenu->addAction(m_redo);
    m_editMenu->addSeparator();
    m_toggleEditable = m_editMenu->addAction(tr("&Lock Mappings"));
    m_toggleEditable->setObjectName(QStringLiteral("toggleIsEditable"));
    m_document->validateUserInterfaceItem(m_toggleEditable);
    connect(m_toggleEditable, &QAction::triggered, this, [this] {
        if (m_document)
            m_document->toggleIsEditable();
    });
    // The item reflects the document, not its own click.
    connect(m_editMenu, &QMenu::aboutToShow, this,
            [this] { m_document->validateUserInterfaceItem(m_toggleEditable); });
    m_editMenu->addSeparator();
    QAction *preferences = m_editMenu->addAction(tr("&Preferences\u2026"));
    // Where the platform names no key for Preferences (most Linux desktops), Ctrl+, as GNOME
    // and macOS use it.
    const QList<QKeySequence> preferenceKeys = QKeySequence::keyBindings(QKeySequence::Preferences);
    preferences->setShortcuts(preferenceKeys.isEmpty()
                                  ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Comma)}
                                  : preferenceKeys);
    preferences->setMenuRole(QAction::PreferencesRole);
    connect(preferences, &QAction::triggered, this, [this] {
        if (AppDelegate *delegate = AppDelegate::shared())
            delegate->preferencesMenuItemActionHandler(this);
    });

    m_helpMenu = menuBar()->addMenu(tr("&Help"));
    const QString name = AppInfo().name.isEmpty() ? QStringLiteral("Shotwright") : AppInfo().name;
    QAction *help = m_helpMenu->addAction(tr("%1 &Help").arg(name));
    help->setShortcut(QKeySequence::HelpContents);
    connect(help, &QAction::triggered, this,
            [this] { AppDelegate::openConfiguredPage(onlineHelpURLKey, this); });
    QAction *website = m_helpMenu->addAction(tr("%1 &Website").arg(name));
    connect(website, &QAction::triggered, this,
            [this] { AppDelegate::openConfiguredPage(websiteURLKey, this); });
    QAction *maker = m_helpMenu->addAction(tr("&Maker\u2019s Website"));
    connect(maker, &QAction::triggered, this,
            [this] { AppDelegate::openConfiguredPage(makerWebsiteURLKey, this); });
    m_helpMenu->addSeparator();
    auto *contactForm = new ContactForm(this);
    QAction *feedback = m_helpMenu->addAction(tr("Send &Feedback\u2026"));
    feedback->setObjectName(QStringLiteral("sendFeedback"));
    connect(feedback, &QAction::triggered, contactForm,
            [contactForm, feedback] { contactForm->sendFeedback(feedback); });
    m_helpMenu->addSeparator();
    QAction *about = m_helpMenu->addAction(tr("&About %1").arg(name));
    about->setObjectName(QStringLiteral("about"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, [this] { AppDelegate::showAboutPanel(this); });
}

// A mapping document's window is made here, beside the window's class, so that the document
// side does not include it.
void MappingsDoc::makeWindowControllers()
{
    addWindowController(new DocumentWindow(this));
}

} // namespace Shotwright
