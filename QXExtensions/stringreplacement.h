#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace QXExtensions {

// How a target text is searched for, as the platform's text comparison knows it.
enum class StringCompareOption {
    CaseInsensitive = 0x1,
    // Code unit by code unit; without it canonically equivalent texts ("é" composed or as "e"
    // and a combining accent) count as equal.
    Literal = 0x2,
    // Search from the end: overlapping occurrences are taken from the right, and Anchored
    // anchors at the end.
    Backwards = 0x4,
    // Only an occurrence at the start (with Backwards, the end) of the searched range.
    Anchored = 0x8,
    // The target is an ICU regular expression and the replacement a template ("$1").
    RegularExpression = 0x400,
};
Q_DECLARE_FLAGS(StringCompareOptions, StringCompareOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(StringCompareOptions)

// A range of UTF-16 positions; one that reaches beyond a text is cut to the text.
struct TextRange
{
    qsizetype location = 0;
    qsizetype length = 0;
};

// `text` with every occurrence of `target` inside `range` (default: the whole text) replaced.
// An empty target, an invalid pattern, a template naming a missing group, or a pattern that
// runs out of the time limit of regex.h leave the text unchanged.
QString replacingOccurrences(const QString &text, const QString &target, const QString &replacement,
                             StringCompareOptions options = {},
                             std::optional<TextRange> range = std::nullopt);

class StringReplacementError
{
public:
    enum class Kind { tooManyElements };

    static StringReplacementError tooManyElements(qsizetype elementCount,
                                                  qsizetype replacementCount)
    {
        return StringReplacementError(elementCount, replacementCount);
    }

    Kind kind() const { return Kind::tooManyElements; }
    qsizetype elementCount() const { return m_elementCount; }
    qsizetype replacementCount() const { return m_replacementCount; }

    QString failureReason() const;
    // The platform's generic text: this error has no description of its own.
    QString description() const;

private:
    StringReplacementError(qsizetype elementCount, qsizetype replacementCount)
        : m_elementCount(elementCount)
        , m_replacementCount(replacementCount)
    {
    }
    qsizetype m_elementCount;
    qsizetype m_replacementCount;
};

// Element i of `strings` with `target` replaced by replacement i. More strings than
// replacements is an error, found before anything is replaced; spare replacements are unused.
std::expected<QStringList, StringReplacementError>
replacingOccurrences(const QStringList &strings, const QString &target,
                     const QStringList &replacements, StringCompareOptions options = {},
                     std::optional<TextRange> range = std::nullopt);

} // namespace QXExtensions
