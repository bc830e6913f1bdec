#pragma once

#include "ExifBridge/metadatamanager.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QUrl>

namespace ExifBridge {

// The front end to exiftool for sets of images: reads their metadata into records, and
// writes records into the images or into XMP sidecars through a JSON import file.
// No lock: its owner calls it from one thread at a time.
class MetadataReader : public MetadataManager
{
public:
    MetadataReader();

    ExifTool &exiftool() override { return m_exiftool; }
    const ExifTool &exiftool() const override { return m_exiftool; }
    bool verbose() const override { return m_verbose; }
    // Also sets the runner's trace: on installs the default trace, off removes it.
    void setVerbose(bool verbose) override;

    // Loaded records in the order they were first stored.
    QList<QUrl> loadedURLs() const { return m_order; }
    QList<ExifImagePtr> loadedImageList() const;

    ExifImagePtr image(const QUrl &url) const { return m_images.value(url); }
    // A null record removes the entry.
    void setImage(const QUrl &url, const ExifImagePtr &image);
    // The first loaded record whose file name is exactly `fileName`.
    ExifImagePtr imageForFileName(const QString &fileName) const;
    // Replaces (or, with null, removes) that record; does nothing when none matches.
    void setImageForFileName(const QString &fileName, const ExifImagePtr &image);

    void addImages(const QList<ExifImagePtr> &images) override;
    void removeAllImages() override;
    void addImageURLs(const QList<QUrl> &urls);

    // Reads the images' metadata (all tags, or only the named ones) and loads one record per
    // image that exiftool reports. Success text: "Read <n> new images".
    void readMetadata(const QStringList &tagNames, const QList<QUrl> &imageURLs,
                      const Completion &completion);

    std::expected<void, MetadataError> writeImportFile(const QString &target,
                                                       bool sidecar) override;
    void writeMetadata(const QString &importFile, const WriteCompletion &completion) override;
    void writeSidecars(const QString &importFile, const WriteCompletion &completion) override;

    static std::expected<void, MetadataError> writeJSONFile(const QJsonValue &value,
                                                            const QString &target);

    // True for keys that would make exiftool rename, move or link files rather than write
    // metadata; such keys never reach exiftool.
    static bool changesFileSystem(const QString &key);
    // True for a name that can only be read as a tag, never as an exiftool option.
    static bool isPlainTagName(const QString &name);

    // Shared with the batch writer, so both write the import file and judge a run alike.
    // A value as the import file holds it (absent values left out of lists).
    static QJsonValue importValue(const FieldValue &value);
    // False for numbers JSON cannot hold (NaN, infinity), also inside lists.
    static bool isImportable(const FieldValue &value);
    // True for IPTC tags, which need codedCharacterSetTag() set to "UTF8" beside them.
    static bool isIptcTag(const QString &key);
    static QString codedCharacterSetTag();
    // True for keys an XMP sidecar can hold.
    static bool fitsSidecarFile(const QString &key);
    // The success text of a sidecar write that leaves out these keys (one entry per value).
    static QString sidecarSuccessText(const QStringList &unfitKeys);
    // True when the file's permission bits or flags (immutable, append-only) give no write
    // access. Judged by the bits, not by access(2), which grants root everything.
    static bool isWriteProtected(const QString &path);
    // The images of a write that never go to exiftool, entered into the report as not written:
    // folders, and in a direct write images that are write-protected. Gives the others.
    static QList<WriteTarget> setAsideUnwritable(const QList<WriteTarget> &targets, bool direct,
                                                 WriteReport *report);
    // The outcome of one exiftool write run over `targets`, image by image. exit status 0
    // alone is not success, and exit status 1 does not mean that no image was written.
    static WriteOutcome runOutcome(const ExifTool::Result &result,
                                   const QList<WriteTarget> &targets, const QString &successText,
                                   bool sidecar, bool verbose);
    // One write: sets aside what exiftool cannot write, runs exiftool with `options` and the
    // other images, and reports image by image. exiftool does not run when every image given
    // was set aside.
    static void runWrite(const ExifTool &exiftool, const QStringList &options,
                         const QList<WriteTarget> &targets, bool sidecar,
                         const QString &successText, bool verbose,
                         const WriteCompletion &completion);
    // The IPTC texts outside ASCII of those images whose IPTC is not marked as UTF-8, keyed by
    // image path, as exiftool reads them (Latin-1 unless marked otherwise). A write that adds
    // the UTF-8 marker writes these again, so that no image holds two encodings.
    static QHash<QString, QJsonObject> legacyIptcTexts(const ExifTool &exiftool,
                                                       const QStringList &imagePaths);
    // exiftool's "%d%f.xmp": the image's folder and its name up to the last dot, then ".xmp".
    static QString sidecarPath(const QString &imagePath);

    // The import file of one of several exiftool processes of a write: "<name>.<n>.json" beside
    // the whole one, n counting from 1.
    static QString shareImportFile(const QString &importFile, qsizetype share);

private:
    // A write large enough for several exiftool processes: writeImportFile wrote, beside the
    // whole import file, one per share holding only that share's records.
    struct Shares
    {
        QString importFile;
        bool sidecar = false;
        QList<QList<qsizetype>> indexes; // into m_order
    };

    QList<WriteTarget> writeTargets(bool sidecar) const;
    void write(const QString &importFile, bool sidecar, const QStringList &options,
               const QString &successText, const WriteCompletion &completion);
    // One exiftool process per share, all at once; one report over all of them.
    static void runShares(const ExifTool &exiftool, const QList<QStringList> &options,
                          const QList<QList<WriteTarget>> &shares,
                          const QList<WriteTarget> &targets, bool sidecar,
                          const QString &successText, bool verbose,
                          const WriteCompletion &completion);

    ExifTool m_exiftool;
    bool m_verbose = false;
    QList<QUrl> m_order;
    QHash<QUrl, ExifImagePtr> m_images;
    std::optional<Shares> m_shares; // forgotten whenever the loaded records change
};

} // namespace ExifBridge
