#include "textfile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <uchardet.h>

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

// UTF-16 or UTF-32 without a mark can be valid UTF-8 byte for byte (ASCII, or Cyrillic in
// UTF-16LE, holds no byte above 0x7F). Such text ends its lines in line-feed units; UTF-8 with
// a stray NUL, read in units, turns its line feeds into other characters.
std::optional<QString> unmarkedWideText(QByteArrayView bytes)
{
    const qsizetype lineFeeds = bytes.count('\n');
    if (lineFeeds == 0)
        return std::nullopt;
    for (const auto encoding : {QStringConverter::Utf32LE, QStringConverter::Utf32BE,
                                QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        std::optional<QString> text = decodeStrictly(encoding, bytes);
        if (!text || text->contains(QChar(0)))
            continue;
        // Other characters hold a 0x0A byte too (U+040A), so not every one need be a line end.
        if (2 * text->count(QLatin1Char('\n')) >= lineFeeds)
            return text;
    }
    return std::nullopt;
}

constexpr int32_t minimumConfidence = 10;

// UTF-16 and UTF-32 without a mark, which uchardet takes for 8-bit text; ICU's detector tells
// them reliably from the NUL bytes of their ASCII characters.
std::optional<QString> detectWideWithIcu(const QByteArray &bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status),
                                                                        &ucsdet_close);
    if (U_FAILURE(status) || !detector)
        return std::nullopt;
    ucsdet_setText(detector.get(), bytes.constData(), int32_t(bytes.size()), &status);
    int32_t count = 0;
    const UCharsetMatch **matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status) || !matches)
        return std::nullopt;
    for (int32_t i = 0; i < count; ++i) {
        UErrorCode matchStatus = U_ZERO_ERROR;
        const char *name = ucsdet_getName(matches[i], &matchStatus);
        const int32_t confidence = ucsdet_getConfidence(matches[i], &matchStatus);
        // The detector offers its weakest guesses (10) for texts it cannot tell at all.
        if (U_FAILURE(matchStatus) || !name || confidence <= minimumConfidence)
            continue;
        if (qstrncmp(name, "UTF-16", 6) != 0 && qstrncmp(name, "UTF-32", 6) != 0)
            continue;
        if (std::optional<QString> text = convertWithIcu(name, bytes))
            return text;
    }
    return std::nullopt;
}

// The 8-bit and multi-byte code pages of spreadsheets (windows-1251, GB18030, Shift-JIS, ...),
// which ICU's detector takes for ISO-8859-1 on short texts.
QByteArray detectWithUchardet(const QByteArray &bytes)
{
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> detector(
        uchardet_new(), &uchardet_delete);
    if (!detector || uchardet_handle_data(detector.get(), bytes.constData(), size_t(bytes.size())))
        return {};
    uchardet_data_end(detector.get());
    const QByteArray name(uchardet_get_charset(detector.get()));
    // Windows-1252 is ISO-8859-1 with printable characters where the latter has C1 controls.
    if (name.compare("ISO-8859-1", Qt::CaseInsensitive) == 0)
        return QByteArrayLiteral("windows-1252");
    return name;
}

std::optional<QString> detectAndConvert(const QByteArray &bytes)
{
    // 8-bit text never holds NUL; wide text holds one in every ASCII character.
    if (bytes.contains('\0')) {
        if (std::optional<QString> text = detectWideWithIcu(bytes))
            return text;
    }
    const QByteArray detected = detectWithUchardet(bytes);
    if (!detected.isEmpty()) {
        if (std::optional<QString> text = convertWithIcu(detected.constData(), bytes))
            return text;
    }
    // Too short to tell: the code pages that spreadsheets export in the West.
    for (const char *fallback : {"windows-1252", "ISO-8859-1"}) {
        if (std::optional<QString> text = convertWithIcu(fallback, bytes))
            return text;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> decodeText(const QByteArray &bytes)
{
    const QByteArrayView view(bytes);
    std::optional<QString> text;
    if (view.startsWith(QByteArrayView("\xFF\xFE\x00\x00", 4)))
        text = decodeStrictly(QStringConverter::Utf32LE, view.sliced(4));
    else if (view.startsWith(QByteArrayView("\x00\x00\xFE\xFF", 4)))
        text = decodeStrictly(QStringConverter::Utf32BE, view.sliced(4));
    else if (view.startsWith("\xEF\xBB\xBF"))
        text = decodeStrictly(QStringConverter::Utf8, view.sliced(3));
    else if (view.startsWith("\xFF\xFE"))
        text = decodeStrictly(QStringConverter::Utf16LE, view.sliced(2));
    else if (view.startsWith("\xFE\xFF"))
        text = decodeStrictly(QStringConverter::Utf16BE, view.sliced(2));
    else {
        text = decodeStrictly(QStringConverter::Utf8, view);
        // A stray NUL is a valid UTF-8 character and stays, no sign of another encoding.
        if (text && text->contains(QChar(0))) {
            if (std::optional<QString> wide = unmarkedWideText(view))
                text = std::move(wide);
        }
        if (!text)
            text = detectAndConvert(bytes);
    }
    // A mark that a converter passed on, or a second one, is no part of the text.
    if (text && text->startsWith(QChar(0xFEFF)))
        text->remove(0, 1);
    return text;
}

std::expected<QString, TextFileError> readTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(
            TextFileError(TextFileError::Kind::unreadable, path, file.errorString()));
    QByteArray bytes;
    std::optional<QString> text;
    try {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return std::unexpected(
                TextFileError(TextFileError::Kind::unreadable, path, file.errorString()));
        file.close();
        text = decodeText(bytes);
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
