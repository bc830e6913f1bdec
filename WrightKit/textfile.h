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

// A decoded text, with what the user should be told about its reading.
struct DecodedText
{
    QString text;
    // The encoding it was read in ("UTF-8", "windows-1251", ...).
    QString encoding;
    // In plain words, when the text was read but not for certain as typed: lines holding bytes
    // that are not UTF-8, or an encoding that could not be told for sure. Empty otherwise.
    QString warning;
};

// Decodes a file's bytes: a byte-order mark decides the encoding. Without one, bytes holding
// NUL are UTF-16 or UTF-32 when their structure is that of wide text; otherwise text that is
// UTF-8, or UTF-8 but for a few bad sequences (replaced, and named in the warning), is UTF-8;
// otherwise the encoding that uchardet names (an ISO code page read as its Windows superset),
// then its relatives and the Western code pages: the first that converts the bytes without
// NUL and without signs of a wrong guess (C1 controls, stray accented capitals) is taken, else
// the one with the fewest, with a warning. Nothing when no encoding gives usable text. A
// byte-order mark never reaches the result.
std::optional<DecodedText> decodeTextReporting(const QByteArray &bytes);
std::optional<QString> decodeText(const QByteArray &bytes);

// Decodes bytes in the encoding of that name, as uchardet or ICU spells it, without error or
// NUL; nothing when the name is not known or the bytes are not text in it.
std::optional<QString> decodeIn(const QByteArray &encoding, const QByteArray &bytes);

// Reads a whole regular file and decodes it as above. Anything else (a FIFO, a device, a
// folder) is refused before it is opened, so a load never waits on a writer.
std::expected<DecodedText, TextFileError> readTextFile(const QString &path);

} // namespace WrightKit
