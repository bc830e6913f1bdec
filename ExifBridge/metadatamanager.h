#pragma once

#include "ExifBridge/exifimage.h"
#include "ExifBridge/exiftool.h"
#include "ExifBridge/writereport.h"

#include <QList>
#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <variant>

namespace ExifBridge {

// Why a read or write of the metadata front ends failed.
class MetadataError
{
public:
    enum class Kind {
        exiftool,       // the exiftool run failed (see exiftoolError())
        invalidOutput,  // exiftool's standard output was not JSON
        invalidValue,   // a value the import file cannot represent
        invalidTagName, // a requested tag name that is not a plain exiftool tag name
        fileError,      // the import file or its folder could not be written
    };

    MetadataError(const ExiftoolError &error)
        : m_kind(Kind::exiftool)
        , m_exiftool(error)
    {
    }
    MetadataError(Kind kind, const QString &message)
        : m_kind(kind)
        , m_message(message)
    {
    }

    Kind kind() const { return m_kind; }
    const std::optional<ExiftoolError> &exiftoolError() const { return m_exiftool; }
    const QString &message() const { return m_message; }

    std::optional<QString> failureReason() const;
    QString description() const;
    // True when the description is the generic text and the failure reason after it.
    bool hasGenericDescription() const;
    std::optional<QString> recoverySuggestion() const;

private:
    Kind m_kind;
    std::optional<ExiftoolError> m_exiftool;
    QString m_message;
};

// An import file as it was made for one write, with all the write that follows needs of it:
// the write takes this value, so that nothing of one write is left in the manager for the
// next one to find.
struct ImportFile
{
    // The records of one exiftool process of the write, and the file it reads them from.
    struct Share
    {
        QString file;
        QList<qsizetype> indexes; // into targets, in order
    };

    QString path; // the whole file
    bool sidecar = false;
    // The images, in the records' order, with what was settled of each before the run.
    QList<WriteTarget> targets;
    // One per exiftool process; a write of one process has one share, the whole file.
    QList<Share> shares;
    // The keys of the values a sidecar cannot hold, once per value: exiftool leaves them out
    // without a word, and the write says so.
    QStringList leftOutOfSidecars;

    // One share of every target, in the whole file.
    static QList<Share> oneShare(const QString &path, qsizetype targetCount);
    // Removes the shares' own files, which are spent once their processes have run (or when
    // they never will); the whole file stays.
    void removeShareFiles() const;
};

// The interface through which the metadata queue drives exiftool. For one write it calls
// removeAllImages, addImages, makeImportFile, then write with the import file made, all from
// one thread. writeImportFile, then writeMetadata or writeSidecars with the same path, is the
// same write for a caller that keeps only the path.
class MetadataManager
{
public:
    using Outcome = std::expected<QString, MetadataError>;
    using Completion = std::function<void(Outcome)>;
    // A write that ran reports image by image, also when not every image was written; an
    // error means the write as a whole did not happen (no exiftool, no import file, a signal).
    using WriteOutcome = std::expected<WriteReport, MetadataError>;
    using WriteCompletion = std::function<void(WriteOutcome)>;

    virtual ~MetadataManager() = default;

    virtual ExifTool &exiftool() = 0;
    virtual const ExifTool &exiftool() const = 0;
    virtual bool verbose() const = 0;
    virtual void setVerbose(bool verbose) = 0;

    virtual void addImages(const QList<ExifImagePtr> &images) = 0;
    virtual void removeAllImages() = 0;
    // Writes the loaded records as one JSON array to `target`, and gives what the write needs
    // of them. With `sidecar`, each written object names its XMP sidecar instead of its image;
    // the records are not changed.
    virtual std::expected<ImportFile, MetadataError> makeImportFile(const QString &target,
                                                                    bool sidecar) = 0;
    // The write itself, into the images or (for an import file made for sidecars) their XMP
    // sidecars: returns once exiftool has ended, with what happened. Needs nothing of the
    // loaded records.
    virtual WriteOutcome write(const ImportFile &importFile) = 0;

    // makeImportFile, for a write that is given only the file's path.
    std::expected<void, MetadataError> writeImportFile(const QString &target, bool sidecar)
    {
        const std::expected<ImportFile, MetadataError> made = makeImportFile(target, sidecar);
        if (!made)
            return std::unexpected(made.error());
        made->removeShareFiles(); // a write by path runs one process over the whole file
        return {};
    }
    // A write of an import file known only by its path: what it needs is worked out again
    // from the loaded records, in one exiftool process.
    virtual WriteOutcome writeMetadata(const QString &importFile) = 0;
    virtual WriteOutcome writeSidecars(const QString &importFile) = 0;
    // The same, handed to `completion` before they return.
    void writeMetadata(const QString &importFile, const WriteCompletion &completion)
    {
        completion(writeMetadata(importFile));
    }
    void writeSidecars(const QString &importFile, const WriteCompletion &completion)
    {
        completion(writeSidecars(importFile));
    }
};

} // namespace ExifBridge
