#include "stringreplacement.h"
#include "Platform/text.h"
#include "QXExtensions/icutext.h"

#include "regex.h"

#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <limits>
#include <memory>

namespace QXExtensions {

namespace {

struct Span
{
    qsizetype start;
    qsizetype end;
};

// The text in the form occurrences are compared in: decomposed, and case-folded when case
// does not matter.
icu::UnicodeString comparisonForm(const icu::UnicodeString &text, bool foldCase,
                                  const icu::Normalizer2 &nfd)
{
    icu::UnicodeString form(text);
    if (foldCase)
        form.foldCase(U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString normalized = nfd.normalize(form, status);
    return U_SUCCESS(status) ? normalized : form;
}

// Occurrences found by canonical equivalence. The range is cut into segments at the
// positions where decomposition cannot reach across; an occurrence must begin and end at
// such a position, so "e" does not match half of "é".
QList<Span> canonicalOccurrences(const QString &text, Span range, const QString &target,
                                 bool foldCase, bool backwards, bool anchored)
{
    QList<Span> found;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || !nfd)
        return found;
    const icu::UnicodeString needle = comparisonForm(Icu::alias(target), foldCase, *nfd);
    if (needle.isEmpty())
        return found;

    // Segment k starts at original position starts[k] and at formStarts[k] in `form`.
    QList<qsizetype> starts;
    QList<int32_t> formStarts;
    icu::UnicodeString form;
    const icu::UnicodeString source = Icu::alias(text);
    qsizetype segmentStart = range.start;
    auto closeSegment = [&](qsizetype end) {
        starts.append(segmentStart);
        formStarts.append(form.length());
        form.append(comparisonForm(source.tempSubStringBetween(int32_t(segmentStart), int32_t(end)),
                                   foldCase, *nfd));
        segmentStart = end;
    };
    for (qsizetype i = range.start; i < range.end;) {
        UChar32 c;
        int32_t next = int32_t(i);
        U16_NEXT(text.utf16(), next, int32_t(range.end), c);
        if (i > segmentStart && nfd->hasBoundaryBefore(c))
            closeSegment(i);
        i = next;
    }
    if (range.end > segmentStart)
        closeSegment(range.end);
    const qsizetype segments = starts.size();
    starts.append(range.end);
    formStarts.append(form.length());

    // The segment at which an occurrence starting at segment s ends, or -1.
    auto matchEnd = [&](qsizetype s) -> qsizetype {
        const int32_t at = formStarts[s];
        if (form.length() - at < needle.length() || form.compare(at, needle.length(), needle) != 0)
            return -1;
        const int32_t end = at + needle.length();
        for (qsizetype e = s + 1; e <= segments; ++e) {
            if (formStarts[e] == end)
                return e;
            if (formStarts[e] > end)
                break;
        }
        return -1;
    };

    if (!backwards) {
        for (qsizetype s = 0; s < segments;) {
            const qsizetype e = matchEnd(s);
            if (e >= 0) {
                found.append({starts[s], starts[e]});
                s = e;
            } else {
                ++s;
            }
            if (anchored)
                break;
        }
        return found;
    }
    if (anchored) {
        // The one occurrence that could end at the end starts at a fixed place of `form`.
        const qsizetype s = formStarts.indexOf(form.length() - needle.length());
        if (s >= 0 && s < segments && matchEnd(s) == segments)
            found.append({starts[s], starts[segments]});
        return found;
    }
    qsizetype limit = segments; // the next occurrence must end at or before this segment
    for (qsizetype s = segments - 1; s >= 0; --s) {
        const qsizetype e = matchEnd(s);
        if (e >= 0 && e <= limit) {
            found.prepend({starts[s], starts[e]});
            limit = s;
        }
    }
    return found;
}

QList<Span> literalOccurrences(const QString &text, Span range, const QString &target,
                               bool foldCase, bool backwards, bool anchored)
{
    QList<Span> found;
    const qsizetype n = target.size();
    if (n == 0 || range.end - range.start < n)
        return found;
    const Qt::CaseSensitivity cs = foldCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    auto at = [&](qsizetype i) { return QStringView(text).mid(i, n).compare(target, cs) == 0; };
    if (anchored) {
        const qsizetype i = backwards ? range.end - n : range.start;
        if (at(i))
            found.append({i, i + n});
        return found;
    }
    if (!backwards) {
        for (qsizetype i = range.start; i + n <= range.end;) {
            if (at(i)) {
                found.append({i, i + n});
                i += n;
            } else {
                ++i;
            }
        }
        return found;
    }
    for (qsizetype i = range.end - n; i >= range.start;) {
        if (at(i)) {
            found.prepend({i, i + n});
            i -= n;
        } else {
            --i;
        }
    }
    return found;
}

QString replacingPattern(const QString &text, Span range, const QString &pattern,
                         const QString &replacement, bool caseInsensitive, bool anchored)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        Icu::alias(pattern), caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, status));
    if (U_FAILURE(status) || !compiled)
        return text;
    const icu::UnicodeString input = Icu::alias(text);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return text;
    matcher->setTimeLimit(regexTimeLimit, status);
    matcher->region(range.start, range.end, status);
    const icu::UnicodeString templ = Icu::alias(replacement);
    icu::UnicodeString out;
    if (anchored) {
        if (matcher->lookingAt(status) && U_SUCCESS(status))
            matcher->appendReplacement(out, templ, status);
    } else {
        while (matcher->find(status) && U_SUCCESS(status)) {
            matcher->appendReplacement(out, templ, status);
            if (U_FAILURE(status))
                break;
        }
    }
    // A time-out or a template naming a missing group changes nothing.
    if (U_FAILURE(status))
        return text;
    matcher->appendTail(out);
    return Icu::toQString(out);
}

} // namespace

