#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace QXExtensions {

// One match: the ranges of the whole match (0) and of each capture group.
class RegexMatchResult
{
public:
    // The text of range `index` cut out of `text` (the text that was searched); none when the
    // range took no part in the match.
    std::optional<QString> group(int index, const QString &text) const;
    // The same for a named capture group; none when the pattern has no group of that name.
    std::optional<QString> group(const QString &name, const QString &text) const;

    qsizetype start(int index = 0) const;
    qsizetype end(int index = 0) const;
    int rangeCount() const { return int(m_ranges.size()); }

private:
    friend class RegularExpression;
    struct Pattern;
    std::shared_ptr<const Pattern> m_pattern;
    QList<std::pair<qsizetype, qsizetype>> m_ranges; // -1 for ranges outside the match
};

// A compiled ICU regular expression with no options (case-sensitive, not multi-line).
// Every search covers the whole text and stops at the time limit of regex.h, which counts
// as finding nothing more.
class RegularExpression
{
public:
    // None when the pattern is not a valid regular expression.
    static std::optional<RegularExpression> compile(const QString &pattern);

    int captureGroupCount() const;
    std::optional<RegexMatchResult> firstMatch(const QString &text) const;
    QList<RegexMatchResult> matches(const QString &text) const;

private:
    RegularExpression() = default;
    QList<RegexMatchResult> search(const QString &text, bool firstOnly) const;
    std::shared_ptr<const RegexMatchResult::Pattern> m_pattern;
};

// The first match of `pattern` in `text`: the one capture group's text when the pattern has
// exactly one group, else the whole match. None for an invalid pattern, no match, or a sole
// group that took no part.
std::optional<QString> firstCapture(const QString &text, const QString &pattern);

} // namespace QXExtensions
