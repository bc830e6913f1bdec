#include "softwareupdater.h"

namespace Shotwright {

SoftwareUpdater *SoftwareUpdater::shared()
{
    static SoftwareUpdater *updater = new SoftwareUpdater;
    return updater;
}

void SoftwareUpdater::setFeedURL(const QUrl &url)
{
    m_feedURL = url;
    emit feedURLChanged(url);
}

QString updateFeedAddress(const QString &baseAddress, const QString &bundleIdentifier,
                          bool includeBetaReleases)
{
    return baseAddress + QStringLiteral("/applications/") + bundleIdentifier + QLatin1Char('/') +
           (includeBetaReleases ? QStringLiteral("betas") : QStringLiteral("releases")) +
           QStringLiteral("/appcast.xml");
}

} // namespace Shotwright
