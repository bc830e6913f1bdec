#include "updatesviewcontroller.h"

#include "Platform/log.h"
#include "Shotwright/appinfo.h"
#include "Shotwright/preferences/softwareupdater.h"
#include "Shotwright/userdefaults.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

namespace Shotwright {

UpdatesViewController::UpdatesViewController(QWidget *parent)
    : UpdatesViewController(UserDefaults::standard(), mainInfoDictionary(),
                            SoftwareUpdater::shared(), parent)
{
}

UpdatesViewController::UpdatesViewController(UserDefaults &defaults,
                                             const QVariantMap &infoDictionary,
                                             SoftwareUpdater *updater, QWidget *parent)
    : PreferencePane(parent)
    , m_defaults(defaults)
    , m_info(infoDictionary)
    , m_updater(updater)
{
    setObjectName(QStringLiteral("updatesPreferences"));
    setMinimumWidth(420);
    auto *layout = new QVBoxLayout(this);
    m_includeBetaReleasesButton = new QCheckBox(tr("Include beta releases"), this);
    m_includeBetaReleasesButton->setObjectName(QStringLiteral("includeBetaReleasesButton"));
    layout->addWidget(m_includeBetaReleasesButton, 0, Qt::AlignLeft);
    layout->addStretch();

    // The check box is bound to the setting both ways, whether or not the pane is on screen.
    connect(m_includeBetaReleasesButton, &QCheckBox::toggled, this,
            [this](bool on) { m_defaults.setIncludeBetaReleases(on); });
    connect(&m_defaults, &UserDefaults::includeBetaReleasesChanged, this,
            &UpdatesViewController::showStoredChoice);
    showStoredChoice();
}

UpdatesViewController::~UpdatesViewController()
{
    viewWillDisappear();
}

void UpdatesViewController::viewDidAppear()
{
    observeIncludeBetaReleases();
}

void UpdatesViewController::viewWillDisappear()
{
    if (m_includeBetareleasesObserver) {
        disconnect(*m_includeBetareleasesObserver);
        m_includeBetareleasesObserver.reset();
    }
}

void UpdatesViewController::observeIncludeBetaReleases()
{
    if (m_includeBetareleasesObserver)
        return;
    m_includeBetareleasesObserver = connect(&m_defaults, &UserDefaults::includeBetaReleasesChanged,
                                            this, &UpdatesViewController::setUpdateFeed);
    setUpdateFeed(); // the current value, at once
}

void UpdatesViewController::setUpdateFeed()
{
    const std::optional<QString> bundleID =
        infoString(m_info, QStringLiteral("CFBundleIdentifier"));
    if (!bundleID || bundleID->isEmpty())
        return;
    const QString base =
        infoString(m_info, QLatin1String(updateFeedBaseURLKey)).value_or(QString());
    const QString address = updateFeedAddress(base, *bundleID, m_defaults.includeBetaReleases());
    Platform::systemLog(QStringLiteral("Setting update feed to ") + address);
    const QUrl url(address, QUrl::StrictMode);
    if (m_updater && url.isValid() && !url.isRelative())
        m_updater->setFeedURL(url);
}

void UpdatesViewController::showStoredChoice()
{
    if (!m_includeBetaReleasesButton)
        return;
    const QSignalBlocker blocker(m_includeBetaReleasesButton);
    m_includeBetaReleasesButton->setChecked(m_defaults.includeBetaReleases());
}

} // namespace Shotwright
