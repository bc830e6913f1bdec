#include "csvdatasourcesettings.h"

#include "Shotwright/datasourcepanel/datasourcepanel.h"

#include <QFileInfo>
#include <QJsonArray>

namespace Shotwright {

namespace Json = Platform::Json;

QJsonObject CSVDatasourceSettings::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("keyNames"), QJsonArray::fromStringList(keyNames));
    if (selectedHeader)
        object.insert(QStringLiteral("selectedHeader"), *selectedHeader);
    encodeSelectedMatchStyle(object, selectedMatchStyle);
    if (currentURL && currentURL->isLocalFile() && !currentURL->toLocalFile().isEmpty())
        object.insert(QStringLiteral("currentURL"),
                      QFileInfo(currentURL->toLocalFile()).absoluteFilePath());
    return object;
}

Decoded<CSVDatasourceSettings> CSVDatasourceSettings::fromJson(const QJsonValue &json,
                                                               const QStringList &path)
{
    const auto object = Json::object(json, path);
    if (!object)
        return std::unexpected(object.error());

    CSVDatasourceSettings settings;
    auto names = Json::stringList(*object, QStringLiteral("keyNames"), path);
    if (!names)
        return std::unexpected(names.error());
    settings.keyNames = std::move(*names);

    if (object->contains(QStringLiteral("selectedHeader")) &&
        !object->value(QStringLiteral("selectedHeader")).isNull()) {
        const auto header = Json::string(*object, QStringLiteral("selectedHeader"), path);
        if (!header)
            return std::unexpected(header.error());
        settings.selectedHeader = *header;
    }

    const auto style = decodeSelectedMatchStyle(*object, path);
    if (!style)
        return std::unexpected(style.error());
    settings.selectedMatchStyle = *style;

    if (object->contains(QStringLiteral("currentURL")) &&
        !object->value(QStringLiteral("currentURL")).isNull()) {
        const auto stored = Json::string(*object, QStringLiteral("currentURL"), path);
        if (!stored)
            return std::unexpected(stored.error());
        if (QFileInfo(*stored).isAbsolute())
            settings.currentURL = QUrl::fromLocalFile(*stored);
    }
    return settings;
}

} // namespace Shotwright
