#include "writeshared_p.h"

#include "ExifBridge/exiftoolshares.h"
#include "Platform/log.h"
#include "Platform/text.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <linux/fs.h>
#endif

#include <uchardet.h>
#include <unicode/ucnv.h>

#include <memory>

namespace ExifBridge::detail {

namespace {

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

} // namespace

QString codedCharacterSetTag()
{
    return QStringLiteral("IPTC:CodedCharacterSet");
}

bool isIptcTag(const QString &key)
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
bool fitsSidecarFile(const QString &key)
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

// JSON has no NaN or infinity; QJsonDocument would write them as null.
bool isImportable(const FieldValue &value)
{
    switch (value.kind()) {
    case FieldValue::Kind::Double:
        return std::isfinite(value.real());
    case FieldValue::Kind::List:
        return std::ranges::all_of(value.list(), isImportable);
    default:
        return true;
    }
}

QJsonValue importText(const QString &text)
{
    // exiftool's JSON reader also drops a NUL character, which IPTC text can hold.
    if (!text.startsWith(QLatin1String("base64:")) && !text.contains(QLatin1Char('\\')) &&
        !text.contains(QChar(0)))
        return text;
    return QString(QLatin1String("base64:") + QString::fromLatin1(text.toUtf8().toBase64()));
}

// A value as the import file holds it; absent values are left out rather than written as null.
QJsonValue importValue(const FieldValue &value)
{
    if (value.kind() == FieldValue::Kind::Text)
        return importText(value.text());
    if (value.kind() == FieldValue::Kind::List) {
        QJsonArray array;
        for (const FieldValue &element : value.list()) {
            if (!element.isNone())
                array.append(importValue(element));
        }
        return array;
    }
    return value.toJson();
}

bool isPlainTagName(const QString &name)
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

bool changesFileSystem(const QString &key)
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
    for (const char *pseudo : {"SymLink", "HardLink", "TestName", "FileName", "Directory",
                               "FilePermissions", "FileModifyDate", "FileCreateDate", "FileUserID",
                               "FileGroupID", "FileAttributes", "ZoneIdentifier"}) {
        if (tag.compare(QLatin1String(pseudo), Qt::CaseInsensitive) == 0)
            return true;
    }
    return tag.startsWith(QLatin1String("MDItem"), Qt::CaseInsensitive) ||
           tag.startsWith(QLatin1String("XAttr"), Qt::CaseInsensitive);
}

const KeyTraits::Traits &KeyTraits::of(const QString &key)
{
    auto it = m_known.find(key);
    if (it == m_known.end())
        it = m_known.insert(key, {changesFileSystem(key), isIptcTag(key), fitsSidecarFile(key)});
    return it.value();
}

FieldValue ExportedValues::of(const FieldValue &value)
{
    if (value.kind() != FieldValue::Kind::Date)
        return ExifImage::exportValue(value);
    // The text depends on the instant alone, whatever offset the date is shown with.
    const qint64 instant = value.date().toMSecsSinceEpoch();
    auto it = m_dates.constFind(instant);
    if (it == m_dates.cend())
        it = m_dates.insert(instant, ExifImage::formatDate(value.date()));
    return FieldValue(it.value());
}

QString sidecarSuccessText(const QStringList &unfitKeys)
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

QString sidecarPath(const QString &imagePath)
{
    const qsizetype slash = imagePath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = imagePath.lastIndexOf(QLatin1Char('.'));
    const qsizetype end = dot > slash ? dot : imagePath.size();
    return imagePath.left(end) + QStringLiteral(".xmp");
}

QString shareImportFile(const QString &importFile, qsizetype share)
{
    const QString suffix = QStringLiteral(".json");
    const QString base =
        importFile.endsWith(suffix) ? importFile.chopped(suffix.size()) : importFile;
    return base + QLatin1Char('.') + QString::number(share) + suffix;
}

