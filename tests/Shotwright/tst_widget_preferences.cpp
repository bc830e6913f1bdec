/*
 * Drives the preferences window with simulated clicks and keys and compares what the widgets show,
 * what the user defaults store and where the updater's feed points. The fixture gives its tests
 * settings in a temporary directory and an updater of their own, and makeWindow builds both panes
 * over them. A pane acts on its setting only while it is on screen, so the tests switch panes and
 * close the window to see the reaction stop and later catch up. The last test goes through the
 * application delegate instead and therefore touches the process-wide defaults and the shared
 * updater.
 */
#include "Shotwright/appdelegate.h"
#include "Shotwright/appinfo.h"
#include "Shotwright/preferences/generalpreferenceviewcontroller.h"
#include "Shotwright/preferences/preferenceswindowcontroller.h"
#include "Shotwright/preferences/segmentedcontrol.h"
#include "Shotwright/preferences/softwareupdater.h"
#include "Shotwright/preferences/updatesviewcontroller.h"
#include "Shotwright/userdefaults.h"
#include "logcapture.h"
#include "printers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Shotwright;

namespace {

// Both addresses are the base from infoWithIdentifier, then "/applications/", the identifier
// makeWindow passes by default, and the branch for betas or releases. A change to either input has
// to be repeated here.
const QString betasFeed = QStringLiteral(
    "https://updates.example.invalid/applications/invalid.example.App/betas/appcast.xml");
const QString releasesFeed = QStringLiteral(
    "https://updates.example.invalid/applications/invalid.example.App/releases/appcast.xml");

// Builds the bundle information that the updates pane derives its feed from. An invalid QVariant
// leaves the identifier key out altogether, while an empty string or a number is inserted as
// given, so a missing identifier and an unusable one can be tested apart.
QVariantMap infoWithIdentifier(const QVariant &identifier)
{
    QVariantMap info{{QString::fromLatin1(updateFeedBaseURLKey),
                      QStringLiteral("https://updates.example.invalid")}};
    if (identifier.isValid())
        info.insert(QStringLiteral("CFBundleIdentifier"), identifier);
    return info;
}

// A preferences window over private settings and a private updater, as the application makes it.
class Preferences : public ::testing::Test
{
protected:
    void SetUp() override { defaults.registerDefaults(); }

    // Can be called repeatedly in one test: general and updates are pointed at the new panes, then
    // reset destroys the previous controller. Widget pointers taken from an earlier window must be
    // fetched again after each call, while the settings and the updater carry over.
    PreferencesWindowController *
    makeWindow(const QVariantMap &info = infoWithIdentifier(QStringLiteral("invalid.example.App")))
    {
        general = new GeneralPreferenceViewController(defaults);
        updates = new UpdatesViewController(defaults, info, &updater);
        PreferencesWindowController::Settings settings;
        settings.style = PreferencesWindowController::Style::segmentedControl;
        window.reset(new PreferencesWindowController({general, updates}, settings));
        return window.get();
    }
    void clickSegment(int index)
    {
        QTest::mouseClick(window->paneSwitcher()->segment(index), Qt::LeftButton);
    }
    QString description() const { return general->writeMethodDescription()->text(); }

    // The order of these members matters. The directory must exist before the settings file path
    // is formed from it, and because destruction runs backwards, the window goes first, while the
    // settings and updater its panes refer to are still alive.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("settings.ini"))};
    SoftwareUpdater updater;
    GeneralPreferenceViewController *general = nullptr;
    UpdatesViewController *updates = nullptr;
    std::unique_ptr<PreferencesWindowController> window;
};

} // namespace

TEST_F(Preferences, PanesAreSwitchedByTheSegmentedControl)
{
    makeWindow();
    ASSERT_EQ(window->paneSwitcher()->segmentCount(), 2);
    EXPECT_EQ(window->paneSwitcher()->segment(0)->text(), QStringLiteral("General"));
    EXPECT_EQ(window->paneSwitcher()->segment(1)->text(), QStringLiteral("Updates"));
    EXPECT_EQ(general->paneIdentifier(), QStringLiteral("general"));
    EXPECT_EQ(updates->paneIdentifier(), QStringLiteral("updates"));
    EXPECT_TRUE(general->toolbarItemImage().isNull());

    // Observation begins with showing, not with construction, and only for the pane that is on
    // screen.
    window->showWindow();
    EXPECT_EQ(window->selectedPane(), general);
    EXPECT_TRUE(general->isVisible());
    EXPECT_TRUE(general->isObservingWriteMethod());
    EXPECT_FALSE(updates->isObservingIncludeBetaReleases());

    clickSegment(1);
    EXPECT_EQ(window->selectedPane(), updates);
    EXPECT_TRUE(updates->isVisible());
    EXPECT_FALSE(general->isVisible());
    EXPECT_FALSE(general->isObservingWriteMethod());
    EXPECT_TRUE(updates->isObservingIncludeBetaReleases());
    EXPECT_TRUE(window->paneSwitcher()->segment(1)->isChecked());
    EXPECT_FALSE(window->paneSwitcher()->segment(0)->isChecked());

    // Closing ends every observation; showing again brings back the pane last shown.
    window->close();
    EXPECT_FALSE(updates->isObservingIncludeBetaReleases());
    window->showWindow();
    EXPECT_EQ(window->selectedPane(), updates);
    EXPECT_TRUE(updates->isObservingIncludeBetaReleases());
    // A named pane takes precedence over the remembered one, even though the window is already
    // open.
    window->showWindow(QStringLiteral("general"));
    EXPECT_EQ(window->selectedPane(), general);
}

