#include "filedialogs.h"

#include "Shotwright/appinfo.h"
#include "Shotwright/document.h"
#include "Shotwright/documentpackage.h"
#include "Shotwright/windowcontroller.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <QTreeView>

namespace Shotwright {

namespace {
QString &lastFolder()
{
    static QString folder;
    return folder;
}
} // namespace

QString lastUsedFolder()
{
    return lastFolder();
}

void noteUsedFolder(const QString &path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    const QString folder =
        info.isDir() && !isDocumentPackage(path) ? info.absoluteFilePath() : info.absolutePath();
    if (QFileInfo(folder).isDir())
        lastFolder() = folder;
}

QString documentFolder(const QWidget *widget)
{
    const auto *window =
        widget ? qobject_cast<const WindowController *>(widget->window()) : nullptr;
    const Document *document = window ? window->windowDocument() : nullptr;
    if (!document || document->filePath().isEmpty())
        return {};
    return QFileInfo(document->filePath()).absolutePath();
}

QString startFolder(const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir())
            return candidate;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void prepareFileDialog(QFileDialog *dialog)
{
    QObject::connect(dialog, &QFileDialog::accepted, dialog, [dialog] {
        const QStringList chosen = dialog->selectedFiles();
        noteUsedFolder(chosen.isEmpty() ? dialog->directory().absolutePath() : chosen.first());
    });
    // Qt's dialog leaves the file-name completion open over the window when Return accepts a
    // typed path.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog] {
        for (QCompleter *completer : dialog->findChildren<QCompleter *>()) {
            if (completer->popup())
                completer->popup()->hide();
        }
    });
    if (!dialog->testOption(QFileDialog::DontUseNativeDialog) &&
        dialog->findChild<QTreeView *>() == nullptr)
        return;

    dialog->setViewMode(QFileDialog::Detail);
    if (auto *tree = dialog->findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = tree->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int section = 1; section < header->count(); ++section)
            header->setSectionResizeMode(section, QHeaderView::ResizeToContents);
        header->setMinimumSectionSize(header->fontMetrics().horizontalAdvance(u'M') * 4);
    }
    const int em = dialog->fontMetrics().horizontalAdvance(u'M');
    QSize size(em * 72, em * 44);
    if (const QScreen *screen = dialog->screen()) {
        const QRect available = screen->availableGeometry();
        size = size.boundedTo(available.size() * 9 / 10);
    }
    dialog->resize(size.expandedTo(dialog->minimumSizeHint()));
}

bool isDocumentPackage(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return false;
    return info.suffix().compare(documentExtension(), Qt::CaseInsensitive) == 0 ||
           QFileInfo(QDir(path).filePath(QLatin1String(mappingFileName))).isFile();
}

QString documentPathForOpen(const QString &path)
{
    const QFileInfo info(path);
    if (info.isFile() && info.fileName() == QLatin1String(mappingFileName))
        return info.absolutePath();
    return info.absoluteFilePath();
}

DocumentOpenPanel::DocumentOpenPanel(QWidget *parent)
    : QFileDialog(parent, tr("Open"))
{
    // The platform's dialogs pick either files or folders; a package is a folder holding a
    // file, and either is the user's choice of it.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setNameFilters({tr("Shotwright documents (*.%1 %2)")
                        .arg(documentExtension(), QLatin1String(mappingFileName)),
                    tr("All files (*)")});
    setLabelText(QFileDialog::Accept, tr("Open"));
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString &folder) {
        if (isVisible() && isDocumentPackage(folder)) {
            m_chosen = {QFileInfo(folder).absoluteFilePath()};
            // Back in the folder that holds it, so the next Open starts there.
            setDirectory(QFileInfo(folder).absolutePath());
            QDialog::accept();
        }
    });
    prepareFileDialog(this);
}

void DocumentOpenPanel::accept()
{
    m_chosen.clear();
    QStringList chosen;
    for (const QString &path : selectedFiles()) {
        // Another file is passed on too, so that opening it says why it is no document.
        const QString document = documentPathForOpen(path);
        if (isDocumentPackage(document) || QFileInfo(document).isFile())
            chosen.append(document);
    }
    if (chosen.isEmpty()) {
        // A plain folder is listed, as the stock dialog does; a missing path it reports.
        QFileDialog::accept();
        return;
    }
    m_chosen = chosen;
    noteUsedFolder(chosen.first());
    QDialog::accept();
}

DocumentSavePanel::DocumentSavePanel(QWidget *parent, const QString &folder, const QString &name,
                                     const QString &filter)
    : QFileDialog(parent, tr("Save As"), folder, filter)
{
    // A package is a folder; the platform's dialogs would save into it or refuse it.
    setOption(QFileDialog::DontUseNativeDialog, true);
    // Asked here, where the package is known to be one.
    setOption(QFileDialog::DontConfirmOverwrite, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setDefaultSuffix(documentExtension());
    selectFile(name);
    confirmReplace = [this](const QString &path) {
        return QMessageBox::question(this, tr("Save As"),
                                     tr("\u201c%1\u201d already exists. Do you want to replace it?")
                                         .arg(QFileInfo(path).fileName())) == QMessageBox::Yes;
    };
    prepareFileDialog(this);
}

void DocumentSavePanel::accept()
{
    const QStringList files = selectedFiles();
    const QString path = files.value(0);
    const QFileInfo info(path);
    // A plain folder is entered, as the stock dialog does.
    if (path.isEmpty() || (info.isDir() && !isDocumentPackage(path))) {
        QFileDialog::accept();
        return;
    }
    if (info.exists() && confirmReplace && !confirmReplace(path))
        return;
    QDialog::accept();
}

} // namespace Shotwright
