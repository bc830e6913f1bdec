#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace Shotwright {

// The application object's delegate: what happens at launch and termination, the Preferences
// window, and the Help menu's web pages.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;
    // The delegate of the running application, if there is one.
    static AppDelegate *shared();

    void applicationWillFinishLaunching();
    // Registers the user defaults.
    void applicationDidFinishLaunching();
    // Images still waiting in a metadata queue are not written.
    void applicationWillTerminate();

    QWidget *preferencesWindowController() const { return m_preferencesWindowController; }

    // Opens a configured web address in the user's browser; an address that is no valid URL
    // opens nothing. Tests replace the opener, which answers whether the desktop opened it.
    static std::function<bool(const QUrl &)> &urlOpener();
    static bool openConfiguredPage(const char *infoKey, QWidget *parent = nullptr);
    // Opens `url` with the desktop's application for it; when the desktop has none (no
    // browser, no file manager), an alert on `parent`'s window says so and shows the address.
    static bool openURL(const QUrl &url, QWidget *parent = nullptr);
    // The application's about panel: its icon, name and version, from the application's info.
    // Shown once per parent window; a second call raises it.
    static QWidget *showAboutPanel(QWidget *parent);

public slots:
    // Shows the Preferences window, over `caller`'s window (the active one when not given) when
    // it was not on screen.
    void preferencesMenuItemActionHandler(QWidget *caller = nullptr);
    void showWbsite();
    void showQXWebsite();
    void showOnlineHelp();

private:
    QPointer<QWidget> m_preferencesWindowController;
};

// Opens the documents named by `arguments` (paths of packages), presenting each failure; opens a
// new document when none could be opened and none is open. Returns how many were opened.
int openLaunchDocuments(const QStringList &arguments);

// Starts the application: launches the delegate, opens the documents named on the command line
// (or a new one when there are none) and runs the event loop.
int runApplication(int argc, char **argv);

} // namespace Shotwright
