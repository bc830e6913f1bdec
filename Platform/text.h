#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Platform {

// What an error says when it has nothing of its own: "The operation couldn’t be completed."
// One text for every module; an error whose description is only this says so
// (`hasGenericDescription`), and the alert then leads with its reason.
const QString &genericErrorDescription();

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
