#include "imagedatasource.h"

#include "ExifBridge/metadatareader.h"
#include "Platform/log.h"
#include "WrightKit/textutil.h"

#include <QCoreApplication>
#include <QThread>

namespace WrightKit {

ImageDataSource::ImageDataSource()
    : m_context(std::make_unique<QObject>())
{
    if (QCoreApplication *app = QCoreApplication::instance();
        app && m_context->thread() != app->thread())
        m_context->moveToThread(app->thread());
}

ImageDataSource::~ImageDataSource() = default;

void ImageDataSource::loadImages(const QList<QUrl> &images, Completion completion)
{
    auto reader = std::make_shared<ExifBridge::MetadataReader>();
    QObject *context = m_context.get();
    reader->readMetadata({}, images, [this, reader, context, completion](Outcome outcome) {
        // The reader may report on any thread; the rows change only on the main thread.
        QMetaObject::invokeMethod(
            context,
            [this, reader, outcome = std::move(outcome), completion]() {
                finishLoad(reader, outcome, completion);
            },
            Qt::QueuedConnection);
    });
}

void ImageDataSource::finishLoad(const std::shared_ptr<ExifBridge::MetadataReader> &reader,
                                 const Outcome &outcome, const Completion &completion)
{
    if (!outcome) {
        Platform::printLine(outcome.error().description());
        if (completion)
            completion(outcome);
        return;
    }
    std::shared_ptr<const QStringList> names;
    for (const ExifBridge::ExifImagePtr &image : reader->loadedImageList()) {
        if (!image)
            continue;
        const std::optional<QUrl> url = image->sourceFileURL();
        if (!url)
            continue;
        const QString key = baseFileName(*url);
        Platform::printLine(QStringLiteral("Storing metadata for %1. Metadata: %2")
                                .arg(key, QString::number(image->metadata().size())));
        storeRow(key, image->metadata(), &names);
    }
    if (completion)
        completion(QStringLiteral("Imorted %1 images").arg(rowCount()));
}

} // namespace WrightKit
