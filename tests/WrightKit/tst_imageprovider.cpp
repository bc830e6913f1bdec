#include "WrightKit/imageprovider.h"

#include "printers.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace WrightKit;

namespace {

class ImageProviderTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char *name : {"a.jpg", "b.mov", "c.txt", ".hidden.png", "e.CR3", "f.IIQ",
                                 "g.mp3", "sub/d.tif", "sub/notes.txt", "sub/CaptureOne/h.jpg",
                                 "CaptureOne/k.jpg", "Album.bundle/inside.jpg"})
            touch(QString::fromUtf8(name));
        // An entry whose type cannot be read, sorted first: listing must go on past it.
        QFile::link(path("nowhere.jpg"), path("0broken.jpg"));
        // A link back up the tree must not trap a recursive listing.
        QFile::link(m_dir.path(), path("sub/loop"));
    }

    void touch(const QString &relative)
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QUrl url(const QString &relative) const { return QUrl::fromLocalFile(path(relative)); }
    QSet<QUrl> urls(const QStringList &relatives) const
    {
        QSet<QUrl> set;
        for (const QString &relative : relatives)
            set.insert(url(relative));
        return set;
    }
    static QSet<QUrl> asSet(const QList<QUrl> &list)
    {
        return QSet<QUrl>(list.begin(), list.end());
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ImageProviderTree, ListsImagesAndVideosOfFolders)
{
    const QStringList direct = {"a.jpg", "b.mov", ".hidden.png", "e.CR3", "f.IIQ", "g.mp3"};
    URLImageProvider flat({QUrl::fromLocalFile(m_dir.path())}, false);
    const QList<QUrl> listed = flat.imageURLs();
    EXPECT_EQ(asSet(listed), urls(direct));
    EXPECT_EQ(listed.size(), direct.size());

    URLImageProvider deep({QUrl::fromLocalFile(m_dir.path() + "/")}, true);
    EXPECT_EQ(asSet(deep.imageURLs()),
              urls(direct + QStringList{"sub/d.tif", "sub/CaptureOne/h.jpg", "CaptureOne/k.jpg",
                                        "Album.bundle/inside.jpg"}));
}

TEST_F(ImageProviderTree, PicksPassThroughAndAppearOnce)
{
    // A picked folder named CaptureOne stands for itself; a missing file passes unchanged;
    // a file and its folder give the file once.
    const QUrl missing = url("gone/x.jpg");
    URLImageProvider provider({url("a.jpg"), url("CaptureOne"), missing, url("a.jpg"), url("sub")},
                              false);
    const QList<QUrl> listed = provider.imageURLs();
    EXPECT_EQ(listed, (QList<QUrl>{url("a.jpg"), url("CaptureOne"), missing, url("sub/d.tif")}));
    // urls itself is left as it was until expanded.
    EXPECT_EQ(provider.urls().size(), 5);

    provider.expandURLs();
    EXPECT_EQ(provider.urls(), listed);
    EXPECT_EQ(provider.imageURLs(), listed);

    EXPECT_TRUE(URLImageProvider().imageURLs().isEmpty());
}

TEST(ImageProvider, NamesAndUpdates)
{
    const QList<QUrl> files = {
        QUrl::fromLocalFile("/s/A_01.CR3"), QUrl::fromLocalFile("/s/A_01.xmp.jpg"),
        QUrl::fromLocalFile("/s/A_01.CR3"), QUrl::fromLocalFile("/s/README")};
    const ListImageProvider list(files);
    EXPECT_EQ(list.imageURLs(), files);
    EXPECT_EQ(list.imageNames(), (QStringList{"A_01", "A_01.xmp", "A_01", "README"}));

    URLImageProvider provider;
    provider.addURLs({files[0]});
    provider.addURLs({files[0], files[1]});
    EXPECT_EQ(provider.urls(), (QList<QUrl>{files[0], files[0], files[1]}));
    provider.replaceURLs({files[3]});
    EXPECT_EQ(provider.urls(), (QList<QUrl>{files[3]}));
    EXPECT_EQ(provider.imageNames(), (QStringList{"README"}));
}
