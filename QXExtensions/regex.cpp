#include "regex.h"

#include "regularexpression.h"

namespace QXExtensions {

bool regexMatch(const QString &text, const QString &pattern)
{
    const std::optional<RegularExpression> expression = RegularExpression::compile(pattern);
    return expression && expression->foundIn(text);
}

} // namespace QXExtensions
