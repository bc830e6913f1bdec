#pragma once

#include "Shotwright/windowcontroller.h"

#include <QPointer>

class QAction;
class QMenu;

namespace Shotwright {

class MappingsDoc;

// The window of one mapping document: its menus, its title with the edited mark, and the main
// view (a ViewController) as its central widget, made once per window and again after a revert.
// The document is the view's represented object: it is set before the window is first shown,
// and the view reads it on its first showEvent; the view adds its own menus (the data-source
// menu) with addContentMenu(). Closing the window asks whether to save an edited document.
class DocumentWindow : public WindowController
{
    Q_OBJECT

public:
    explicit DocumentWindow(MappingsDoc *document, QWidget *parent = nullptr);
    ~DocumentWindow() override;

    MappingsDoc *document() const { return m_document; }
    Document *windowDocument() const override;
    void addContentMenu(QMenu *menu) override;

    QMenu *fileMenu() const { return m_fileMenu; }
    QMenu *editMenu() const { return m_editMenu; }
    QMenu *helpMenu() const { return m_helpMenu; }
    QAction *toggleIsEditableAction() const { return m_toggleEditable; }
    QAction *undoAction() const { return m_undo; }
    QAction *redoAction() const { return m_redo; }

    // Replaces the main view by a fresh one (after the document was reverted).
    void rebuildContent() override;
    void closeWithoutAsking() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void updateTitle();
    void updateRecentMenu();

    QPointer<MappingsDoc> m_document;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_recentMenu = nullptr;
    QMenu *m_editMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    QAction *m_toggleEditable = nullptr;
    QAction *m_undo = nullptr;
    QAction *m_redo = nullptr;
    QAction *m_revert = nullptr;
    bool m_closeConfirmed = false;
};

} // namespace Shotwright
