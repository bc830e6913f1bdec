#include "documentcontroller.h"

#include "Shotwright/appinfo.h"
#include "Shotwright/documentpackage.h"
#include "Shotwright/erroralert.h"
#include "Shotwright/filedialogs.h"
#include "Shotwright/mappingsdoc.h"
#include "Shotwright/userdefaults.h"
#include "Shotwright/windowcontroller.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

namespace Shotwright {

namespace {

constexpr const char *recentDocumentsKey = "recentDocuments";
constexpr int maximumRecentDocuments = 10;

QString canonical(const QString &path)
{
    const QFileInfo info(path);
    const QString resolved = info.canonicalFilePath();
    return resolved.isEmpty() ? info.absoluteFilePath() : resolved;
}

DocumentController::SaveChoice askToSaveWithDialog(MappingsDoc *document, QWidget *parent)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(DocumentController::tr("Do you want to save the changes made to the document "
                                       "\u201c%1\u201d?")
                    .arg(document->displayName()));
    box.setInformativeText(
        DocumentController::tr("Your changes will be lost if you don\u2019t save them."));
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Save);
    box.button(QMessageBox::Discard)->setText(DocumentController::tr("Don\u2019t Save"));
    switch (box.exec()) {
    case QMessageBox::Save:
        return DocumentController::SaveChoice::Save;
    case QMessageBox::Discard:
        return DocumentController::SaveChoice::DontSave;
    default:
        return DocumentController::SaveChoice::Cancel;
    }
}

