#include "textfile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <unicode/ucnv.h>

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

// UTF-16 or UTF-32 without a mark. Its lines end in line-feed units, and its 0x0A bytes sit
// in the low byte of a unit. UTF-8 or 8-bit text with a stray NUL, read in units, turns its
// line feeds into other characters (a NUL right after one is the rare exception), so most of
// them stand in no line-feed unit and some sit in a high byte. Characters such as U+4E0A hold
// a 0x0A low byte too, and some of U+0Axx a 0x0A high byte.
std::optional<QString> unmarkedWideText(QByteArrayView bytes)
{
    struct Form
    {
        QStringConverter::Encoding encoding;
        qsizetype unit;
        qsizetype lowByte;
    };
    static constexpr Form forms[] = {{QStringConverter::Utf32LE, 4, 0},
                                     {QStringConverter::Utf32BE, 4, 3},
                                     {QStringConverter::Utf16LE, 2, 0},
                                     {QStringConverter::Utf16BE, 2, 1}};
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
        qsizetype inHighBytes = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i)
            inHighBytes += bytes[i] == '\n' && i % form.unit != form.lowByte;
        if (inHighBytes == 0 || 2 * lineFeeds >= lineFeedBytes)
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
        // A stray NUL is a valid UTF-8 character and stays, no sign of another encoding; wide
        // text holds NUL bytes too, and may be valid UTF-8 besides (ASCII, or Cyrillic in
        // UTF-16LE, has no byte above 0x7F).
        if (view.contains('\0'))
            text = unmarkedWideText(view);
        if (!text)
            text = decodeStrictly(QStringConverter::Utf8, view);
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