namespace {

// The file's type, mode, owner and flags in one call; stat(2) where the system has no
// statx(2), leaving the flags to be asked for.
bool statFile(const QByteArray &native, struct statx *info)
{
    constexpr unsigned mask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID;
    if (::statx(AT_FDCWD, native.constData(), AT_STATX_SYNC_AS_STAT, mask, info) == 0)
        return true;
    if (errno != ENOSYS)
        return false;
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return false;
    *info = {};
    info->stx_mode = st.st_mode;
    info->stx_uid = st.st_uid;
    info->stx_gid = st.st_gid;
    return true;
}

} // namespace

bool isWriteProtected(const QByteArray &native, const struct statx &info)
{
    if (!S_ISREG(info.stx_mode))
        return false;
    mode_t writeBits = S_IWUSR | S_IWGRP | S_IWOTH;
    const uid_t uid = ::geteuid();
    if (uid == info.stx_uid)
        writeBits = S_IWUSR;
    else if (uid != 0 && ::getegid() == info.stx_gid)
        writeBits = S_IWGRP;
    else if (uid != 0)
        writeBits = S_IWOTH;
    if ((info.stx_mode & writeBits) == 0)
        return true;
    constexpr quint64 protectingFlags = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    if ((info.stx_attributes_mask & protectingFlags) == protectingFlags)
        return (info.stx_attributes & protectingFlags) != 0;
#ifdef __linux__
    // A file system that does not report the flags with the file's status is asked for them.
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

QList<WriteTarget> setAsideUnwritable(const QList<WriteTarget> &targets, bool direct,
                                      WriteReport *report)
{
    QList<WriteTarget> kept;
    kept.reserve(targets.size());
    for (const WriteTarget &t : targets) {
        if (t.refusal) {
            report->addNotWritten(t.imagePath, *t.refusal);
            continue;
        }
        // One status call an image: this runs over every image of a write before exiftool
        // starts. A file that is not there goes on to exiftool, which says what is wrong
        // with it.
        const QByteArray native = QFile::encodeName(t.imagePath);
        struct statx info;
        const bool found = statFile(native, &info);
        // exiftool would scan a folder for images, and it replaces an image by rename, which
        // needs no write access to the image itself.
        if (found && S_ISDIR(info.stx_mode))
            report->addNotWritten(t.imagePath, {WriteReason::Kind::folder});
        else if (found && direct && isWriteProtected(native, info))
            report->addNotWritten(t.imagePath, {WriteReason::Kind::readOnly});
        else
            kept.append(t);
    }
    return kept;
}

MetadataManager::WriteOutcome runOutcome(const ExifTool::Result &result,
                                         const QList<WriteTarget> &targets,
                                         const QString &successText, bool sidecar, bool verbose)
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
    // Shown as they came, lossily where a complaint quotes bytes that are not UTF-8.
    for (const QString &line : QString::fromUtf8(err).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        Platform::printLine(line);
    if (verbose)
        Platform::printLine(Platform::decodeUtf8(out).value_or(QString()));
    return *report;
}

void runWrite(const ExifTool &exiftool, const QStringList &options,
              const QList<WriteTarget> &targets, bool sidecar, const QString &successText,
              bool verbose, const MetadataManager::WriteCompletion &completion)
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
        MetadataManager::WriteOutcome outcome =
            runOutcome(result, handed, successText, sidecar, verbose);
        if (!outcome) {
            completion(outcome);
            return;
        }
        report.merge(*outcome);
        report.orderAs(targets);
        completion(report);
    });
}

