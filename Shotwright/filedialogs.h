#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace Shotwright {

// The folder the user last chose something in, in any of the application's file dialogs, for
// this run of the application; empty until then.
QString lastUsedFolder();
// Notes the folder of a chosen path: a folder itself, or the folder holding a file or package.
void noteUsedFolder(const QString &path);

// The folder of the saved document whose window holds `widget`; empty otherwise.
QString documentFolder(const QWidget *widget);

// The first of `candidates` that is an existing folder, else the user's Documents folder, else
// home: where a file dialog opens.
QString startFolder(const QStringList &candidates);

// Readies one of Qt's own file dialogs for the desktop: large enough to show names and dates
// whole (within the screen), its completion pop-up closed with it, and the folder of what the
// user chose noted as the last used. A platform dialog is left as the platform makes it.
void prepareFileDialog(QFileDialog *dialog);

// Whether `path` is a mapping-document package: a folder with the document extension or one
// holding "mapping.json".
bool isDocumentPackage(const QString &path);
// The package a path chosen to open stands for: a package's "mapping.json" stands for the
// package; anything else for itself.
QString documentPathForOpen(const QString &path);

// File ▸ Open: picks documents whether the user picks the package folder itself or the
// "mapping.json" inside it. Entering a package opens it instead of listing it.
class DocumentOpenPanel : public QFileDialog
{
public:
    explicit DocumentOpenPanel(QWidget *parent = nullptr);

    // The packages chosen at the last accept.
    QStringList chosenPaths() const { return m_chosen; }

    void accept() override;

private:
    QStringList m_chosen;
};

// File ▸ Save As: saves to a package name whether or not a package of that name exists (Qt's
// own dialog would enter the folder instead), asking before one is replaced.
class DocumentSavePanel : public QFileDialog
{
public:
    DocumentSavePanel(QWidget *parent, const QString &folder, const QString &name,
                      const QString &filter);

    // Answers whether an existing package may be replaced; tests replace it.
    std::function<bool(const QString &path)> confirmReplace;

    void accept() override;
};

} // namespace Shotwright
