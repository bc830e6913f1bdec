#include "regularexpression.h"
#include "QXExtensions/icutext.h"

#include "regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace QXExtensions {

struct RegexMatchResult::Pattern
{
    std::unique_ptr<icu::RegexPattern> compiled;
};

namespace {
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
    auto data = std::make_shared<RegexMatchResult::Pattern>();
    data->compiled.reset(icu::RegexPattern::compile(Icu::alias(pattern), 0, status));
    if (U_FAILURE(status) || !data->compiled)
        return std::nullopt;
    RegularExpression expression;
    expression.m_pattern = std::move(data);
    return expression;
}

int RegularExpression::captureGroupCount() const
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->compiled->matcher(status));
    return U_SUCCESS(status) && matcher ? matcher->groupCount() : 0;
}

QList<RegexMatchResult> RegularExpression::search(const QString &text, bool firstOnly) const
{
    QList<RegexMatchResult> out;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString utext = Icu::alias(text);
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->compiled->matcher(utext, status));
    if (U_FAILURE(status) || !matcher)
        return out;
    matcher->setTimeLimit(regexTimeLimit, status);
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