void runShares(const ExifTool &exiftool, const QList<QStringList> &options,
               const QList<QList<WriteTarget>> &shares, const QList<WriteTarget> &targets,
               bool sidecar, const QString &successText, bool verbose,
               const MetadataManager::WriteCompletion &completion)
{
    // Each share's images are looked at on the thread that then starts its process, so a
    // process starts as soon as its own images are checked. Each slot has one writer.
    std::vector<WriteReport> setAside(size_t(shares.size()), WriteReport(successText, sidecar));
    std::vector<QList<WriteTarget>> handed(size_t(shares.size()));
    const QList<std::optional<ExifTool::Result>> results = exiftool.runPrepared(
        shares.size(), [&](qsizetype share) -> std::optional<QStringList> {
            QList<WriteTarget> &kept = handed[size_t(share)];
            kept = setAsideUnwritable(shares[share], !sidecar, &setAside[size_t(share)]);
            if (kept.isEmpty())
                return std::nullopt;
            QStringList arguments = options[share];
            arguments.append(QStringLiteral("-v0"));
            for (const WriteTarget &t : std::as_const(kept))
                arguments.append(t.imagePath);
            return arguments;
        });

    WriteReport report(successText, sidecar);
    for (const WriteReport &part : setAside)
        report.merge(part);
    // A process that failed as a whole leaves its images unwritten; the others' reports stand.
    bool anyRun = false;
    bool anyReport = false;
    QList<std::pair<qsizetype, MetadataError>> failures;
    for (qsizetype run = 0; run < results.size(); ++run) {
        if (!results[run])
            continue;
        anyRun = true;
        MetadataManager::WriteOutcome outcome =
            runOutcome(*results[run], handed[size_t(run)], successText, sidecar, verbose);
        if (outcome) {
            report.merge(*outcome);
            anyReport = true;
        } else {
            failures.append({run, outcome.error()});
        }
    }
    if (anyRun && !anyReport) {
        completion(std::unexpected(failures.first().second));
        return;
    }
    for (const auto &[run, error] : std::as_const(failures)) {
        WriteReason reason;
        const std::optional<ExiftoolError> &e = error.exiftoolError();
        if (e && e->kind() == ExiftoolError::Kind::responseNotZero && e->endedBySignal())
            reason = {WriteReason::Kind::stoppedBySignal, QString::number(e->exitStatus())};
        else
            reason = exiftoolReason(error.failureReason()
                                        .value_or(error.description())
                                        .trimmed()
                                        .section(QLatin1Char('\n'), 0, 0));
        for (const WriteTarget &t : handed[size_t(run)])
            report.addNotWritten(t.imagePath, reason);
    }
    report.orderAs(targets);
    completion(report);
}

bool mayHoldIptc(const QString &imagePath)
{
    const int fd = ::open(QFile::encodeName(imagePath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    // Walks the JPEG's segments up to its image data, reading only their headers.
    bool may = true;
    unsigned char head[4];
    off_t at = 2;
    if (::pread(fd, head, 2, 0) == 2 && head[0] == 0xFF && head[1] == 0xD8) {
        while (::pread(fd, head, 4, at) == 4 && head[0] == 0xFF) {
            const unsigned char marker = head[1];
            if (marker == 0xFF) { // fill byte
                ++at;
                continue;
            }
            if (marker == 0xED) // APP13: the Photoshop resources, where the IPTC is
                break;
            if (marker == 0xDA || marker == 0xD9) { // the image data, or the end
                may = false;
                break;
            }
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
                at += 2;
                continue;
            }
            const int length = (head[2] << 8) | head[3];
            if (length < 2)
                break;
            at += 2 + length;
        }
    }
    ::close(fd);
    return may;
}

namespace {

bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return false;
    }
    return true;
}

