#pragma once

#include <QMainWindow>

class QMenu;

namespace Shotwright {

class Document;

// What the document side (documents, their controller, the file dialogs) and the window's main
// view ask of a document's window. The window implements it, so neither includes the window's
// class, and the window alone includes them.
class WindowController : public QMainWindow
{
    Q_OBJECT

public:
    using QMainWindow::QMainWindow;

    // The document this window shows; null once it is gone.
    virtual Document *windowDocument() const = 0;

    // The main view.
    QWidget *contentView() const { return centralWidget(); }
    // Adds a menu of the main view before the Help menu.
    virtual void addContentMenu(QMenu *menu) = 0;

    // Replaces the window's content by a fresh one (after the document was reverted).
    virtual void rebuildContent() = 0;

    // Lets the window close without asking again: the document controller has already settled
    // what happens to the document.
    virtual void closeWithoutAsking() = 0;
};

} // namespace Shotwright
