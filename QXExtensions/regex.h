#pragma once

#include <QString>

namespace QXExtensions {

// Work limit for every pattern the user's data can supply, in ICU match-engine steps
// (roughly milliseconds). A pattern that runs out of it counts as not matching.
inline constexpr int regexTimeLimit = 200;

// True when `text` contains a match of `pattern` (ICU syntax, case-sensitive, unanchored).
// An invalid pattern or one that exceeds the time limit gives false.
bool regexMatch(const QString &text, const QString &pattern);

} // namespace QXExtensions
