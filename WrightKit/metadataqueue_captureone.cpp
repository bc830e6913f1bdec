// The Capture One road of the metadata queue.
//
// This file is a seam: MetadataQueue calls CaptureOneWrite::write() with the snapshot of a
// write, on its writing thread, and passes whatever it returns to the caller; nothing else in
// the queue knows how Capture One is reached. Until the Capture One writer is wired in here,
// a write with records fails as a write on a system without AppleScript does, so the records
// stay queued; an empty write succeeds, as it does when there is no group to send.
#include "WrightKit/metadataqueue.h"

#include "Platform/applescript.h"

namespace WrightKit::CaptureOneWrite {

std::expected<QString, CaptureOne::AppleScriptBridge::Error>
write(const QList<std::pair<QUrl, ExifImagePtr>> &records)
{
    if (records.isEmpty())
        return QStringLiteral("Finished applying adjustments");
    return std::unexpected(CaptureOne::AppleScriptBridge::Error::executionError(
        QString::fromLatin1(Platform::appleScriptUnavailableMessage), std::nullopt, QString()));
}

} // namespace WrightKit::CaptureOneWrite
