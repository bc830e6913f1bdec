#include "metadatareader.h"

#include "ExifBridge/exiftoolshares.h"
#include "ExifBridge/importfile_p.h"
#include "ExifBridge/tagtraits_p.h"
#include "ExifBridge/writerun_p.h"
#include "Platform/childprocess.h"
#include "Platform/log.h"
#include "Platform/paths.h"
#include "Platform/text.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSaveFile>
#include <QSet>

#include <vector>

namespace ExifBridge {

using namespace detail;

namespace {

std::expected<void, MetadataError> makeFolderOf(const QString &target)
{
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) {
        return std::unexpected(
            MetadataError(MetadataError::Kind::fileError,
                          QStringLiteral("The folder %1 could not be created.").arg(folder)));
    }
    return {};
}

// Writes all of the bytes. A full disk takes only part of a write, with no error: the write of
// the rest then fails and names the system's reason ("No space left on device").
bool writeAll(QFileDevice &file, QByteArrayView bytes)
{
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 n = file.write(bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Writes the pieces, one after another, to the target, making its folder first; replaces the
// target as a whole. Pieces rather than one array, so that a large file is never copied whole.
std::expected<void, MetadataError> writeFile(const QList<QByteArrayView> &pieces,
                                             const QString &target)
{
    if (auto made = makeFolderOf(target); !made)
        return made;
    QSaveFile file(target);
    bool written = file.open(QIODevice::WriteOnly);
    for (const QByteArrayView piece : pieces)
        written = written && writeAll(file, piece);
    if (!written || !file.commit()) {
        return std::unexpected(MetadataError(
            MetadataError::Kind::fileError,
            QStringLiteral("%1 could not be written: %2").arg(target, file.errorString())));
    }
    return {};
}

// Writes the bytes to a file that is read once and then removed, in place and without the
// wait for the disk that a file meant to last is worth. Its folder is there already.
std::expected<void, MetadataError> writeSpentFile(const QByteArray &bytes, const QString &target)
{
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !writeAll(file, bytes) ||
        !file.flush()) {
        return std::unexpected(MetadataError(
            MetadataError::Kind::fileError,
            QStringLiteral("%1 could not be written: %2").arg(target, file.errorString())));
    }
    return {};
}

// The failure of a set of runs over shares, told as one process would tell it: the first
// failure that is not exiftool's own, or else exiftool's complaints of every share in order.
std::optional<ExiftoolError> joinedFailure(const QList<ExifTool::Result> &results)
{
    std::optional<ExiftoolError> first;
    QString stdErr;
    bool stdErrKnown = true;
    for (const ExifTool::Result &result : results) {
        if (result)
            continue;
        const ExiftoolError &error = result.error();
        if (error.kind() != ExiftoolError::Kind::responseNotZero)
            return error;
        if (!first)
            first = error;
        if (error.stdErr())
            stdErr += *error.stdErr();
        else
            stdErrKnown = false;
    }
    if (!first)
        return std::nullopt;
    if (results.size() == 1)
        return first;
    return ExiftoolError::responseNotZero(first->exitStatus(), first->endedBySignal(),
                                          stdErrKnown ? std::optional<QString>(stdErr)
                                                      : std::nullopt);
}

} // namespace

std::optional<QString> MetadataError::failureReason() const
{
    if (m_kind == Kind::exiftool)
        return m_exiftool->failureReason();
    return m_message;
}

std::optional<QString> MetadataError::recoverySuggestion() const
{
    return m_kind == Kind::exiftool ? m_exiftool->recoverySuggestion() : std::nullopt;
}

bool MetadataError::hasGenericDescription() const
{
    if (m_kind == Kind::exiftool)
        return m_exiftool->hasGenericDescription();
    return m_kind != Kind::invalidOutput;
}

QString MetadataError::description() const
{
    if (m_kind == Kind::exiftool)
        return m_exiftool->description();
    if (m_kind == Kind::invalidOutput)
        return QStringLiteral(
                   "The data couldn\u2019t be read because it isn\u2019t in the correct format. ") +
               m_message;
    return Platform::genericErrorDescription() + QLatin1Char(' ') + m_message;
}

QList<ImportFile::Share> ImportFile::oneShare(const QString &path, qsizetype targetCount)
{
    Share share{path, {}};
    share.indexes.reserve(targetCount);
    for (qsizetype i = 0; i < targetCount; ++i)
        share.indexes.append(i);
    return {share};
}

void ImportFile::removeShareFiles() const
{
    for (const Share &share : shares) {
        if (share.file != path)
            QFile::remove(share.file);
    }
}

MetadataReader::MetadataReader()
    : m_exiftool(Platform::exiftoolPath(), defaultTrace())
{
    m_exiftool.setOverwriteOriginal(true);
}

void MetadataReader::setVerbose(bool verbose)
{
    m_verbose = verbose;
    m_exiftool.setTrace(verbose ? defaultTrace() : TraceFunction());
}

QList<ExifImagePtr> MetadataReader::loadedImageList() const
{
    QList<ExifImagePtr> out;
    out.reserve(m_order.size());
    for (const QUrl &url : m_order)
        out.append(m_images.value(url));
    return out;
}

void MetadataReader::setImage(const QUrl &url, const ExifImagePtr &image)
{
    if (!image) {
        if (m_images.remove(url))
            m_order.removeOne(url);
        return;
    }
    if (!m_images.contains(url))
        m_order.append(url);
    m_images.insert(url, image);
}

ExifImagePtr MetadataReader::imageForFileName(const QString &fileName) const
{
    for (const QUrl &url : m_order) {
        if (url.fileName() == fileName)
            return m_images.value(url);
    }
    return nullptr;
}

void MetadataReader::setImageForFileName(const QString &fileName, const ExifImagePtr &image)
{
    for (const QUrl &url : m_order) {
        if (url.fileName() == fileName) {
            setImage(url, image);
            return;
        }
    }
}

void MetadataReader::addImages(const QList<ExifImagePtr> &images)
{
    for (const ExifImagePtr &image : images) {
        if (!image)
            continue;
        if (const std::optional<QUrl> url = image->sourceFileURL())
            setImage(*url, image);
    }
}

void MetadataReader::removeAllImages()
{
    m_order.clear();
    m_images.clear();
}

void MetadataReader::addImageURLs(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls)
        setImage(url, ExifImage::create(url));
}

