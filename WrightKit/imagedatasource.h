#pragma once

#include "ExifBridge/metadatamanager.h"
#include "WrightKit/filenamedatasource.h"

#include <QObject>

#include <functional>
#include <memory>

namespace ExifBridge {
class MetadataReader;
}

namespace WrightKit {

// Rows read back from existing images: one row per image, keyed by its base file name, whose
// fields are the image's exiftool tags ("EXIF:Make", "SourceFile", ...) with their values.
class ImageDataSource : public FileNameDataSource
{
public:
    using Outcome = ExifBridge::MetadataManager::Outcome;
    using Completion = std::function<void(Outcome)>;

    ImageDataSource();
    ~ImageDataSource() override;

    // Reads the images' metadata through a fresh reader and adds their rows (a later image
    // with the same base name replaces the earlier row; rows of earlier loads stay). The rows
    // are stored and the completion is called on the main thread, after this call returns,
    // with "Imorted <rows now held> images" or the reader's error. A source destroyed before
    // then stores nothing and calls nothing.
    void loadImages(const QList<QUrl> &images, Completion completion);

private:
    void finishLoad(const std::shared_ptr<ExifBridge::MetadataReader> &reader,
                    const Outcome &outcome, const Completion &completion);

    std::unique_ptr<QObject> m_context; // lives on the main thread; guards queued results
};

} // namespace WrightKit
