#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Platform {

// The bytes as text, or none when they are not valid UTF-8 (nothing is replaced).
std::optional<QString> decodeUtf8(const QByteArray &bytes);

} // namespace Platform
