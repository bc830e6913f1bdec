#include "QXExtensions/urls.h"

#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace QXExtensions;

namespace {

QUrl file(const char *path)
{
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

// The shape of the application's user defaults.
struct MemoryStore
{
    QVariantMap values;
    QVariant value(const QString &key) const { return values.value(key); }
    void setValue(const QString &key, const QVariant &value) { values.insert(key, value); }
    void removeValue(const QString &key) { values.remove(key); }
};

} // namespace

TEST(UrlHelpers, NamesAndExtensions)
{
    const struct
    {
        QUrl result;
        const char *expected;
    } cases[] = {
        {replacingLastPathComponent(file("/a/b.jpg"), "c", true), "/a/c.jpg"},
        {replacingLastPathComponent(file("/a/b.jpg"), "c", false), "/a/c"},
        {replacingLastPathComponent(file("/a/b"), "c", true), "/a/c"},
        {replacingLastPathComponent(file("/a/b/"), "c", false), "/a/c/"},
        {replacingPathExtension(file("/a/b.tar.gz"), "zip"), "/a/b.tar.zip"},
        {replacingPathExtension(file("/a/b"), "zip"), "/a/b.zip"},
        {replacingPathExtension(file("/a/b.jpg"), ""), "/a/b"},
        {replacingPathExtension(file("/a/.profile"), "x"), "/a/.profile.x"},
        {incrementingTrailingNumber(file("/a/Shot-09.cr2"), 1, 1, "%d", "-"), "/a/Shot-10.cr2"},
        {incrementingTrailingNumber(file("/shoot/IMG_007.tif"), 1, 1, "%03d", "_"),
         "/shoot/IMG_008.tif"},
        {incrementingTrailingNumber(file("/shoot/IMG.tif"), 1, 1, "%03d", "_"),
         "/shoot/IMG_001.tif"},
        {incrementingTrailingNumber(file("/shoot/IMG"), 1, 1, "%03d", "_"), "/shoot/IMG_001"},
        // Characters that URLs escape stay the characters they are.
        {replacingPathExtension(file("/a b/#1 100%.jpg"), "tif"), "/a b/#1 100%.tif"},
        {replacingLastPathComponent(file("/a/b.jpg"), "50%25 #2", true), "/a/50%25 #2.jpg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.result, file(c.expected));
    }

    QUrl url = file("/a/IMG_1.jpg");
    incrementTrailingNumber(url, 1, 2, "%d", "_");
    EXPECT_EQ(url, file("/a/IMG_3.jpg"));
    replacePathExtension(url, "xmp");
    EXPECT_EQ(url, file("/a/IMG_3.xmp"));
    replaceLastPathComponent(url, "B", true);
    EXPECT_EQ(url, file("/a/B.xmp"));
}

TEST(Bookmarks, StoredAndResolved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shoot.csv");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
    MemoryStore memory;
    auto check = [&](auto &store) {
        setBookmark(store, QUrl::fromLocalFile(path), "file");
        EXPECT_EQ(bookmarkURL(store, "file"), QUrl::fromLocalFile(path));

        // No URL, or one no bookmark can be made for, removes what was stored.
        setBookmark(store, std::nullopt, "file");
        EXPECT_FALSE(store.value("file").isValid());
        EXPECT_EQ(bookmarkURL(store, "file"), std::nullopt);
        for (const QUrl &url : {QUrl::fromLocalFile(dir.filePath("missing.csv")),
                                QUrl("https://example.invalid/shoot.csv")}) {
            setBookmark(store, QUrl::fromLocalFile(path), "file");
            setBookmark(store, url, "file");
            EXPECT_FALSE(store.value("file").isValid()) << url.toString().toStdString();
        }

        store.setValue("odd", QStringLiteral("relative/shoot.csv"));
        EXPECT_EQ(bookmarkURL(store, "odd"), std::nullopt);
        store.setValue("odd", 42);
        EXPECT_EQ(bookmarkURL(store, "odd"), std::nullopt);
    };
    check(settings);
    check(memory);

    // A bookmark of a file that is gone no longer resolves.
    setBookmark(settings, QUrl::fromLocalFile(path), "file");
    settings.sync();
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(bookmarkURL(QSettings(dir.filePath("settings.ini"), QSettings::IniFormat), "file"),
              std::nullopt);
}
