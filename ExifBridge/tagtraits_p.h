#pragma once

// Internal to ExifBridge: what a write asks of each tag it sets: whether the key is an
// exiftool option word or would touch the file system, whether it is IPTC, and whether an XMP
// sidecar can hold it. Not part of the library's interface.

#include <QHash>
#include <QString>
#include <QStringList>

namespace ExifBridge::detail {

// True for keys that would make exiftool rename, move or link files rather than write
// metadata; such keys never reach exiftool.
bool changesFileSystem(const QString &key);
// True for a name that can only be read as a tag, never as an exiftool option.
bool isPlainTagName(const QString &name);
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
// Prints the keys a sidecar write leaves out (one entry per value) and returns how many
// values that leaves out.
qsizetype announceUnfitKeys(const QStringList &unfitKeys);
// exiftool's "%d%f.xmp": the image's folder and its name up to the last dot, then ".xmp".
QString sidecarPath(const QString &imagePath);

} // namespace ExifBridge::detail
