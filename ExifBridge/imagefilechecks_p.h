#pragma once

// Internal to ExifBridge: what a write checks of the image files themselves before exiftool
// runs: their status and flags, and a JPEG's segments. Not part of the library's interface.

#include "ExifBridge/writereport.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/stat.h>

namespace ExifBridge::detail {

// True when the file's permission bits or flags (immutable, append-only) give no write
// access. Judged by the bits, not by access(2), which grants root everything.
// `info` is the file's statx(2), taken once by the caller.
bool isWriteProtected(const QByteArray &nativePath, const struct statx &info);
// The images of a write that never go to exiftool, entered into the report as not written:
// folders, and in a direct write images that are write-protected. Gives the others.
QList<WriteTarget> setAsideUnwritable(const QList<WriteTarget> &targets, bool direct,
                                      WriteReport *report);
// False only for a JPEG whose segments before its image data hold no APP13 segment, the one
// place exiftool keeps a JPEG's IPTC; true for every other file, and whenever in doubt.
bool mayHoldIptc(const QString &imagePath);

} // namespace ExifBridge::detail
