/*
 * Works the CSV data source panel through its own controls, using small CSV files written into a
 * temporary folder. A choice of file, key column or matching style has to show up consistently in
 * the panel's settings, its data source, its pop-ups and the calls made to its delegate, while a
 * refused or failed import has to leave them as they were. The fixture supplies the alerts and the
 * delegate and collects printed lines, so no dialog waits for a user. Setting a pop-up's index in
 * code does not count as a user's choice in Qt, so the tests call the matching select method
 * themselves afterwards.
 */
#include "Shotwright/appnotifications.h"
#include "Shotwright/csvpanel/csvdatasourceviewcontroller.h"
#include "Shotwright/csvpanel/pathcontrol.h"
#include "Shotwright/documentpackage.h"
#include "Shotwright/userdefaults.h"

#include "Platform/log.h"

#include "mainwindowtesting.h"

#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Shotwright;
using MatchingStyle = WrightKit::FileNameDataSource::MatchingStyle;

namespace {

// Writes its results through pointers to the fixture's members, because the alerts object itself
// is handed over to a panel and the results must stay readable without it.
struct FakeAlerts : CSVPanelAlerts
{
    bool answer = true;
    int *mismatchAsked;
    QStringList *errors;
    // The second parameter has the same name as a member. In the initialiser list the outer name
    // is the member and the one in parentheses is the parameter.
    FakeAlerts(int *asked, QStringList *errors)
        : mismatchAsked(asked)
        , errors(errors)
    {
    }
    bool confirmHeaderMismatch(QWidget *) override
    {
        // Increments the counter pointed to, not the pointer.
        ++*mismatchAsked;
        return answer;
    }
    void presentLoadError(QWidget *, const QString &description, const QString &reason) override
    {
        // Both parts are joined into one entry, so the size of the list is the number of alerts.
        errors->append(description + " | " + reason);
    }
};

// Keeps the calls in the order they arrive, so tests can compare sequence as well as number. All
// panels of one test share it, so calls.clear() separates the setup from the step under test.
struct RecordingDelegate : DataSourceDelegate
{
    QStringList calls;
    // Has no behaviour of its own; its address identifies the sender in the posted notification.
    QObject object;
    QWidget parent;
    void updateImageStatus() override { calls.append("updateImageStatus"); }
    void saveCriteria() override { calls.append("saveCriteria"); }
    void reloadCriteria() override { calls.append("reloadCriteria"); }
    QObject *notificationObject() override { return &object; }
    QWidget *alertParent() override { return &parent; }
};

class CSVPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The defaults are shared and some tests switch this warning off, so each test starts by
        // switching it on.
        UserDefaults::standard().setWarnOnHeaderMismatch(true);
        Platform::setPrintSink([this](const QString &line) { printed.append(line); });
    }
    // The sink captures the fixture and has to be removed before the fixture is destroyed.
    void TearDown() override { Platform::setPrintSink({}); }

    QString writeCsv(const QString &name, const QByteArray &text)
    {
        const QString path = dir.path() + "/" + name;
        QFile file(path);
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failure is recorded
        // here and the function goes on.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        // The file is closed, and its buffer written out, when it goes out of scope at the return.
        // Writing to a name used before replaces the old content.
        return path;
    }

    // A panel with a fake alert whose answer the test sets, and a recording delegate.
    std::unique_ptr<CSVDataSourceViewController> makePanel(bool answer = true)
    {
        auto panel = std::make_unique<CSVDataSourceViewController>();
        auto alerts = std::make_unique<FakeAlerts>(&mismatchAsked, &loadErrors);
        alerts->answer = answer;
        // The plain pointer has to be taken before the move below, which leaves alerts empty.
        fakeAlerts = alerts.get();
        panel->setAlerts(std::move(alerts));
        // The fixture keeps the delegate as a member, so it outlives the panels, which are locals
        // of the tests.
        panel->setDelegate(&delegate);
        return panel;
    }

    static QStringList items(QComboBox *box)
    {
        QStringList result;
        for (int i = 0; i < box->count(); ++i)
            result.append(box->itemText(i));
        return result;
    }

    QTemporaryDir dir;
    RecordingDelegate delegate;
    // Not owned. It refers to the alerts of the panel made last and must not be used once that
    // panel is gone.
    FakeAlerts *fakeAlerts = nullptr;
    int mismatchAsked = 0;
    QStringList loadErrors;
    QStringList printed;
};

} // namespace

