#include "regex.h"

#include "icutext.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

namespace QXExtensions {

bool regexMatch(const QString &text, const QString &pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString upattern = Icu::alias(pattern);
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(upattern, 0, status));
    if (U_FAILURE(status) || !compiled)
        return false;
    const icu::UnicodeString utext = Icu::alias(text);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(utext, status));
    if (U_FAILURE(status) || !matcher)
        return false;
    matcher->setTimeLimit(regexTimeLimit, status);
    const bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

} // namespace QXExtensions
