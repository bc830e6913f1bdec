#pragma once

#include <QString>

#include <unicode/unistr.h>

namespace QXExtensions::Icu {

// Read-only alias of a QString's UTF-16 buffer; `text` must outlive the result.
inline icu::UnicodeString alias(const QString &text)
{
    return icu::UnicodeString(false, reinterpret_cast<const UChar *>(text.utf16()),
                              int32_t(text.size()));
}

inline QString toQString(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace QXExtensions::Icu
