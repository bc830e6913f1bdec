#pragma once

#include "Shotwright/document.h"
#include "WrightKit/metadatamapping.h"

#include <QList>
#include <QString>

#include <optional>

class QAction;

namespace Shotwright {

// One mapping document: its mapping rows, whether they may be edited, the kind of data source it
// uses and the data-source panels' settings files. Stored as a package (a folder) holding
// "mapping.json" and a folder "datasource" with the panels' files ("csv.json", "image.json").
//
// The main window observes `currentCriteriaRows` and `isEditable` through their signals and
// stores its rows and its panel's settings with storeContents(); that, setCriteria(),
// changeDatasource() and toggleIsEditable() are undoable, and the undo step is what marks the
// document edited. Reading a package never marks it edited.
class MappingsDoc : public Document
{
    Q_OBJECT
    Q_PROPERTY(QList<WrightKit::MetadataMapping> currentCriteriaRows READ currentCriteriaRows NOTIFY
                   currentCriteriaRowsChanged)
    Q_PROPERTY(bool isEditable READ isEditable NOTIFY isEditableChanged)
    Q_PROPERTY(QString datasource READ datasource WRITE setDatasource NOTIFY datasourceChanged)

public:
    static constexpr const char *csvSourceName = "csvsource";
    static constexpr const char *imageSourceName = "imagesource";
    // Documents are saved by the user only.
    static constexpr bool autosavesInPlace = false;

    explicit MappingsDoc(QObject *parent = nullptr);

    // True while a package is being read.
    bool isReading() const { return m_isReading; }
    QList<WrightKit::MetadataMapping> currentCriteriaRows() const { return m_currentCriteriaRows; }
    bool isEditable() const { return m_isEditable; }

    // "csvsource" or "imagesource". Setting it is a plain assignment and registers no undo.
    QString datasource() const { return m_datasource; }
    void setDatasource(const QString &datasource);
    // The user's switch to another kind of data source: an undoable step when it changes the
    // kind, nothing otherwise.
    void changeDatasource(const QString &datasource);

    // The panels' settings files by file name; a panel stores its wrapper here under its preferred
    // file name and reads it back when it is shown. A plain field: no signal, no undo.
    FileWrapper::Children &datasourceWrappers() { return m_datasourceWrappers; }
    const FileWrapper::Children &datasourceWrappers() const { return m_datasourceWrappers; }

    QString fileType() const override;
    // Only "mapping.json" and "datasource" are read; a save writes exactly these two.
    QStringList packageEntryNames() const override;
    QString contentsFileName() const override;
    // Makes the document's window; defined with the window's class (documentwindow.cpp).
    void makeWindowControllers() override;
    std::expected<FileWrapper, DocumentError> fileWrapperOfType(const QString &typeName) override;
    std::expected<void, DocumentError> readFromFileWrapper(const FileWrapper &wrapper,
                                                           const QString &typeName) override;

    // The toggle's menu item: checked exactly while the document is not editable, and enabled.
    void validateUserInterfaceItem(QAction *toggleIsEditableItem) const;

public slots:
    // Flips `isEditable` as an undoable step; does nothing while a package is being read.
    virtual void toggleIsEditable();
    // Replaces the rows as an undoable step; undo puts the previous rows back.
    virtual void setCriteria(const QList<WrightKit::MetadataMapping> &rows);

public:
    // What a window stores: its rows (none: leave them) and its panel's settings file (none:
    // leave them). One undoable step when either differs from what the document holds, and
    // nothing at all otherwise, so a store that changes nothing does not mark it edited.
    // Returns whether it registered a step.
    bool storeContents(const std::optional<QList<WrightKit::MetadataMapping>> &rows,
                       const std::optional<FileWrapper> &settings);

signals:
    void currentCriteriaRowsChanged();
    void isEditableChanged(bool isEditable);
    void datasourceChanged();
    // A panel's settings file changed through undo or redo; the window shows it again.
    void datasourceWrappersChanged();

protected:
    void resetContents() override;

private:
    friend class SetCriteriaCommand;
    friend class ToggleEditableCommand;
    friend class StoreContentsCommand;
    friend class ChangeDatasourceCommand;
    void setCurrentCriteriaRows(const QList<WrightKit::MetadataMapping> &rows);
    void setIsEditable(bool editable);

    bool m_isReading = false;
    QList<WrightKit::MetadataMapping> m_currentCriteriaRows;
    bool m_isEditable = true;
    QString m_datasource = QLatin1String(csvSourceName);
    FileWrapper::Children m_datasourceWrappers;
};

} // namespace Shotwright
