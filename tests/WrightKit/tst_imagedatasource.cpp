/*
 * Checks that image files are loaded into rows of metadata keyed by base name, using exiftool on
 * small files written to a temporary folder. The fixture's image() creates a file and load()
 * starts a load, then runs the event loop until the completion arrives. A print sink collects the
 * logged lines, from which tests read what was reported and how many exiftool runs took place.
 * Process-wide settings changed along the way have to be put back so that the next test starts
 * from the defaults.
 */
#include "WrightKit/imagedatasource.h"

#include "ExifBridge/exiftoolshares.h"
#include "Platform/log.h"
#include "Platform/paths.h"
#include "printers.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace WrightKit;

namespace {

class ImageDataSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The sink captures this, so TearDown has to remove it before the fixture is destroyed.
        Platform::setPrintSink([this](const QString &line) { m_printed.append(line); });
    }
    // Runs even when an ASSERT ends the test body early, so the bad exiftool path set by
    // FailedLoadKeepsRows does not reach later tests.
    void TearDown() override
    {
        Platform::setPrintSink({});
        Platform::setExiftoolPathOverride(QString());
    }

    // The suffix picks the writer: .png goes through QImage, other names get a JPEG. A failed
    // write is recorded as a test failure, but the URL is still returned.
    QUrl image(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(name.endsWith(".png") ? QImage(8, 8, QImage::Format_RGB32).save(path)
                                          : TestEnv::writeJpeg(path));
        return QUrl::fromLocalFile(path);
    }

    // Loads and waits for the completion, which must not come before loadImages returns.
    ImageDataSource::Outcome load(ImageDataSource &source, const QList<QUrl> &images)
    {
        std::optional<ImageDataSource::Outcome> outcome;
        int calls = 0;
        source.loadImages(images, [&](ImageDataSource::Outcome result) {
            ++calls;
            outcome = std::move(result);
        });
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(TestEnv::waitFor([&] { return outcome.has_value(); }));
        // One more pass through the event loop gives a wrongly repeated completion the chance to
        // arrive before the calls are counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        // If no completion came, callers receive an error outcome and fail on their own
        // has_value() check instead of reading an empty optional.
        return outcome.value_or(std::unexpected(ExifBridge::MetadataError(
            ExifBridge::MetadataError::Kind::invalidOutput, QStringLiteral("no completion"))));
    }

    QTemporaryDir m_dir;
    QStringList m_printed;
};

} // namespace

TEST_F(ImageDataSourceTest, ReadsRowsFromImages)
{
    ImageDataSource source;
    EXPECT_TRUE(source.isEmpty());
    // Prefix matching is what lets /other/A_01_b.CR3 find the row A_01 further down, though its
    // folder, suffix and extra "_b" differ from the loaded file.
    EXPECT_EQ(source.matchingStyle(), FileNameDataSource::MatchingStyle::prefix);

    const auto first = load(source, {image("A_01.jpg"), image("B_02.jpg")});
    ASSERT_TRUE(first.has_value()) << first.error().description().toStdString();
    EXPECT_EQ(*first, "Imorted 2 images");
    EXPECT_EQ(source.rowKeys(), (QStringList{"A_01", "B_02"}));
    EXPECT_TRUE(m_printed.contains(
        QStringLiteral("Storing metadata for A_01. Metadata: %1").arg(source.row("A_01").size())));

    // Rows are the records as exiftool reported them (numbers stay numbers with -n).
    const FieldDictionary row = source.metadataForImage(QUrl::fromLocalFile("/other/A_01_b.CR3"));
    EXPECT_EQ(row.value("SourceFile"), FieldValue(m_dir.filePath("A_01.jpg")));
    EXPECT_EQ(row.value("File:ImageWidth"), FieldValue(16));
    EXPECT_TRUE(source.fieldNames().contains("File:FileName"));

    // A later load adds to the rows; the count is of all rows held.
    const auto second = load(source, {image("C_03.jpg")});
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, "Imorted 3 images");
}

TEST_F(ImageDataSourceTest, SameBaseNameGivesOneRow)
{
    // The two A_01 files stand at opposite ends of twelve images, so their order in the list has
    // to decide, not which read finishes first. Twelve files with one shared base name leave
    // eleven rows.
    QList<QUrl> images{image("A_01.jpg")};
    for (int i = 0; i < 10; ++i)
        images.append(image(QStringLiteral("B_%1.jpg").arg(i)));
    images.append(image("A_01.png"));
    // Read by one process, or by several at once: the later image still wins.
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split);
        ExifBridge::ExiftoolShares::setForTesting(split ? 4 : 0, split ? 3 : 0);
        ImageDataSource source;
        m_printed.clear();
        const auto outcome = load(source, images);
        // Reset before the ASSERT below, which would otherwise leave the test shares in place for
        // later tests when it fails.
        ExifBridge::ExiftoolShares::setForTesting(0, 0);
        ASSERT_TRUE(outcome.has_value()) << outcome.error().description().toStdString();
        EXPECT_EQ(*outcome, "Imorted 11 images");
        EXPECT_EQ(source.row("A_01").value("SourceFile"), FieldValue(m_dir.filePath("A_01.png")));
        // One printed line with -groupNames is counted per exiftool run; m_printed is cleared on
        // each pass so that the counts do not add up.
        EXPECT_EQ(m_printed.filter("-groupNames").size(), split ? 4 : 1);
    }
}

TEST_F(ImageDataSourceTest, FailedLoadKeepsRows)
{
    ImageDataSource source;
    ASSERT_TRUE(load(source, {image("A_01.jpg")}).has_value());
    m_printed.clear();

    // Nothing creates this file, so the load cannot start exiftool. It is set after the first
    // load, which needs the real one.
    Platform::setExiftoolPathOverride(m_dir.filePath("no-such-exiftool"));
    const auto failed = load(source, {image("B_02.jpg")});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(source.rowKeys(), (QStringList{"A_01"}));
    EXPECT_TRUE(m_printed.contains(failed.error().description()));
}

TEST_F(ImageDataSourceTest, DestroyedSourceIsNotCalledBack)
{
    bool called = false;
    {
        // The inner scope destroys the source before the event loop runs again, while called lives
        // on, so a late callback would be seen rather than write to a dead variable.
        ImageDataSource source;
        source.loadImages({image("A_01.jpg")}, [&](ImageDataSource::Outcome) { called = true; });
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}
