#pragma once

#include "ExifBridge/metadatamanager.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QUrl>

namespace ExifBridge {

namespace detail {
struct LegacyIptc;
}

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

    // The whole file, and beside it, when the write is large enough for several exiftool
    // processes, one file per share holding only that share's records.
    std::expected<ImportFile, MetadataError> makeImportFile(const QString &target,
                                                            bool sidecar) override;
    WriteOutcome write(const ImportFile &importFile) override;
    using MetadataManager::writeMetadata;
    using MetadataManager::writeSidecars;
    // The old IPTC of the images is looked at again, so that what a direct write must not hand
    // to exiftool is refused here too.
    WriteOutcome writeMetadata(const QString &importFile) override;
    WriteOutcome writeSidecars(const QString &importFile) override;

    // Writes a list or an object as an indented JSON file, making the target's folder first.
    static std::expected<void, MetadataError> writeJSONFile(const QJsonValue &value,
                                                            const QString &target);

private:
    // `refused`: the images a direct write must not hand to exiftool, and why.
    QList<WriteTarget> writeTargets(bool sidecar, const QHash<QString, WriteReason> &refused) const;
    // The keys of the values a sidecar cannot hold, once per value.
    QStringList sidecarLeftOut() const;
    // The old IPTC texts of the images a direct write marks as UTF-8 (none for sidecars).
    detail::LegacyIptc legacyIptc(bool sidecar) const;
    // What a write of the import file at `path` needs, worked out from the loaded records and
    // their old IPTC texts, in one share.
    ImportFile importFileFor(const QString &path, bool sidecar,
                             const detail::LegacyIptc &legacy) const;

    ExifTool m_exiftool;
    bool m_verbose = false;
    QList<QUrl> m_order;
    QHash<QUrl, ExifImagePtr> m_images;
};

} // namespace ExifBridge
