#pragma once

#include "Shotwright/preferences/preferencepane.h"

#include <QCheckBox>
#include <QMetaObject>
#include <QPointer>
#include <QVariantMap>

#include <optional>

namespace Shotwright {

class SoftwareUpdater;
class UserDefaults;

// The Updates pane: whether updates include beta releases. While the pane is on screen every
// change of that choice points the updater at the matching feed.
class UpdatesViewController : public PreferencePane
{
    Q_OBJECT

public:
    // The standard defaults, the main bundle's information dictionary and the shared updater.
    explicit UpdatesViewController(QWidget *parent = nullptr);
    UpdatesViewController(UserDefaults &defaults, const QVariantMap &infoDictionary,
                          SoftwareUpdater *updater, QWidget *parent = nullptr);
    ~UpdatesViewController() override;

    QString paneIdentifier() const override { return m_identifier; }
    QString paneTitle() const override { return tr("Updates"); }

    QCheckBox *includeBetaReleasesButton() const { return m_includeBetaReleasesButton; }
    bool isObservingIncludeBetaReleases() const
    {
        return m_includeBetareleasesObserver.has_value();
    }

    void viewDidAppear() override;
    void viewWillDisappear() override;

    // Starts following the beta choice now, reporting the current value at once.
    void observeIncludeBetaReleases();

private:
    void setUpdateFeed();
    void showStoredChoice();

    const QString m_identifier = QStringLiteral("updates");
    UserDefaults &m_defaults;
    QVariantMap m_info;
    QPointer<SoftwareUpdater> m_updater;
    QPointer<QCheckBox> m_includeBetaReleasesButton;
    std::optional<QMetaObject::Connection> m_includeBetareleasesObserver;
};

} // namespace Shotwright
