#include "regularexpression.h"
#include "QXExtensions/icutext.h"

#include "regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <mutex>

namespace QXExtensions {

struct CompiledRegex
{
    std::unique_ptr<icu::RegexPattern> compiled;
    // A matcher costs allocations to make; one is kept for the searches of all copies.
    mutable std::mutex lock;
    mutable std::unique_ptr<icu::RegexMatcher> matcher;
    const icu::UnicodeString empty; // what the idle matcher points at
};

namespace {

// A matcher of the pattern set to `text` (which must outlive it): the kept one when no other
// search holds it, else one of its own. Null when ICU cannot make one.
class PatternMatcher
{
public:
    PatternMatcher(const CompiledRegex &pattern, const icu::UnicodeString &text)
        : m_pattern(pattern)
        , m_lock(pattern.lock, std::try_to_lock)
    {
        UErrorCode status = U_ZERO_ERROR;
        if (m_lock.owns_lock()) {
            if (!pattern.matcher)
                pattern.matcher = made(status);
            if (pattern.matcher) {
                pattern.matcher->reset(text);
                m_matcher = pattern.matcher.get();
                return;
            }
            m_lock.unlock();
        }
        m_own = made(status);
        if (m_own)
            m_own->reset(text);
        m_matcher = m_own.get();
    }
    ~PatternMatcher()
    {
        // The kept matcher must not point at a text that goes away.
        if (m_lock.owns_lock())
            m_pattern.matcher->reset(m_pattern.empty);
    }
    PatternMatcher(const PatternMatcher &) = delete;
    PatternMatcher &operator=(const PatternMatcher &) = delete;

    icu::RegexMatcher *operator->() const { return m_matcher; }
    explicit operator bool() const { return m_matcher; }

private:
    std::unique_ptr<icu::RegexMatcher> made(UErrorCode &status) const
    {
        std::unique_ptr<icu::RegexMatcher> matcher(m_pattern.compiled->matcher(status));
        if (U_SUCCESS(status) && matcher)
            matcher->setTimeLimit(regexTimeLimit, status);
        if (U_FAILURE(status))
            matcher.reset();
        return matcher;
    }

    const CompiledRegex &m_pattern;
    std::unique_lock<std::mutex> m_lock;
    std::unique_ptr<icu::RegexMatcher> m_own;
    icu::RegexMatcher *m_matcher = nullptr;
};

} // namespace

std::optional<QString> RegexMatchResult::group(int index, const QString &text) const
{
    if (index < 0 || index >= m_ranges.size() || m_ranges[index].first < 0)
        return std::nullopt;
    const auto [s, e] = m_ranges[index];
    return text.mid(s, e - s);
}

std::optional<QString> RegexMatchResult::group(const QString &name, const QString &text) const
{
    if (!m_pattern)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t index = m_pattern->compiled->groupNumberFromName(Icu::alias(name), status);
    if (U_FAILURE(status))
        return std::nullopt;
    return group(index, text);
}

qsizetype RegexMatchResult::start(int index) const
{
    return index >= 0 && index < m_ranges.size() ? m_ranges[index].first : -1;
}

qsizetype RegexMatchResult::end(int index) const
{
    return index >= 0 && index < m_ranges.size() ? m_ranges[index].second : -1;
}

std::optional<RegularExpression> RegularExpression::compile(const QString &pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    auto data = std::make_shared<CompiledRegex>();
    data->compiled.reset(icu::RegexPattern::compile(Icu::alias(pattern), 0, status));
    if (U_FAILURE(status) || !data->compiled)
        return std::nullopt;
    RegularExpression expression;
    expression.m_pattern = std::move(data);
    return expression;
}

int RegularExpression::captureGroupCount() const
{
    const PatternMatcher matcher(*m_pattern, m_pattern->empty);
    return matcher ? matcher->groupCount() : 0;
}

QList<RegexMatchResult> RegularExpression::search(const QString &text, bool firstOnly) const
{
    QList<RegexMatchResult> out;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString utext = Icu::alias(text);
    const PatternMatcher matcher(*m_pattern, utext);
    if (!matcher)
        return out;
    const int groups = matcher->groupCount();
    while (matcher->find(status) && U_SUCCESS(status)) {
        RegexMatchResult result;
        result.m_pattern = m_pattern;
        result.m_ranges.reserve(groups + 1);
        for (int g = 0; g <= groups; ++g)
            result.m_ranges.append({matcher->start(g, status), matcher->end(g, status)});
        out.append(std::move(result));
        if (firstOnly)
            break;
    }
    return out;
}

std::optional<RegexMatchResult> RegularExpression::firstMatch(const QString &text) const
{
    QList<RegexMatchResult> found = search(text, true);
    if (found.isEmpty())
        return std::nullopt;
    return found.takeFirst();
}

QList<RegexMatchResult> RegularExpression::matches(const QString &text) const
{
    return search(text, false);
}

bool RegularExpression::foundIn(const QString &text) const
{
    const icu::UnicodeString utext = Icu::alias(text);
    const PatternMatcher matcher(*m_pattern, utext);
    if (!matcher)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

std::optional<QString> RegularExpression::replacingMatches(const QString &text,
                                                           const QString &replacement) const
{
    const icu::UnicodeString utext = Icu::alias(text);
    const PatternMatcher matcher(*m_pattern, utext);
    if (!matcher)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // On an error ICU hands back a partial result.
    const icu::UnicodeString out = matcher->replaceAll(Icu::alias(replacement), status);
    if (U_FAILURE(status))
        return std::nullopt;
    return Icu::toQString(out);
}

std::optional<QString> firstCapture(const QString &text, const QString &pattern)
{
    const std::optional<RegularExpression> expression = RegularExpression::compile(pattern);
    if (!expression)
        return std::nullopt;
    const std::optional<RegexMatchResult> match = expression->firstMatch(text);
    if (!match)
        return std::nullopt;
    return match->group(match->rangeCount() == 2 ? 1 : 0, text);
}

} // namespace QXExtensions
