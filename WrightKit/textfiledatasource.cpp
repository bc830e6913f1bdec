#include "textfiledatasource.h"

namespace WrightKit {

TextFileDataSource::TextFileDataSource(const QStringList &names)
{
    for (const QString &name : names)
        storeRow(name, FieldDictionary());
}

std::expected<void, TextFileError> TextFileDataSource::loadTextFile(const QUrl &file,
                                                                    bool clearFirst)
{
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    std::expected<DecodedText, TextFileError> text = readTextFile(path);
    if (!text)
        return std::unexpected(text.error());
    if (clearFirst)
        removeAllRows();
    const QStringList lines = text->text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines)
        storeRow(line, FieldDictionary());
    return {};
}

} // namespace WrightKit
