/*
 * These mappers change a field value by splitting it at a delimiter, changing its letter case or
 * replacing parts of it. The case and replacement classes handle one text at a time here, and the
 * header's mapThroughText feeds them list elements and the descriptions of other values. Whatever
 * is costly to build, the ICU word breaker and the compiled pattern, stays in the mapper between
 * values. attributes() and fromAttributes() use the same keys and must change together, and
 * decoding returns the first error it meets.
 */
#include "textmappers.h"

#include "QXExtensions/icutext.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/ubrk.h>
#include <unicode/ustring.h>

#include <mutex>
#include <string>

namespace WrightKit {

using Platform::Decoded;
using Platform::DecodingError;
namespace Json = Platform::Json;

// ---- ArrayMapper

FieldValue ArrayMapper::map(const FieldValue &value) const
{
    // Unlike the mappers that go through mapThroughText, this one does not fall back on a
    // description: a number or an existing list gives no value.
    if (!value.isText())
        return {};
    const QString text = value.text();
    // An empty delimiter must be caught before the split, because QString::split with an empty
    // separator cuts around each character instead of leaving the text whole.
    if (m_delimiter.isEmpty())
        return FieldValue(QStringList{text});
    // With delimiter "," the text "a,,b" becomes "a", "", "b", and an empty text becomes a list of
    // one empty element.
    return FieldValue(text.split(m_delimiter, Qt::KeepEmptyParts, Qt::CaseSensitive));
}

QJsonObject ArrayMapper::attributes() const
{
    return {{QStringLiteral("delimiter"), m_delimiter}};
}

Decoded<ArrayMapper> ArrayMapper::fromAttributes(const QJsonValue &attributes,
                                                 const QStringList &path)
{
    auto object = Json::object(attributes, path);
    if (!object)
        return std::unexpected(object.error());
    auto delimiter = Json::string(*object, QStringLiteral("delimiter"), path);
    if (!delimiter)
        return std::unexpected(delimiter.error());
    return ArrayMapper(*delimiter);
}

// ---- StringCaseMapper

// ICU break iterators are not thread-safe and are costly to make, so each mapper keeps one
// behind a lock and remakes it when the default locale changes.
struct StringCaseMapper::TitleCaser
{
    // Copies of a mapper share this object through the shared pointer, so the lock also has to
    // cover calls made on different copies.
    std::mutex lock;
    // The locale for which the word breaker was last requested, compared on each capitalize call.
    std::string localeName;
    std::unique_ptr<icu::BreakIterator> words;
};

QString StringCaseMapper::rawValue(Transformation transformation)
{
    switch (transformation) {
    case Transformation::capitalize:
        return QStringLiteral("capitalize");
    case Transformation::lowercase:
        return QStringLiteral("lowercase");
    case Transformation::uppercase:
        return QStringLiteral("uppercase");
    }
    return {};
}

std::optional<StringCaseMapper::Transformation>
StringCaseMapper::transformationFromRawValue(const QString &raw)
{
    // Searching through rawValue() keeps both directions on one set of spellings. The match is
    // exact, so "Uppercase" finds nothing.
    for (Transformation t : allTransformations()) {
        if (rawValue(t) == raw)
            return t;
    }
    return std::nullopt;
}

// Only capitalize gets a word breaker holder. For the other two the pointer is null, so
// mapString() must return before it touches it.
StringCaseMapper::StringCaseMapper(Transformation transformation)
    : m_transformation(transformation)
    , m_titleCaser(transformation == Transformation::capitalize ? std::make_shared<TitleCaser>()
                                                                : nullptr)
{
}

namespace {

// Runs one of ICU's UTF-16 case functions straight into a QString; case mapping may lengthen
// the text ("ß" -> "SS"), so a short buffer is grown once.
template<typename Convert> QString caseMapped(const QString &text, Convert convert)
{
    QString out(text.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    // ICU returns the full length needed even when the buffer is too small. Uppercasing "ß" with
    // room for one unit reports an overflow and returns 2, which sizes the second attempt.
    int32_t length =
        convert(reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(length);
        // ICU functions do nothing when handed a status that already holds a failure, so the
        // overflow has to be cleared before the retry.
        status = U_ZERO_ERROR;
        length =
            convert(reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                    reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status);
    }
    // A result that exactly fills the buffer leaves no room for a terminator. ICU only warns about
    // that, and the result is kept because the length is known. A real failure returns the text
    // unchanged.
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        return text;
    // Case mapping can also shorten the text, so the unwritten tail of the uninitialized buffer is
    // cut off here.
    out.resize(length);
    return out;
}

} // namespace

FieldValue StringCaseMapper::mapString(const QString &text) const
{
    // The default locale is read on each call, so a change takes effect with the next value.
    const icu::Locale &locale = icu::Locale::getDefault();
    const char *localeName = locale.getName();
    switch (m_transformation) {
    case Transformation::lowercase:
        return FieldValue(caseMapped(
            text, [localeName](UChar *d, int32_t dc, const UChar *s, int32_t sl, UErrorCode *st) {
                return u_strToLower(d, dc, s, sl, localeName, st);
            }));
    case Transformation::uppercase:
        return FieldValue(caseMapped(
            text, [localeName](UChar *d, int32_t dc, const UChar *s, int32_t sl, UErrorCode *st) {
                return u_strToUpper(d, dc, s, sl, localeName, st);
            }));
    case Transformation::capitalize:
        break;
    }
    // The lock is held until the mapped text is returned, because title casing sets its own text
    // and position on the shared iterator.
    std::lock_guard guard(m_titleCaser->lock);
    if (!m_titleCaser->words || m_titleCaser->localeName != localeName) {
        UErrorCode status = U_ZERO_ERROR;
        m_titleCaser->words.reset(icu::BreakIterator::createWordInstance(locale, status));
        // After a failure the pointer stays null, so the next call tries again even though the
        // locale name is recorded below.
        if (U_FAILURE(status))
            m_titleCaser->words.reset();
        m_titleCaser->localeName = localeName;
    }
    // ICU documents a BreakIterator* as usable where its C API takes a UBreakIterator*; with
    // none it makes its own word iterator for the call.
    auto *words = reinterpret_cast<UBreakIterator *>(m_titleCaser->words.get());
    return FieldValue(caseMapped(text, [localeName, words](UChar *d, int32_t dc, const UChar *s,
                                                           int32_t sl, UErrorCode *st) {
        return u_strToTitle(d, dc, s, sl, words, localeName, st);
    }));
}

QJsonObject StringCaseMapper::attributes() const
{
    return {{QStringLiteral("transformation"), rawValue(m_transformation)}};
}

Decoded<StringCaseMapper> StringCaseMapper::fromAttributes(const QJsonValue &attributes,
                                                           const QStringList &path)
{
    auto object = Json::object(attributes, path);
    if (!object)
        return std::unexpected(object.error());
    const QString key = QStringLiteral("transformation");
    auto raw = Json::string(*object, key, path);
    if (!raw)
        return std::unexpected(raw.error());
    const auto transformation = transformationFromRawValue(*raw);
    if (!transformation) {
        // The key is added to the path so that the error points at the "transformation" entry
        // rather than at the object around it.
        return std::unexpected(DecodingError::dataCorrupted(
            path + QStringList{key},
            QStringLiteral("Cannot initialize Transformation from invalid String value %1")
                .arg(*raw)));
    }
    return StringCaseMapper(*transformation);
}

// ---- StringReplacementMapper

StringReplacementMapper::StringReplacementMapper(const QString &target, const QString &replacement,
                                                 bool isRegex)
    : m_target(target)
    , m_replacement(replacement)
    , m_isRegex(isRegex)
{
    // Compiling once here spares each mapString() call the work. A bad pattern does not fail
    // construction or decoding; it leaves m_pattern empty.
    if (m_isRegex)
        m_pattern = QXExtensions::RegularExpression::compile(m_target);
}

FieldValue StringReplacementMapper::mapString(const QString &text) const
{
    if (!m_isRegex) {
        // QString::replace would insert the replacement between characters if the target were
        // empty.
        if (m_target.isEmpty())
            return FieldValue(text);
        QString out = text;
        // The scan goes on after the inserted text and does not look at it again: replacing "aa"
        // with "a" turns "aaaa" into "aa".
        out.replace(m_target, m_replacement, Qt::CaseSensitive);
        return FieldValue(out);
    }
    if (!m_pattern)
        return FieldValue(text);
    return FieldValue(m_pattern->replacingMatches(text, m_replacement).value_or(text));
}

QJsonObject StringReplacementMapper::attributes() const
{
    // The pattern is written as its source text, so even one that did not compile is kept when
    // stored.
    return {{QStringLiteral("target"), m_target},
            {QStringLiteral("replacement"), m_replacement},
            {QStringLiteral("isRegex"), m_isRegex}};
}

Decoded<StringReplacementMapper>
StringReplacementMapper::fromAttributes(const QJsonValue &attributes, const QStringList &path)
{
    auto object = Json::object(attributes, path);
    if (!object)
        return std::unexpected(object.error());
    auto target = Json::string(*object, QStringLiteral("target"), path);
    if (!target)
        return std::unexpected(target.error());
    auto replacement = Json::string(*object, QStringLiteral("replacement"), path);
    if (!replacement)
        return std::unexpected(replacement.error());
    auto isRegex = Json::boolean(*object, QStringLiteral("isRegex"), path);
    if (!isRegex)
        return std::unexpected(isRegex.error());
    return StringReplacementMapper(*target, *replacement, *isRegex);
}

} // namespace WrightKit
