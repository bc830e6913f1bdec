#include "WrightKit/filenamedatasource.h"
#include "WrightKit/shotlistcoordinator.h"

#include "printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace WrightKit;

namespace {

QUrl file(const char *path)
{
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

std::shared_ptr<FileNameDataSource> rows(const QStringList &keys)
{
    RowDictionary metadata;
    for (const QString &key : keys)
        metadata.insert(key, {{"Caption", key}});
    return std::make_shared<FileNameDataSource>(metadata);
}

QHash<QString, ShotRequest> byName(const QList<ShotRequest> &requests)
{
    QHash<QString, ShotRequest> result;
    for (const ShotRequest &request : requests)
        result.insert(request.name, request);
    return result;
}

} // namespace

TEST(ShotlistCoordinator, RequestsPerRowKey)
{
    const QList<QUrl> images = {file("/s/A_01_1.jpg"), file("/s/A_01_2.jpg")};
    ShotlistCoordinator coordinator(std::make_shared<ListImageProvider>(images),
                                    rows({"A_01", "A_02", "A"}));
    coordinator.setRequireMatchingFolder(false);
    const QList<ShotRequest> requests = coordinator.shotRequests();
    ASSERT_EQ(requests.size(), 3);
    const auto shots = byName(requests);
    EXPECT_EQ(shots.value("A_01").images, images);
    EXPECT_EQ(shots.value("A").images, images); // an image can count for two shots
    EXPECT_FALSE(shots.value("A_02").hasImages());
    EXPECT_EQ(shots.value("A_02").description(), QStringLiteral("\u2610 A_02: 0 images"));
    EXPECT_EQ(shots.value("A_01").description(), QStringLiteral("\u2611\uFE0E A_01: 2 images"));

    coordinator.setImageProvider(std::make_shared<ListImageProvider>());
    for (const ShotRequest &request : coordinator.shotRequests())
        EXPECT_FALSE(request.hasImages()) << request.name.toStdString();
}

TEST(ShotlistCoordinator, MatchingFolder)
{
    const QList<QUrl> images = {file("/s/A_01/A_01_1.jpg"), file("/s/Day1/A_01_2.jpg"),
                                file("/s/a_01/A_01_3.jpg")};
    ShotlistCoordinator coordinator(std::make_shared<ListImageProvider>(images), rows({"A_01"}));
    EXPECT_TRUE(coordinator.requireMatchingFolder());
    EXPECT_EQ(coordinator.shotRequests().value(0).images, (QList<QUrl>{images[0]}));
    coordinator.setRequireMatchingFolder(false);
    EXPECT_EQ(coordinator.shotRequests().value(0).images, images);
}

TEST(ShotlistCoordinator, CreatesShotFolders)
{
    QTemporaryDir base;
    auto provider = std::make_shared<URLImageProvider>(QList<QUrl>{file("/old.jpg")});
    ShotlistCoordinator coordinator(provider, rows({"A_02", "A_01", "Day1/B_01"}));
    QDir().mkpath(base.filePath("A_01")); // an existing folder is no error
    ASSERT_TRUE(coordinator.createShotFolders(QUrl::fromLocalFile(base.path())).has_value());
    for (const char *name : {"A_01", "A_02", "Day1/B_01"})
        EXPECT_TRUE(QFileInfo(base.filePath(name)).isDir()) << name;
    EXPECT_EQ(provider->urls(), (QList<QUrl>{QUrl::fromLocalFile(base.filePath("A_01")),
                                             QUrl::fromLocalFile(base.filePath("A_02")),
                                             QUrl::fromLocalFile(base.filePath("Day1/B_01"))}));
}

TEST(ShotlistCoordinator, ShotFolderErrors)
{
    QTemporaryDir base;
    const QUrl baseUrl = QUrl::fromLocalFile(base.path());
    auto provider = std::make_shared<URLImageProvider>(QList<QUrl>{file("/old.jpg")});

    // A file in the way stops the run; earlier folders stay, the provider is unchanged.
    {
        QFile blocker(base.filePath("A_02"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    ShotlistCoordinator blocked(provider, rows({"A_01", "A_02", "A_03"}));
    const auto failed = blocked.createShotFolders(baseUrl);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind(), ShotFolderError::Kind::cannotCreate);
    EXPECT_EQ(failed.error().key(), "A_02");
    EXPECT_TRUE(QFileInfo(base.filePath("A_01")).isDir());
    EXPECT_FALSE(QFileInfo::exists(base.filePath("A_03")));
    EXPECT_EQ(provider->urls(), (QList<QUrl>{file("/old.jpg")}));

    // Keys that would leave the base folder are refused before anything is made.
    for (const char *key : {"../outside", "/tmp/absolute", "", "a/../../b", "./."}) {
        SCOPED_TRACE(key);
        ShotlistCoordinator unsafe(provider, rows({"Z_01", QString::fromUtf8(key)}));
        const auto refused = unsafe.createShotFolders(baseUrl);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().kind(), ShotFolderError::Kind::unsafeKey);
        EXPECT_FALSE(QFileInfo::exists(base.filePath("Z_01")));
    }
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(base.path()).dir().filePath("outside")));
}
