#pragma once

#include "ExifBridge/writereport.h"

#include <QString>
#include <QStringList>

namespace Shotwright {

// The user's words for a write report, which carries only data.

// "the file is not a valid JPEG", "unchanged: exiftool could not set any of its values"
QString writeReasonText(const ExifBridge::WriteReason &reason);

// The success text (and its note) when complete; otherwise what was written and what was not,
// with file names: "Wrote 998 of 1,000 images. 2 were not written: A_07.jpg (the file is not
// a valid JPEG), B_02.jpg (read-only)."
QString writeReportText(const ExifBridge::WriteReport &report);

// "Wrote 998 of 1,000 images. 2 were not written:" (no list). A sidecar write counts the
// sidecar files, which two images may share.
QString writeReportHeadline(const ExifBridge::WriteReport &report);

// What the write adds beyond its success text ("2 values were not written: XMP sidecar files
// hold only XMP tags."), which holds for a partial write too; empty when there is nothing.
QString writeReportNote(const ExifBridge::WriteReport &report);

// One line per image left unwritten: "A_07.jpg: the file is not a valid JPEG"; with
// `fullPaths`, the image's whole path in place of its name.
QStringList writeReportNotWrittenLines(const ExifBridge::WriteReport &report,
                                       bool fullPaths = false);

} // namespace Shotwright
