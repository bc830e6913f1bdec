#pragma once

// Readable failure messages for Qt texts, URLs and field values.

#include "ExifBridge/fieldvalue.h"

#include <QString>
#include <QUrl>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QUrl &url, std::ostream *out)
{
    *out << url.toString().toStdString();
}

namespace ExifBridge {
inline void PrintTo(const FieldValue &value, std::ostream *out)
{
    *out << int(value.kind()) << ':' << value.description().toStdString();
}
} // namespace ExifBridge
