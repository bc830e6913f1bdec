#pragma once

#include "Shotwright/documentpackage.h"
#include "WrightKit/filenamedatasource.h"

namespace Shotwright {

// The image panel's one choice, stored as "image.json" in the document's package. The dropped
// images themselves are not stored.
struct ImageDatasourceSettings
{
    static constexpr const char *fileName = "image.json";

    WrightKit::FileNameDataSource::MatchingStyle selectedMatchStyle =
        WrightKit::FileNameDataSource::MatchingStyle::prefix;

    QJsonObject toJson() const;
    // "selectedMatchStyle" is required and must be a style's code.
    static Decoded<ImageDatasourceSettings> fromJson(const QJsonValue &json,
                                                     const QStringList &path = {});

    bool operator==(const ImageDatasourceSettings &) const = default;
};

} // namespace Shotwright
