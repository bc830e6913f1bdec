#pragma once

#include "Platform/jsonreader.h"
#include "Shotwright/filewrapper.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

class QMainWindow;
class QUndoStack;

namespace Shotwright {

// A failed open, save or revert, as the user is told about it.
struct DocumentError
{
    QString description;   // "The document “Job” could not be opened."
    QString failureReason; // why, in the system's or the decoder's words
    // Set when the package's contents could not be decoded.
    std::optional<Platform::DecodingError> decodingError;

    static DocumentError fromDecoding(const Platform::DecodingError &error);
    static DocumentError fromFile(const FileWrapperError &error);
};

// The base of a document: its file, its undo stack (which is what "edited" means) and its
// windows. Subclasses turn their contents into a file-wrapper tree and back; this class does the
// disk side, and a save never damages the package it replaces.
class Document : public QObject
{
    Q_OBJECT

public:
    explicit Document(QObject *parent = nullptr);
    ~Document() override;

    // Empty while the document has never been saved.
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString &path);
    // The file's name without its extension, or "Untitled" (numbered from the second on).
    QString displayName() const;
    void setUntitledNumber(int number);

    QUndoStack *undoManager() const { return m_undoStack; }
    // Edited means the undo stack is away from the state last read or saved.
    bool isDocumentEdited() const;

    // Asks the document's windows to take in what the user typed but has not committed yet
    // (editingCommitRequested), so that it is part of a save or of the question on closing.
    void commitEditing();

    QList<QMainWindow *> windowControllers() const;
    void addWindowController(QMainWindow *window);

    virtual QString fileType() const = 0;
    // The children of the package that a read needs; empty reads the whole package.
    virtual QStringList packageEntryNames() const { return {}; }
    // The package's file that holds the document's contents: a change of it on disk means that
    // someone else saved the document, and a read-only one means the document is locked. Empty
    // for a document that is a single file.
    virtual QString contentsFileName() const { return {}; }
    virtual void makeWindowControllers() = 0;
    virtual std::expected<FileWrapper, DocumentError>
    fileWrapperOfType(const QString &typeName) = 0;
    virtual std::expected<void, DocumentError> readFromFileWrapper(const FileWrapper &wrapper,
                                                                   const QString &typeName) = 0;

    // Reads the package at `path`; on success the document takes the path and is not edited.
    std::expected<void, DocumentError> readFromPath(const QString &path);
    // Writes the package to `path` (a sibling temporary package swapped in when complete). On
    // success the document takes the path and is no longer edited; on failure nothing changes,
    // neither on disk nor in the document's edited state.
    std::expected<void, DocumentError> saveToPath(const QString &path);
    // Reads the saved package again and forgets the undo history.
    std::expected<void, DocumentError> revertToSaved();

    // Whether the document's contents file on disk differs from what the document last read or
    // wrote there: another program (or a second copy of this one, or a sync) saved it meanwhile,
    // and a save would replace those changes. False for a document never saved, and when the
    // file is gone (a save then loses nothing).
    bool fileChangedOnDisk() const;
    // Whether the package at `path` holds a contents file the user may not write, judged by its
    // permission bits: a locked document, which a save never unlocks.
    bool isLocked(const QString &path) const;

signals:
    void editingCommitRequested();
    void documentEditedChanged(bool edited);
    void filePathChanged(const QString &path);
    void reverted();

protected:
    // Called before a revert reads the file again, to drop state that a read may keep.
    virtual void resetContents() {}

private:
    QString contentsPath(const QString &packagePath) const;
    // Keeps the contents file as last read or written (shared bytes, no copy); none before that.
    void noteContentsOnDisk(const FileWrapper &wrapper);

    QString m_filePath;
    std::optional<QByteArray> m_contentsOnDisk;
    int m_untitledNumber = 1;
    QUndoStack *m_undoStack = nullptr;
    QList<QPointer<QMainWindow>> m_windows;
};

} // namespace Shotwright
