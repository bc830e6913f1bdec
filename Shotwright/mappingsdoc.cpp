#include "mappingsdoc.h"

#include "Platform/log.h"
#include "Shotwright/appinfo.h"
#include "Shotwright/documentpackage.h"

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

namespace {

// Settings files are compared by what they say, not by their layout.
bool sameSettings(const FileWrapper &a, const FileWrapper &b)
{
    const QByteArray left = a.regularFileContents().value_or(QByteArray());
    const QByteArray right = b.regularFileContents().value_or(QByteArray());
    if (left == right && a.kind() == b.kind())
        return true;
    const auto l = sharedDecode(left);
    const auto r = sharedDecode(right);
    return l && r && *l == *r;
}

} // namespace

// One store of a window: its rows and its panel's settings file, undone together.
class StoreContentsCommand : public QUndoCommand
{
public:
    StoreContentsCommand(MappingsDoc *doc, std::optional<QList<WrightKit::MetadataMapping>> rows,
                         const QString &settingsName, std::optional<FileWrapper> settings)
        : QUndoCommand(MappingsDoc::tr("Change Mappings"))
        , m_doc(doc)
        , m_settingsName(settingsName)
    {
        if (rows) {
            m_oldRows = doc->currentCriteriaRows();
            m_newRows = std::move(rows);
        }
        if (settings) {
            if (doc->datasourceWrappers().contains(settingsName))
                m_oldSettings = doc->datasourceWrappers().value(settingsName);
            m_newSettings = std::move(settings);
        }
    }
    void redo() override { apply(m_newRows, m_newSettings); }
    void undo() override { apply(m_oldRows, m_oldSettings); }

private:
    void apply(const std::optional<QList<WrightKit::MetadataMapping>> &rows,
               const std::optional<FileWrapper> &settings)
    {
        if (m_newSettings) {
            if (settings)
                m_doc->datasourceWrappers().insert(m_settingsName, *settings);
            else
                m_doc->datasourceWrappers().remove(m_settingsName);
            // The first redo is the store itself: the window already shows these settings.
            if (m_applied)
                emit m_doc->datasourceWrappersChanged();
        }
        m_applied = true;
        if (m_newRows) {
            Platform::systemLog(QStringLiteral("Setting document criteria and registering undo"));
            m_doc->setCurrentCriteriaRows(*rows);
        }
    }

    MappingsDoc *m_doc;
    QString m_settingsName;
    std::optional<QList<WrightKit::MetadataMapping>> m_oldRows;
    std::optional<QList<WrightKit::MetadataMapping>> m_newRows;
    std::optional<FileWrapper> m_oldSettings;
    std::optional<FileWrapper> m_newSettings;
    bool m_applied = false;
};

class ChangeDatasourceCommand : public QUndoCommand
{
public:
    ChangeDatasourceCommand(MappingsDoc *doc, const QString &name)
        : QUndoCommand(MappingsDoc::tr("Change Data Source"))
        , m_doc(doc)
        , m_old(doc->datasource())
        , m_new(name)
    {
    }
    void redo() override { m_doc->setDatasource(m_new); }
    void undo() override { m_doc->setDatasource(m_old); }

private:
    MappingsDoc *m_doc;
    QString m_old;
    QString m_new;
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

void MappingsDoc::changeDatasource(const QString &datasource)
{
    if (datasource == m_datasource)
        return;
    undoManager()->push(new ChangeDatasourceCommand(this, datasource));
}

bool MappingsDoc::storeContents(const std::optional<QList<WrightKit::MetadataMapping>> &rows,
                                const std::optional<FileWrapper> &settings)
{
    const bool rowsDiffer = rows && *rows != m_currentCriteriaRows;
    const QString name = settings ? settings->preferredFilename() : QString();
    const bool settingsDiffer =
        settings && (!m_datasourceWrappers.contains(name) ||
                     !sameSettings(m_datasourceWrappers.value(name), *settings));
    if (!rowsDiffer && !settingsDiffer)
        return false;
    undoManager()->push(new StoreContentsCommand(this, rowsDiffer ? rows : std::nullopt, name,
                                                 settingsDiffer ? settings : std::nullopt));
    return true;
}

QString MappingsDoc::fileType() const
{
    return documentTypeName();
}

QStringList MappingsDoc::packageEntryNames() const
{
    return {QLatin1String(mappingFileName), QLatin1String(datasourceFolderName)};
}

QString MappingsDoc::contentsFileName() const
{
    return QLatin1String(mappingFileName);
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
