#pragma once

// Internal to ExifBridge: the import file a write hands exiftool: the values of its records,
// the files of a write split over several processes, and the old IPTC texts a write that marks
// IPTC as UTF-8 writes again. Not part of the library's interface.

#include "ExifBridge/exifimage.h"
#include "ExifBridge/exiftool.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>

namespace ExifBridge::detail {

// A text as the import file holds it: exiftool's JSON reader decodes "base64:" texts, reads
// escapes such as "\\u0041" a second time and drops NUL characters, so such texts go as
// exiftool's own "base64:" form of their UTF-8 bytes, which it stores unchanged.
QJsonValue importText(const QString &text);
// A value as the import file holds it (absent values left out of lists).
QJsonValue importValue(const FieldValue &value);
// False for numbers JSON cannot hold (NaN, infinity), also inside lists.
bool isImportable(const FieldValue &value);
// The values of a record as the import file is made from them (ExifImage::exportValue), each
// date's text worked out once an instant: a write gives the same few dates to every image, and
// a conversion to local time takes a lock of the whole process. One to a thread.
class ExportedValues
{
public:
    FieldValue of(const FieldValue &value);

private:
    QHash<qint64, QString> m_dates;
};
// The import file of one of several exiftool processes of a write: "<name>.<n>.json" beside
// the whole one, n counting from 1.
QString shareImportFile(const QString &importFile, qsizetype share);

// What a write that marks IPTC as UTF-8 must know of the images' old, unmarked IPTC texts.
struct LegacyIptc
{
    // The texts outside ASCII, keyed by image path, read in their own code page: a write that
    // adds the UTF-8 marker writes these again, so that no image holds two encodings.
    QHash<QString, QJsonObject> texts;
    // Images whose texts could not be read (exiftool stopped, or failed on them): a marker
    // over them could change them.
    QSet<QString> unread;
    // Images whose texts' code page cannot be told: their IPTC keeps its bytes and encoding.
    QSet<QString> undecided;
};
// Reads the old IPTC texts of those images whose IPTC is not marked as UTF-8. exiftool reads
// them as windows-1252; they are taken as such unless their bytes tell another code page
// (valid UTF-8, or a code page of another script that uchardet names over all of an image's
// texts). Images that mayHoldIptc() rules out are not read.
LegacyIptc legacyIptcTexts(const ExifTool &exiftool, const QStringList &candidatePaths);
// True for text that exiftool's unmarked IPTC encoding (windows-1252) can hold.
bool fitsWindows1252(const QString &text);
// The IPTC keys of `metadata` that set text outside ASCII.
QStringList nonAsciiIptcKeys(const Metadata &metadata);

} // namespace ExifBridge::detail
