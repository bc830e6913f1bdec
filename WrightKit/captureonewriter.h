#pragma once

#include "CaptureOne/applescriptbridge.h"
#include "CaptureOne/captureoneadjustment.h"
#include "CaptureOne/captureoneevents.h"
#include "ExifBridge/exifimage.h"
#include "ExifBridge/fieldvalue.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <expected>
#include <optional>
#include <utility>

// Writing metadata records through Capture One: exiftool tag names become variant properties,
// values become AppleScript literals, and images with equal property sets share one script.
namespace WrightKit {

// The Capture One property an exiftool tag name ("XMP:City") fills; the group before the one
// colon plays no part. None for names without exactly one colon and for untranslated tags.
std::optional<CaptureOne::CaptureOneAdjustment> tagAdjustment(const QString &tagName);

// A value as a complete AppleScript literal. Integers, finite reals and truth values stand
// bare; every other value is a string literal with backslashes and double quotes escaped, so
// text from image metadata can never end its literal; lists go element by element.
QString appleScriptValue(const ExifBridge::FieldValue &value);

// The properties of one record with their literals. Where two tags fill one property, the tag
// name that sorts first wins, so the same record always gives the same set.
CaptureOne::Adjustments adjustmentSet(const ExifBridge::Metadata &metadata);

struct CaptureOneGroup
{
    CaptureOne::Adjustments adjustments;
    QList<QUrl> images;
};

using CaptureOneRecords = QList<std::pair<QUrl, ExifBridge::ExifImagePtr>>;

// Images grouped by equal property sets. Images are taken in the order of their paths and a
// group stands where its first image does, so one queue always gives the same groups.
QList<CaptureOneGroup> captureOneGroups(const CaptureOneRecords &records);

inline constexpr char captureOneWriteSuccess[] = "Finished applying adjustments";

// One makeAdjustments call per group; the first failure stops the groups after it.
std::expected<QString, CaptureOne::AppleScriptBridge::Error>
writeThroughCaptureOne(const CaptureOneRecords &records, CaptureOne::CaptureOneEvents &events);

} // namespace WrightKit