bool confirmRevertWithDialog(MappingsDoc *document, QWidget *parent)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(DocumentController::tr("Do you want to revert to the most recently saved "
                                       "version of the document \u201c%1\u201d?")
                    .arg(document->displayName()));
    box.setInformativeText(DocumentController::tr("Your current changes will be lost."));
    QPushButton *revert =
        box.addButton(DocumentController::tr("Revert"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == static_cast<QAbstractButton *>(revert);
}

DocumentController::ChangedFileChoice askAboutChangedFileWithDialog(MappingsDoc *document,
                                                                    QWidget *parent)
{
    using Choice = DocumentController::ChangedFileChoice;
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(DocumentController::tr("The document \u201c%1\u201d has been changed by another "
                                       "application since you opened or saved it.")
                    .arg(document->displayName()));
    box.setInformativeText(DocumentController::tr(
        "Save Anyway replaces those changes with yours; Revert shows the version on disk."));
    QPushButton *save =
        box.addButton(DocumentController::tr("Save Anyway"), QMessageBox::DestructiveRole);
    QPushButton *revert = box.addButton(DocumentController::tr("Revert"), QMessageBox::ResetRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() == static_cast<QAbstractButton *>(save))
        return Choice::SaveAnyway;
    if (box.clickedButton() == static_cast<QAbstractButton *>(revert))
        return Choice::Revert;
    return Choice::Cancel;
}

bool offerSaveAsForLockedWithDialog(MappingsDoc *document, QWidget *parent)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(DocumentController::tr("The document \u201c%1\u201d is locked.")
                    .arg(document->displayName()));
    box.setInformativeText(
        DocumentController::tr(
            "Its file \u201c%1\u201d is read-only, so your changes can\u2019t be "
            "saved to it. To keep them, save a copy with Save As.")
            .arg(QLatin1String(mappingFileName)));
    QPushButton *saveAs =
        box.addButton(DocumentController::tr("Save As\u2026"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(saveAs);
    box.exec();
    return box.clickedButton() == static_cast<QAbstractButton *>(saveAs);
}

QString documentFilter()
{
    return DocumentController::tr("%1 (*.%2)").arg(documentTypeName(), documentExtension());
}

// Where the user works: the last folder used, else the front document's folder.
QString openFolder(QWidget *parent)
{
    return startFolder({lastUsedFolder(), documentFolder(parent)});
}

QStringList chooseOpenPathsWithDialog(QWidget *parent)
{
    DocumentOpenPanel dialog(parent);
    dialog.setDirectory(openFolder(parent));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.chosenPaths();
}

QString chooseSavePathWithDialog(MappingsDoc *document, QWidget *parent)
{
    // The package is a folder: the dialog opens beside it, never in it, and shows a saved
    // package's name without its extension (the default suffix adds it back), so that it is
    // offered as a name to save to rather than a folder to open.
    const QFileInfo saved(document->filePath());
    const QString folder =
        document->filePath().isEmpty() ? openFolder(parent) : saved.absolutePath();
    const QString name = document->filePath().isEmpty()
                             ? document->displayName() + QLatin1Char('.') + documentExtension()
                             : saved.completeBaseName();
    DocumentSavePanel dialog(parent, folder, name, documentFilter());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

void presentErrorWithDialog(const DocumentError &error, QWidget *parent)
{
    const std::unique_ptr<QMessageBox> box(
        makeErrorAlert(parent, error.description, error.failureReason));
    box->exec();
}

} // namespace

DocumentController &DocumentController::shared()
{
    static DocumentController *controller = new DocumentController;
    return *controller;
}

DocumentController::DocumentController()
{
    restoreDefaultDialogs();
}

void DocumentController::restoreDefaultDialogs()
{
    askToSave = askToSaveWithDialog;
    confirmRevert = confirmRevertWithDialog;
    askAboutChangedFile = askAboutChangedFileWithDialog;
    offerSaveAsForLocked = offerSaveAsForLockedWithDialog;
    chooseOpenPaths = chooseOpenPathsWithDialog;
    chooseSavePath = chooseSavePathWithDialog;
    presentError = presentErrorWithDialog;
}

QList<MappingsDoc *> DocumentController::documents() const
{
    QList<MappingsDoc *> open;
    for (const QPointer<MappingsDoc> &document : m_documents)
        if (document)
            open << document.data();
    return open;
}

MappingsDoc *DocumentController::documentForPath(const QString &path) const
{
    const QString wanted = canonical(path);
    for (MappingsDoc *document : documents())
        if (!document->filePath().isEmpty() && canonical(document->filePath()) == wanted)
            return document;
    return nullptr;
}

void DocumentController::addDocument(MappingsDoc *document)
{
    m_documents << document;
    emit documentsChanged();
}

void DocumentController::removeDocument(MappingsDoc *document)
{
    m_documents.removeAll(document);
    m_documents.removeAll(nullptr);
    emit documentsChanged();
}

void DocumentController::showDocument(MappingsDoc *document)
{
    if (document->windowControllers().isEmpty())
        document->makeWindowControllers();
    for (QMainWindow *window : document->windowControllers()) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

MappingsDoc *DocumentController::newDocument()
{
    auto *document = new MappingsDoc(this);
    document->setUntitledNumber(++m_untitledCount);
    addDocument(document);
    showDocument(document);
    return document;
}

std::expected<MappingsDoc *, DocumentError>
DocumentController::openDocument(const QString &chosenPath)
{
    // A package's "mapping.json" stands for the package.
    const QString path = documentPathForOpen(chosenPath);
    if (MappingsDoc *open = documentForPath(path)) {
        showDocument(open);
        return open;
    }
    auto *document = new MappingsDoc(this);
    const auto read = document->readFromPath(path);
    if (!read) {
        delete document;
        return std::unexpected(read.error());
    }
    addDocument(document);
    noteNewRecentDocument(document->filePath());
    showDocument(document);
    return document;
}

MappingsDoc *DocumentController::openDocumentPresentingError(const QString &path, QWidget *parent)
{
    const auto opened = openDocument(path);
    if (!opened) {
        presentError(opened.error(), parent);
        return nullptr;
    }
    return *opened;
}

void DocumentController::openDocumentWithDialog(QWidget *parent)
{
    for (const QString &path : chooseOpenPaths(parent))
        openDocumentPresentingError(path, parent);
}

QString DocumentController::withExtension(const QString &path) const
{
    const QString suffix = QLatin1Char('.') + documentExtension();
    return path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

bool DocumentController::saveDocument(MappingsDoc *document, QWidget *parent)
{
    if (!document)
        return false;
    document->commitEditing();
    if (document->filePath().isEmpty())
        return saveDocumentAs(document, parent);
    if (document->isLocked(document->filePath())) {
        if (offerSaveAsForLocked(document, parent))
            return saveDocumentAs(document, parent);
        return false;
    }
    return saveOverOwnFile(document, document->filePath(), parent);
}

bool DocumentController::saveOverOwnFile(MappingsDoc *document, const QString &path,
                                         QWidget *parent)
{
    if (document->fileChangedOnDisk()) {
        switch (askAboutChangedFile(document, parent)) {
        case ChangedFileChoice::Cancel:
            return false;
        case ChangedFileChoice::Revert:
            revertWithoutAsking(document, parent);
            return false;
        case ChangedFileChoice::SaveAnyway:
            break;
        }
    }
    const auto saved = document->saveToPath(path);
    if (!saved) {
        presentError(saved.error(), parent);
        return false;
    }
    return true;
}

bool DocumentController::saveDocumentAs(MappingsDoc *document, QWidget *parent)
{
    if (!document)
        return false;
    document->commitEditing();
    const QString chosen = chooseSavePath(document, parent);
    if (chosen.isEmpty())
        return false;
    const QString path = withExtension(QFileInfo(chosen).absoluteFilePath());
    // Saving over another open document would leave two windows on one package.
    MappingsDoc *other = documentForPath(path);
    if (other && other != document) {
        presentError({tr("The document \u201c%1\u201d could not be saved.")
                          .arg(QFileInfo(path).completeBaseName()),
                      tr("A document of that name is open. Close it first or choose another "
                         "name."),
                      std::nullopt},
                     parent);
        return false;
    }
    // Choosing the document's own package is a save over it, with the same question.
    const bool own =
        !document->filePath().isEmpty() && canonical(document->filePath()) == canonical(path);
    if (own) {
        if (!saveOverOwnFile(document, path, parent))
            return false;
    } else if (const auto saved = document->saveToPath(path); !saved) {
        presentError(saved.error(), parent);
        return false;
    }
    noteNewRecentDocument(document->filePath());
    return true;
}

bool DocumentController::revertDocument(MappingsDoc *document, QWidget *parent)
{
    if (!document || document->filePath().isEmpty())
        return false;
    if (document->isDocumentEdited() && !confirmRevert(document, parent))
        return false;
    return revertWithoutAsking(document, parent);
}

bool DocumentController::revertWithoutAsking(MappingsDoc *document, QWidget *parent)
{
    const auto reverted = document->revertToSaved();
    if (!reverted) {
        presentError(reverted.error(), parent);
        return false;
    }
    // The main view reads its document when it first appears; a fresh one shows the saved state.
    for (QMainWindow *window : document->windowControllers())
        if (auto *controller = qobject_cast<WindowController *>(window))
            controller->rebuildContent();
    return true;
}

bool DocumentController::closeDocument(MappingsDoc *document, QWidget *parent)
{
    if (!document)
        return true;
    // Text still being typed counts as an edit, so closing asks about it.
    document->commitEditing();
    if (document->isDocumentEdited()) {
        switch (askToSave(document, parent)) {
        case SaveChoice::Cancel:
            return false;
        case SaveChoice::Save:
            if (!saveDocument(document, parent))
                return false;
            break;
        case SaveChoice::DontSave:
            break;
        }
    }
    removeDocument(document);
    for (QMainWindow *window : document->windowControllers()) {
        if (auto *controller = qobject_cast<WindowController *>(window))
            controller->closeWithoutAsking();
        else
            window->close();
    }
    document->deleteLater();
    return true;
}

bool DocumentController::closeAllDocuments()
{
    const QList<MappingsDoc *> open = documents();
    for (MappingsDoc *document : open) {
        QWidget *parent = document->windowControllers().value(0);
        if (!closeDocument(document, parent))
            return false;
    }
    return true;
}

void DocumentController::terminate()
{
    if (closeAllDocuments())
        QCoreApplication::quit();
}

QStringList DocumentController::recentDocumentPaths() const
{
    return UserDefaults::standard().stringListForKey(QLatin1String(recentDocumentsKey));
}

void DocumentController::noteNewRecentDocument(const QString &path)
{
    if (path.isEmpty())
        return;
    QStringList paths = recentDocumentPaths();
    paths.removeAll(path);
    paths.prepend(path);
    while (paths.size() > maximumRecentDocuments)
        paths.removeLast();
    UserDefaults::standard().setValue(QLatin1String(recentDocumentsKey), paths);
    emit recentDocumentsChanged();
}

void DocumentController::clearRecentDocuments()
{
    UserDefaults::standard().removeValue(QLatin1String(recentDocumentsKey));
    emit recentDocumentsChanged();
}

} // namespace Shotwright