TEST_F(CSVPanelTest, NewPanelShowsThePlaceholderAndFirstImportNeverAsks)
{
    // The alert would answer with a refusal, so a question asked by mistake would also stop the
    // import and fail the later checks.
    auto panel = makePanel(false);
    panel->view();
    EXPECT_EQ(items(panel->headerPopUp()), QStringList{"Select a CSV Above"});
    EXPECT_FALSE(panel->headerPopUp()->isEnabled());
    EXPECT_EQ(panel->matchingStylePopUp()->currentText(), "begins with");
    // The order is part of the check: other tests pick styles by index, such as 1 for "is equal
    // to" and 4 for "ends with".
    EXPECT_EQ(items(panel->matchingStylePopUp()),
              (QStringList{"contains", "is equal to", "begins with", "matches", "ends with"}));
    EXPECT_FALSE(panel->hasMetadata());

    const QString path = writeCsv("shots.csv", "Shot,Caption\nA_01,Red\nA_02,Blue\n");
    // A spy records only signals emitted after it is made, so it has to exist before the file is
    // chosen.
    QSignalSpy posted(&AppNotifications::shared(), &AppNotifications::dataSourceChanged);
    panel->pathControl()->choose(QUrl::fromLocalFile(path));

    EXPECT_EQ(mismatchAsked, 0);
    EXPECT_EQ(panel->settings().keyNames, (QStringList{"Shot", "Caption"}));
    EXPECT_EQ(panel->settings().currentURL, QUrl::fromLocalFile(path));
    // No header has been picked by the user, so none is stored, even though the first column
    // already supplies the row keys A_01 and A_02.
    EXPECT_FALSE(panel->settings().selectedHeader.has_value());
    EXPECT_EQ(items(panel->headerPopUp()), (QStringList{"Shot", "Caption"}));
    EXPECT_TRUE(panel->headerPopUp()->isEnabled());
    EXPECT_EQ(panel->csvDataSource()->rowKeys(), (QStringList{"A_01", "A_02"}));
    EXPECT_TRUE(panel->hasMetadata());
    EXPECT_EQ(delegate.calls, (QStringList{"reloadCriteria", "updateImageStatus"}));
    ASSERT_EQ(posted.count(), 1);
    // The first argument of the first signal is the delegate's notification object, which tells
    // listeners whose data source changed.
    EXPECT_EQ(posted.at(0).at(0).value<QObject *>(), &delegate.object);
    EXPECT_TRUE(printed.contains("Importing new source file from " + path));
    EXPECT_TRUE(printed.contains("Current headers: []"));
    EXPECT_TRUE(printed.contains("New headers:     [\"Shot\", \"Caption\"]"));
}

