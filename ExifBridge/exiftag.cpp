#include "exiftag.h"

#include "Platform/text.h"

namespace ExifBridge {

QString camelCaseToWords(const QString &text)
{
    return Platform::splitCamelCase(text);
}

QString readableName(const QString &tagName)
{
    const qsizetype colon = tagName.indexOf(QLatin1Char(':'));
    if (colon < 0 || tagName.indexOf(QLatin1Char(':'), colon + 1) >= 0)
        return tagName;
    return camelCaseToWords(tagName.mid(colon + 1));
}

} // namespace ExifBridge
