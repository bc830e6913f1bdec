#pragma once

#include "Shotwright/document.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <expected>
#include <functional>

class QWidget;

namespace Shotwright {

class MappingsDoc;

// Keeps the open documents and runs the document commands: New, Open…, Open Recent, Save,
// Save As…, Revert, Close and Quit, with the questions and alerts they need. One per process.
class DocumentController : public QObject
{
    Q_OBJECT

public:
    static DocumentController &shared();

    QList<MappingsDoc *> documents() const;
    // The open document stored at `path`, if any.
    MappingsDoc *documentForPath(const QString &path) const;

    // New: an untitled document with its window shown.
    MappingsDoc *newDocument();
    // Opens the package at `path` and shows its window; a document that is open already is
    // brought to the front. A package that cannot be read opens no window.
    std::expected<MappingsDoc *, DocumentError> openDocument(const QString &path);
    // Open…: asks for packages and opens them; failures are presented.
    void openDocumentWithDialog(QWidget *parent = nullptr);
    // Opens, presenting a failure.
    MappingsDoc *openDocumentPresentingError(const QString &path, QWidget *parent = nullptr);

    // Save: writes to the document's file, or asks for one first. False when cancelled or failed
    // (a failure is presented, and the document stays edited). A locked document is not saved
    // over: the user is told and may save a copy instead. When the file changed on disk since it
    // was read or saved, the user chooses between saving anyway, reverting to it and cancelling.
    bool saveDocument(MappingsDoc *document, QWidget *parent = nullptr);
    bool saveDocumentAs(MappingsDoc *document, QWidget *parent = nullptr);
    bool revertDocument(MappingsDoc *document, QWidget *parent = nullptr);

    // Close: asks whether to save an edited document; false when the user cancels.
    bool closeDocument(MappingsDoc *document, QWidget *parent = nullptr);
    // Quit: asks for every edited document; false when any question is cancelled.
    bool closeAllDocuments();
    // Closes every document (asking) and then ends the application.
    void terminate();

    QStringList recentDocumentPaths() const;
    void noteNewRecentDocument(const QString &path);
    void clearRecentDocuments();

    // The questions and dialogs, replaceable so that tests can answer them.
    enum class SaveChoice { Save, DontSave, Cancel };
    std::function<SaveChoice(MappingsDoc *, QWidget *)> askToSave;
    std::function<bool(MappingsDoc *, QWidget *)> confirmRevert;
    enum class ChangedFileChoice { SaveAnyway, Revert, Cancel };
    std::function<ChangedFileChoice(MappingsDoc *, QWidget *)> askAboutChangedFile;
    // Says that the document is locked; true when the user chooses Save As.
    std::function<bool(MappingsDoc *, QWidget *)> offerSaveAsForLocked;
    std::function<QStringList(QWidget *)> chooseOpenPaths;
    std::function<QString(MappingsDoc *, QWidget *)> chooseSavePath; // empty: cancelled
    std::function<void(const DocumentError &, QWidget *)> presentError;
    void restoreDefaultDialogs();

signals:
    void recentDocumentsChanged();
    void documentsChanged();

private:
    DocumentController();
    void addDocument(MappingsDoc *document);
    void removeDocument(MappingsDoc *document);
    void showDocument(MappingsDoc *document);
    // Saves over the document's own package at `path`, after the questions that needs.
    bool saveOverOwnFile(MappingsDoc *document, const QString &path, QWidget *parent);
    bool revertWithoutAsking(MappingsDoc *document, QWidget *parent);
    QString withExtension(const QString &path) const;

    QList<QPointer<MappingsDoc>> m_documents;
    int m_untitledCount = 0;
};

} // namespace Shotwright
