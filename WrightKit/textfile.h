#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace WrightKit {

// Why a text file could not be read.
class TextFileError
{
public:
    enum class Kind { unreadable, undecodable };

    TextFileError(Kind kind, QString path, QString reason = QString())
        : m_kind(kind)
        , m_path(std::move(path))
        , m_reason(std::move(reason))
    {
    }

    Kind kind() const { return m_kind; }
    QString path() const { return m_path; }
    QString description() const;
    QString failureReason() const;

private:
    Kind m_kind;
    QString m_path;
    QString m_reason;
};

// Decodes a file's bytes: a byte-order mark decides the encoding. Without one, bytes holding
// NUL are UTF-16 or UTF-32 when they read so with their lines ending in line-feed units;
// otherwise text that is valid UTF-8 is UTF-8, NUL characters included; otherwise the encoding
// that uchardet names (ISO-8859-1 read as its superset windows-1252), then windows-1252 and
// ISO-8859-1: the first that converts the bytes without error and without NUL characters is
// taken. Nothing when no encoding gives usable text. A byte-order mark never reaches the
// result.
std::optional<QString> decodeText(const QByteArray &bytes);

// Reads a whole file and decodes it as above.
std::expected<QString, TextFileError> readTextFile(const QString &path);

} // namespace WrightKit
