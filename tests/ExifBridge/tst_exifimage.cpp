#include "ExifBridge/exifimage.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace ExifBridge;

namespace {
QDateTime local(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}
} // namespace

TEST(ExifImage, RecordFromUrl)
{
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/Volumes/Shoot/IMG 0001.CR3"));
    const ExifImage image(url);
    ASSERT_EQ(image.metadata().size(), 1);
    EXPECT_EQ(image.metadata().value("SourceFile"), FieldValue(url));
    EXPECT_EQ(image.sourceFileURL(), url);
    EXPECT_EQ(image.exportDictionary().value("SourceFile"),
              FieldValue("/Volumes/Shoot/IMG 0001.CR3"));

    const ExifImage read(Metadata{{"SourceFile", FieldValue("/a/b.jpg")}});
    EXPECT_EQ(read.sourceFileURL(), QUrl::fromLocalFile("/a/b.jpg"));
    EXPECT_FALSE(ExifImage().sourceFileURL());
    EXPECT_FALSE(ExifImage(Metadata{{"SourceFile", FieldValue(qint64(3))}}).sourceFileURL());
}

TEST(ExifImage, Merge)
{
    for (bool overwrite : {true, false}) {
        SCOPED_TRACE(overwrite);
        ExifImage image(Metadata{{"XMP:Title", FieldValue("A")}});
        image.merge({{"XMP:Title", FieldValue("B")}, {"XMP:Label", FieldValue("L")}}, overwrite);
        EXPECT_EQ(image.metadata().value("XMP:Title"), FieldValue(overwrite ? "B" : "A"));
        EXPECT_EQ(image.metadata().value("XMP:Label"), FieldValue("L"));
    }
}

TEST(ExifImage, EntriesBehaveAsADictionaryInAnyOrderOfAdding)
{
    const QStringList keys{"XMP:Title", "EXIF:Make", "SourceFile", "IPTC:City", "XMP:Subject"};
    Metadata forward;
    Metadata backward;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        forward.insert(keys[i], FieldValue(qint64(i)));
        backward.insert(keys[keys.size() - 1 - i], FieldValue(qint64(keys.size() - 1 - i)));
    }
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(forward.size(), 5);
    for (qsizetype i = 0; i < keys.size(); ++i)
        EXPECT_EQ(forward.value(keys[i]), FieldValue(qint64(i))) << keys[i].toStdString();
    EXPECT_FALSE(forward.contains("XMP:title")); // names are compared exactly
    EXPECT_EQ(forward.value("XMP:Label", FieldValue("none")), FieldValue("none"));

    // A copy keeps its entries while the original changes.
    const Metadata copy = forward;
    forward.insert("EXIF:Make", FieldValue("Canon")); // replaces
    EXPECT_EQ(forward.remove("IPTC:City"), 1);
    EXPECT_EQ(forward.remove("IPTC:City"), 0);
    EXPECT_EQ(forward.size(), 4);
    EXPECT_EQ(forward.value("EXIF:Make"), FieldValue("Canon"));
    EXPECT_EQ(copy.value("EXIF:Make"), FieldValue(qint64(1)));
    EXPECT_EQ(copy.size(), 5);

    QStringList visited;
    for (auto it = copy.cbegin(); it != copy.cend(); ++it)
        visited.append(it.key());
    EXPECT_EQ(visited, copy.keys());
    visited.sort();
    QStringList sorted = keys;
    sorted.sort();
    EXPECT_EQ(visited, sorted);
}

TEST(ExifImage, TypedAccess)
{
    ExifImage image;
    image.setValue(std::optional<QString>("Canon"), TagGroup::EXIF::make);
    image[TagGroup::EXIF::make] = std::optional<QString>("Nikon");
    EXPECT_EQ(image.value(TagGroup::EXIF::make), QString("Nikon"));
    image.setValue(std::optional<QString>(), TagGroup::EXIF::make);
    EXPECT_FALSE(image.metadata().contains("EXIF:Make"));

    // No conversion between kinds.
    image.setValue("EXIF:ISO", FieldValue("100"));
    EXPECT_FALSE(image.value(TagGroup::EXIF::iso));
    EXPECT_EQ(image.anyValue(TagGroup::EXIF::iso), FieldValue("100"));
    image.setValue("EXIF:ISO", FieldValue(qint64(100)));
    EXPECT_EQ(std::optional<qint64>(image[TagGroup::EXIF::iso]), 100);
    image.setValue("EXIF:ISO", FieldValue());
    EXPECT_FALSE(image.metadata().contains("EXIF:ISO"));

    image.setValue("XMP:Subject", FieldValue(QStringList{"a", "b"}));
    EXPECT_EQ(image.value(TagGroup::XMP::subject), (QStringList{"a", "b"}));
}

