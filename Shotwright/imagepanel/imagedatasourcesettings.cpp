#include "imagedatasourcesettings.h"

#include "Shotwright/datasourcepanel/datasourcepanel.h"

namespace Shotwright {

QJsonObject ImageDatasourceSettings::toJson() const
{
    QJsonObject object;
    encodeSelectedMatchStyle(object, selectedMatchStyle);
    return object;
}

Decoded<ImageDatasourceSettings> ImageDatasourceSettings::fromJson(const QJsonValue &json,
                                                                   const QStringList &path)
{
    const auto object = Platform::Json::object(json, path);
    if (!object)
        return std::unexpected(object.error());
    const auto style = decodeSelectedMatchStyle(*object, path);
    if (!style)
        return std::unexpected(style.error());
    ImageDatasourceSettings settings;
    settings.selectedMatchStyle = *style;
    return settings;
}

} // namespace Shotwright
