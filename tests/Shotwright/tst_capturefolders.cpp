#include "Shotwright/capturefolders/capturefoldercommand.h"
#include "WrightKit/filenamedatasource.h"

#include "logcapture.h"
#include "mainwindowtesting.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Shotwright;
using WrightKit::FileNameDataSource;
using WrightKit::RowDictionary;

namespace {

FileNameDataSource sourceWithKeys(const QStringList &keys)
{
    RowDictionary rows;
    for (const QString &key : keys)
        rows.insert(key, {});
    return FileNameDataSource(rows);
}

// Everything below `dir`, as relative paths, sorted.
QStringList tree(const QString &dir)
{
    QStringList entries;
    const QDir base(dir);
    for (const QFileInfo &info :
         QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        entries.append(base.relativeFilePath(info.filePath()));
        for (const QString &inner : tree(info.filePath()))
            entries.append(base.relativeFilePath(info.filePath() + "/" + inner));
    }
    entries.sort();
    return entries;
}

class CaptureFoldersTest : public ::testing::Test
{
protected:
    QString shoot() const { return dir.path() + "/Shoot"; }
    QUrl shootURL() const { return QUrl::fromLocalFile(shoot()); }

    QTemporaryDir dir;
    TestEnv::LogCapture log;
};

} // namespace

TEST_F(CaptureFoldersTest, OneFolderPerKeyAndAgainCreatesNothingNew)
{
    const FileNameDataSource source = sourceWithKeys({"C-3", "A-1", "B-2"});
    ASSERT_TRUE(QDir().mkpath(shoot()));

    EXPECT_TRUE(CaptureFolderCommand::createCaptureFolders(QDialog::Accepted, shootURL(), &source));
    EXPECT_EQ(tree(shoot()), (QStringList{"A-1", "B-2", "C-3"}));
    EXPECT_EQ(log.logged(), QStringList{"Creating 3 capture folders in " + shoot()});

    // What the photographer put in a folder stays.
    QFile capture(shoot() + "/A-1/A-1_001.iiq");
    ASSERT_TRUE(capture.open(QIODevice::WriteOnly));
    capture.close();
    EXPECT_TRUE(CaptureFolderCommand::createCaptureFolders(QDialog::Accepted, shootURL(), &source));
    EXPECT_EQ(tree(shoot()), (QStringList{"A-1", "A-1/A-1_001.iiq", "B-2", "C-3"}));
}

TEST_F(CaptureFoldersTest, FileInTheWayStopsAtItsKey)
{
    const FileNameDataSource source = sourceWithKeys({"A-1", "B-2", "C-3"});
    ASSERT_TRUE(QDir().mkpath(shoot()));
    QFile blocker(shoot() + "/B-2");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const auto created =
        CaptureFolderCommand::createCaptureFolders(QDialog::Accepted, shootURL(), &source);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().kind(), WrightKit::ShotFolderError::Kind::cannotCreate);
    EXPECT_EQ(created.error().key(), "B-2");
    EXPECT_FALSE(created.error().description().isEmpty());
    EXPECT_TRUE(QFileInfo(shoot() + "/A-1").isDir());
    EXPECT_TRUE(QFileInfo(shoot() + "/B-2").isFile());
    EXPECT_FALSE(QFileInfo::exists(shoot() + "/C-3"));
}

TEST_F(CaptureFoldersTest, KeysThatNameNoFolderInsideAreSkipped)
{
    // Keys come straight from the data: none of these may reach outside the chosen folder or
    // make a folder other than its own name.
    const FileNameDataSource source = sourceWithKeys(
        {"", ".", "..", "X/Y", "../escape", "/abs", QString("B") + QChar(0) + "C", "A-1", "Z"});
    ASSERT_TRUE(QDir().mkpath(shoot()));

    EXPECT_TRUE(CaptureFolderCommand::createCaptureFolders(QDialog::Accepted, shootURL(), &source));
    EXPECT_EQ(tree(shoot()), (QStringList{"A-1", "Z"}));
    EXPECT_EQ(tree(dir.path()), (QStringList{"Shoot", "Shoot/A-1", "Shoot/Z"}));
    EXPECT_EQ(log.logged().first(), "Creating 9 capture folders in " + shoot());
}

TEST_F(CaptureFoldersTest, CancelledOrWithoutFolderOrWithoutRowsCreatesNothing)
{
    const FileNameDataSource source = sourceWithKeys({"A-1"});
    const FileNameDataSource empty = sourceWithKeys({});
    struct Case
    {
        const char *name;
        int response;
        std::optional<QUrl> folder;
        const FileNameDataSource *source;
        QStringList logged;
    };
    const Case cases[] = {
        {"cancelled", QDialog::Rejected, shootURL(), &source, {}},
        {"no folder",
         QDialog::Accepted,
         std::nullopt,
         &source,
         {"ExportCaptureFolders OpenPanel does not have a URL"}},
        {"not a local folder",
         QDialog::Accepted,
         QUrl("https://example.invalid/Shoot"),
         &source,
         {"ExportCaptureFolders OpenPanel does not have a URL"}},
        {"no rows",
         QDialog::Accepted,
         shootURL(),
         &empty,
         {"Creating 0 capture folders in " + shoot()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        ASSERT_TRUE(QDir().mkpath(shoot()));
        EXPECT_TRUE(CaptureFolderCommand::createCaptureFolders(c.response, c.folder, c.source));
        EXPECT_TRUE(tree(shoot()).isEmpty());
        EXPECT_EQ(log.logged(), c.logged);
    }
}
