#include "metadatabatchwriter.h"

#include "ExifBridge/importfile_p.h"
#include "ExifBridge/metadatareader.h"
#include "ExifBridge/tagtraits_p.h"
#include "ExifBridge/writerun_p.h"
#include "Platform/log.h"
#include "Platform/paths.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

#include <algorithm>

namespace ExifBridge {

namespace {

// Dates and URLs have no JSON form of their own; the batch writer hands values over as
// they are, so it refuses them rather than writing some text exiftool might misread.
bool isJsonValue(const FieldValue &value)
{
    switch (value.kind()) {
    case FieldValue::Kind::Date:
    case FieldValue::Kind::Url:
        return false;
    case FieldValue::Kind::List:
        return std::ranges::all_of(value.list(), isJsonValue);
    default:
        return detail::isImportable(value);
    }
}

// The object of an import file made from the tags, without the UTF-8 marker: a later pair
// replaces an earlier one, an absent value included, and the keys that would touch the file
// system are counted, not written.
struct TagObject
{
    QJsonObject object;
    QMap<QString, int> refused;
    // The first value JSON cannot hold: such an object is no import file.
    std::optional<MetadataError> error;
};

TagObject tagObject(const QList<MetadataValueBox> &tags)
{
    TagObject out;
    for (const MetadataValueBox &box : tags) {
        if (detail::changesFileSystem(box.tag)) {
            ++out.refused[box.tag];
            continue;
        }
        out.object.remove(box.tag);
        if (box.value.isNone())
            continue;
        if (!isJsonValue(box.value)) {
            if (!out.error) {
                out.error =
                    MetadataError(MetadataError::Kind::invalidValue,
                                  QStringLiteral("The value of %1 cannot be written as JSON (%2).")
                                      .arg(box.tag, box.value.description()));
            }
            continue;
        }
        out.object.insert(box.tag, detail::importValue(box.value));
    }
    return out;
}

// What the images' old IPTC says of an import file's IPTC values.
struct IptcCheck
{
    bool hasIptc = false;
    // Images that hold IPTC text in another encoding than UTF-8.
    qsizetype legacy = 0;
    // Why no image may be written: exiftool would write "?" for what that encoding cannot
    // hold, in every image.
    std::optional<WriteReason> refusal;
};

IptcCheck checkIptc(const ExifTool &exiftool, const QJsonObject &object, const QList<QUrl> &urls)
{
    IptcCheck out;
    for (auto it = object.constBegin(); it != object.constEnd() && !out.hasIptc; ++it)
        out.hasIptc = detail::isIptcTag(it.key());
    if (!out.hasIptc)
        return out;
    QStringList paths;
    for (const QUrl &url : urls)
        paths.append(url.toLocalFile());
    const detail::LegacyIptc old = detail::legacyIptcTexts(exiftool, paths);
    out.legacy = old.texts.size() + old.unread.size() + old.undecided.size();
    if (out.legacy == 0)
        return out;
    QStringList unfit;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QJsonArray values =
            it.value().isArray() ? it.value().toArray() : QJsonArray{it.value()};
        for (const QJsonValue &v : values) {
            if (detail::isIptcTag(it.key()) && v.isString() &&
                !detail::fitsWindows1252(v.toString()) && !unfit.contains(it.key()))
                unfit.append(it.key());
        }
    }
    if (!unfit.isEmpty())
        out.refusal =
            WriteReason{WriteReason::Kind::iptcEncodingUnfit, unfit.join(QStringLiteral(", "))};
    return out;
}

} // namespace

MetadataBatchWriter::MetadataBatchWriter(QList<QUrl> urls, QList<MetadataValueBox> tags)
    : m_exiftool(Platform::exiftoolPath(), defaultTrace())
    , m_urls(std::move(urls))
    , m_tags(std::move(tags))
{
    m_exiftool.setOverwriteOriginal(true);
}

