#include "textfile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <uchardet.h>

#include <iconv.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace WrightKit {

QString TextFileError::description() const
{
    const QString name = QFileInfo(m_path).fileName();
    switch (m_kind) {
    case Kind::unreadable:
        return QStringLiteral("The file “%1” couldn’t be opened.").arg(name);
    case Kind::undecodable:
        return QStringLiteral("The file “%1” couldn’t be opened because the text encoding of "
                              "its contents can’t be determined.")
            .arg(name);
    }
    return QString();
}

QString TextFileError::failureReason() const
{
    return m_reason;
}

namespace {

std::optional<QString> decodeStrictly(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> convertWithIcu(const char *charset, const QByteArray &bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(charset, &status),
                                                                 &ucnv_close);
    if (U_FAILURE(status) || !converter)
        return std::nullopt;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    if (U_FAILURE(status))
        return std::nullopt;
    QString text(bytes.size() + 16, Qt::Uninitialized);
    int32_t length =
        ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(text.data()), int32_t(text.size()),
                      bytes.constData(), int32_t(bytes.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        text.resize(length + 1);
        ucnv_resetToUnicode(converter.get());
        length =
            ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(text.data()),
                          int32_t(text.size()), bytes.constData(), int32_t(bytes.size()), &status);
    }
    if (U_FAILURE(status))
        return std::nullopt;
    text.truncate(length);
    if (text.contains(QChar(0)))
        return std::nullopt;
    return text;
}

// The few code pages uchardet names that ICU has no converter for (ISO-8859-16, VISCII, the
// Georgian ones) are in the C library's iconv.
std::optional<QString> convertWithIconv(const char *charset, const QByteArray &bytes)
{
    iconv_t converter = iconv_open("UTF-16LE", charset);
    if (converter == iconv_t(-1))
        return std::nullopt;
    QByteArray out(bytes.size() * 4 + 16, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *outNext = out.data();
    size_t outLeft = size_t(out.size());
    const size_t result = iconv(converter, &in, &inLeft, &outNext, &outLeft);
    iconv_close(converter);
    if (result == size_t(-1) || inLeft != 0)
        return std::nullopt;
    QString text(reinterpret_cast<const QChar *>(out.constData()),
                 (out.size() - qsizetype(outLeft)) / 2);
    if (text.contains(QChar(0)))
        return std::nullopt;
    return text;
}

// How uchardet's names are read: the names ICU spells otherwise, and each ISO code page as
// the Windows code page that holds it whole and has printable characters where it has C1
// controls (as a spreadsheet exports it, quotes and dashes included).
QByteArray readingName(const QByteArray &detected)
{
    static const QHash<QByteArray, QByteArray> names = {
        {"UHC", "windows-949"},         {"EUC-KR", "windows-949"},
        {"ISO-8859-1", "windows-1252"}, {"ISO-8859-9", "windows-1254"},
        {"ISO-8859-11", "windows-874"}, {"TIS-620", "windows-874"},
    };
    const QByteArray upper = detected.toUpper();
    if (const auto it = names.constFind(upper); it != names.cend())
        return *it;
    if (upper.startsWith("WINDOWS-"))
        return "windows-" + upper.mid(8);
    return detected;
}

// What else a code page's text may have been written in: the other code page of the same
// script, for uchardet takes one for the other on short texts.
QList<QByteArray> relatives(const QByteArray &encoding)
{
    static const QList<QList<QByteArray>> families = {
        {"windows-1250", "ISO-8859-2", "MAC-CENTRALEUROPE"},
        {"windows-1251", "ISO-8859-5", "KOI8-R", "IBM866", "MAC-CYRILLIC"},
        {"windows-1252", "ISO-8859-15"},
        {"windows-1253", "ISO-8859-7"},
        {"windows-1255", "ISO-8859-8"},
        {"windows-1256", "ISO-8859-6"},
        {"windows-1257", "ISO-8859-13", "ISO-8859-4"},
    };
    for (const QList<QByteArray> &family : families) {
        for (const QByteArray &member : family) {
            if (member.compare(encoding, Qt::CaseInsensitive) == 0)
                return family;
        }
    }
    return {};
}

bool isSingleByte(const QByteArray &encoding)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(
        ucnv_open(encoding.constData(), &status), &ucnv_close);
    if (U_FAILURE(status) || !converter)
        return true; // the iconv code pages
    return ucnv_getMaxCharSize(converter.get()) == 1;
}

