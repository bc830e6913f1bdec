#include "appinfo.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace Shotwright {

namespace {
QString textOrEmpty(const QVariantMap &info, const char *key)
{
    return infoString(info, QLatin1String(key)).value_or(QString());
}
} // namespace

AppInfo::AppInfo()
    : AppInfo(mainInfoDictionary())
{
}

AppInfo::AppInfo(const QVariantMap &info)
    : name(textOrEmpty(info, "CFBundleName"))
    , version(textOrEmpty(info, "CFBundleVersion"))
    , shortVersion(textOrEmpty(info, "CFBundleShortVersionString"))
    , bundleID(textOrEmpty(info, "CFBundleIdentifier"))
{
}

QString AppInfo::versionDescription() const
{
    return QStringLiteral("%1 %2 (%3)").arg(name, shortVersion, version);
}

QString AppInfo::footer() const
{
    return QStringLiteral("\n\n-------\n") + versionDescription();
}

const QVariantMap &mainInfoDictionary()
{
    static const QVariantMap info = [] {
        QFile file(QStringLiteral(":/Info.json"));
        if (!file.open(QIODevice::ReadOnly))
            return QVariantMap();
        const QJsonDocument json = QJsonDocument::fromJson(file.readAll());
        return json.isObject() ? json.object().toVariantMap() : QVariantMap();
    }();
    return info;
}

std::optional<QString> infoString(const QVariantMap &info, const QString &key)
{
    const auto it = info.constFind(key);
    if (it == info.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

std::optional<QString> infoString(const QString &key)
{
    return infoString(mainInfoDictionary(), key);
}

std::optional<QString> appIdentifier()
{
    return infoString(QStringLiteral("CFBundleIdentifier"));
}

std::optional<QString> appName()
{
    return infoString(QStringLiteral("CFBundleName"));
}

namespace {
QVariantMap firstDocumentType()
{
    const QVariantList types =
        mainInfoDictionary().value(QStringLiteral("CFBundleDocumentTypes")).toList();
    return types.isEmpty() ? QVariantMap() : types.first().toMap();
}
} // namespace

QString documentTypeName()
{
    return infoString(firstDocumentType(), QStringLiteral("CFBundleTypeName"))
        .value_or(QStringLiteral("Shotwright Mappings"));
}

QString documentExtension()
{
    const QStringList extensions =
        firstDocumentType().value(QStringLiteral("CFBundleTypeExtensions")).toStringList();
    return extensions.isEmpty() ? QStringLiteral("shotwright") : extensions.first();
}

} // namespace Shotwright
