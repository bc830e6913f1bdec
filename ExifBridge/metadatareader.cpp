#include "metadatareader.h"

#include "ExifBridge/exiftoolshares.h"
#include "Platform/log.h"
#include "Platform/paths.h"
#include "Platform/text.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

#include <cmath>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

namespace ExifBridge {

namespace {

const QString genericDescription = QStringLiteral("The operation couldn\u2019t be completed.");

QStringList groupsOf(const QString &key, QString *tag)
{
    QStringList parts = key.split(QLatin1Char(':'));
    *tag = parts.takeLast();
    // A family number may precede a group name ("1IPTC").
    for (QString &group : parts) {
        qsizetype digits = 0;
        while (digits < group.size() && group[digits].isDigit())
            ++digits;
        group = group.mid(digits);
    }
    return parts;
}

bool isIptcKey(const QString &key)
{
    QString tag;
    const QStringList groups = groupsOf(key, &tag);
    for (const QString &group : groups) {
        if (group.compare(QLatin1String("IPTC"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// What an XMP sidecar can hold: XMP tags ("XMP", "XMP-dc", ...).
bool fitsSidecar(const QString &key)
{
    if (key == TagGroup::sourceFile.nameView())
        return true;
    QString tag;
    const QStringList groups = groupsOf(key, &tag);
    if (groups.isEmpty())
        return true; // exiftool picks the group; for a sidecar that is XMP
    for (const QString &group : groups) {
        if (!group.startsWith(QLatin1String("XMP"), Qt::CaseInsensitive))
            return false;
    }
    return true;
}

const QString codedCharacterSetKey = QStringLiteral("IPTC:CodedCharacterSet");

// JSON has no NaN or infinity; QJsonDocument would write them as null.
bool isRepresentable(const FieldValue &value)
{
    switch (value.kind()) {
    case FieldValue::Kind::Double:
        return std::isfinite(value.real());
    case FieldValue::Kind::List:
        for (const FieldValue &element : value.list()) {
            if (!isRepresentable(element))
                return false;
        }
        return true;
    default:
        return true;
    }
}

// exiftool's JSON reader decodes "base64:" texts and reads escapes such as "\\u0041" a second
// time; such texts go as exiftool's own "base64:" form of their UTF-8 bytes, which it stores
// unchanged.
QJsonValue importText(const QString &text)
{
    if (!text.startsWith(QLatin1String("base64:")) && !text.contains(QLatin1Char('\\')))
        return text;
    return QString(QLatin1String("base64:") + QString::fromLatin1(text.toUtf8().toBase64()));
}

// A value as the import file holds it; absent values are left out rather than written as null.
QJsonValue exportValue(const FieldValue &value)
{
    if (value.kind() == FieldValue::Kind::Text)
        return importText(value.text());
    if (value.kind() == FieldValue::Kind::List) {
        QJsonArray array;
        for (const FieldValue &element : value.list()) {
            if (!element.isNone())
                array.append(exportValue(element));
        }
        return array;
    }
    return value.toJson();
}

// exiftool's option words, as its own documentation and command-line parser spell them (it
// compares them without regard to case, some with a number or a suffix after the name).
bool isOptionWord(const QString &word)
{
    static const QRegularExpression options(
        QStringLiteral(
            "^(?:"
            "list(?:[wfrdx]|wf|g\\d*)?|list_dir|listitem|ver|"
            "(?:all|add)?tagsfromfile|a|duplicates|api|args|argformat|b|binary|c|coordformat|"
            "charset|config|csv|csvdelim|d|dateformat|decimal|delete_original|e|composite|"
            "escapehtml|ec|escapec|ex|escapexml|echo\\d*|(?:ee|extractembedded)\\d*|efile\\d*|"
            "ext|extension|f|forceprint|f[-+]?\\d*|fixbase[-+]?\\d*|fast\\d*|fileorder\\d*|"
            "globaltimeshift|g(?:roupheadings|roupnames)?[\\d:]*|geotag|h|htmlformat|hex|"
            "htmldump[-+]?\\d*|i|ignore|if\\d*|j|json|k|pause|l|long|latin|lang|m|"
            "ignoreminorerrors|n|printconv|nop|o|out|overwrite_original|"
            "overwrite_original_in_place|p|printformat|php|preserve|password|"
            "progress\\d*(?::.*)?|q|quiet|r|recurse|require|restore_original|veryshort|"
            "s(?:hort)?\\d*|scanforxmp|sep|separator|sort|srcfile|stay_open|struct|t|tab|table|"
            "u|unknown2?|use|userparam|v(?:erbose)?\\d*|w|textout|tagout|wext|tagoutext|wm|"
            "writemode|x|exclude|xmlformat|z|zip|execute\\d*|common_args|validate|diff|all"
            ")$"),
        QRegularExpression::CaseInsensitiveOption);
    return options.match(word).hasMatch();
}

// Writes the bytes to the target, making its folder first; replaces the target as a whole.
std::expected<void, MetadataError> writeFile(const QByteArray &bytes, const QString &target)
{
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) {
        return std::unexpected(
            MetadataError(MetadataError::Kind::fileError,
                          QStringLiteral("The folder %1 could not be created.").arg(folder)));
    }
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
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

QString MetadataError::description() const
{
    if (m_kind == Kind::exiftool)
        return m_exiftool->description();
    if (m_kind == Kind::invalidOutput)
        return QStringLiteral(
                   "The data couldn\u2019t be read because it isn\u2019t in the correct format. ") +
               m_message;
    return genericDescription + QLatin1Char(' ') + m_message;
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
    m_shares.reset();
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
    m_shares.reset();
    m_order.clear();
    m_images.clear();
}

void MetadataReader::addImageURLs(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls)
        setImage(url, ExifImage::create(url));
}

bool MetadataReader::isPlainTagName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                        (u >= u'0' && u <= u'9') || u == u'_' || u == u'-' || u == u':';
        if (!ok)
            return false;
    }
    // "-name" must read as a tag: no leading hyphen or colon, and a first part that is not
    // one of exiftool's options ("-w", "-if", "-progress:TITLE", ...).
    if (name[0] == u'-' || name[0] == u':')
        return false;
    return !isOptionWord(name) && !isOptionWord(name.section(QLatin1Char(':'), 0, 0));
}

bool MetadataReader::changesFileSystem(const QString &key)
{
    QString tag;
    const QStringList groups = groupsOf(key, &tag);
    for (const QString &group : groups) {
        if (group.compare(QLatin1String("File"), Qt::CaseInsensitive) == 0 ||
            group.compare(QLatin1String("System"), Qt::CaseInsensitive) == 0)
            return true;
    }
    if (tag.endsWith(QLatin1Char('#')))
        tag.chop(1);
    // Without a group exiftool still routes these to the file itself: its name, links,
    // permissions, owner and dates, or its extended attributes.
    for (const char *pseudo :
         {"SymLink", "HardLink", "TestName", "FileName", "Directory", "FilePermissions",
          "FileModifyDate", "FileCreateDate", "FileUserID", "FileGroupID", "FileAttributes",
          "ZoneIdentifier"}) {
        if (tag.compare(QLatin1String(pseudo), Qt::CaseInsensitive) == 0)
            return true;
    }
    return tag.startsWith(QLatin1String("MDItem"), Qt::CaseInsensitive) ||
           tag.startsWith(QLatin1String("XAttr"), Qt::CaseInsensitive);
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
    const QList<ExifTool::Result> results = m_exiftool.runAll(argumentLists);
    if (const std::optional<ExiftoolError> failed = joinedFailure(results)) {
        completion(std::unexpected(MetadataError(*failed)));
        return;
    }
    QJsonArray array;
    bool allObjects = true;
    for (const ExifTool::Result &result : results) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(result->response, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            completion(std::unexpected(
                MetadataError(MetadataError::Kind::invalidOutput, parseError.errorString())));
            return;
        }
        allObjects = allObjects && document.isArray();
        for (const QJsonValue &element : document.array()) {
            allObjects = allObjects && element.isObject();
            array.append(element);
        }
    }
    int count = 0;
    if (allObjects) {
        for (const QJsonValue &element : std::as_const(array)) {
            const QJsonObject object = element.toObject();
            const QJsonValue sourceFile = object.value(TagGroup::sourceFile.name());
            if (!sourceFile.isString())
                continue;
            Metadata metadata;
            metadata.reserve(object.size());
            for (auto it = object.constBegin(); it != object.constEnd(); ++it)
                metadata.insert(it.key(), FieldValue::fromJson(it.value()));
            setImage(QUrl::fromLocalFile(sourceFile.toString()),
                     ExifImage::create(std::move(metadata)));
            ++count;
        }
    }
    completion(QStringLiteral("Read %1 new images").arg(count));
}

QHash<QString, QJsonObject> MetadataReader::legacyIptcTexts(const ExifTool &exiftool,
                                                            const QStringList &imagePaths)
{
    QHash<QString, QJsonObject> out;
    if (imagePaths.isEmpty())
        return out;
    const QStringList options{QStringLiteral("-groupNames"), QStringLiteral("-json"),
                              QStringLiteral("-IPTC:all")};
    // Many images are read by several processes at once, as a read of metadata is.
    QList<QStringList> argumentLists;
    for (const QList<qsizetype> &share : ExiftoolShares::split(imagePaths)) {
        QStringList arguments = options;
        for (const qsizetype i : share)
            arguments.append(imagePaths[i]);
        argumentLists.append(std::move(arguments));
    }
    QJsonArray images;
    for (const ExifTool::Result &result : exiftool.runAll(argumentLists)) {
        // One unreadable file makes exiftool exit 1; the others are still reported.
        const QByteArray json = result ? result->response : result.error().standardOutput();
        for (const QJsonValue &element : QJsonDocument::fromJson(json).array())
            images.append(element);
    }
    auto isAscii = [](const QString &text) {
        for (const QChar c : text) {
            if (c.unicode() > 0x7f)
                return false;
        }
        return true;
    };
    for (const QJsonValue &element : std::as_const(images)) {
        const QJsonObject read = element.toObject();
        if (read.value(codedCharacterSetKey)
                .toString()
                .compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0)
            continue;
        QJsonObject texts;
        for (auto it = read.constBegin(); it != read.constEnd(); ++it) {
            if (!isIptcKey(it.key()))
                continue;
            bool outside = false;
            if (it.value().isString()) {
                outside = !isAscii(it.value().toString());
            } else if (it.value().isArray()) {
                for (const QJsonValue &v : it.value().toArray())
                    outside = outside || (v.isString() && !isAscii(v.toString()));
            }
            if (outside)
                texts.insert(it.key(), it.value());
        }
        if (!texts.isEmpty())
            out.insert(read.value(TagGroup::sourceFile.name()).toString(), texts);
    }
    return out;
}

std::expected<void, MetadataError> MetadataReader::writeImportFile(const QString &target,
                                                                   bool sidecar)
{
    QJsonArray objects;
    QMap<QString, int> refused; // keys kept away from exiftool, and how often
    // Images whose IPTC this write marks as UTF-8 and that may hold it in Latin-1.
    QStringList iptcImages;
    if (!sidecar) {
        for (const QUrl &url : std::as_const(m_order)) {
            const Metadata &metadata = m_images[url]->metadata();
            for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
                if (!it.value().isNone() && isIptcKey(it.key()) && !changesFileSystem(it.key())) {
                    iptcImages.append(url.toLocalFile());
                    break;
                }
            }
        }
    }
    const QHash<QString, QJsonObject> legacy = legacyIptcTexts(m_exiftool, iptcImages);
    for (const QUrl &url : std::as_const(m_order)) {
        const ExifImagePtr &image = m_images[url];
        const Metadata exported = image->exportDictionary();
        QJsonObject object;
        bool hasIptc = false;
        QSet<QString> iptcTags; // lower-case tag names this record sets
        for (auto it = exported.cbegin(); it != exported.cend(); ++it) {
            const QString &key = it.key();
            if (it.value().isNone())
                continue;
            if (key != TagGroup::sourceFile.nameView() && changesFileSystem(key)) {
                ++refused[key];
                continue;
            }
            if (!isRepresentable(it.value())) {
                return std::unexpected(MetadataError(
                    MetadataError::Kind::invalidValue,
                    QStringLiteral("The value of %1 for %2 is not a number the import file can "
                                   "hold (%3).")
                        .arg(key, url.toLocalFile(), it.value().description())));
            }
            if (isIptcKey(key)) {
                hasIptc = true;
                iptcTags.insert(key.section(QLatin1Char(':'), -1).toLower());
            }
            // exiftool matches the file name as it is.
            object.insert(key, key == TagGroup::sourceFile.nameView() ? it.value().toJson()
                                                                      : exportValue(it.value()));
        }
        // Without it exiftool stores IPTC text as Latin-1 and loses every other script.
        if (hasIptc) {
            object.insert(codedCharacterSetKey, QStringLiteral("UTF8"));
            // The image's own Latin-1 texts are written again as UTF-8 beside the marker.
            const QJsonObject old = legacy.value(url.toLocalFile());
            for (auto it = old.constBegin(); it != old.constEnd(); ++it) {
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
            const FieldValue source = image->metadata().value(TagGroup::sourceFile.name());
            if (source.kind() == FieldValue::Kind::Url)
                object.insert(TagGroup::sourceFile.name(), sidecarPath(source.url().toLocalFile()));
        }
        objects.append(object);
    }
    for (auto it = refused.cbegin(); it != refused.cend(); ++it) {
        Platform::printLine(
            QStringLiteral("Not writing %1 (%2 values): it would rename, move or link files")
                .arg(it.key(), QString::number(it.value())));
    }
    m_shares.reset();

    // A large set is written by several exiftool processes at once; each gets a file of its
    // own share, so that none parses the records of the others.
    QStringList files;
    files.reserve(m_order.size());
    for (const QUrl &url : std::as_const(m_order)) {
        const QString path = url.toLocalFile();
        files.append(sidecar ? sidecarPath(path) : path);
    }
    Shares shares{target, sidecar, ExiftoolShares::split(files)};
    if (shares.indexes.size() < 2)
        return writeJSONFile(objects, target);
    QList<QByteArray> bodies; // each share's records as the whole file holds them
    qsizetype next = 0;
    bool consecutive = true;
    for (qsizetype share = 0; share < shares.indexes.size(); ++share) {
        QJsonArray part;
        for (const qsizetype i : std::as_const(shares.indexes[share])) {
            part.append(objects[i]);
            consecutive = consecutive && i == next++;
        }
        const QByteArray bytes = QJsonDocument(part).toJson(QJsonDocument::Indented);
        if (const auto written = writeFile(bytes, shareImportFile(target, share + 1)); !written)
            return written;
        // "[\n" + the records, each indented and ended by ",\n" but the last + "\n]\n".
        bodies.append(bytes.mid(2, bytes.size() - 5));
    }
    // The whole file is the shares' records in a row, when the shares are runs of the records.
    const auto whole = consecutive ? writeFile("[\n" + bodies.join(",\n") + "\n]\n", target)
                                   : writeJSONFile(objects, target);
    if (!whole)
        return whole;
    m_shares = std::move(shares);
    return {};
}

QString MetadataReader::shareImportFile(const QString &importFile, qsizetype share)
{
    const QString suffix = QStringLiteral(".json");
    const QString base =
        importFile.endsWith(suffix) ? importFile.chopped(suffix.size()) : importFile;
    return base + QLatin1Char('.') + QString::number(share) + suffix;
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
    return writeFile(bytes, target);
}

bool MetadataReader::isWriteProtected(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return false; // exiftool says what is wrong with a file that is not there
    if (!S_ISREG(st.st_mode))
        return false;
    mode_t writeBits = S_IWUSR | S_IWGRP | S_IWOTH;
    const uid_t uid = ::geteuid();
    if (uid == st.st_uid)
        writeBits = S_IWUSR;
    else if (uid != 0 && ::getegid() == st.st_gid)
        writeBits = S_IWGRP;
    else if (uid != 0)
        writeBits = S_IWOTH;
    if ((st.st_mode & writeBits) == 0)
        return true;
#ifdef __linux__
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        int flags = 0;
        const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        ::close(fd);
        if (known && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)))
            return true;
    }
#endif
    return false;
}

