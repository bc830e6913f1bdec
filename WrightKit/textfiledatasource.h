#pragma once

#include "WrightKit/filenamedatasource.h"
#include "WrightKit/textfile.h"

#include <expected>

namespace WrightKit {

// Row keys without fields, from a list of names or the lines of a text file.
class TextFileDataSource : public FileNameDataSource
{
public:
    // One row per name (a repeated name gives one row).
    explicit TextFileDataSource(const QStringList &names = {});

    // Adds one row per non-empty line (split at line feeds, nothing trimmed, so a carriage
    // return before the line feed stays part of the key); with `clearFirst` the rows are
    // emptied first. A read failure changes nothing.
    std::expected<void, TextFileError> loadTextFile(const QUrl &file, bool clearFirst);
};

} // namespace WrightKit
