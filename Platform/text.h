#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Platform {

// The bytes as text, or none when they are not valid UTF-8 (nothing is replaced).
std::optional<QString> decodeUtf8(const QByteArray &bytes);

// Splits a run-together name into words, over its Unicode scalars: a blank goes before every
// capital (upper- or title-case letter) when the output's last character does not begin with a
// capital, or when the output holds exactly one character. Combining marks, variation
// selectors, emoji modifiers and tag characters, and whatever follows a zero-width joiner,
// continue the character before them. "XResolution" -> "X Resolution", "HTTPServer" ->
// "H TTPServer".
QString splitCamelCase(const QString &text);

} // namespace Platform