bool isSymbol(QChar c)
{
    switch (c.category()) {
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return true;
    default:
        return false;
    }
}

// What a wrong guess shows: C1 controls, which nobody types; accented Latin capitals of
// another code page inside lower-case words ("ModŹle" for Mac Roman "Modèle"); and a symbol
// right before a lower-case letter ("®luté" for ISO-8859-2 "Žluté" read as windows-1250), where
// typed text has a letter or a space. Cyrillic and Greek are left out of the capitals: their
// names mix cases inside words ("РусГидро").
qsizetype oddCharacters(const QString &text)
{
    qsizetype count = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80)
            continue;
        if (c <= 0x9F)
            ++count;
        else if (c >= 0xC0 && c <= 0x24F && i > 0 && i + 1 < size && text.at(i).isUpper() &&
                 text.at(i - 1).isLower() && text.at(i + 1).isLower())
            ++count;
        else if (isSymbol(text.at(i)) && i + 1 < size && text.at(i + 1).isLower())
            ++count;
    }
    return count;
}

qsizetype asciiPairs(const QString &text)
{
    qsizetype count = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        count += (u >> 8) >= 0x20 && (u >> 8) < 0x7F && (u & 0xFF) >= 0x20 && (u & 0xFF) < 0x7F;
    }
    return count;
}

// UTF-16 or UTF-32 without a mark. Its lines end in line-feed units, and its 0x0A bytes sit
// in the low byte of a unit. UTF-8 or 8-bit text with a stray NUL, read in units, turns its
// line feeds into other characters (a NUL right after one is the rare exception), so most of
// them stand in no line-feed unit and some sit in a high byte. Characters such as U+4E0A hold
// a 0x0A low byte too, and some of U+0Axx a 0x0A high byte. Bytes that are also valid UTF-8
// must show the structure whole: every 0x0A byte in a line-feed unit, and few units made of
// two ASCII characters, which is what UTF-8 read in units mostly gives ("Sh" as U+5368).
std::optional<DecodedText> unmarkedWideText(QByteArrayView bytes, bool validUtf8)
{
    struct Form
    {
        QStringConverter::Encoding encoding;
        qsizetype unit;
        qsizetype lowByte;
        const char *name;
    };
    static constexpr Form forms[] = {{QStringConverter::Utf32LE, 4, 0, "UTF-32LE"},
                                     {QStringConverter::Utf32BE, 4, 3, "UTF-32BE"},
                                     {QStringConverter::Utf16LE, 2, 0, "UTF-16LE"},
                                     {QStringConverter::Utf16BE, 2, 1, "UTF-16BE"}};
    const qsizetype lineFeedBytes = bytes.count('\n');
    for (const Form &form : forms) {
        if (bytes.size() % form.unit != 0)
            continue;
        std::optional<QString> text = decodeStrictly(form.encoding, bytes);
        if (!text || text->contains(QChar(0)))
            continue;
        const qsizetype lineFeeds = text->count(QLatin1Char('\n'));
        if (lineFeeds == 0)
            continue;
        bool wide;
        if (validUtf8) {
            wide = lineFeeds == lineFeedBytes &&
                   (form.unit == 4 || asciiPairs(*text) * 4 < text->size());
        } else {
            qsizetype inHighBytes = 0;
            for (qsizetype i = 0; i < bytes.size(); ++i)
                inHighBytes += bytes[i] == '\n' && i % form.unit != form.lowByte;
            wide = inHighBytes == 0 || 2 * lineFeeds >= lineFeedBytes;
        }
        if (wide)
            return DecodedText{std::move(*text), QString::fromLatin1(form.name), QString()};
    }
    return std::nullopt;
}