void MetadataReader::readMetadata(const QStringList &tagNames, const QList<QUrl> &imageURLs,
                                  const Completion &completion)
{
    for (const QString &name : tagNames) {
        if (!isPlainTagName(name)) {
            completion(std::unexpected(
                MetadataError(MetadataError::Kind::invalidTagName,
                              QStringLiteral("\"%1\" is not an exiftool tag name").arg(name))));
            return;
        }
    }
    const QStringList options{QStringLiteral("-groupNames"), QStringLiteral("-json"),
                              QStringLiteral("-ignoreMinorErrors"), QStringLiteral("-n")};
    QStringList paths;
    paths.reserve(imageURLs.size());
    for (const QUrl &url : imageURLs)
        paths.append(url.toLocalFile());
    QStringList tagArguments;
    for (const QString &name : tagNames)
        tagArguments.append(QLatin1Char('-') + name);

    // A large set is read by several processes at once, each given a run of the images; their
    // outputs, joined in the same order, are what one process would have printed.
    QList<QStringList> argumentLists;
    for (const QList<qsizetype> &share : ExiftoolShares::split(paths)) {
        QStringList arguments = options;
        for (const qsizetype i : share)
            arguments.append(paths[i]);
        arguments += tagArguments;
        argumentLists.append(std::move(arguments));
    }
    QList<ExifTool::Result> results = m_exiftool.runAll(argumentLists);
    if (const std::optional<ExiftoolError> failed = joinedFailure(results)) {
        completion(std::unexpected(MetadataError(*failed)));
        return;
    }
    // Each process's output is made into records on a thread of its own and let go of as soon
    // as it is parsed. Every image repeats the same tag names: a share keeps each name once.
    struct Share
    {
        std::optional<QString> parseError;
        bool allObjects = true;
        QList<std::pair<QUrl, ExifImagePtr>> records;
    };
    std::vector<Share> shares(size_t(results.size()));
    ExifTool::Result *outputs = results.data(); // each thread reads and clears its own slot
    Platform::parallelFor(results.size(), [&](qsizetype i) {
        Share &share = shares[size_t(i)];
        QJsonParseError parseError;
        QJsonDocument document = QJsonDocument::fromJson(outputs[i]->response, &parseError);
        outputs[i]->response = QByteArray();
        if (parseError.error != QJsonParseError::NoError) {
            share.parseError = parseError.errorString();
            return;
        }
        if (!document.isArray()) {
            share.allObjects = false;
            return;
        }
        const QJsonArray array = document.array();
        document = QJsonDocument();
        share.records.reserve(array.size());
        QSet<QString> names;
        for (const QJsonValue &element : array) {
            if (!element.isObject()) {
                share.allObjects = false;
                return;
            }
            const QJsonObject object = element.toObject();
            const QJsonValue sourceFile = object.value(TagGroup::sourceFile.name());
            if (!sourceFile.isString())
                continue;
            Metadata metadata;
            metadata.reserve(object.size());
            for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
                auto name = names.constFind(it.key());
                if (name == names.cend())
                    name = names.insert(it.key());
                metadata.insert(*name, FieldValue::fromJson(it.value()));
            }
            share.records.append({QUrl::fromLocalFile(sourceFile.toString()),
                                  ExifImage::create(std::move(metadata))});
        }
    });
    bool allObjects = true;
    for (const Share &share : shares) {
        if (share.parseError) {
            completion(std::unexpected(
                MetadataError(MetadataError::Kind::invalidOutput, *share.parseError)));
            return;
        }
        allObjects = allObjects && share.allObjects;
    }
    int count = 0;
    if (allObjects) {
        for (const Share &share : shares) {
            for (const auto &[url, image] : share.records) {
                setImage(url, image);
                ++count;
            }
        }
    }
    completion(QStringLiteral("Read %1 new images").arg(count));
}