TEST(ExifImage, Strings)
{
    ExifImage image(Metadata{{"IPTC:Keywords", FieldValue("Alps, Snow,Ice")},
                             {"XMP:Subject", FieldValue(QStringList{"x", "y"})},
                             {"XMP:Scene", FieldValue(qint64(4))}});
    EXPECT_EQ(image.strings(TagGroup::IPTC::keywords), (QStringList{"Alps", "Snow,Ice"}));
    EXPECT_EQ(image.strings(TagGroup::XMP::subject), (QStringList{"x", "y"}));
    EXPECT_TRUE(image.strings(TagGroup::XMP::scene).isEmpty());
    EXPECT_TRUE(image.strings(TagGroup::XMP::creator).isEmpty());
}

TEST(ExifImage, DatesInTheExportFormAndBack)
{
    const struct
    {
        QDateTime date;
        const char *text;
    } cases[] = {
        {local(2021, 3, 5, 14, 7, 9), "2021:03:05 14:07:09"},
        {local(2024, 12, 31, 23, 59, 59), "2024:12:31 23:59:59"},
        {local(812, 1, 2, 0, 0, 0), "0812:01:02 00:00:00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ExifImage image(Metadata{{"EXIF:CreateDate", FieldValue(c.date)}});
        EXPECT_EQ(image.exportDictionary().value("EXIF:CreateDate"), FieldValue(c.text));
        // The record is not changed by exporting it.
        EXPECT_EQ(image.metadata().value("EXIF:CreateDate"), FieldValue(c.date));

        ExifImage read(Metadata{{"EXIF:CreateDate", FieldValue(c.text)}});
        EXPECT_EQ(read.date(TagGroup::EXIF::createDate), c.date);
    }
    // The user's locale has no say: no Buddhist years, no Arabic-Indic digits.
    for (const char *name : {"th_TH", "ar_EG", "fa_IR"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        EXPECT_EQ(ExifImage::formatDate(cases[0].date), QStringLiteral("2021:03:05 14:07:09"));
    }
    QLocale::setDefault(QLocale::c());
    // A date given in another zone is written as local time.
    const QDateTime utc(QDate(2021, 3, 5), QTime(14, 7, 9), Qt::UTC);
    EXPECT_EQ(ExifImage::formatDate(utc), ExifImage::formatDate(utc.toLocalTime()));

    for (const char *bad : {"5.3.2021", "2021:13:05 14:07:09", "2021:03:05T14:07:09",
                            "2021:03:05 14:07:09 ", "٢٠٢١:03:05 14:07:09", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ExifImage::parseDate(QString::fromUtf8(bad)));
    }
    EXPECT_FALSE(ExifImage(Metadata{{"EXIF:CreateDate", FieldValue(qint64(1))}})
                     .date(TagGroup::EXIF::createDate));
}

TEST(ExifImage, ExportLeavesOtherValuesAlone)
{
    const FieldValue list(FieldValue::List{FieldValue(QUrl::fromLocalFile("/x")), FieldValue(1.5)});
    ExifImage image(Metadata{{"XMP:Title", FieldValue("T")},
                             {"XMP:Rating", FieldValue(qint64(3))},
                             {"XMP:Subject", list},
                             {"File:Directory", FieldValue(QUrl::fromLocalFile("/a b/%c"))}});
    const Metadata out = image.exportDictionary();
    EXPECT_EQ(out.value("XMP:Title"), FieldValue("T"));
    EXPECT_EQ(out.value("XMP:Rating"), FieldValue(qint64(3)));
    EXPECT_EQ(out.value("XMP:Subject"), list); // nested URLs are not converted
    EXPECT_EQ(out.value("File:Directory"), FieldValue("/a b/%c"));
}
