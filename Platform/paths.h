#pragma once

#include <QString>

namespace Platform {

// A regular file (links followed) that this process may execute.
bool isExecutableFile(const QString &path);

// The exiftool every caller uses: an executable named "exiftool" beside the application
// binary, then "/usr/local/bin/exiftool", then the first exiftool on PATH. When none is
// found the default location is returned, so messages name where it was looked for.
QString exiftoolPath();
// The fixed default location, as the image data source and settings know it.
QString defaultExiftoolPath();
// Tests point every caller at a fake or missing exiftool. An empty path restores the search.
void setExiftoolPathOverride(const QString &path);

// A per-user directory that only its owner can enter (mode 0700), made on first use.
// The import file lives here rather than in the shared temporary directory.
QString privateDirectory();
// Full path of the JSON import file handed to exiftool.
QString importFilePath();
inline constexpr const char *importFileName = "ShotwrightMetadata.json";

} // namespace Platform