namespace {

// One image's record as the import file holds it. `legacy`: the image's IPTC texts to write
// again as UTF-8; `keepEncoding`: its IPTC stays in a code page that cannot be told, unmarked;
// `refused` counts the keys kept away from exiftool.
std::expected<QJsonObject, MetadataError> importObject(const QUrl &url, const ExifImage &image,
                                                       bool sidecar, const QJsonObject &legacy,
                                                       bool keepEncoding, KeyTraits &traits,
                                                       ExportedValues &exported,
                                                       QMap<QString, int> &refused)
{
    const Metadata &metadata = image.metadata();
    QJsonObject object;
    bool hasIptc = false;
    QSet<QString> iptcTags; // lower-case tag names this record sets
    for (auto stored = metadata.cbegin(); stored != metadata.cend(); ++stored) {
        const QString &key = stored.key();
        if (stored.value().isNone())
            continue;
        const FieldValue value = exported.of(stored.value());
        const bool isSourceFile = key == TagGroup::sourceFile.nameView();
        const KeyTraits::Traits &trait = traits.of(key);
        if (!isSourceFile && trait.changesFileSystem) {
            ++refused[key];
            continue;
        }
        if (!isImportable(value)) {
            return std::unexpected(MetadataError(
                MetadataError::Kind::invalidValue,
                QStringLiteral("The value of %1 for %2 is not a number the import file can "
                               "hold (%3).")
                    .arg(key, url.toLocalFile(), value.description())));
        }
        if (trait.iptc) {
            hasIptc = true;
            iptcTags.insert(key.section(QLatin1Char(':'), -1).toLower());
        }
        // exiftool matches the file name as it is.
        object.insert(key, isSourceFile ? value.toJson() : importValue(value));
    }
    // Without it exiftool stores IPTC text as Latin-1 and loses every other script.
    if (hasIptc && !keepEncoding) {
        object.insert(codedCharacterSetTag(), QStringLiteral("UTF8"));
        // The image's own Latin-1 texts are written again as UTF-8 beside the marker.
        for (auto it = legacy.constBegin(); it != legacy.constEnd(); ++it) {
            if (iptcTags.contains(it.key().section(QLatin1Char(':'), -1).toLower()))
                continue;
            if (it.value().isString()) {
                object.insert(it.key(), importText(it.value().toString()));
            } else {
                QJsonArray list;
                for (const QJsonValue &v : it.value().toArray())
                    list.append(v.isString() ? importText(v.toString()) : v);
                object.insert(it.key(), list);
            }
        }
    }
    if (sidecar) {
        const FieldValue source = metadata.value(TagGroup::sourceFile.name());
        if (source.kind() == FieldValue::Kind::Url)
            object.insert(TagGroup::sourceFile.name(), sidecarPath(source.url().toLocalFile()));
    }
    return object;
}

// The images whose IPTC a direct write marks as UTF-8 and that may hold it in another
// encoding.
QStringList iptcImagePaths(const QList<QUrl> &order, const QHash<QUrl, ExifImagePtr> &images)
{
    QStringList paths;
    KeyTraits traits;
    for (const QUrl &url : order) {
        const Metadata &metadata = images.value(url)->metadata();
        for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
            const KeyTraits::Traits &trait = traits.of(it.key());
            if (!it.value().isNone() && trait.iptc && !trait.changesFileSystem) {
                paths.append(url.toLocalFile());
                break;
            }
        }
    }
    return paths;
}

