#pragma once

#include <QString>

#include <sys/types.h>

namespace Platform {

// A regular file (links followed) that this process may execute.
bool isExecutableFile(const QString &path);

// True when a file of this mode, owner and group gives this process no write bit: by the bits
// rather than access(2), so that a file its owner locked stays locked for an administrator too.
// The owner's bit counts for its owner, the group's for a member, the others' for anyone else;
// the superuser needs any of them.
bool lacksWriteBit(mode_t mode, uid_t owner, gid_t group);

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