// A pass over the bytes as UTF-8: how many multi-byte characters are well formed, how many
// sequences are not (each maximal bad subpart once), and the first lines holding bad ones.
struct Utf8Scan
{
    qsizetype valid = 0;
    qsizetype invalid = 0;
    QList<qsizetype> badLines; // 1-based, the first few
    qsizetype badLineCount = 0;
    bool cutOff = false; // the text ends inside a character
};

// Line breaks as an editor counts them: LF, CRLF, or CR alone.
qsizetype lineBreaks(const unsigned char *p, const unsigned char *end)
{
    qsizetype count = 0;
    for (; p != end; ++p)
        count += *p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'));
    return count;
}

Utf8Scan scanUtf8(QByteArrayView bytes)
{
    static constexpr qsizetype namedLines = 6;
    Utf8Scan scan;
    const auto *begin = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *p = begin;
    const auto *end = p + bytes.size();
    // Lines are counted only up to the bad sequences, so that ASCII passes eight bytes a step.
    const unsigned char *counted = begin;
    qsizetype line = 1;
    qsizetype lastBadLine = 0;
    const auto bad = [&](const unsigned char *at) {
        ++scan.invalid;
        line += lineBreaks(counted, at);
        counted = at;
        if (line != lastBadLine) {
            lastBadLine = line;
            ++scan.badLineCount;
            if (scan.badLines.size() < namedLines)
                scan.badLines.append(line);
        }
    };
    while (p != end) {
        if (end - p >= 8) {
            quint64 word;
            memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        qsizetype length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        }
        if (length == 0) {
            bad(p);
            ++p;
            continue;
        }
        qsizetype taken = 1;
        while (taken < length && p + taken != end) {
            const unsigned char next = p[taken];
            if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xBF))
                break;
            ++taken;
        }
        if (taken == length) {
            ++scan.valid;
        } else {
            if (p + taken == end)
                scan.cutOff = true;
            bad(p);
        }
        p += taken;
    }
    return scan;
}