// A marker over texts that were not read, or over texts in a code page that cannot be told,
// would change them: such an image is not written, unless it keeps its encoding and all its
// new IPTC texts are ASCII, which reads alike in every code page.
QHash<QString, WriteReason> refusedImages(const LegacyIptc &legacy,
                                          const QHash<QUrl, ExifImagePtr> &images)
{
    QHash<QString, WriteReason> refused;
    for (const QString &path : legacy.unread)
        refused.insert(path, {WriteReason::Kind::iptcUnread});
    for (const QString &path : legacy.undecided) {
        const ExifImagePtr image = images.value(QUrl::fromLocalFile(path));
        const QStringList keys = image ? nonAsciiIptcKeys(image->metadata()) : QStringList();
        if (!keys.isEmpty()) {
            refused.insert(
                path, {WriteReason::Kind::iptcCodePageUnknown, keys.join(QStringLiteral(", "))});
        }
    }
    return refused;
}

} // namespace

std::expected<ImportFile, MetadataError> MetadataReader::makeImportFile(const QString &target,
                                                                        bool sidecar)
{
    const LegacyIptc legacy = legacyIptc(sidecar);
    ImportFile made = importFileFor(target, sidecar, legacy);

    // A large set is written by several exiftool processes at once; each gets a file of its
    // own share, so that none parses the records of the others.
    QStringList files;
    files.reserve(made.targets.size());
    for (const WriteTarget &t : std::as_const(made.targets))
        files.append(t.filePath);
    const QList<QList<qsizetype>> shares = ExiftoolShares::split(files);

    // Each share's records are made and laid out by a thread of their own; each slot below
    // has one writer.
    struct Part
    {
        QByteArray bytes; // the share's records as a file of their own
        QMap<QString, int> refused;
        // With its record's index, or -1 when the share's file could not be written.
        std::optional<std::pair<qsizetype, MetadataError>> error;
    };
    const bool split = shares.size() > 1;
    if (split) {
        if (auto folder = makeFolderOf(target); !folder)
            return std::unexpected(folder.error());
    }
    // The whole file is the shares' records in a row when the shares are runs of the records;
    // otherwise it is laid out again from the records in the images' order.
    bool consecutive = true;
    qsizetype next = 0;
    for (const QList<qsizetype> &share : shares) {
        for (const qsizetype i : share)
            consecutive = consecutive && i == next++;
    }
    std::vector<Part> parts(size_t(shares.size()));
    std::vector<QJsonObject> objects(consecutive ? 0 : size_t(m_order.size()));
    const QHash<QUrl, ExifImagePtr> &images = m_images;
    const QList<QUrl> &order = m_order;
    Platform::parallelFor(shares.size(), [&](qsizetype share) {
        Part &part = parts[size_t(share)];
        KeyTraits traits;
        ExportedValues exported;
        QJsonArray records;
        for (const qsizetype i : shares[share]) {
            const QUrl &url = order[i];
            auto object = importObject(
                url, *images.value(url), sidecar, legacy.texts.value(url.toLocalFile()),
                legacy.undecided.contains(url.toLocalFile()), traits, exported, part.refused);
            if (!object) {
                part.error.emplace(i, object.error());
                return;
            }
            if (!consecutive)
                objects[size_t(i)] = *object;
            records.append(std::move(*object));
        }
        part.bytes = QJsonDocument(records).toJson(QJsonDocument::Indented);
        // A share's file is spent once its process has run: it is written as it is, with
        // no copy made safe on the disk first.
        if (split) {
            if (auto written = writeSpentFile(part.bytes, shareImportFile(target, share + 1));
                !written)
                part.error.emplace(-1, written.error());
        }
    });

    // The first record in the images' order that cannot be written fails the whole file.
    const Part *failed = nullptr;
    for (const Part &part : parts) {
        if (part.error && (!failed || part.error->first < failed->error->first))
            failed = &part;
    }
    if (failed) {
        for (qsizetype share = 0; split && share < shares.size(); ++share)
            QFile::remove(shareImportFile(target, share + 1));
        return std::unexpected(failed->error->second);
    }
    QMap<QString, int> refused; // keys kept away from exiftool, and how often
    for (const Part &part : parts) {
        for (auto it = part.refused.cbegin(); it != part.refused.cend(); ++it)
            refused[it.key()] += it.value();
    }
    for (auto it = refused.cbegin(); it != refused.cend(); ++it) {
        Platform::printLine(
            QStringLiteral("Not writing %1 (%2 values): it would rename, move or link files")
                .arg(it.key(), QString::number(it.value())));
    }

    // split() always gives at least one share, empty for no images.
    if (!split) {
        if (auto written = writeFile({parts.front().bytes}, target); !written)
            return std::unexpected(written.error());
        return made;
    }
    std::expected<void, MetadataError> whole;
    if (consecutive) {
        // Each share's records as the whole file holds them, written in place from the shares'
        // bytes: "[\n" + the records, each indented and ended by ",\n" but the last + "\n]\n".
        QList<QByteArrayView> pieces{"[\n"};
        for (const Part &part : parts) {
            if (pieces.size() > 1)
                pieces.append(",\n");
            pieces.append(QByteArrayView(part.bytes).sliced(2, part.bytes.size() - 5));
        }
        pieces.append("\n]\n");
        whole = writeFile(pieces, target);
    } else {
        QJsonArray all;
        for (QJsonObject &object : objects)
            all.append(std::move(object));
        whole = writeJSONFile(all, target);
    }
    if (!whole)
        return std::unexpected(whole.error());
    made.shares.clear();
    for (qsizetype share = 0; share < shares.size(); ++share)
        made.shares.append({shareImportFile(target, share + 1), shares[share]});
    return made;
}