TEST_F(Preferences, ASinglePaneHidesTheSwitcher)
{
    // The empty braces leave the settings at their defaults, so the switcher has to disappear
    // without being asked to.
    PreferencesWindowController single({new GeneralPreferenceViewController(defaults)}, {});
    single.showWindow();
    EXPECT_FALSE(single.paneSwitcher()->isVisible());
    EXPECT_TRUE(single.selectedPane()->isVisible());
}

TEST_F(Preferences, GeneralPaneDescribesTheStoredWriteMethod)
{
    struct Case
    {
        qint64 method;
        const char *sentence;
        int shownItem;
    };
    // The values 5 and -1 match no entry and fall back to item 1. With 5 stored, the pop-up stands
    // at 1 and shows the sidecar sentence, yet the stored value must still read 5 afterwards.
    const Case cases[] = {
        {0, "Use Exiftool to write metadata directly to the file.", 0},
        {1, "Use Exiftool to write metadata as XMP sidecar files.", 1},
        {2, "Use AppleEvents to write metadata to the open Capture One document.", 2},
        {5, "Use Exiftool to write metadata as XMP sidecar files.", 1},
        {-1, "Use Exiftool to write metadata as XMP sidecar files.", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        defaults.setWriteMethodValue(c.method);
        makeWindow();
        // Started after the window is built and before it is shown, so the single expected line
        // can only come from showing the pane.
        TestEnv::LogCapture log;
        window->showWindow();
        // At once, without any change of the setting.
        EXPECT_EQ(description(), QLatin1String(c.sentence));
        EXPECT_EQ(log.printedCount(QStringLiteral("Updating description")), 1);
        EXPECT_EQ(general->writeMethodPopUp()->currentIndex(), c.shownItem);
        // Showing a value is not storing it.
        EXPECT_EQ(defaults.writeMethodValue(), c.method);
    }
}

TEST_F(Preferences, ThePopUpStoresTheChoiceAndTheDescriptionFollows)
{
    defaults.setWriteMethodValue(1);
    makeWindow();
    window->showWindow();
    // Capturing starts once the window is up, which keeps the initial description out of the
    // counts: two lines after the two key presses, three after the outside change.
    TestEnv::LogCapture log;

    QComboBox *popUp = general->writeMethodPopUp();
    popUp->setFocus();
    // Keys act on the closed pop-up, where each move is a choice at once: Home goes from item 1 to
    // item 0, and Down returns to 1.
    QTest::keyClick(popUp, Qt::Key_Home);
    EXPECT_EQ(defaults.writeMethodValue(), 0);
    EXPECT_EQ(description(),
              QStringLiteral("Use Exiftool to write metadata directly to the file."));
    QTest::keyClick(popUp, Qt::Key_Down);
    EXPECT_EQ(defaults.writeMethodValue(), 1);
    EXPECT_EQ(description(),
              QStringLiteral("Use Exiftool to write metadata as XMP sidecar files."));
    EXPECT_EQ(log.printedCount(QStringLiteral("Updating description")), 2);

    // A change made elsewhere moves the pop-up as well.
    defaults.setWriteMethodValue(2);
    EXPECT_EQ(popUp->currentIndex(), 2);
    EXPECT_EQ(
        description(),
        QStringLiteral("Use AppleEvents to write metadata to the open Capture One document."));
    EXPECT_EQ(log.printedCount(QStringLiteral("Updating description")), 3);

    // Off screen the description is not kept up; it catches up when the pane appears again.
    clickSegment(1);
    // Clearing restarts the count, so it reads 0 for the change made while hidden and 1 after the
    // return.
    log.clear();
    defaults.setWriteMethodValue(0);
    EXPECT_EQ(log.printedCount(QStringLiteral("Updating description")), 0);
    clickSegment(0);
    EXPECT_EQ(description(),
              QStringLiteral("Use Exiftool to write metadata directly to the file."));
    EXPECT_EQ(log.printedCount(QStringLiteral("Updating description")), 1);
}

TEST_F(Preferences, TheBetaCheckBoxRepointsTheFeedWhileTheUpdatesPaneIsShown)
{
    defaults.setIncludeBetaReleases(false);
    makeWindow();
    window->showWindow();
    EXPECT_TRUE(updater.feedURL().isEmpty()); // the General pane alone sets nothing

    TestEnv::LogCapture log;
    clickSegment(1);
    EXPECT_EQ(updater.feedURL().toString(), releasesFeed);
    // The whole log is compared, so showing the pane must set the feed exactly once.
    EXPECT_EQ(log.logged(), QStringList{QStringLiteral("Setting update feed to ") + releasesFeed});

    QCheckBox *beta = updates->includeBetaReleasesButton();
    EXPECT_FALSE(beta->isChecked());
    QTest::mouseClick(beta, Qt::LeftButton);
    EXPECT_TRUE(defaults.includeBetaReleases());
    EXPECT_EQ(updater.feedURL().toString(), betasFeed);
    QTest::mouseClick(beta, Qt::LeftButton);
    EXPECT_FALSE(defaults.includeBetaReleases());
    EXPECT_EQ(updater.feedURL().toString(), releasesFeed);
    // One line from showing the pane and one for each of the two clicks.
    EXPECT_EQ(log.logged().size(), 3);
    EXPECT_TRUE(log.logged().last().endsWith(releasesFeed));

    // With the window closed the feed stays as it is until the pane is shown again.
    window->close();
    defaults.setIncludeBetaReleases(true);
    EXPECT_TRUE(beta->isChecked()); // the binding itself holds
    EXPECT_EQ(updater.feedURL().toString(), releasesFeed);
    EXPECT_EQ(log.logged().size(), 3);
    // Reappearing reads the stored setting anew, so the change made while the window was closed
    // now reaches the feed.
    window->showWindow();
    EXPECT_EQ(updater.feedURL().toString(), betasFeed);
}

TEST_F(Preferences, ABundleWithoutAnIdentifierNeverSetsAFeed)
{
    // The first leaves the key out, the second is a valid variant holding an empty string, and the
    // third is a number, which must not be accepted even though Qt could turn it into text.
    const QVariant identifiers[] = {QVariant(), QString(), QVariant(42)};
    for (const QVariant &identifier : identifiers) {
        SCOPED_TRACE(identifier.toString().toStdString());
        makeWindow(infoWithIdentifier(identifier));
        TestEnv::LogCapture log;
        window->showWindow(QStringLiteral("updates"));
        // The settings outlive each round of the loop, so the click flips a value left by the
        // previous round. Comparing with the value just read works from either state.
        const bool before = defaults.includeBetaReleases();
        QTest::mouseClick(updates->includeBetaReleasesButton(), Qt::LeftButton);
        EXPECT_NE(defaults.includeBetaReleases(), before);
        EXPECT_TRUE(updater.feedURL().isEmpty());
        EXPECT_TRUE(log.logged().isEmpty());
    }
}

TEST(PreferencesMenu, TheApplicationsWindowPointsTheSharedUpdaterAtItsOwnFeed)
{
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    // Set explicitly because these settings are shared by the whole process and the address
    // expected below is the one for betas.
    UserDefaults::standard().setIncludeBetaReleases(true);
    delegate.preferencesMenuItemActionHandler();
    auto *window =
        qobject_cast<PreferencesWindowController *>(delegate.preferencesWindowController());
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->panes().size(), 2);
    EXPECT_EQ(window->settings().style, PreferencesWindowController::Style::segmentedControl);
    EXPECT_TRUE(window->settings().animated);
    EXPECT_TRUE(window->settings().hidesToolbarForSingleItem);
    // Kept to compare identities later, as equal-looking new panes would not prove that the window
    // was reused.
    PreferencePane *panes[] = {window->panes().at(0), window->panes().at(1)};

    QTest::mouseClick(window->paneSwitcher()->segment(1), Qt::LeftButton);
    // A missing entry becomes an empty string, which then fails the check on the ending. The
    // reserved top-level domain .invalid never resolves, so the shared updater cannot reach a real
    // server from here.
    const QString base = infoString(QLatin1String(updateFeedBaseURLKey)).value_or(QString());
    EXPECT_TRUE(base.endsWith(QLatin1String(".invalid")));
    EXPECT_EQ(SoftwareUpdater::shared()->feedURL().toString(),
              base + QStringLiteral("/applications/") + *appIdentifier() +
                  QStringLiteral("/betas/appcast.xml"));

    // Made once: the menu item shows the same panes again.
    window->close();
    delegate.preferencesMenuItemActionHandler();
    EXPECT_EQ(delegate.preferencesWindowController(), window);
    EXPECT_EQ(window->panes().at(0), panes[0]);
    EXPECT_EQ(window->panes().at(1), panes[1]);
    EXPECT_TRUE(window->isVisible());
}
