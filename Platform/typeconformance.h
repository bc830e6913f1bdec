#pragma once

#include <QString>

namespace Platform {

// What kind of content a file holds, judged by its name's extension, as the platform's type
// identifiers would: still images (camera raw formats included) and audiovisual content
// (video and audio).
bool conformsToImage(const QString &fileName);
bool conformsToAudiovisualContent(const QString &fileName);

} // namespace Platform