void MetadataBatchWriter::setVerbose(bool verbose)
{
    m_verbose = verbose;
    m_exiftool.setTrace(verbose ? defaultTrace() : TraceFunction());
}

void MetadataBatchWriter::addImages(const QList<ExifImagePtr> &images)
{
    for (const ExifImagePtr &image : images) {
        if (!image)
            continue;
        if (const std::optional<QUrl> url = image->sourceFileURL())
            m_urls.append(*url);
    }
}

void MetadataBatchWriter::removeAllImages()
{
    m_urls.clear();
}

std::expected<ImportFile, MetadataError> MetadataBatchWriter::makeImportFile(const QString &target,
                                                                             bool sidecar)
{
    TagObject built = tagObject(m_tags);
    if (built.error)
        return std::unexpected(*built.error);
    // Without it exiftool stores IPTC text as Latin-1 and loses every other script. One set of
    // values cannot carry each image's own texts again, so when an image holds IPTC text in
    // another encoding the marker and the encoding stay as they were.
    const IptcCheck iptc = checkIptc(m_exiftool, built.object, m_urls);
    if (iptc.hasIptc && iptc.legacy == 0) {
        built.object.insert(detail::codedCharacterSetTag(), QStringLiteral("UTF8"));
    } else if (iptc.hasIptc) {
        Platform::printLine(QStringLiteral("IPTC text of ") + QString::number(iptc.legacy) +
                            QStringLiteral(" images is not UTF-8: the IPTC values are "
                                           "written in the images' own encoding"));
    }
    for (auto it = built.refused.cbegin(); it != built.refused.cend(); ++it) {
        Platform::printLine(
            QStringLiteral("Not writing %1 (%2 values): it would rename, move or link files")
                .arg(it.key(), QString::number(it.value())));
    }
    if (auto written = MetadataReader::writeJSONFile(built.object, target); !written)
        return std::unexpected(written.error());
    return importFileFor(target, sidecar, iptc.refusal);
}

ImportFile MetadataBatchWriter::importFileFor(const QString &path, bool sidecar,
                                              const std::optional<WriteReason> &refusal) const
{
    // What the import file sets, the same for every file.
    QMap<QString, bool> set;
    for (const MetadataValueBox &box : std::as_const(m_tags))
        set[box.tag] = !box.value.isNone() && !detail::changesFileSystem(box.tag);
    bool hasValues = false;
    for (auto it = set.cbegin(); it != set.cend() && !hasValues; ++it)
        hasValues = it.value() && (!sidecar || detail::fitsSidecarFile(it.key()));
    ImportFile out{path, sidecar, {}, ImportFile::oneShare(path, m_urls.size()), {}};
    out.targets.reserve(m_urls.size());
    for (const QUrl &url : m_urls) {
        const QString file = url.toLocalFile();
        out.targets.append({file, sidecar ? detail::sidecarPath(file) : file, hasValues,
                            sidecar ? std::nullopt : refusal});
    }
    if (sidecar) {
        for (auto it = set.cbegin(); it != set.cend(); ++it) {
            if (!it.value() || detail::fitsSidecarFile(it.key()))
                continue;
            for (qsizetype i = 0; i < m_urls.size(); ++i)
                out.leftOutOfSidecars.append(it.key());
        }
    }
    return out;
}

MetadataManager::WriteOutcome MetadataBatchWriter::write(const ImportFile &importFile)
{
    return detail::runImportFile(m_exiftool, importFile, {}, m_verbose);
}

MetadataManager::WriteOutcome MetadataBatchWriter::writeMetadata(const QString &importFile)
{
    return write(importFileFor(importFile, false,
                               checkIptc(m_exiftool, tagObject(m_tags).object, m_urls).refusal));
}

MetadataManager::WriteOutcome MetadataBatchWriter::writeSidecars(const QString &importFile)
{
    return write(importFileFor(importFile, true, std::nullopt));
}

} // namespace ExifBridge