// exiftool reads unmarked IPTC text as windows-1252 and keeps its five unused bytes as the
// code points of their value, so its text maps back to the stored bytes.
std::optional<QByteArray> windows1252Bytes(const QString &text)
{
    static const QHash<char16_t, char> mapped = {
        {0x20ac, '\x80'}, {0x201a, '\x82'}, {0x0192, '\x83'}, {0x201e, '\x84'}, {0x2026, '\x85'},
        {0x2020, '\x86'}, {0x2021, '\x87'}, {0x02c6, '\x88'}, {0x2030, '\x89'}, {0x0160, '\x8a'},
        {0x2039, '\x8b'}, {0x0152, '\x8c'}, {0x017d, '\x8e'}, {0x2018, '\x91'}, {0x2019, '\x92'},
        {0x201c, '\x93'}, {0x201d, '\x94'}, {0x2022, '\x95'}, {0x2013, '\x96'}, {0x2014, '\x97'},
        {0x02dc, '\x98'}, {0x2122, '\x99'}, {0x0161, '\x9a'}, {0x203a, '\x9b'}, {0x0153, '\x9c'},
        {0x017e, '\x9e'}, {0x0178, '\x9f'}};
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool unused = u == 0x81 || u == 0x8d || u == 0x8f || u == 0x90 || u == 0x9d;
        const bool asIs = u < 0x80 || (u >= 0xa0 && u <= 0xff) || unused;
        if (asIs) {
            bytes.append(char(u));
        } else if (const auto it = mapped.constFind(u); it != mapped.cend()) {
            bytes.append(it.value());
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

std::optional<QString> decodeAs(const QByteArray &codePage, const QByteArray &bytes)
{
    if (codePage == "UTF-8")
        return Platform::decodeUtf8(bytes);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(
        ucnv_open(codePage.constData(), &status), &ucnv_close);
    if (U_FAILURE(status) || !converter)
        return std::nullopt;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    QString text(bytes.size() * 2 + 4, Qt::Uninitialized);
    const int32_t length =
        ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(text.data()), int32_t(text.size()),
                      bytes.constData(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    text.resize(length);
    return text;
}

// The code page of an image's unmarked IPTC texts, all of them together: "" for exiftool's
// windows-1252 reading, the common case; none when it cannot be told. Short Latin texts are
// named all sorts of Latin code pages by uchardet ("Müller" ISO-8859-3), so only a code page of
// another script counts, and only over a run of bytes that Latin text rarely holds.
std::optional<QByteArray> codePageOf(const QByteArray &bytes)
{
    if (Platform::decodeUtf8(bytes))
        return QByteArrayLiteral("UTF-8");
    qsizetype run = 0, longestRun = 0;
    for (const char c : bytes) {
        run = (static_cast<unsigned char>(c) >= 0x80) ? run + 1 : 0;
        longestRun = std::max(longestRun, run);
    }
    QByteArray detected;
    if (uchardet_t detector = uchardet_new()) {
        if (uchardet_handle_data(detector, bytes.constData(), size_t(bytes.size())) == 0) {
            uchardet_data_end(detector);
            detected = QByteArray(uchardet_get_charset(detector)).toUpper();
        }
        uchardet_delete(detector);
    }
    static const QSet<QByteArray> otherScripts = {
        "WINDOWS-1251", "KOI8-R",     "KOI8-U",       "ISO-8859-5", "IBM855",       "IBM866",
        "MAC-CYRILLIC", "ISO-8859-7", "WINDOWS-1253", "ISO-8859-8", "WINDOWS-1255", "ISO-8859-6",
        "WINDOWS-1256", "TIS-620",    "ISO-8859-11",  "GB18030",    "BIG5",         "EUC-JP",
        "EUC-KR",       "EUC-TW",     "SHIFT_JIS",    "UHC",        "HZ-GB-2312"};
    const bool manyHighBytes = longestRun >= 3;
    if (detected.isEmpty())
        return manyHighBytes ? std::nullopt : std::optional<QByteArray>(QByteArray());
    if (!otherScripts.contains(detected))
        return QByteArray();
    return manyHighBytes ? std::optional<QByteArray>(detected) : std::nullopt;
}

} // namespace

bool fitsWindows1252(const QString &text)
{
    return windows1252Bytes(text).has_value();
}

QStringList nonAsciiIptcKeys(const Metadata &metadata)
{
    QStringList keys;
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
        if (!isIptcTag(it.key()) || it.value().isNone())
            continue;
        bool outside = false;
        if (it.value().kind() == FieldValue::Kind::List) {
            for (const FieldValue &v : it.value().list())
                outside = outside || !isAscii(v.description());
        } else {
            outside = !isAscii(it.value().description());
        }
        if (outside)
            keys.append(it.key());
    }
    return keys;
}

LegacyIptc legacyIptcTexts(const ExifTool &exiftool, const QStringList &candidatePaths)
{
    LegacyIptc out;
    // Most images of a shoot hold no IPTC yet; reading them with exiftool would cost a second
    // pass over the whole write. They are looked at in several threads when they are many.
    const QList<QList<qsizetype>> lookShares = ExiftoolShares::split(candidatePaths);
    std::vector<QStringList> found(size_t(lookShares.size()));
    ExiftoolShares::runAtOnce(lookShares.size(), [&](qsizetype share) {
        for (const qsizetype i : lookShares[share]) {
            if (mayHoldIptc(candidatePaths[i]))
                found[size_t(share)].append(candidatePaths[i]);
        }
    });
    QStringList imagePaths;
    for (const QStringList &paths : found)
        imagePaths += paths;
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
        // One unreadable file makes exiftool exit 1; the others are still reported. A process
        // stopped before its end reports nothing, or no whole JSON.
        const QByteArray json = result ? result->response : result.error().standardOutput();
        for (const QJsonValue &element : QJsonDocument::fromJson(json).array())
            images.append(element);
    }
    QSet<QString> read;
    for (const QJsonValue &element : std::as_const(images)) {
        const QJsonObject object = element.toObject();
        const QString path = object.value(TagGroup::sourceFile.name()).toString();
        read.insert(path);
        if (object.value(codedCharacterSetTag())
                .toString()
                .compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0)
            continue;
        QJsonObject texts;
        QByteArray allBytes; // every text, for one guess of their code page
        bool known = true;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!isIptcTag(it.key()))
                continue;
            const QJsonArray values =
                it.value().isArray() ? it.value().toArray() : QJsonArray{it.value()};
            bool outside = false;
            for (const QJsonValue &v : values) {
                if (!v.isString() || isAscii(v.toString()))
                    continue;
                outside = true;
                const std::optional<QByteArray> bytes = windows1252Bytes(v.toString());
                known = known && bytes;
                if (bytes)
                    allBytes += *bytes + '\n';
            }
            if (outside)
                texts.insert(it.key(), it.value());
        }
        if (texts.isEmpty())
            continue;
        const std::optional<QByteArray> codePage =
            known ? codePageOf(allBytes) : std::optional<QByteArray>();
        if (codePage && !codePage->isEmpty()) {
            // Read again in the code page they were written in.
            auto decoded = [&](const QJsonValue &v) -> std::optional<QJsonValue> {
                if (!v.isString() || isAscii(v.toString()))
                    return v;
                const std::optional<QString> text =
                    decodeAs(*codePage, *windows1252Bytes(v.toString()));
                return text ? std::optional<QJsonValue>(*text) : std::nullopt;
            };
            for (auto it = texts.begin(); it != texts.end() && known; ++it) {
                if (it.value().isArray()) {
                    QJsonArray list;
                    for (const QJsonValue &v : it.value().toArray()) {
                        const std::optional<QJsonValue> d = decoded(v);
                        known = known && d;
                        list.append(d.value_or(v));
                    }
                    it.value() = list;
                } else {
                    const std::optional<QJsonValue> d = decoded(it.value());
                    known = known && d;
                    it.value() = d.value_or(it.value());
                }
            }
        }
        if (!codePage || !known)
            out.undecided.insert(path);
        else
            out.texts.insert(path, texts);
    }
    // An image exiftool said nothing of was not read; one that is not there at all is left to
    // the write, which says so.
    for (const QString &path : std::as_const(imagePaths)) {
        if (!read.contains(path) && QFileInfo::exists(path))
            out.unread.insert(path);
    }
    return out;
}

} // namespace ExifBridge::detail
