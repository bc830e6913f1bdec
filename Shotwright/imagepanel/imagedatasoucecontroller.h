#pragma once

#include "Shotwright/datasourcepanel/datasourcepresentable.h"
#include "Shotwright/imagepanel/imagedatasourcesettings.h"
#include "WrightKit/imagedatasource.h"

#include <QWidget>

#include <memory>

class QComboBox;

namespace Shotwright {

class DestinationTextField;

// The data-source panel of existing images: their metadata, read through exiftool, becomes the
// rows (one per image, keyed by its base file name). Only the matching style is stored in the
// document; a new panel starts without rows.
class ImageDataSouceController : public QWidget, public DataSourcePresentable
{
    Q_OBJECT
public:
    explicit ImageDataSouceController(QWidget *parent = nullptr);
    ~ImageDataSouceController() override;

    // DataSourcePresentable
    std::shared_ptr<WrightKit::MetadataSource> panelDataSource() const override;
    DataSourceDelegate *delegate() const override { return m_delegate; }
    void setDelegate(DataSourceDelegate *delegate) override { m_delegate = delegate; }
    bool hasMetadata() const override;
    std::optional<FileWrapper> fileWrapper() const override;
    void load(const FileWrapper::Children &fileWrappers) override;
    // The matching style only: the drop field keeps its own state.
    void setEnabled(bool enabled) override;
    QWidget *view() override;

    const std::shared_ptr<WrightKit::ImageDataSource> &imageDataSource() const
    {
        return m_imageDataSource;
    }
    const ImageDatasourceSettings &settings() const { return m_settings; }

    QComboBox *matchingStylePopUp() const { return m_matchingStylePopUp; }
    DestinationTextField *sourceImagesLabel() const { return m_sourceImagesLabel; }

    // A code outside the styles is ignored.
    void selectMatchingStyle(int tag);
    void applyMatchingStyle();
    // Handles the import's result at a later pass of the event loop.
    void imageImportDidFinish(const WrightKit::ImageDataSource::Outcome &outcome);

public slots:
    void matchStyleSelect();
    // Reads the metadata of the drop field's images.
    void importFileAction();

private:
    void viewDidLoad();
    void handleImportResult(const WrightKit::ImageDataSource::Outcome &outcome);
    void presentError(const ExifBridge::MetadataError &error);

    DataSourceDelegate *m_delegate = nullptr;
    ImageDatasourceSettings m_settings;
    std::shared_ptr<WrightKit::ImageDataSource> m_imageDataSource;
    bool m_viewLoaded = false;

    QComboBox *m_matchingStylePopUp;
    DestinationTextField *m_sourceImagesLabel;
};

} // namespace Shotwright
