// The Capture One road of the metadata queue: MetadataQueue calls CaptureOneWrite::write() with
// the snapshot of a write, on its writing thread, and passes whatever it returns to the caller.
#include "WrightKit/metadataqueue.h"

#include "CaptureOne/captureoneevents.h"
#include "WrightKit/captureonewriter.h"

namespace WrightKit::CaptureOneWrite {

std::expected<QString, CaptureOne::AppleScriptBridge::Error>
write(const QList<std::pair<QUrl, ExifImagePtr>> &records)
{
    // One front end serves the whole write; the write road always addresses Capture One 20.
    CaptureOne::CaptureOneEvents events(CaptureOne::CaptureOneVersion::v20);
    return writeThroughCaptureOne(records, events);
}

} // namespace WrightKit::CaptureOneWrite