std::expected<void, MetadataError> MetadataReader::writeJSONFile(const QJsonValue &value,
                                                                 const QString &target)
{
    QByteArray bytes;
    if (value.isArray())
        bytes = QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    else if (value.isObject())
        bytes = QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
    else
        return std::unexpected(MetadataError(MetadataError::Kind::invalidValue,
                                             QStringLiteral("Only a list or an object can be "
                                                            "written as a JSON file.")));
    return writeFile({bytes}, target);
}

QList<WriteTarget> MetadataReader::writeTargets(bool sidecar,
                                                const QHash<QString, WriteReason> &refused) const
{
    QList<WriteTarget> targets;
    targets.reserve(m_order.size());
    KeyTraits traits;
    for (const QUrl &url : m_order) {
        const QString path = url.toLocalFile();
        bool hasValues = false;
        const Metadata &metadata = m_images[url]->metadata();
        for (auto it = metadata.cbegin(); it != metadata.cend() && !hasValues; ++it) {
            const QString &key = it.key();
            if (key == TagGroup::sourceFile.nameView() || it.value().isNone())
                continue;
            const KeyTraits::Traits &trait = traits.of(key);
            hasValues = !trait.changesFileSystem && (!sidecar || trait.fitsSidecar);
        }
        const auto refusal = refused.constFind(path);
        targets.append({path, sidecar ? sidecarPath(path) : path, hasValues,
                        sidecar || refusal == refused.cend()
                            ? std::nullopt
                            : std::optional<WriteReason>(*refusal)});
    }
    return targets;
}

QStringList MetadataReader::sidecarLeftOut() const
{
    QStringList keys;
    for (const QUrl &url : m_order) {
        const Metadata &metadata = m_images[url]->metadata();
        for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
            if (it.value().isNone() || fitsSidecarFile(it.key()) || changesFileSystem(it.key()))
                continue;
            keys.append(it.key());
        }
    }
    return keys;
}

LegacyIptc MetadataReader::legacyIptc(bool sidecar) const
{
    return legacyIptcTexts(m_exiftool, sidecar ? QStringList() : iptcImagePaths(m_order, m_images));
}

ImportFile MetadataReader::importFileFor(const QString &path, bool sidecar,
                                         const LegacyIptc &legacy) const
{
    return {path, sidecar, writeTargets(sidecar, refusedImages(legacy, m_images)),
            ImportFile::oneShare(path, m_order.size()), sidecar ? sidecarLeftOut() : QStringList()};
}

MetadataManager::WriteOutcome MetadataReader::write(const ImportFile &importFile)
{
    return runImportFile(m_exiftool, importFile,
                         {QStringLiteral("-struct"), QStringLiteral("-ignoreMinorErrors")},
                         m_verbose);
}

MetadataManager::WriteOutcome MetadataReader::writeMetadata(const QString &importFile)
{
    return write(importFileFor(importFile, false, legacyIptc(false)));
}

MetadataManager::WriteOutcome MetadataReader::writeSidecars(const QString &importFile)
{
    return write(importFileFor(importFile, true, legacyIptc(true)));
}

} // namespace ExifBridge
