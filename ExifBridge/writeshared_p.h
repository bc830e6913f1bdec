#pragma once

// Internal to ExifBridge: what the metadata reader and the batch writer share, so that both
// write the import file and judge a run alike. Not part of the library's interface.

#include "ExifBridge/metadatamanager.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace ExifBridge::detail {

// True for keys that would make exiftool rename, move or link files rather than write
// metadata; such keys never reach exiftool.
bool changesFileSystem(const QString &key);
// True for a name that can only be read as a tag, never as an exiftool option.
bool isPlainTagName(const QString &name);

// A text as the import file holds it: exiftool's JSON reader decodes "base64:" texts, reads
// escapes such as "\\u0041" a second time and drops NUL characters, so such texts go as
// exiftool's own "base64:" form of their UTF-8 bytes, which it stores unchanged.
QJsonValue importText(const QString &text);
// A value as the import file holds it (absent values left out of lists).
QJsonValue importValue(const FieldValue &value);
// False for numbers JSON cannot hold (NaN, infinity), also inside lists.
bool isImportable(const FieldValue &value);
// True for IPTC tags, which need codedCharacterSetTag() set to "UTF8" beside them.
bool isIptcTag(const QString &key);
QString codedCharacterSetTag();
// True for keys an XMP sidecar can hold.
bool fitsSidecarFile(const QString &key);
// What a write asks of each key of every image: changesFileSystem, isIptcTag and
// fitsSidecarFile, worked out once a key, since a write sets the same few keys on every image.
// One to a thread.
class KeyTraits
{
public:
    struct Traits
    {
        bool changesFileSystem = false;
        bool iptc = false;
        bool fitsSidecar = false;
    };
    const Traits &of(const QString &key);

private:
    QHash<QString, Traits> m_known;
};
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
// The success text of a sidecar write that leaves out these keys (one entry per value).
QString sidecarSuccessText(const QStringList &unfitKeys);
// exiftool's "%d%f.xmp": the image's folder and its name up to the last dot, then ".xmp".
QString sidecarPath(const QString &imagePath);
// The import file of one of several exiftool processes of a write: "<name>.<n>.json" beside
// the whole one, n counting from 1.
QString shareImportFile(const QString &importFile, qsizetype share);

// True when the file's permission bits or flags (immutable, append-only) give no write
// access. Judged by the bits, not by access(2), which grants root everything.
// `info` is the file's statx(2), taken once by the caller.
bool isWriteProtected(const QByteArray &nativePath, const struct statx &info);
// The images of a write that never go to exiftool, entered into the report as not written:
// folders, and in a direct write images that are write-protected. Gives the others.
QList<WriteTarget> setAsideUnwritable(const QList<WriteTarget> &targets, bool direct,
                                      WriteReport *report);
// The outcome of one exiftool write run over `targets`, image by image. exit status 0
// alone is not success, and exit status 1 does not mean that no image was written.
MetadataManager::WriteOutcome runOutcome(const ExifTool::Result &result,
                                         const QList<WriteTarget> &targets,
                                         const QString &successText, bool sidecar, bool verbose);
// One write: sets aside what exiftool cannot write, runs exiftool with `options` and the
// other images, and reports image by image. exiftool does not run when every image given
// was set aside.
void runWrite(const ExifTool &exiftool, const QStringList &options,
              const QList<WriteTarget> &targets, bool sidecar, const QString &successText,
              bool verbose, const MetadataManager::WriteCompletion &completion);
// One exiftool process per share, all at once; one report over all of them.
void runShares(const ExifTool &exiftool, const QList<QStringList> &options,
               const QList<QList<WriteTarget>> &shares, const QList<WriteTarget> &targets,
               bool sidecar, const QString &successText, bool verbose,
               const MetadataManager::WriteCompletion &completion);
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
// False only for a JPEG whose segments before its image data hold no APP13 segment, the one
// place exiftool keeps a JPEG's IPTC; true for every other file, and whenever in doubt.
bool mayHoldIptc(const QString &imagePath);

} // namespace ExifBridge::detail