QString badUtf8Warning(const Utf8Scan &scan)
{
    QStringList lines;
    for (const qsizetype line : scan.badLines)
        lines.append(QString::number(line));
    const qsizetype more = scan.badLineCount - scan.badLines.size();
    QString list;
    if (more > 0)
        list = lines.join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(more);
    else if (lines.size() > 1)
        list = lines.mid(0, lines.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
               lines.last();
    else
        list = lines.value(0);
    QString warning =
        scan.badLineCount == 1
            ? QStringLiteral(
                  "Line %1 holds bytes that are not UTF-8; they are shown as \u201c\uFFFD\u201d.")
                  .arg(list)
            : QStringLiteral(
                  "Lines %1 hold bytes that are not UTF-8; they are shown as \u201c\uFFFD\u201d.")
                  .arg(list);
    if (scan.cutOff)
        warning +=
            QStringLiteral(" The file ends in the middle of a character: it may be cut off.");
    return warning;
}

// A text that is UTF-8 but for a few bad sequences (a byte typed in another code page, a cut-off
// end): its well-formed characters outnumber the bad sequences. In 8-bit and East Asian code
// pages a byte above 0x7F is seldom followed by the bytes UTF-8 would continue it with, so
// there the bad sequences are by far the more.
bool mostlyUtf8(const Utf8Scan &scan)
{
    return scan.valid > 0 && scan.valid >= scan.invalid;
}

// uchardet decides on the bytes above 0x7F (and the escapes of the 7-bit Chinese and Japanese
// forms); the ASCII of a long list only costs time. A text above the budget is fed by lines,
// those that hold such bytes, up to the budget.
QByteArray detectWithUchardet(const QByteArray &bytes)
{
    static constexpr qsizetype budget = 1 << 20;
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> detector(
        uchardet_new(), &uchardet_delete);
    if (!detector)
        return {};
    if (bytes.size() <= budget) {
        if (uchardet_handle_data(detector.get(), bytes.constData(), size_t(bytes.size())))
            return {};
    } else {
        qsizetype fed = 0;
        qsizetype start = 0;
        while (start < bytes.size() && fed < budget) {
            qsizetype end = bytes.indexOf('\n', start);
            end = end < 0 ? bytes.size() : end + 1;
            bool telling = false;
            for (qsizetype i = start; i < end && !telling; ++i) {
                const auto c = static_cast<unsigned char>(bytes[i]);
                telling = c >= 0x80 || c == 0x1B || c == '~';
            }
            if (telling) {
                if (uchardet_handle_data(detector.get(), bytes.constData() + start,
                                         size_t(end - start)))
                    return {};
                fed += end - start;
            }
            start = end;
        }
    }
    uchardet_data_end(detector.get());
    return QByteArray(uchardet_get_charset(detector.get()));
}

// Reads the bytes in the first candidate that gives clean text; when none does, in the one
// with the fewest odd characters, with a warning naming it.
std::optional<DecodedText> firstCleanReading(const QList<QByteArray> &candidates,
                                             const QByteArray &bytes)
{
    std::optional<DecodedText> best;
    qsizetype bestOdd = 0;
    QList<QByteArray> tried;
    for (const QByteArray &candidate : candidates) {
        if (tried.contains(candidate))
            continue;
        tried.append(candidate);
        std::optional<QString> text = decodeIn(candidate, bytes);
        if (!text)
            continue;
        const qsizetype odd = oddCharacters(*text);
        if (odd == 0)
            return DecodedText{std::move(*text), QString::fromLatin1(candidate), QString()};
        if (!best || odd < bestOdd) {
            best = DecodedText{std::move(*text), QString::fromLatin1(candidate), QString()};
            bestOdd = odd;
        }
    }
    if (best)
        best->warning = QStringLiteral("The text encoding of the file could not be told for "
                                       "sure; it was read as %1.")
                            .arg(best->encoding);
    return best;
}

std::optional<DecodedText> detectAndConvert(const QByteArray &bytes)
{
    QList<QByteArray> candidates;
    const QByteArray detected = detectWithUchardet(bytes);
    if (!detected.isEmpty()) {
        candidates.append(readingName(detected));
        candidates.append(relatives(candidates.first()));
    }
    // An East Asian text read in a Western code page is never right: those are only tried when
    // the detected one cannot read the bytes at all.
    if (!candidates.isEmpty() && !isSingleByte(candidates.first())) {
        if (std::optional<DecodedText> text = firstCleanReading(candidates, bytes))
            return text;
        candidates.clear();
    }
    // Too short to tell, or a wrong guess: the code pages that spreadsheets export in the West.
    for (const char *western : {"windows-1252", "macintosh", "ISO-8859-1"})
        candidates.append(western);
    return firstCleanReading(candidates, bytes);
}

// The bytes read as UTF-8, given their scan: whole, or with a warning naming the lines of its
// few bad sequences; none when they are not mostly UTF-8.
std::optional<DecodedText> utf8Reading(QByteArrayView bytes, const Utf8Scan &scan)
{
    if (scan.invalid == 0)
        return DecodedText{QString::fromUtf8(bytes), QStringLiteral("UTF-8"), QString()};
    if (!mostlyUtf8(scan))
        return std::nullopt;
    return DecodedText{QString::fromUtf8(bytes), QStringLiteral("UTF-8"), badUtf8Warning(scan)};
}

} // namespace

