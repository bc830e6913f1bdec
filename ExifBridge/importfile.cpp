#include "importfile_p.h"

#include "ExifBridge/exiftoolshares.h"
#include "ExifBridge/imagefilechecks_p.h"
#include "ExifBridge/tagtraits_p.h"
#include "Platform/childprocess.h"
#include "Platform/text.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <memory>
#include <vector>

#include <uchardet.h>
#include <unicode/ucnv.h>

namespace ExifBridge::detail {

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

QString shareImportFile(const QString &importFile, qsizetype share)
{
    const QString suffix = QStringLiteral(".json");
    const QString base =
        importFile.endsWith(suffix) ? importFile.chopped(suffix.size()) : importFile;
    return base + QLatin1Char('.') + QString::number(share) + suffix;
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
    const QList<QList<qsizetype>> lookShares = ExiftoolShares::runs(candidatePaths.size());
    std::vector<QStringList> found(size_t(lookShares.size()));
    Platform::parallelFor(lookShares.size(), [&](qsizetype share) {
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
    for (const QList<qsizetype> &share : ExiftoolShares::runs(imagePaths.size())) {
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
