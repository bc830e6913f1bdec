#include "imagedatasourcesettings.h"

namespace Shotwright {

using WrightKit::FileNameDataSource;
namespace Json = WrightKit::Json;

QJsonObject ImageDatasourceSettings::toJson() const
{
    return QJsonObject{{QStringLiteral("selectedMatchStyle"),
                        FileNameDataSource::encodeMatchingStyle(selectedMatchStyle)}};
}

Decoded<ImageDatasourceSettings> ImageDatasourceSettings::fromJson(const QJsonValue &json,
                                                                   const QStringList &path)
{
    const auto object = Json::object(json, path);
    if (!object)
        return std::unexpected(object.error());
    const auto style = Json::value(*object, QStringLiteral("selectedMatchStyle"), path);
    if (!style)
        return std::unexpected(style.error());
    const auto decoded = FileNameDataSource::decodeMatchingStyle(*style);
    if (!decoded)
        return std::unexpected(DecodingError::dataCorrupted(
            path + QStringList{QStringLiteral("selectedMatchStyle")},
            QStringLiteral("Cannot initialize MatchingStyle from invalid value %1")
                .arg(style->isDouble() ? QString::number(style->toDouble())
                                       : style->toVariant().toString())));
    ImageDatasourceSettings settings;
    settings.selectedMatchStyle = *decoded;
    return settings;
}

} // namespace Shotwright
