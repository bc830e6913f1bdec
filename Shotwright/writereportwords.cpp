#include "writereportwords.h"

#include <QFileInfo>
#include <QLocale>

namespace Shotwright {

using ExifBridge::WriteReason;
using ExifBridge::WriteReport;

namespace {

QString number(qsizetype n)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(qint64(n));
}

QString fileName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

// The success text and the note after it, as one text.
QString withNote(const QString &text, const QString &note)
{
    return note.isEmpty() ? text : text + QLatin1Char(' ') + note;
}

} // namespace

QString writeReasonText(const WriteReason &reason)
{
    using Kind = WriteReason::Kind;
    QString said;
    switch (reason.kind) {
    case Kind::notWritten:
        said = QStringLiteral("exiftool did not write it");
        break;
    case Kind::notConfirmed:
        said = QStringLiteral("exiftool did not confirm it");
        break;
    case Kind::exiftoolMessage:
        // exiftool's own words, as the second half of a sentence.
        said = reason.detail;
        if (said.size() > 1 && said[0].isUpper() && !said[1].isUpper())
            said[0] = said[0].toLower();
        break;
    case Kind::notValidJpeg:
        said = QStringLiteral("the file is not a valid JPEG");
        break;
    case Kind::missing:
        said = QStringLiteral("the file does not exist");
        break;
    case Kind::cannotWriteType:
        said = QStringLiteral("exiftool cannot write files of this type");
        break;
    case Kind::nothingToWrite:
        said = QStringLiteral("exiftool had nothing it could write");
        break;
    case Kind::cannotOpen:
        said = QStringLiteral("the file could not be opened");
        break;
    case Kind::notWritable:
        said = QStringLiteral("the file or its folder is not writable");
        break;
    case Kind::noRecord:
        said = QStringLiteral("the import file holds nothing for it");
        break;
    case Kind::temporaryFileInWay:
        said = QStringLiteral("exiftool's temporary file ") + reason.detail +
               QStringLiteral(" is in the way, left by a write that was stopped; it may be "
                              "removed when no write is running");
        break;
    case Kind::nameTooLong:
        said = QStringLiteral("its name is too long for exiftool's temporary file");
        break;
    case Kind::charactersLost:
        said = QStringLiteral("exiftool could not encode some of its characters in the "
                              "image's IPTC encoding");
        break;
    case Kind::noValueSet:
        said = QStringLiteral("exiftool could not set any of its values");
        break;
    case Kind::folder:
        said = QStringLiteral("a folder, not an image");
        break;
    case Kind::readOnly:
        said = QStringLiteral("read-only");
        break;
    case Kind::stoppedBySignal:
        said = QStringLiteral("exiftool was stopped by signal ") + reason.detail;
        break;
    case Kind::iptcUnread:
        said = QStringLiteral("its IPTC texts could not be read first, and a write could have "
                              "changed them");
        break;
    case Kind::iptcCodePageUnknown:
        said = QStringLiteral("the code page of its IPTC texts cannot be told, so ") +
               reason.detail + QStringLiteral(" cannot be written without changing them");
        break;
    case Kind::iptcEncodingUnfit:
        said =
            reason.detail + QStringLiteral(" cannot be written in the images' own IPTC encoding, "
                                           "which an image of the batch keeps");
        break;
    }
    return reason.unchanged ? QStringLiteral("unchanged: ") + said : said;
}

QString writeReportNote(const WriteReport &report)
{
    const qsizetype n = report.sidecarUnfitValues();
    if (n <= 0)
        return QString();
    return QStringLiteral("%1 %2 not written: XMP sidecar files hold only XMP tags.")
        .arg(n)
        .arg(n == 1 ? QStringLiteral("value was") : QStringLiteral("values were"));
}

QString writeReportHeadline(const WriteReport &report)
{
    const qsizetype total = report.fileCount();
    const QString unit =
        report.isSidecar() ? QStringLiteral(" XMP sidecar files.")
                           : (total == 1 ? QStringLiteral(" image.") : QStringLiteral(" images."));
    QString text = QStringLiteral("Wrote ") + number(report.writtenFileCount()) +
                   QStringLiteral(" of ") + number(total) + unit;
    if (const qsizetype n = report.notWritten().size())
        text +=
            QLatin1Char(' ') + number(n) +
            (n == 1 ? QStringLiteral(" was not written:") : QStringLiteral(" were not written:"));
    return text;
}

QStringList writeReportNotWrittenLines(const WriteReport &report, bool fullPaths)
{
    QStringList out;
    out.reserve(report.notWritten().size());
    for (const WriteReport::NotWritten &n : report.notWritten())
        out.append((fullPaths ? n.imagePath : fileName(n.imagePath)) + QStringLiteral(": ") +
                   writeReasonText(n.reason));
    return out;
}

QString writeReportText(const WriteReport &report)
{
    const QString note = writeReportNote(report);
    if (report.isComplete())
        return withNote(report.successText(), note);
    QStringList items;
    items.reserve(report.notWritten().size());
    for (const WriteReport::NotWritten &n : report.notWritten())
        items.append(fileName(n.imagePath) + QStringLiteral(" (") + writeReasonText(n.reason) +
                     QLatin1Char(')'));
    return withNote(writeReportHeadline(report) + QLatin1Char(' ') +
                        items.join(QStringLiteral(", ")) + QLatin1Char('.'),
                    note);
}

} // namespace Shotwright