TEST_F(CSVPanelTest, HeaderMismatchPaths)
{
    // One import over an already loaded first.csv: whether the warning is on, what the user would
    // answer, and what must follow.
    struct Case
    {
        const char *name;
        QByteArray second;
        bool warn;
        bool answer;
        bool asks;
        bool takesNewFile;
        QStringList newKeys; // the first header becomes the key column
    };
    // Only the set of names matters, not their order: "Caption,Shot" against "Shot,Caption" asks
    // nothing, and the false answer there would expose a question. Its key column is then Caption,
    // which gives the row key Green. An added name counts as a mismatch just as a renamed one
    // does.
    const Case cases[] = {
        {"reordered columns", "Caption,Shot\nGreen,B_01\n", true, false, false, true, {"Green"}},
        {"renamed header, Import", "Shot,Title\nB_01,Green\n", true, true, true, true, {"B_01"}},
        {"renamed header, Cancel", "Shot,Title\nB_01,Green\n", true, false, true, false, {}},
        {"added header, Cancel", "Shot,Caption,X\nB_01,Green,x\n", true, false, true, false, {}},
        {"renamed, no warning", "Shot,Title\nB_01,Green\n", false, false, false, true, {"B_01"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::standard().setWarnOnHeaderMismatch(c.warn);
        // The counter belongs to the fixture and would otherwise carry over from the previous
        // case.
        mismatchAsked = 0;
        const QString first = writeCsv("first.csv", "Shot,Caption\nA_01,Red\n");
        const QString second = writeCsv("second.csv", c.second);
        auto panel = makePanel(c.answer);
        panel->view();
        panel->pathControl()->choose(QUrl::fromLocalFile(first));
        // Drops the calls made by the first import, so the lists below describe the second one
        // only.
        delegate.calls.clear();

        panel->pathControl()->choose(QUrl::fromLocalFile(second));

        EXPECT_EQ(mismatchAsked, c.asks ? 1 : 0);
        if (c.takesNewFile) {
            EXPECT_EQ(panel->settings().currentURL, QUrl::fromLocalFile(second));
            EXPECT_EQ(panel->csvDataSource()->rowKeys(), c.newKeys);
            EXPECT_EQ(panel->settings().keyNames, panel->csvDataSource()->fieldNames());
            EXPECT_EQ(delegate.calls, (QStringList{"reloadCriteria", "updateImageStatus"}));
        } else {
            // Everything, the data source included, still describes the first file.
            EXPECT_EQ(panel->settings().currentURL, QUrl::fromLocalFile(first));
            EXPECT_EQ(panel->pathControl()->url(), QUrl::fromLocalFile(first));
            EXPECT_EQ(panel->settings().keyNames, (QStringList{"Shot", "Caption"}));
            EXPECT_EQ(items(panel->headerPopUp()), (QStringList{"Shot", "Caption"}));
            EXPECT_EQ(panel->csvDataSource()->fieldNames(), (QStringList{"Shot", "Caption"}));
            EXPECT_EQ(panel->csvDataSource()->rowKeys(), QStringList{"A_01"});
            // Selecting the key column again rebuilds the keys from the rows held inside. Had the
            // refused file replaced those rows, the key would now be B_01.
            panel->csvDataSource()->selectKeyColumn("Shot");
            EXPECT_EQ(panel->csvDataSource()->rowKeys(), QStringList{"A_01"});
            EXPECT_TRUE(delegate.calls.isEmpty());
        }
    }
}

TEST_F(CSVPanelTest, FileThatFailsToLoadIsReportedAndChangesNothing)
{
    const QString good = writeCsv("good.csv", "Shot,Caption\nA_01,Red\n");
    // The row has three fields under two headers, which makes the file malformed although it can
    // be opened.
    const QString broken = writeCsv("broken.csv", "Shot,Caption\nA_01,Red,extra\n");
    // Runs with the warning on and off, since a failed load must be handled alike on both
    // settings.
    for (bool warn : {true, false}) {
        SCOPED_TRACE(warn);
        UserDefaults::standard().setWarnOnHeaderMismatch(warn);
        loadErrors.clear();
        auto panel = makePanel();
        panel->view();
        panel->pathControl()->choose(QUrl::fromLocalFile(good));
        // Moves the style away from its default, so a failed load that reset the settings would
        // show in the comparison.
        panel->matchingStylePopUp()->setCurrentIndex(1);
        panel->matchStyleSelect();
        const CSVDatasourceSettings before = panel->settings();
        delegate.calls.clear();

        panel->pathControl()->choose(QUrl::fromLocalFile(broken));
        panel->pathControl()->choose(QUrl::fromLocalFile(dir.path() + "/missing.csv"));

        // One alert for the malformed file and one for the absent file.
        EXPECT_EQ(loadErrors.size(), 2);
        EXPECT_EQ(panel->settings(), before);
        EXPECT_EQ(panel->pathControl()->url(), QUrl::fromLocalFile(good));
        EXPECT_EQ(panel->csvDataSource()->rowKeys(), QStringList{"A_01"});
        // This counter is not reset between the rounds, so it shows that neither round asked about
        // headers.
        EXPECT_EQ(mismatchAsked, 0);
        EXPECT_TRUE(delegate.calls.isEmpty());
    }
    // The list was cleared at the start of the last round, so its first entry belongs to
    // broken.csv.
    EXPECT_TRUE(loadErrors.first().contains("number of fields", Qt::CaseInsensitive))
        << loadErrors.first().toStdString();
}

TEST_F(CSVPanelTest, FileReadNotForCertainSaysSoUnderTheControls)
{
    const QString bad = writeCsv("bad.csv", "Shot,Name\nA_01,J\xc3\xbcrgen\nA_02,Stra\xdf"
                                            "e\n");
    const QString good = writeCsv("good.csv", "Shot,Name\nA_01,J\xc3\xbcrgen\n");
    auto panel = makePanel();
    panel->view();
    // The panel is not shown on screen in this test, so isVisible() would be false in any case.
    // isHidden() tells whether the label itself was hidden.
    EXPECT_TRUE(panel->loadWarningLabel()->isHidden());

    panel->pathControl()->choose(QUrl::fromLocalFile(bad));
    EXPECT_FALSE(panel->loadWarningLabel()->isHidden());
    EXPECT_EQ(panel->loadWarningLabel()->text(),
              QStringLiteral("Line 3 holds bytes that are not UTF-8; they are shown as “\uFFFD”."));
    EXPECT_TRUE(printed.contains(panel->loadWarningLabel()->text()));
    EXPECT_TRUE(loadErrors.isEmpty());
    // The doubtful bytes do not stop the import: both rows are there and no load error was
    // presented.
    EXPECT_EQ(panel->csvDataSource()->rowKeys(), (QStringList{"A_01", "A_02"}));

    // A failed load keeps the file, and what was said of it.
    panel->pathControl()->choose(QUrl::fromLocalFile(dir.path() + "/missing.csv"));
    EXPECT_FALSE(panel->loadWarningLabel()->isHidden());

    panel->pathControl()->choose(QUrl::fromLocalFile(good));
    EXPECT_TRUE(panel->loadWarningLabel()->isHidden());
}

TEST_F(CSVPanelTest, SettingsRoundTripThroughThePackageAndReimport)
{
    const QString path = writeCsv("shots.csv", "Shot,Caption,Code\nA_01,Red,1\nA_02,Blue,2\n");
    auto panel = makePanel();
    panel->view();
    panel->pathControl()->choose(QUrl::fromLocalFile(path));
    // Index 2 is the Code column, whose values 1 and 2 become the row keys checked further down.
    // Index 4 below is the suffix style.
    panel->headerPopUp()->setCurrentIndex(2);
    panel->fileNameSelect();
    panel->matchingStylePopUp()->setCurrentIndex(4);
    panel->matchStyleSelect();
    // Each change refreshes the image status and is announced; the window stores on the post.
    EXPECT_EQ(delegate.calls.count("updateImageStatus"), 3);
    EXPECT_EQ(delegate.calls.count("saveCriteria"), 0);

    const std::optional<FileWrapper> wrapper = panel->fileWrapper();
    ASSERT_TRUE(wrapper.has_value());
    EXPECT_EQ(wrapper->preferredFilename(), "csv.json");
    const QJsonObject json = QJsonDocument::fromJson(*wrapper->regularFileContents()).object();
    EXPECT_EQ(json.value("keyNames").toVariant().toStringList(),
              (QStringList{"Shot", "Caption", "Code"}));
    EXPECT_EQ(json.value("selectedHeader").toString(), "Code");
    EXPECT_EQ(json.value("selectedMatchStyle").toInt(), 4);
    // The address is stored as a plain path, not as a file: URL.
    EXPECT_EQ(json.value("currentURL").toString(), path);

    // A reopened document restores the choices before the view loads, then re-imports.
    auto reopened = makePanel();
    reopened->load({{"csv.json", *wrapper}});
    // Loading applies the style to the data source at once, but the CSV itself is read only when
    // the view is made, so there is no metadata yet.
    EXPECT_EQ(reopened->csvDataSource()->matchingStyle(), MatchingStyle::suffix);
    EXPECT_FALSE(reopened->hasMetadata());
    reopened->view();
    EXPECT_EQ(reopened->headerPopUp()->currentText(), "Code");
    EXPECT_EQ(reopened->matchingStylePopUp()->currentText(), "ends with");
    EXPECT_EQ(reopened->csvDataSource()->rowKeys(), (QStringList{"1", "2"}));
    EXPECT_EQ(reopened->pathControl()->url(), QUrl::fromLocalFile(path));

    // The stored file is away (an unmounted disk): it is kept, shown as missing, and stored
    // again, so the document reconnects once the file is back.
    const QString away = path + ".away";
    // Renaming makes the stored path point at nothing while the content is kept for the way back.
    ASSERT_TRUE(QFile::rename(path, away));
    auto orphan = makePanel();
    orphan->load({{"csv.json", *wrapper}});
    orphan->view();
    EXPECT_EQ(orphan->settings().currentURL, QUrl::fromLocalFile(path));
    EXPECT_EQ(orphan->settings().keyNames, (QStringList{"Shot", "Caption", "Code"}));
    EXPECT_EQ(orphan->settings().selectedHeader, QString("Code"));
    EXPECT_EQ(orphan->settings().selectedMatchStyle, MatchingStyle::suffix);
    EXPECT_EQ(orphan->headerPopUp()->currentText(), "Code");
    EXPECT_FALSE(orphan->hasMetadata());
    // A missing file named by the stored settings raises no alert, whereas a missing file chosen
    // in the path control does.
    EXPECT_EQ(loadErrors.size(), 0);
    EXPECT_EQ(orphan->pathControl()->url(), QUrl::fromLocalFile(path));
    EXPECT_TRUE(orphan->pathControl()->showsMissing());
    // Changing a setting while the file is away must store the new style, 1, without losing the
    // path or the chosen header.
    orphan->matchingStylePopUp()->setCurrentIndex(1);
    orphan->matchStyleSelect();
    const QJsonObject orphanJson =
        QJsonDocument::fromJson(*orphan->fileWrapper()->regularFileContents()).object();
    EXPECT_EQ(orphanJson.value("currentURL").toString(), path);
    EXPECT_EQ(orphanJson.value("selectedHeader").toString(), "Code");
    EXPECT_EQ(orphanJson.value("selectedMatchStyle").toInt(), 1);
    // The first panel imported the file before it was moved, and it too must go on storing the
    // path.
    EXPECT_EQ(QJsonDocument::fromJson(*panel->fileWrapper()->regularFileContents())
                  .object()
                  .value("currentURL")
                  .toString(),
              path);

    // Back again: a reload imports it.
    ASSERT_TRUE(QFile::rename(away, path));
    orphan->reloadCSV();
    EXPECT_TRUE(orphan->hasMetadata());
    EXPECT_FALSE(orphan->pathControl()->showsMissing());
    // The keys come from the Code column, so the header choice survived the time without a file;
    // the first column would have given A_01 and A_02.
    EXPECT_EQ(orphan->csvDataSource()->rowKeys(), (QStringList{"1", "2"}));
    EXPECT_EQ(loadErrors.size(), 0);
}

TEST_F(CSVPanelTest, UndecodableSettingsArePrintedAndKeepTheCurrentOnes)
{
    // Each text breaks one rule: it must be JSON, keyNames and selectedMatchStyle must be present,
    // the style must lie within 0 to 4, key names must be strings, and so must currentURL when
    // given.
    const QByteArray bad[] = {
        "not json",
        R"({"selectedMatchStyle": 2})",
        R"({"keyNames": ["A"]})",
        R"({"keyNames": ["A"], "selectedMatchStyle": 5})",
        R"({"keyNames": ["A"], "selectedMatchStyle": -1})",
        R"({"keyNames": [1], "selectedMatchStyle": 2})",
        R"({"keyNames": ["A"], "selectedMatchStyle": 2, "currentURL": 7})",
    };
    for (const QByteArray &text : bad) {
        SCOPED_TRACE(text.toStdString());
        auto panel = makePanel();
        printed.clear();
        panel->load({{"csv.json", FileWrapper::regularFile(text)}});
        // Nothing may be taken over in part. The last text has valid names and a valid style, yet
        // its wrong currentURL discards them as well.
        EXPECT_EQ(panel->settings(), CSVDatasourceSettings());
        // One printed line for each text that cannot be decoded; the list was cleared just before
        // loading.
        EXPECT_EQ(printed.size(), 1);
    }
    // A directory in place of the file, and no entry at all.
    auto panel = makePanel();
    panel->load({{"csv.json", FileWrapper::directory()}});
    panel->load({{"image.json", FileWrapper::regularFile("{}")}});
    panel->load({});
    EXPECT_EQ(panel->settings(), CSVDatasourceSettings());
}

TEST_F(CSVPanelTest, PopUpSelections)
{
    const QString first = writeCsv("first.csv", "Shot,Caption\nA_01,Red\n");
    const QString second = writeCsv("second.csv", "Name,Shot\nx,B_01\n");
    // The two files have different headers, and without this the second import would ask first.
    UserDefaults::standard().setWarnOnHeaderMismatch(false);
    auto panel = makePanel();
    panel->view();
    panel->pathControl()->choose(QUrl::fromLocalFile(first));
    panel->headerPopUp()->setCurrentIndex(1);
    panel->fileNameSelect();
    EXPECT_EQ(panel->settings().selectedHeader, QString("Caption"));
    EXPECT_EQ(panel->csvDataSource()->rowKeys(), QStringList{"Red"});

    // A tag outside the styles changes nothing.
    delegate.calls.clear();
    // The five real styles take indexes 0 to 4, so these two items land at 5 and 6. The second
    // argument is the item's data, the tag from which the style is taken.
    panel->matchingStylePopUp()->addItem("bogus", 5);
    panel->matchingStylePopUp()->addItem("negative", -1);
    for (int index : {5, 6}) {
        panel->matchingStylePopUp()->setCurrentIndex(index);
        panel->matchStyleSelect();
    }
    // Still the style a new panel starts with, since neither tag was accepted.
    EXPECT_EQ(panel->settings().selectedMatchStyle, MatchingStyle::prefix);
    EXPECT_TRUE(delegate.calls.isEmpty());

    // An import keeps the chosen header name even when the new file lacks it; the first
    // header becomes the key column.
    panel->pathControl()->choose(QUrl::fromLocalFile(second));
    // The stored name and the column in use differ here: Caption is kept, while Name, the new
    // file's first header, supplies the key x.
    EXPECT_EQ(panel->settings().selectedHeader, QString("Caption"));
    EXPECT_EQ(panel->headerPopUp()->currentText(), "Name");
    EXPECT_EQ(panel->csvDataSource()->rowKeys(), QStringList{"x"});

    // Disabling covers both pop-ups; enabling leaves a placeholder disabled.
    panel->setEnabled(false);
    EXPECT_FALSE(panel->headerPopUp()->isEnabled());
    EXPECT_FALSE(panel->matchingStylePopUp()->isEnabled());
    // Enabling has to look at the content: the header pop-up comes back here because it lists real
    // headers, but stays disabled in the empty panel below.
    panel->setEnabled(true);
    EXPECT_TRUE(panel->headerPopUp()->isEnabled());
    auto empty = makePanel();
    empty->view();
    empty->setEnabled(true);
    EXPECT_FALSE(empty->headerPopUp()->isEnabled());
    EXPECT_TRUE(empty->matchingStylePopUp()->isEnabled());
}

TEST_F(CSVPanelTest, HeaderOnlyFileListsHeadersWithoutRows)
{
    const QString path = writeCsv("header.csv", "Shot,Caption\n");
    auto panel = makePanel();
    panel->view();
    panel->pathControl()->choose(QUrl::fromLocalFile(path));
    EXPECT_EQ(items(panel->headerPopUp()), (QStringList{"Shot", "Caption"}));
    EXPECT_EQ(panel->headerPopUp()->currentText(), "Shot");
    // Headers alone do not count as metadata, although the import succeeded and its address is
    // stored.
    EXPECT_FALSE(panel->hasMetadata());
    EXPECT_EQ(panel->settings().currentURL, QUrl::fromLocalFile(path));
}
