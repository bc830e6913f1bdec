#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ExifBridge {

// Why an image was not written, as data: what kind of reason, and what its sentence needs.
// The sentence itself is the front end's to make.
struct WriteReason
{
    enum class Kind {
        notWritten,      // exiftool did not write it, and said nothing of it
        notConfirmed,    // exiftool's output does not vouch for it
        exiftoolMessage, // `detail`: exiftool's own words, without their level
        notValidJpeg,
        missing,
        cannotWriteType, // exiftool cannot write files of its type
        nothingToWrite,
        cannotOpen,
        notWritable,        // the file or its folder
        noRecord,           // the import file holds nothing for it
        temporaryFileInWay, // `detail`: the temporary file's path
        nameTooLong,        // for exiftool's temporary file
        charactersLost,     // not encodable in the image's IPTC encoding
        noValueSet,         // exiftool could set none of its values
        folder,
        readOnly,
        stoppedBySignal,     // `detail`: the signal's number
        iptcUnread,          // its old IPTC texts could not be read first
        iptcCodePageUnknown, // `detail`: the keys with texts that are not ASCII
        iptcEncodingUnfit,   // `detail`: the keys the batch's IPTC encoding cannot hold
    };

    Kind kind = Kind::notWritten;
    QString detail = {};
    // exiftool went through the file and left it as it was, for this reason.
    bool unchanged = false;

    bool operator==(const WriteReason &) const = default;
};

// One image that a write hands to exiftool, and the file exiftool writes for it.
struct WriteTarget
{
    QString imagePath;
    // The image itself, or its XMP sidecar.
    QString filePath;
    // False when the import file sets nothing for it: exiftool then changes nothing, and that
    // is no failure.
    bool hasValues = true;
    // Why it is not handed to exiftool at all, when that was settled before the run.
    std::optional<WriteReason> refusal = {};
};

// What a write did, image by image. Reports of several exiftool runs of one write merge into
// one.
class WriteReport
{
public:
    struct NotWritten
    {
        QString imagePath;
        WriteReason reason;
        // True when no later write can do better: the image is missing, is a folder, or is
        // of a type exiftool cannot write. Its record need not wait for another write.
        bool retryCannotHelp() const;
        bool operator==(const NotWritten &) const = default;
    };

    WriteReport() = default;
    // `successText`: what a write that wrote every image reports ("Finished writing images.").
    // `sidecar`: counts XMP sidecar files instead of images.
    WriteReport(QString successText, bool sidecar);

    const QString &successText() const { return m_successText; }
    bool isSidecar() const { return m_sidecar; }
    // Image paths, in the order the images were given.
    const QStringList &written() const { return m_written; }
    const QList<NotWritten> &notWritten() const { return m_notWritten; }
    qsizetype imageCount() const { return m_written.size() + m_notWritten.size(); }
    // True when no image was left unwritten.
    bool isComplete() const { return m_notWritten.isEmpty(); }
    // The files the write was for, and those it wrote: one per image, or for a sidecar write
    // one per XMP sidecar file, which two images may share (A.jpg and A.CR3 write A.xmp).
    qsizetype fileCount() const;
    qsizetype writtenFileCount() const;
    // The values a sidecar write left out, one per image and key, because an XMP sidecar
    // file holds only XMP tags; this holds for a partial write too.
    qsizetype sidecarUnfitValues() const { return m_sidecarUnfitValues; }
    void setSidecarUnfitValues(qsizetype count) { m_sidecarUnfitValues = count; }

    void addWritten(const QString &imagePath);
    void addNotWritten(const QString &imagePath, const WriteReason &reason);
    // Takes over the other report's images after this one's.
    void merge(const WriteReport &other);
    // Puts both lists in the order of the images given.
    void orderAs(const QList<WriteTarget> &targets);

private:
    QString m_successText;
    bool m_sidecar = false;
    qsizetype m_sidecarUnfitValues = 0;
    QStringList m_written;
    QList<NotWritten> m_notWritten;
};

// Judges one exiftool write run (run with "-v0") from its output, for the images that run was
// given, found in the output byte for byte as they were handed (line breaks and all): an image
// named in an error, in whatever form exiftool names it, or one that exiftool left unchanged,
// was not written; one whose file exiftool went through without either was, as far as
// exiftool's summary counts back it. A run that ended before its summary leaves the file it
// named last unconfirmed. Lines that name no image become the reason of every image the run
// does not account for. None when the run ended with a status other than 0 and its output
// names none of the files: it failed as a whole.
std::optional<WriteReport> parseWriteRun(const QByteArray &standardOutput,
                                         const QByteArray &standardError, int exitStatus,
                                         const QList<WriteTarget> &targets,
                                         const QString &successText, bool sidecar);

// The reason exiftool's message about one file gives; its words never name a temporary file.
WriteReason exiftoolReason(const QString &exiftoolMessage);

} // namespace ExifBridge