QString replacingOccurrences(const QString &text, const QString &target, const QString &replacement,
                             StringCompareOptions options, std::optional<TextRange> range)
{
    Span span{0, text.size()};
    if (range) {
        // The part of the range that lies within the text.
        const qint64 lo = range->location;
        const qint64 hi = range->length <= 0 ? lo
                          : lo > std::numeric_limits<qint64>::max() - range->length
                              ? std::numeric_limits<qint64>::max()
                              : lo + range->length;
        span.start = qsizetype(qBound(qint64(0), lo, qint64(text.size())));
        span.end = qsizetype(qBound(qint64(span.start), hi, qint64(text.size())));
    }
    if (target.isEmpty() || span.start >= span.end)
        return text;
    const bool foldCase = options.testFlag(StringCompareOption::CaseInsensitive);
    const bool anchored = options.testFlag(StringCompareOption::Anchored);
    if (options.testFlag(StringCompareOption::RegularExpression))
        return replacingPattern(text, span, target, replacement, foldCase, anchored);
    const bool backwards = options.testFlag(StringCompareOption::Backwards);
    const QList<Span> found =
        options.testFlag(StringCompareOption::Literal)
            ? literalOccurrences(text, span, target, foldCase, backwards, anchored)
            : canonicalOccurrences(text, span, target, foldCase, backwards, anchored);
    if (found.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    for (const Span &occurrence : found) {
        out.append(QStringView(text).mid(last, occurrence.start - last));
        out.append(replacement);
        last = occurrence.end;
    }
    out.append(QStringView(text).mid(last));
    return out;
}

QString StringReplacementError::failureReason() const
{
    return QStringLiteral("More input strings (%1) given than replacement strings (%2).")
        .arg(m_elementCount)
        .arg(m_replacementCount);
}

QString StringReplacementError::description() const
{
    return Platform::genericErrorDescription();
}

std::expected<QStringList, StringReplacementError>
replacingOccurrences(const QStringList &strings, const QString &target,
                     const QStringList &replacements, StringCompareOptions options,
                     std::optional<TextRange> range)
{
    if (strings.size() > replacements.size())
        return std::unexpected(
            StringReplacementError::tooManyElements(strings.size(), replacements.size()));
    QStringList out;
    out.reserve(strings.size());
    for (qsizetype i = 0; i < strings.size(); ++i)
        out.append(replacingOccurrences(strings[i], target, replacements[i], options, range));
    return out;
}

} // namespace QXExtensions
