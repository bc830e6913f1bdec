#include "imagevalidator.h"

#include "Shotwright/userdefaults.h"
#include "WrightKit/imageprovider.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace Shotwright {

const QStringList &ImageValidator::writableExtensions()
{
    static const QStringList extensions = {
        QStringLiteral("3G2"),  QStringLiteral("3GP"),  QStringLiteral("3GP2"),
        QStringLiteral("3GPP"), QStringLiteral("AAX"),  QStringLiteral("AI"),
        QStringLiteral("AIT"),  QStringLiteral("APNG"), QStringLiteral("ARQ"),
        QStringLiteral("ARW"),  QStringLiteral("CIFF"), QStringLiteral("CR2"),
        QStringLiteral("CR3"),  QStringLiteral("CRM"),  QStringLiteral("CRW"),
        QStringLiteral("CS1"),  QStringLiteral("DCP"),  QStringLiteral("DNG"),
        QStringLiteral("DR4"),  QStringLiteral("DVB"),  QStringLiteral("EPS"),
        QStringLiteral("EPS2"), QStringLiteral("EPS3"), QStringLiteral("EPSF"),
        QStringLiteral("ERF"),  QStringLiteral("EXIF"), QStringLiteral("EXV"),
        QStringLiteral("F4A"),  QStringLiteral("F4B"),  QStringLiteral("F4P"),
        QStringLiteral("F4V"),  QStringLiteral("FFF"),  QStringLiteral("FLIF"),
        QStringLiteral("GIF"),  QStringLiteral("GPR"),  QStringLiteral("HDP"),
        QStringLiteral("HEIC"), QStringLiteral("HEIF"), QStringLiteral("ICC"),
        QStringLiteral("ICM"),  QStringLiteral("IIQ"),  QStringLiteral("IND"),
        QStringLiteral("INDD"), QStringLiteral("INDT"), QStringLiteral("J2K"),
        QStringLiteral("JNG"),  QStringLiteral("JP2"),  QStringLiteral("JPE"),
        QStringLiteral("JPEG"), QStringLiteral("JPF"),  QStringLiteral("JPG"),
        QStringLiteral("JPM"),  QStringLiteral("JPX"),  QStringLiteral("JXR"),
        QStringLiteral("LRV"),  QStringLiteral("M4A"),  QStringLiteral("M4B"),
        QStringLiteral("M4P"),  QStringLiteral("M4V"),  QStringLiteral("MEF"),
        QStringLiteral("MIE"),  QStringLiteral("MNG"),  QStringLiteral("MOS"),
        QStringLiteral("MOV"),  QStringLiteral("MP4"),  QStringLiteral("MPO"),
        QStringLiteral("MQV"),  QStringLiteral("MRW"),  QStringLiteral("NEF"),
        QStringLiteral("NRW"),  QStringLiteral("ORF"),  QStringLiteral("PBM"),
        QStringLiteral("PDF"),  QStringLiteral("PEF"),  QStringLiteral("PGM"),
        QStringLiteral("PNG"),  QStringLiteral("PPM"),  QStringLiteral("PS"),
        QStringLiteral("PS2"),  QStringLiteral("PS3"),  QStringLiteral("PSB"),
        QStringLiteral("PSD"),  QStringLiteral("PSDT"), QStringLiteral("QT"),
        QStringLiteral("RAF"),  QStringLiteral("RAW"),  QStringLiteral("RW2"),
        QStringLiteral("RWL"),  QStringLiteral("SR2"),  QStringLiteral("SRW"),
        QStringLiteral("THM"),  QStringLiteral("TIF"),  QStringLiteral("TIFF"),
        QStringLiteral("VRD"),  QStringLiteral("WDP"),  QStringLiteral("X3F"),
    };
    return extensions;
}

static const QSet<QString> &writableExtensionSet()
{
    static const QSet<QString> set(ImageValidator::writableExtensions().cbegin(),
                                   ImageValidator::writableExtensions().cend());
    return set;
}

// A trailing slash would hide the folder's name and extension from QFileInfo.
static QFileInfo fileInfo(const QUrl &url)
{
    return QFileInfo(QDir::cleanPath(url.toLocalFile()));
}

QString IgnoredImage::reasonText() const
{
    switch (reason) {
    case Reason::missing:
        return QStringLiteral("missing");
    case Reason::notWritableType:
        break;
    }
    return QStringLiteral("not a type exiftool can write");
}

ValidatedImages ImageValidator::validate(const QList<QUrl> &urls)
{
    return validate(urls, UserDefaults::standard().writeMethodValue());
}

ValidatedImages ImageValidator::validate(const QList<QUrl> &urls, qint64 writeMethodValue)
{
    ValidatedImages result;
    if (writeMethodValue != 0) {
        result.validImages = urls;
        return result;
    }
    for (const QUrl &url : urls) {
        if (isWritable(url)) {
            result.validImages.append(url);
            continue;
        }
        const bool missing = !fileInfo(url).exists();
        result.ignoredImages.append(
            {url, missing ? IgnoredImage::Reason::missing : IgnoredImage::Reason::notWritableType});
    }
    result.invalidCount = int(urls.size() - result.validImages.size());
    if (result.invalidCount != 0) {
        result.message = QStringLiteral("Exiftool can't write to %1 of the selected images. "
                                        "They will be ignored.")
                             .arg(result.invalidCount);
    }
    return result;
}

bool ImageValidator::isWritable(const QUrl &url)
{
    const QFileInfo info = fileInfo(url);
    // The last extension only: "photo.tar.JPG" is a JPEG.
    if (writableExtensionSet().contains(info.suffix().toUpper()))
        return true;
    return info.exists() && info.isDir();
}

void ImageValidator::expand(const QUrl &url, QList<QUrl> &list, bool recursive)
{
    const QFileInfo info = fileInfo(url);
    if (info.exists() && info.isDir() && info.fileName() != QLatin1String("CaptureOne"))
        list.append(imageURLs(url, recursive));
    else
        list.append(url);
}

QList<QUrl> ImageValidator::imageURLs(const QUrl &folder, bool recursive)
{
    // The provider's own folder listing, so a drop and the open panel list folders alike.
    return WrightKit::URLImageProvider({folder}, recursive).imageURLs();
}

} // namespace Shotwright