std::optional<QString> decodeIn(const QByteArray &encoding, const QByteArray &bytes)
{
    if (std::optional<QString> text = convertWithIcu(encoding.constData(), bytes))
        return text;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(
        ucnv_open(encoding.constData(), &status), &ucnv_close);
    if (U_SUCCESS(status) && converter)
        return std::nullopt; // ICU knows it: the bytes are no text in it
    return convertWithIconv(encoding.constData(), bytes);
}

std::optional<DecodedText> decodeTextReporting(const QByteArray &bytes)
{
    const QByteArrayView view(bytes);
    std::optional<DecodedText> decoded;
    const auto marked = [&](QStringConverter::Encoding encoding, qsizetype mark, const char *name) {
        if (std::optional<QString> text = decodeStrictly(encoding, view.sliced(mark)))
            decoded = DecodedText{std::move(*text), QString::fromLatin1(name), QString()};
    };
    if (view.startsWith(QByteArrayView("\xFF\xFE\x00\x00", 4)))
        marked(QStringConverter::Utf32LE, 4, "UTF-32LE");
    else if (view.startsWith(QByteArrayView("\x00\x00\xFE\xFF", 4)))
        marked(QStringConverter::Utf32BE, 4, "UTF-32BE");
    else if (view.startsWith("\xEF\xBB\xBF"))
        // The mark decides: never another code page.
        decoded = utf8Reading(view.sliced(3), scanUtf8(view.sliced(3)));
    else if (view.startsWith("\xFF\xFE"))
        marked(QStringConverter::Utf16LE, 2, "UTF-16LE");
    else if (view.startsWith("\xFE\xFF"))
        marked(QStringConverter::Utf16BE, 2, "UTF-16BE");
    else {
        // A stray NUL is a valid UTF-8 character and stays, no sign of another encoding; wide
        // text holds NUL bytes too, and may be valid UTF-8 besides (ASCII, or Cyrillic in
        // UTF-16LE, has no byte above 0x7F).
        const bool holdsNul = view.contains('\0');
        // One pass tells UTF-8 from the rest; a strict decoder is slow over text that is not.
        const Utf8Scan scan = scanUtf8(view);
        if (holdsNul)
            decoded = unmarkedWideText(view, scan.invalid == 0);
        if (!decoded)
            decoded = utf8Reading(view, scan);
        // A NUL byte is a NUL character in every 8-bit and East Asian code page.
        if (!decoded && !holdsNul)
            decoded = detectAndConvert(bytes);
    }
    // A mark that a converter passed on, or a second one, is no part of the text.
    if (decoded && decoded->text.startsWith(QChar(0xFEFF)))
        decoded->text.remove(0, 1);
    return decoded;
}

std::optional<QString> decodeText(const QByteArray &bytes)
{
    std::optional<DecodedText> decoded = decodeTextReporting(bytes);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded->text);
}

std::expected<DecodedText, TextFileError> readTextFile(const QString &path)
{
    // Opening a FIFO for reading waits for a writer, and a device may never end.
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode))
        return std::unexpected(TextFileError(TextFileError::Kind::unreadable, path,
                                             QStringLiteral("It is not a regular file.")));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(
            TextFileError(TextFileError::Kind::unreadable, path, file.errorString()));
    QByteArray bytes;
    std::optional<DecodedText> text;
    try {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return std::unexpected(
                TextFileError(TextFileError::Kind::unreadable, path, file.errorString()));
        file.close();
        text = decodeTextReporting(bytes);
    } catch (const std::bad_alloc &) {
        return std::unexpected(
            TextFileError(TextFileError::Kind::unreadable, path,
                          QStringLiteral("The file is too large to be held in memory.")));
    }
    if (!text)
        return std::unexpected(TextFileError(
            TextFileError::Kind::undecodable, path,
            QStringLiteral("The file holds no text in an encoding that can be recognised.")));
    return std::move(*text);
}

} // namespace WrightKit
