#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace Shotwright {

// An image the write leaves out, and why.
struct IgnoredImage
{
    enum class Reason { notWritableType, missing };
    QUrl url;
    Reason reason = Reason::notWritableType;
    // "not a type exiftool can write" or "missing"
    QString reasonText() const;
};

// The outcome of checking a window's images against the write method.
struct ValidatedImages
{
    QList<QUrl> validImages;
    int invalidCount = 0;
    std::optional<QString> message;    // present exactly when invalidCount is not 0
    QList<IgnoredImage> ignoredImages; // the invalidCount images set aside, in their order
};

// Decides which images the chosen write method can handle. exiftool only writes certain file
// types into the files themselves; sidecars and Capture One accept everything.
class ImageValidator
{
public:
    // Upper-case extensions of the file types exiftool writes, in a fixed order. Also the
    // open panel's allowed file types.
    static const QStringList &writableExtensions();

    // Validates against the write method stored in the user defaults.
    static ValidatedImages validate(const QList<QUrl> &urls);
    // Validates against an explicit write method value (0 direct, anything else passes all).
    static ValidatedImages validate(const QList<QUrl> &urls, qint64 writeMethodValue);

    // True for a URL whose extension exiftool writes (existing or not), or an existing folder.
    static bool isWritable(const QUrl &url);

    // Appends a dropped URL to `list`: a folder (other than one named "CaptureOne") as the
    // image and audiovisual files it holds, anything else as itself.
    static void expand(const QUrl &url, QList<QUrl> &list, bool recursive);
    // The image and audiovisual files of a folder, optionally with its subfolders.
    static QList<QUrl> imageURLs(const QUrl &folder, bool recursive);
};

} // namespace Shotwright
