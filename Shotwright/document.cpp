#include "document.h"

#include "Platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QUndoStack>

#include <sys/stat.h>

namespace Shotwright {

DocumentError DocumentError::fromDecoding(const Platform::DecodingError &error)
{
    return {error.description(), error.failureReason(), error};
}

DocumentError DocumentError::fromFile(const FileWrapperError &error)
{
    return {QString(), error.description(), std::nullopt};
}

Document::Document(QObject *parent)
    : QObject(parent)
    , m_undoStack(new QUndoStack(this))
{
    connect(m_undoStack, &QUndoStack::cleanChanged, this,
            [this](bool clean) { emit documentEditedChanged(!clean); });
}

Document::~Document() = default;

void Document::setFilePath(const QString &path)
{
    const QString absolute = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    if (absolute == m_filePath)
        return;
    m_filePath = absolute;
    emit filePathChanged(m_filePath);
}

QString Document::displayName() const
{
    if (!m_filePath.isEmpty())
        return QFileInfo(m_filePath).completeBaseName();
    if (m_untitledNumber <= 1)
        return tr("Untitled");
    return tr("Untitled %1").arg(m_untitledNumber);
}

void Document::setUntitledNumber(int number)
{
    m_untitledNumber = number;
}

bool Document::isDocumentEdited() const
{
    return !m_undoStack->isClean();
}

void Document::commitEditing()
{
    emit editingCommitRequested();
}

QList<QMainWindow *> Document::windowControllers() const
{
    QList<QMainWindow *> windows;
    for (const QPointer<QMainWindow> &window : m_windows)
        if (window)
            windows << window.data();
    return windows;
}

void Document::addWindowController(QMainWindow *window)
{
    m_windows << window;
}

std::expected<void, DocumentError> Document::readFromPath(const QString &path)
{
    const QString name = QFileInfo(path).completeBaseName();
    const auto opened = [&name](DocumentError error) {
        error.description = tr("The document \u201c%1\u201d could not be opened.").arg(name);
        return std::unexpected(error);
    };
    const auto wrapper = FileWrapper::read(path, packageEntryNames());
    if (!wrapper)
        return opened(DocumentError::fromFile(wrapper.error()));
    const auto read = readFromFileWrapper(*wrapper, fileType());
    if (!read)
        return opened(read.error());
    setFilePath(path);
    noteContentsOnDisk(*wrapper);
    m_undoStack->setClean();
    return {};
}

std::expected<void, DocumentError> Document::saveToPath(const QString &path)
{
    const QString name = QFileInfo(path).completeBaseName();
    const auto failed = [&name](DocumentError error) {
        error.description = tr("The document \u201c%1\u201d could not be saved.").arg(name);
        return std::unexpected(error);
    };
    if (isLocked(path)) {
        return failed({QString(),
                       tr("The document is locked: its file \u201c%1\u201d is read-only.")
                           .arg(contentsFileName()),
                       std::nullopt});
    }
    const auto wrapper = fileWrapperOfType(fileType());
    if (!wrapper)
        return failed(wrapper.error());
    // What the user keeps in the package besides the document's own entries goes along.
    const auto written = wrapper->writeReplacing(path, m_filePath);
    if (!written)
        return failed(DocumentError::fromFile(written.error()));
    setFilePath(path);
    noteContentsOnDisk(*wrapper);
    m_undoStack->setClean();
    return {};
}

std::expected<void, DocumentError> Document::revertToSaved()
{
    if (m_filePath.isEmpty())
        return std::unexpected(
            DocumentError{tr("The document has never been saved."), QString(), std::nullopt});
    const auto wrapper = FileWrapper::read(m_filePath, packageEntryNames());
    if (!wrapper) {
        DocumentError error = DocumentError::fromFile(wrapper.error());
        error.description =
            tr("The document \u201c%1\u201d could not be reverted.").arg(displayName());
        return std::unexpected(error);
    }
    // Keep what is shown now, so that a file that has become unreadable changes nothing.
    const auto current = fileWrapperOfType(fileType());
    resetContents();
    const auto read = readFromFileWrapper(*wrapper, fileType());
    if (!read) {
        if (current) {
            resetContents();
            (void)readFromFileWrapper(*current, fileType());
        }
        DocumentError error = read.error();
        error.description =
            tr("The document \u201c%1\u201d could not be reverted.").arg(displayName());
        return std::unexpected(error);
    }
    noteContentsOnDisk(*wrapper);
    m_undoStack->clear();
    emit reverted();
    return {};
}

QString Document::contentsPath(const QString &packagePath) const
{
    const QString name = contentsFileName();
    return name.isEmpty() ? packagePath : packagePath + QLatin1Char('/') + name;
}

void Document::noteContentsOnDisk(const FileWrapper &wrapper)
{
    const QString name = contentsFileName();
    std::optional<QByteArray> contents;
    if (name.isEmpty())
        contents = wrapper.regularFileContents();
    else if (const auto children = wrapper.fileWrappers(); children && children->contains(name))
        contents = children->value(name).regularFileContents();
    m_contentsOnDisk = contents;
}

bool Document::fileChangedOnDisk() const
{
    if (m_filePath.isEmpty())
        return false;
    QFile file(contentsPath(m_filePath));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return !m_contentsOnDisk || file.readAll() != *m_contentsOnDisk;
}

bool Document::isLocked(const QString &path) const
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(contentsPath(path)).constData(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return false;
    return Platform::lacksWriteBit(st.st_mode, st.st_uid, st.st_gid);
}

} // namespace Shotwright
