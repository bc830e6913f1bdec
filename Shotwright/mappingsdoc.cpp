#include "mappingsdoc.h"

#include "Platform/log.h"
#include "Shotwright/appinfo.h"
#include "Shotwright/documentpackage.h"
#include "Shotwright/documentwindow.h"

#include <QAction>
#include <QUndoCommand>
#include <QUndoStack>

namespace Shotwright {

class SetCriteriaCommand : public QUndoCommand
{
public:
    SetCriteriaCommand(MappingsDoc *doc, QList<WrightKit::MetadataMapping> oldRows,
                       QList<WrightKit::MetadataMapping> newRows)
        : QUndoCommand(MappingsDoc::tr("Change Mappings"))
        , m_doc(doc)
        , m_oldRows(std::move(oldRows))
        , m_newRows(std::move(newRows))
    {
    }
    void redo() override { apply(m_newRows); }
    void undo() override { apply(m_oldRows); }

private:
    void apply(const QList<WrightKit::MetadataMapping> &rows)
    {
        Platform::systemLog(QStringLiteral("Setting document criteria and registering undo"));
        m_doc->setCurrentCriteriaRows(rows);
    }

    MappingsDoc *m_doc;
    QList<WrightKit::MetadataMapping> m_oldRows;
    QList<WrightKit::MetadataMapping> m_newRows;
};

class ToggleEditableCommand : public QUndoCommand
{
public:
    explicit ToggleEditableCommand(MappingsDoc *doc)
        : QUndoCommand(MappingsDoc::tr("Lock Mappings"))
        , m_doc(doc)
    {
    }
    void redo() override { toggle(); }
    void undo() override { toggle(); }

private:
    void toggle()
    {
        m_doc->setIsEditable(!m_doc->isEditable());
        Platform::systemLog(QStringLiteral("Toggling editable and registering undo"));
    }

    MappingsDoc *m_doc;
};

MappingsDoc::MappingsDoc(QObject *parent)
    : Document(parent)
{
}

void MappingsDoc::setDatasource(const QString &datasource)
{
    if (datasource == m_datasource)
        return;
    m_datasource = datasource;
    emit datasourceChanged();
}

QString MappingsDoc::fileType() const
{
    return documentTypeName();
}

QStringList MappingsDoc::packageEntryNames() const
{
    return {QLatin1String(mappingFileName), QLatin1String(datasourceFolderName)};
}

void MappingsDoc::makeWindowControllers()
{
    auto *window = new DocumentWindow(this);
    addWindowController(window);
}

std::expected<FileWrapper, DocumentError> MappingsDoc::fileWrapperOfType(const QString &)
{
    MappingsDocDataV2 data;
    data.version = 2;
    data.mappings = m_currentCriteriaRows;
    data.isEditable = m_isEditable;
    data.datasource = m_datasource;

    FileWrapper datasourceFolder = FileWrapper::directory(m_datasourceWrappers);
    datasourceFolder.setPreferredFilename(QLatin1String(datasourceFolderName));
    FileWrapper mappingFile = regularFileWrapper(data);
    mappingFile.setPreferredFilename(QLatin1String(mappingFileName));

    FileWrapper package = FileWrapper::directory();
    package.addFileWrapper(QLatin1String(mappingFileName), mappingFile);
    package.addFileWrapper(QLatin1String(datasourceFolderName), datasourceFolder);
    return package;
}

std::expected<void, DocumentError> MappingsDoc::readFromFileWrapper(const FileWrapper &wrapper,
                                                                    const QString &typeName)
{
    m_isReading = true;
    // A failed read clears the flag as well, so the document stays usable after it.
    struct ReadingScope
    {
        bool &flag;
        ~ReadingScope() { flag = false; }
    } scope{m_isReading};

    Platform::systemLog(
        QStringLiteral("Reading document of type '%1' from FileWrapper").arg(typeName));
    const auto content = DocumentMigrator().migrate(wrapper);
    if (!content)
        return std::unexpected(DocumentError::fromDecoding(content.error()));

    setCurrentCriteriaRows(content->mappings);
    setIsEditable(content->isEditable);
    if (content->datasource)
        setDatasource(*content->datasource);
    const auto children = wrapper.fileWrappers();
    if (children && children->contains(QLatin1String(datasourceFolderName))) {
        const FileWrapper folder = children->value(QLatin1String(datasourceFolderName));
        if (folder.isDirectory())
            m_datasourceWrappers = folder.fileWrappers().value_or(FileWrapper::Children{});
    }
    Platform::systemLog(QStringLiteral("Finished reading from document"));
    return {};
}

void MappingsDoc::validateUserInterfaceItem(QAction *item) const
{
    if (!item)
        return;
    item->setCheckable(true);
    item->setChecked(!m_isEditable);
    item->setEnabled(true);
}

void MappingsDoc::toggleIsEditable()
{
    if (m_isReading)
        return;
    undoManager()->push(new ToggleEditableCommand(this));
}

void MappingsDoc::setCriteria(const QList<WrightKit::MetadataMapping> &rows)
{
    undoManager()->push(new SetCriteriaCommand(this, m_currentCriteriaRows, rows));
}

void MappingsDoc::resetContents()
{
    m_datasourceWrappers.clear();
    setDatasource(QLatin1String(csvSourceName));
}

void MappingsDoc::setCurrentCriteriaRows(const QList<WrightKit::MetadataMapping> &rows)
{
    m_currentCriteriaRows = rows;
    emit currentCriteriaRowsChanged();
}

void MappingsDoc::setIsEditable(bool editable)
{
    if (editable == m_isEditable)
        return;
    m_isEditable = editable;
    emit isEditableChanged(m_isEditable);
}

} // namespace Shotwright