QList<WriteTarget> MetadataReader::setAsideUnwritable(const QList<WriteTarget> &targets,
                                                      bool direct, WriteReport *report)
{
    QList<WriteTarget> kept;
    kept.reserve(targets.size());
    for (const WriteTarget &t : targets) {
        // exiftool would scan a folder for images, and it replaces an image by rename, which
        // needs no write access to the image itself.
        if (QFileInfo(t.imagePath).isDir())
            report->addNotWritten(t.imagePath, QStringLiteral("a folder, not an image"));
        else if (direct && isWriteProtected(t.imagePath))
            report->addNotWritten(t.imagePath, QStringLiteral("read-only"));
        else
            kept.append(t);
    }
    return kept;
}

MetadataManager::WriteOutcome MetadataReader::runOutcome(const ExifTool::Result &result,
                                                         const QList<WriteTarget> &targets,
                                                         const QString &successText, bool sidecar,
                                                         bool verbose)
{
    QByteArray out, err;
    int status = 0;
    if (result) {
        out = result->response;
        err = result->standardError;
    } else {
        const ExiftoolError &e = result.error();
        // A status other than 0 still leaves exiftool's word on every file; a signal, a
        // missing or unstartable exiftool leave none.
        if (e.kind() != ExiftoolError::Kind::responseNotZero || e.endedBySignal())
            return std::unexpected(MetadataError(e));
        out = e.standardOutput();
        err = e.standardError();
        status = e.exitStatus();
    }
    std::optional<WriteReport> report =
        parseWriteRun(out, err, status, targets, successText, sidecar);
    if (!report)
        return std::unexpected(MetadataError(result.error()));
    for (const QString &line : QString::fromUtf8(err).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        Platform::printLine(line);
    if (verbose)
        Platform::printLine(Platform::decodeUtf8(out).value_or(QString()));
    return *report;
}

void MetadataReader::runWrite(const ExifTool &exiftool, const QStringList &options,
                              const QList<WriteTarget> &targets, bool sidecar,
                              const QString &successText, bool verbose,
                              const WriteCompletion &completion)
{
    WriteReport report(successText, sidecar);
    const QList<WriteTarget> handed = setAsideUnwritable(targets, !sidecar, &report);
    if (handed.isEmpty() && !targets.isEmpty()) {
        completion(report);
        return;
    }
    QStringList arguments = options;
    // exiftool names each file it goes through, and each one it leaves unchanged.
    arguments.append(QStringLiteral("-v0"));
    for (const WriteTarget &t : handed)
        arguments.append(t.imagePath);
    exiftool.run(arguments, [&](ExifTool::Result result) {
        WriteOutcome outcome = runOutcome(result, handed, successText, sidecar, verbose);
        if (!outcome) {
            completion(outcome);
            return;
        }
        report.merge(*outcome);
        report.orderAs(targets);
        completion(report);
    });
}

void MetadataReader::runShares(const ExifTool &exiftool, const QList<QStringList> &options,
                               const QList<QList<WriteTarget>> &shares,
                               const QList<WriteTarget> &targets, bool sidecar,
                               const QString &successText, bool verbose,
                               const WriteCompletion &completion)
{
    WriteReport report(successText, sidecar);
    QList<QList<WriteTarget>> handed;
    QList<QStringList> argumentLists;
    for (qsizetype share = 0; share < shares.size(); ++share) {
        QList<WriteTarget> kept = setAsideUnwritable(shares[share], !sidecar, &report);
        if (kept.isEmpty())
            continue;
        QStringList arguments = options[share];
        arguments.append(QStringLiteral("-v0"));
        for (const WriteTarget &t : std::as_const(kept))
            arguments.append(t.imagePath);
        argumentLists.append(std::move(arguments));
        handed.append(std::move(kept));
    }
    const QList<ExifTool::Result> results = exiftool.runAll(argumentLists);

    // A process that failed as a whole leaves its images unwritten; the others' reports stand.
    bool anyReport = argumentLists.isEmpty();
    QList<std::pair<qsizetype, MetadataError>> failures;
    for (qsizetype run = 0; run < results.size(); ++run) {
        WriteOutcome outcome = runOutcome(results[run], handed[run], successText, sidecar, verbose);
        if (outcome) {
            report.merge(*outcome);
            anyReport = true;
        } else {
            failures.append({run, outcome.error()});
        }
    }
    if (!anyReport) {
        completion(std::unexpected(failures.first().second));
        return;
    }
    for (const auto &[run, error] : std::as_const(failures)) {
        QString reason;
        const std::optional<ExiftoolError> &e = error.exiftoolError();
        if (e && e->kind() == ExiftoolError::Kind::responseNotZero && e->endedBySignal())
            reason = QStringLiteral("exiftool was stopped by signal %1").arg(e->exitStatus());
        else
            reason = userReason(error.failureReason()
                                    .value_or(error.description())
                                    .trimmed()
                                    .section(QLatin1Char('\n'), 0, 0));
        for (const WriteTarget &t : handed[run])
            report.addNotWritten(t.imagePath, reason);
    }
    report.orderAs(targets);
    completion(report);
}

void MetadataReader::write(const QString &importFile, bool sidecar, const QStringList &options,
                           const QString &successText, const WriteCompletion &completion)
{
    const QList<WriteTarget> targets = writeTargets(sidecar);
    const QString json = QStringLiteral("-json=");
    if (!m_shares || m_shares->importFile != importFile || m_shares->sidecar != sidecar) {
        runWrite(m_exiftool, QStringList{json + importFile} + options, targets, sidecar,
                 successText, m_verbose, completion);
        return;
    }
    QList<QStringList> shareOptions;
    QList<QList<WriteTarget>> shares;
    for (qsizetype share = 0; share < m_shares->indexes.size(); ++share) {
        shareOptions.append(QStringList{json + shareImportFile(importFile, share + 1)} + options);
        QList<WriteTarget> part;
        for (const qsizetype i : std::as_const(m_shares->indexes[share]))
            part.append(targets[i]);
        shares.append(std::move(part));
    }
    runShares(m_exiftool, shareOptions, shares, targets, sidecar, successText, m_verbose,
              completion);
    // The whole import file stays as the record of the write; its shares are spent.
    for (qsizetype share = 0; share < m_shares->indexes.size(); ++share)
        QFile::remove(shareImportFile(importFile, share + 1));
}

QString MetadataReader::sidecarPath(const QString &imagePath)
{
    const qsizetype slash = imagePath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = imagePath.lastIndexOf(QLatin1Char('.'));
    const qsizetype end = dot > slash ? dot : imagePath.size();
    return imagePath.left(end) + QStringLiteral(".xmp");
}

QList<WriteTarget> MetadataReader::writeTargets(bool sidecar) const
{
    QList<WriteTarget> targets;
    targets.reserve(m_order.size());
    for (const QUrl &url : m_order) {
        const QString path = url.toLocalFile();
        bool hasValues = false;
        const Metadata &metadata = m_images[url]->metadata();
        for (auto it = metadata.cbegin(); it != metadata.cend() && !hasValues; ++it) {
            const QString &key = it.key();
            hasValues = key != TagGroup::sourceFile.nameView() && !it.value().isNone() &&
                        !changesFileSystem(key) && (!sidecar || fitsSidecar(key));
        }
        targets.append({path, sidecar ? sidecarPath(path) : path, hasValues});
    }
    return targets;
}

QJsonValue MetadataReader::importValue(const FieldValue &value)
{
    return exportValue(value);
}

bool MetadataReader::isImportable(const FieldValue &value)
{
    return isRepresentable(value);
}

bool MetadataReader::isIptcTag(const QString &key)
{
    return isIptcKey(key);
}

QString MetadataReader::codedCharacterSetTag()
{
    return codedCharacterSetKey;
}

bool MetadataReader::fitsSidecarFile(const QString &key)
{
    return fitsSidecar(key);
}

QString MetadataReader::sidecarSuccessText(const QStringList &unfitKeys)
{
    QString successText = QStringLiteral("Finished writing XMP sidecar files.");
    const qsizetype notWritten = unfitKeys.size();
    if (notWritten > 0) {
        const QSet<QString> notWrittenTags(unfitKeys.cbegin(), unfitKeys.cend());
        QStringList names(notWrittenTags.cbegin(), notWrittenTags.cend());
        names.sort();
        Platform::printLine(QStringLiteral("XMP sidecar files cannot hold these tags, which are "
                                           "not written: ") +
                            names.join(QStringLiteral(", ")));
        successText +=
            QStringLiteral(" %1 %2 not written: XMP sidecar files hold only XMP tags.")
                .arg(notWritten)
                .arg(notWritten == 1 ? QStringLiteral("value was") : QStringLiteral("values were"));
    }
    return successText;
}

void MetadataReader::writeMetadata(const QString &importFile, const WriteCompletion &completion)
{
    write(importFile, false, {QStringLiteral("-struct"), QStringLiteral("-ignoreMinorErrors")},
          QStringLiteral("Finished writing images."), completion);
}

void MetadataReader::writeSidecars(const QString &importFile, const WriteCompletion &completion)
{
    // exiftool leaves out, without a word, every tag a sidecar cannot hold; say so.
    QStringList notWritten;
    for (const QUrl &url : std::as_const(m_order)) {
        const Metadata &metadata = m_images[url]->metadata();
        for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
            if (it.value().isNone() || fitsSidecar(it.key()) || changesFileSystem(it.key()))
                continue;
            notWritten.append(it.key());
        }
    }
    write(importFile, true, {QStringLiteral("-srcfile"), QStringLiteral("%d%f.xmp")},
          sidecarSuccessText(notWritten), completion);
}

} // namespace ExifBridge
