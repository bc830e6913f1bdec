#include "Shotwright/appnotifications.h"
#include "Shotwright/csvpanel/csvdatasourceviewcontroller.h"
#include "Shotwright/mainwindow/viewcontroller.h"
#include "Shotwright/mappingsdoc.h"
#include "Shotwright/shotlist/shotlistviewcontroller.h"
#include "Shotwright/userdefaults.h"
#include "WrightKit/filenamedatasource.h"
#include "WrightKit/shotlistcoordinator.h"

#include "logcapture.h"
#include "mainwindowtesting.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Shotwright;
using WrightKit::FileNameDataSource;

namespace {

std::shared_ptr<FileNameDataSource> sourceWithKeys(const QStringList &keys)
{
    WrightKit::RowDictionary rows;
    for (const QString &key : keys)
        rows.insert(key, {{"Caption", WrightKit::FieldValue(key)}});
    return std::make_shared<FileNameDataSource>(rows);
}

QStringList names(const ShotlistViewController &view)
{
    QStringList result;
    for (const auto &entry : view.statusData())
        result.append(entry.name);
    return result;
}

QList<int> states(const ShotlistViewController &view)
{
    QList<int> result;
    for (const auto &entry : view.statusData())
        result.append(entry.status);
    return result;
}

class ShotlistTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::standard().setWriteMethodValue(1);
        UserDefaults::standard().setWarnOnHeaderMismatch(false);
    }

    QUrl image(const QString &relative)
    {
        const QString path = job.path(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(TestEnv::writeJpeg(path));
        return QUrl::fromLocalFile(path);
    }

    JobFixture job;
    TestEnv::LogCapture log;
};

} // namespace

TEST_F(ShotlistTest, ListsEveryShotSortedByPlainTextWithItsCheckMark)
{
    // The image lies in a folder named unlike its shot: it still counts.
    auto provider =
        std::make_shared<WrightKit::ListImageProvider>(QList<QUrl>{image("Day1/A-1_001.jpg")});
    auto coordinator = std::make_shared<WrightKit::ShotlistCoordinator>(
        provider, sourceWithKeys({"B-2", "A-1", "a-3"}));
    ShotlistViewController view(coordinator);

    EXPECT_FALSE(coordinator->requireMatchingFolder());
    EXPECT_EQ(names(view), (QStringList{"A-1", "B-2", "a-3"}));
    EXPECT_EQ(states(view), (QList<int>{1, 0, 0}));
    EXPECT_EQ(view.shotCountLabel()->text(), "3");
    EXPECT_EQ(view.completedCountLabel()->text(), "1");

    // The cells by column identifier, and what the table shows of them.
    EXPECT_EQ(view.numberOfRows(), 3);
    EXPECT_EQ(view.objectValue("StatusColumn", 0), QVariant(1));
    EXPECT_EQ(view.objectValue("StatusColumn", 2), QVariant(0));
    EXPECT_EQ(view.objectValue("NameColumn", 1), QVariant("B-2"));
    EXPECT_FALSE(view.objectValue("OtherColumn", 0).isValid());
    EXPECT_FALSE(view.objectValue("NameColumn", 3).isValid());
    QAbstractItemModel *model = view.tableView()->model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(0, 0).data(Qt::CheckStateRole), QVariant(Qt::Checked));
    EXPECT_EQ(model->index(1, 0).data(Qt::CheckStateRole), QVariant(Qt::Unchecked));
    EXPECT_EQ(model->index(0, 1).data().toString(), "A-1");
    EXPECT_EQ(model->index(2, 1).data().toString(), "a-3");
    // The boxes report; a click does not tick them.
    EXPECT_FALSE(model->flags(model->index(1, 0)) & Qt::ItemIsUserCheckable);
}

TEST_F(ShotlistTest, NothingToShowWithoutCoordinatorOrRows)
{
    ShotlistViewController none(nullptr);
    EXPECT_EQ(none.numberOfRows(), 0);
    none.viewStyleAction();
    EXPECT_EQ(none.tableView()->model()->rowCount(), 0);

    ShotlistViewController empty(std::make_shared<WrightKit::ShotlistCoordinator>(
        std::make_shared<WrightKit::ListImageProvider>(), sourceWithKeys({})));
    EXPECT_EQ(empty.numberOfRows(), 0);
    EXPECT_EQ(empty.shotCountLabel()->text(), "0");
    EXPECT_EQ(empty.completedCountLabel()->text(), "0");
}

