#pragma once

#include "ExifBridge/exiftag.h"
#include "ExifBridge/metadatamanager.h"

#include <QList>
#include <QUrl>

namespace ExifBridge {

// Writes one set of tag values into many images (or their XMP sidecars) in one exiftool run.
// No lock: its owner calls it from one thread at a time.
class MetadataBatchWriter : public MetadataManager
{
public:
    explicit MetadataBatchWriter(QList<QUrl> urls = {}, QList<MetadataValueBox> tags = {});

    ExifTool &exiftool() override { return m_exiftool; }
    const ExifTool &exiftool() const override { return m_exiftool; }
    bool verbose() const override { return m_verbose; }
    // Also sets the runner's trace: on installs the default trace, off removes it.
    void setVerbose(bool verbose) override;

    // The files written, in order, duplicates included.
    const QList<QUrl> &urls() const { return m_urls; }
    QList<QUrl> &urls() { return m_urls; }
    void setUrls(const QList<QUrl> &urls) { m_urls = urls; }
    // The values written into every file; for a tag given twice the later value counts.
    const QList<MetadataValueBox> &tags() const { return m_tags; }
    QList<MetadataValueBox> &tags() { return m_tags; }
    void setTags(const QList<MetadataValueBox> &tags) { m_tags = tags; }

    // Appends each record's image file; the records themselves are not kept.
    void addImages(const QList<ExifImagePtr> &images) override;
    // Forgets the files; the tags stay.
    void removeAllImages() override;
    // Writes the tags as one JSON object, which exiftool applies to every file. Dates and
    // URLs are refused: they are not JSON values. The sidecar flag changes only the write that
    // follows, not the file.
    std::expected<ImportFile, MetadataError> makeImportFile(const QString &target,
                                                            bool sidecar) override;
    WriteOutcome write(const ImportFile &importFile) override;
    using MetadataManager::writeMetadata;
    using MetadataManager::writeSidecars;
    // The old IPTC of the images is looked at again, so that a direct write still refuses
    // what their encoding cannot hold.
    WriteOutcome writeMetadata(const QString &importFile) override;
    WriteOutcome writeSidecars(const QString &importFile) override;

private:
    // `refusal`: why no image may be handed to exiftool in a direct write.
    ImportFile importFileFor(const QString &path, bool sidecar,
                             const std::optional<WriteReason> &refusal) const;

    ExifTool m_exiftool;
    bool m_verbose = false;
    QList<QUrl> m_urls;
    QList<MetadataValueBox> m_tags;
};

} // namespace ExifBridge
