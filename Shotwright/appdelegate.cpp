#include "appdelegate.h"

#include "Shotwright/appinfo.h"
#include "Shotwright/documentcontroller.h"
#include "Shotwright/erroralert.h"
#include "Shotwright/mappingsdoc.h"
#include "Shotwright/preferences/generalpreferenceviewcontroller.h"
#include "Shotwright/preferences/preferenceswindowcontroller.h"
#include "Shotwright/preferences/updatesviewcontroller.h"
#include "Shotwright/userdefaults.h"
#include "Shotwright/windowkeys.h"
#include "Shotwright/writereportwords.h"
#include "WrightKit/metadataqueue.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QWidget>

#include <cstdio>

namespace Shotwright {

namespace {
AppDelegate *&sharedDelegate()
{
    static AppDelegate *delegate = nullptr;
    return delegate;
}

// The Preferences window with its General and Updates panes.
PreferencesWindowController *makePreferencesWindow()
{
    PreferencesWindowController::Settings settings;
    settings.style = PreferencesWindowController::Style::segmentedControl;
    settings.animated = true;
    settings.hidesToolbarForSingleItem = true;
    return new PreferencesWindowController(
        {new GeneralPreferenceViewController, new UpdatesViewController}, settings);
}
} // namespace

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{
    if (!sharedDelegate())
        sharedDelegate() = this;
}

AppDelegate::~AppDelegate()
{
    if (sharedDelegate() == this)
        sharedDelegate() = nullptr;
    delete m_preferencesWindowController;
}

AppDelegate *AppDelegate::shared()
{
    return sharedDelegate();
}

void AppDelegate::applicationWillFinishLaunching()
{
    // The line a timed write prints says its report in the same words as the alert.
    WrightKit::MetadataQueue::setReportWords(&writeReportText);
}

void AppDelegate::applicationDidFinishLaunching()
{
    UserDefaults::standard().registerDefaults();
}

void AppDelegate::applicationWillTerminate() {}

void AppDelegate::preferencesMenuItemActionHandler(QWidget *caller)
{
    // Made once and kept: later uses show the same window.
    if (!m_preferencesWindowController)
        m_preferencesWindowController = makePreferencesWindow();
    auto *window = static_cast<PreferencesWindowController *>(m_preferencesWindowController.data());
    if (!window->isVisible())
        placeOver(window, caller ? caller : QApplication::activeWindow());
    window->showWindow();
}

std::function<bool(const QUrl &)> &AppDelegate::urlOpener()
{
    static std::function<bool(const QUrl &)> opener = [](const QUrl &url) {
        return QDesktopServices::openUrl(url);
    };
    return opener;
}

bool AppDelegate::openURL(const QUrl &url, QWidget *parent)
{
    if (urlOpener()(url))
        return true;
    const QString address =
        url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toDisplayString();
    QMessageBox *box = presentErrorAlert(
        parent ? parent : QApplication::activeWindow(),
        tr("\u201c%1\u201d could not be opened.").arg(address),
        url.isLocalFile() ? tr("This desktop has no file manager that opens it.")
                          : tr("This desktop has no web browser that opens it. You can copy the "
                               "address from this alert into a browser."));
    box->setObjectName(QStringLiteral("openURLAlert"));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return false;
}

bool AppDelegate::openConfiguredPage(const char *infoKey, QWidget *parent)
{
    const QString address = infoString(QLatin1String(infoKey)).value_or(QString());
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid() || url.isRelative())
        return false;
    openURL(url, parent);
    return true;
}

QWidget *AppDelegate::showAboutPanel(QWidget *parent)
{
    const QString objectName = QStringLiteral("aboutPanel");
    if (parent) {
        if (auto *shown = parent->findChild<QMessageBox *>(objectName)) {
            shown->raise();
            shown->activateWindow();
            return shown;
        }
    }
    const AppInfo info;
    const QString name = info.name.isEmpty() ? QStringLiteral("Shotwright") : info.name;
    auto *panel = new QMessageBox(parent);
    panel->setObjectName(objectName);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowTitle(tr("About %1").arg(name));
    fitAlertToTitle(panel);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        panel->setIconPixmap(icon.pixmap(64, 64));
    panel->setText(QStringLiteral("<h3>%1</h3>").arg(name.toHtmlEscaped()));
    panel->setInformativeText(
        tr("Version %1 (%2)").arg(info.shortVersion, info.version).toHtmlEscaped());
    panel->setStandardButtons(QMessageBox::Close);
    panel->setWindowModality(Qt::NonModal);
    panel->show();
    return panel;
}

void AppDelegate::showWbsite()
{
    openConfiguredPage(websiteURLKey);
}

void AppDelegate::showQXWebsite()
{
    openConfiguredPage(makerWebsiteURLKey);
}

void AppDelegate::showOnlineHelp()
{
    openConfiguredPage(onlineHelpURLKey);
}

int openLaunchDocuments(const QStringList &arguments)
{
    DocumentController &controller = DocumentController::shared();
    int opened = 0;
    for (const QString &argument : arguments) {
        // Options are Qt's own (-platform, -style ...), already taken by the application object.
        if (argument.startsWith(QLatin1Char('-')))
            continue;
        if (controller.openDocumentPresentingError(QFileInfo(argument).absoluteFilePath()))
            ++opened;
    }
    if (opened == 0 && controller.documents().isEmpty())
        controller.newDocument();
    return opened;
}

namespace {
// Qt ends a program that finds no display with an abort; a user started without a desktop
// session (over ssh, in a console) is told what it needs instead.
bool hasDisplay(int argc, char **argv)
{
#if defined(Q_OS_LINUX)
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "-platform") == 0 || qstrncmp(argv[i], "-platform=", 10) == 0)
            return true;
    }
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return true;
#endif
}
} // namespace

int runApplication(int argc, char **argv)
{
    if (!hasDisplay(argc, argv)) {
        std::fputs("Shotwright needs a desktop session: no display is set (DISPLAY or "
                   "WAYLAND_DISPLAY); without one, run it under xvfb-run.\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    const AppInfo info;
    QApplication::setApplicationName(info.name.isEmpty() ? QStringLiteral("Shotwright")
                                                         : info.name);
    QApplication::setApplicationDisplayName(QApplication::applicationName());
    QApplication::setApplicationVersion(info.shortVersion);
    QApplication::setDesktopFileName(QStringLiteral("shotwright"));
    // The same icon as the installed desktop entry's, built in so the build folder shows it too.
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1/apps/shotwright.png").arg(size),
                     QSize(size, size));
    QApplication::setWindowIcon(icon);

    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();

    openLaunchDocuments(QApplication::arguments().mid(1));

    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     &AppDelegate::applicationWillTerminate);
    return app.exec();
}

} // namespace Shotwright