TEST_F(ShotlistTest, OpenedFromTheWindowFollowsItsDataSourceOnly)
{
    const QString csv = job.writeFile("shots.csv", "Shot,Caption\nA_01,Red\nA_02,Blue\n");
    const QString package = job.writePackage("job.shotwright", {{"Caption", "XMP:Title"}}, csv,
                                             {"Shot", "Caption"}, "Shot");
    auto doc = std::make_unique<MappingsDoc>();
    ASSERT_TRUE(doc->readFromPath(package));
    ViewController view(doc.get());
    view.resize(800, 640);
    view.show();
    ViewController other(nullptr);

    QMimeData drop;
    drop.setUrls({image("Day1/A_01_001.jpg")});
    ASSERT_TRUE(view.imageDropTarget()->performDrop(&drop));
    ASSERT_TRUE(view.imageStatusButton()->isEnabled());
    QTest::mouseClick(view.imageStatusButton(), Qt::LeftButton);
    ShotlistViewController *shotlist = view.shotlistView();
    ASSERT_NE(shotlist, nullptr);
    EXPECT_TRUE(shotlist->isVisible());
    EXPECT_EQ(names(*shotlist), (QStringList{"A_01", "A_02"}));
    EXPECT_EQ(shotlist->completedCountLabel()->text(), "1");

    // New images alone do not recompute the open list; its refresh control does.
    QMimeData more;
    more.setUrls({QUrl::fromLocalFile(job.path("Day1/A_01_001.jpg")), image("Day2/A_02_001.jpg")});
    ASSERT_TRUE(view.imageDropTarget()->performDrop(&more));
    EXPECT_EQ(shotlist->completedCountLabel()->text(), "1");
    // Another window's change is not this list's business.
    AppNotifications::shared().postDataSourceChanged(&other);
    EXPECT_EQ(shotlist->completedCountLabel()->text(), "1");
    QTest::mouseClick(shotlist->viewStyleButton(), Qt::LeftButton);
    EXPECT_EQ(shotlist->completedCountLabel()->text(), "2");
    EXPECT_EQ(shotlist->tableView()->model()->index(1, 0).data(Qt::CheckStateRole),
              QVariant(Qt::Checked));

    // A change of the window's matching style recomputes at once.
    auto *panel = dynamic_cast<CSVDataSourceViewController *>(view.datasourceView());
    ASSERT_NE(panel, nullptr);
    QComboBox *style = panel->matchingStylePopUp();
    style->setFocus();
    ASSERT_EQ(style->currentText(), "begins with");
    QTest::keyClick(style, Qt::Key_Up); // "is equal to": no image is named just A_01
    ASSERT_EQ(style->currentText(), "is equal to");
    EXPECT_EQ(shotlist->completedCountLabel()->text(), "0");
    EXPECT_EQ(states(*shotlist), (QList<int>{0, 0}));

    // A new kind of source replaces the discarded one in the open list.
    QAction imageItem;
    imageItem.setObjectName("imagesource");
    view.setDatasource(&imageItem);
    EXPECT_EQ(shotlist->numberOfRows(), 0);
    EXPECT_EQ(shotlist->shotCountLabel()->text(), "0");
    EXPECT_EQ(shotlist->shotlist()->datasource(), view.datasourceView()->panelDataSource());

    // Opening again replaces the open list by a new one; a closed list goes away.
    QTest::mouseClick(view.imageStatusButton(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ShotlistViewController *second = view.shotlistView();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->shotlist(), nullptr);
    EXPECT_EQ(view.findChildren<ShotlistViewController *>().size(), 1);
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.shotlistView(), nullptr);
    EXPECT_TRUE(view.findChildren<ShotlistViewController *>().isEmpty());
    AppNotifications::shared().postDataSourceChanged(&view);
}
