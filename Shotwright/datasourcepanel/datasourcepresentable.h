#pragma once

#include "Shotwright/filewrapper.h"

#include <QString>

#include <memory>
#include <optional>

class QObject;
class QWidget;

namespace WrightKit {
class MetadataSource;
}

namespace Shotwright {

// What a data-source panel may ask of its window.
class DataSourceDelegate
{
public:
    virtual ~DataSourceDelegate() = default;
    virtual void updateImageStatus() = 0;
    virtual void saveCriteria() = 0;
    virtual void reloadCriteria() = 0;
    // The same, leaving out the stored mappings whose field the data source lacks, so that the
    // store that follows removes them: the user agreed to that on importing other headers.
    virtual void reloadCriteriaRemovingMissingFields() { reloadCriteria(); }
    // The object a panel posts dataSourceChanged with: the window's main view.
    virtual QObject *notificationObject() = 0;
    // The widget whose window carries the panel's alerts.
    virtual QWidget *alertParent() = 0;
};

// What the window requires of a data-source panel.
class DataSourcePresentable
{
public:
    virtual ~DataSourcePresentable() = default;

    virtual std::shared_ptr<WrightKit::MetadataSource> panelDataSource() const = 0;
    // Not owned: the window that sets itself here owns the panel.
    virtual DataSourceDelegate *delegate() const = 0;
    virtual void setDelegate(DataSourceDelegate *delegate) = 0;
    // Whether the data source has at least one row.
    virtual bool hasMetadata() const = 0;
    // The panel's settings as a file named for the package, or none when they cannot be
    // encoded.
    virtual std::optional<FileWrapper> fileWrapper() const = 0;
    // Restores the panel's own settings file from the document's data-source files.
    virtual void load(const FileWrapper::Children &fileWrappers) = 0;
    // Enables or disables the panel's controls.
    virtual void setEnabled(bool enabled) = 0;
    // The panel's view, which the window shows in its data-source box.
    virtual QWidget *view() = 0;
};

} // namespace Shotwright
