#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace QXExtensions {

struct CompiledRegex; // the compiled pattern and its kept matcher, shared by copies and matches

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
    std::shared_ptr<const CompiledRegex> m_pattern;
    QList<std::pair<qsizetype, qsizetype>> m_ranges; // -1 for ranges outside the match
};

// A compiled ICU regular expression with no options (case-sensitive, not multi-line).
// Every search covers the whole text and stops at the time limit of regex.h, which counts
// as finding nothing more. The pattern is compiled once; copies share it and the one matcher
// kept with it, so they are cheap to make and to keep in values that are copied around. Any
// thread may search through any copy: a search that finds the kept matcher busy uses one of
// its own.
class RegularExpression
{
public:
    // None when the pattern is not a valid regular expression.
    static std::optional<RegularExpression> compile(const QString &pattern);

    int captureGroupCount() const;
    std::optional<RegexMatchResult> firstMatch(const QString &text) const;
    QList<RegexMatchResult> matches(const QString &text) const;
    // Whether `text` holds a match.
    bool foundIn(const QString &text) const;
    // `text` with every match replaced by `replacement`, an ICU template (`$1`, `${name}`).
    // None when the template names a group the pattern lacks or the search runs out of time.
    std::optional<QString> replacingMatches(const QString &text, const QString &replacement) const;

private:
    RegularExpression() = default;
    QList<RegexMatchResult> search(const QString &text, bool firstOnly) const;
    std::shared_ptr<const CompiledRegex> m_pattern;
};

// The first match of `pattern` in `text`: the one capture group's text when the pattern has
// exactly one group, else the whole match. None for an invalid pattern, no match, or a sole
// group that took no part.
std::optional<QString> firstCapture(const QString &text, const QString &pattern);

} // namespace QXExtensions
