#pragma once

#include <QObject>
#include <QUrl>

namespace Shotwright {

// Where the application would look for new versions. This build has no update mechanism of its
// own: the updater only remembers the feed address that the Updates pane points it to, and never
// downloads, checks or installs anything (Linux installs come from the package manager).
class SoftwareUpdater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl feedURL READ feedURL WRITE setFeedURL NOTIFY feedURLChanged)

public:
    using QObject::QObject;

    // The application's one updater.
    static SoftwareUpdater *shared();

    QUrl feedURL() const { return m_feedURL; }
    void setFeedURL(const QUrl &url);

signals:
    void feedURLChanged(const QUrl &url);

private:
    QUrl m_feedURL;
};

// The feed for an application and channel: the service's base address, "/applications/", the
// bundle identifier, "/", "betas" or "releases", "/appcast.xml".
QString updateFeedAddress(const QString &baseAddress, const QString &bundleIdentifier,
                          bool includeBetaReleases);

// The update service's base address; a setting of the information dictionary.
inline constexpr const char *updateFeedBaseURLKey = "ShotwrightUpdateFeedBaseURL";

} // namespace Shotwright
