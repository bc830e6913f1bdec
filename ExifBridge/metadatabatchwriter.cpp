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

std::expected<void, MetadataError> MetadataBatchWriter::writeImportFile(const QString &target,
                                                                        bool sidecar)
{
    Q_UNUSED(sidecar);
    m_refusal.reset();
    QJsonObject object;
    QMap<QString, int> refused;
    bool hasIptc = false;
    for (const MetadataValueBox &box : std::as_const(m_tags)) {
        if (detail::changesFileSystem(box.tag)) {
            ++refused[box.tag];
            continue;
        }
        // A later pair replaces an earlier one, an absent value included.
        object.remove(box.tag);
        if (box.value.isNone())
            continue;
        if (!isJsonValue(box.value)) {
            return std::unexpected(
                MetadataError(MetadataError::Kind::invalidValue,
                              QStringLiteral("The value of %1 cannot be written as JSON (%2).")
                                  .arg(box.tag, box.value.description())));
        }
        object.insert(box.tag, detail::importValue(box.value));
    }
    for (auto it = object.constBegin(); it != object.constEnd() && !hasIptc; ++it)
        hasIptc = detail::isIptcTag(it.key());
    // Without it exiftool stores IPTC text as Latin-1 and loses every other script. One set of
    // values cannot carry each image's own texts again, so when an image holds IPTC text in
    // another encoding the marker and the encoding stay as they were.
    if (hasIptc) {
        QStringList paths;
        for (const QUrl &url : std::as_const(m_urls))
            paths.append(url.toLocalFile());
        const detail::LegacyIptc old = detail::legacyIptcTexts(m_exiftool, paths);
        const qsizetype legacy = old.texts.size() + old.unread.size() + old.undecided.size();
        if (legacy == 0) {
            object.insert(detail::codedCharacterSetTag(), QStringLiteral("UTF8"));
        } else {
            // exiftool would write "?" for what that encoding cannot hold, in every image:
            // then no image is written.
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
            if (!unfit.isEmpty()) {
                m_refusal = WriteReason{WriteReason::Kind::iptcEncodingUnfit,
                                        unfit.join(QStringLiteral(", "))};
            }
            Platform::printLine(QStringLiteral("IPTC text of ") + QString::number(legacy) +
                                QStringLiteral(" images is not UTF-8: the IPTC values are "
                                               "written in the images' own encoding"));
        }
    }
    for (auto it = refused.cbegin(); it != refused.cend(); ++it) {
        Platform::printLine(
            QStringLiteral("Not writing %1 (%2 values): it would rename, move or link files")
                .arg(it.key(), QString::number(it.value())));
    }
    return MetadataReader::writeJSONFile(object, target);
}

QList<WriteTarget> MetadataBatchWriter::writeTargets(bool sidecar) const
{
    // What the import file sets, the same for every file.
    QMap<QString, bool> set;
    for (const MetadataValueBox &box : std::as_const(m_tags))
        set[box.tag] = !box.value.isNone() && !detail::changesFileSystem(box.tag);
    bool hasValues = false;
    for (auto it = set.cbegin(); it != set.cend() && !hasValues; ++it)
        hasValues = it.value() && (!sidecar || detail::fitsSidecarFile(it.key()));
    QList<WriteTarget> targets;
    targets.reserve(m_urls.size());
    for (const QUrl &url : m_urls) {
        const QString path = url.toLocalFile();
        targets.append({path, sidecar ? detail::sidecarPath(path) : path, hasValues,
                        sidecar ? std::nullopt : m_refusal});
    }
    return targets;
}

MetadataManager::WriteOutcome MetadataBatchWriter::writeMetadata(const QString &importFile)
{
    return detail::runWrite(m_exiftool, {QStringLiteral("-json=") + importFile},
                            writeTargets(false), false, QStringLiteral("Finished writing images."),
                            m_verbose);
}

MetadataManager::WriteOutcome MetadataBatchWriter::writeSidecars(const QString &importFile)
{
    // exiftool leaves out, without a word, every tag a sidecar cannot hold; say so.
    QStringList notWritten;
    QMap<QString, bool> written; // the tags that end up in the import file
    for (const MetadataValueBox &box : std::as_const(m_tags))
        written[box.tag] = !box.value.isNone() && !detail::changesFileSystem(box.tag);
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        if (!it.value() || detail::fitsSidecarFile(it.key()))
            continue;
        for (qsizetype i = 0; i < m_urls.size(); ++i)
            notWritten.append(it.key());
    }
    const qsizetype unfit = detail::announceUnfitKeys(notWritten);
    WriteOutcome outcome = detail::runWrite(
        m_exiftool,
        {QStringLiteral("-json=") + importFile, QStringLiteral("-srcfile"),
         QStringLiteral("%d%f.xmp")},
        writeTargets(true), true, QStringLiteral("Finished writing XMP sidecar files."), m_verbose);
    if (outcome)
        outcome->setSidecarUnfitValues(unfit);
    return outcome;
}

} // namespace ExifBridge
