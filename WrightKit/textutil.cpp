#include "textutil.h"
#include "QXExtensions/icutext.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace WrightKit {

QString lastPathComponent(const QUrl &url)
{
    QString path = url.isLocalFile() ? url.toLocalFile() : url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString removingLastExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return name;
    return name.left(dot);
}

QString baseFileName(const QUrl &url)
{
    return removingLastExtension(lastPathComponent(url));
}

QString nfc(const QString &text)
{
    // Plain ASCII is always composed; most keys and file names are.
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text;
    const icu::UnicodeString source = QXExtensions::Icu::alias(text);
    if (normalizer->isNormalized(source, status) && U_SUCCESS(status))
        return text;
    status = U_ZERO_ERROR;
    const icu::UnicodeString composed = normalizer->normalize(source, status);
    if (U_FAILURE(status))
        return text;
    return QString(reinterpret_cast<const QChar *>(composed.getBuffer()), composed.length());
}

namespace {
// UTF-16 units ordered so that surrogates (supplementary code points) sort after U+FFFF.
inline char32_t codePointRank(char16_t unit)
{
    if (unit < 0xD800)
        return unit;
    return unit >= 0xE000 ? unit - 0x800 : unit + 0x2000;
}
} // namespace

bool codePointLess(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *pa = a.utf16();
    const char16_t *pb = b.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] != pb[i])
            return codePointRank(pa[i]) < codePointRank(pb[i]);
    }
    return a.size() < b.size();
}

bool textLess(const QString &a, const QString &b)
{
    const QString na = nfc(a);
    const QString nb = nfc(b);
    if (na != nb)
        return codePointLess(na, nb);
    return codePointLess(a, b);
}

} // namespace WrightKit
