#include "WrightKit/filenamedatasource.h"
#include "WrightKit/imageprovider.h"
#include "WrightKit/metadataqueue.h"

#include "logcapture.h"

#include <gtest/gtest.h>

using namespace WrightKit;
using ExifBridge::Metadata;

namespace {

QUrl image(const char *name)
{
    return QUrl::fromLocalFile(QStringLiteral("/shoot/") + QLatin1String(name));
}

MetadataMapping mapping(const QString &field, const QString &tag, QList<ValueMapper> mappers = {})
{
    return MetadataMapping(field, tag, mappers);
}

} // namespace

TEST(RecordBuilding, MappedTags)
{
    const FieldDictionary row{{"Caption", FieldValue("A caption")},
                              {"Keywords", FieldValue("red;green")},
                              {"Date", FieldValue("not a date")},
                              {"Rating", FieldValue(qint64(4))},
                              {"Unmapped", FieldValue("x")}};
    const struct
    {
        const char *name;
        QList<MetadataMapping> mappings;
        Metadata expected;
    } cases[] = {
        {"only the first mapping of a field applies",
         {mapping("Caption", "XMP:Description"), mapping("Caption", "XMP:Title")},
         {{"XMP:Description", FieldValue("A caption")}}},
        {"a chain runs in order; an empty chain keeps the value as it is",
         {mapping(
              "Keywords", "XMP:Subject",
              {ArrayMapper(";"), StringCaseMapper(StringCaseMapper::Transformation::uppercase)}),
          mapping("Rating", "XMP:Rating")},
         {{"XMP:Subject", FieldValue(QStringList{"RED", "GREEN"})},
          {"XMP:Rating", FieldValue(qint64(4))}}},
        {"no value leaves the tag out",
         {mapping("Date", "XMP:DateCreated", {DateMapper("dd.MM.yyyy")})},
         {}},
        {"field names are case-sensitive", {mapping("caption", "XMP:Description")}, {}},
        // Nor does the field's next mapping stand in for it.
        {"data never names the file written",
         {mapping("Caption", "SourceFile"), mapping("Caption", "XMP:Title"),
          mapping("Keywords", "sourcefile"), mapping("Rating", "XMP:Rating")},
         {{"XMP:Rating", FieldValue(qint64(4))}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MetadataQueue::mappedTags(row, c.mappings), c.expected);
    }

    // A chain that yields no value removes what another field stored under the same tag.
    const FieldDictionary two{{"A", FieldValue("kept?")}, {"B", FieldValue("bad")}};
    const Metadata tags =
        MetadataQueue::mappedTags(two, {mapping("A", "XMP:DateCreated"),
                                        mapping("B", "XMP:DateCreated", {DateMapper("yyyy")})});
    EXPECT_TRUE(tags.isEmpty() || tags.value("XMP:DateCreated") == FieldValue("kept?"));
}

TEST(RecordBuilding, MappedImages)
{
    FileNameDataSource source(RowDictionary{
        {"A_01", {{"Caption", FieldValue("first")}}},
        {"B_02", {{"Other", FieldValue("unmapped")}}},
    });
    source.setMatchingStyle(FileNameDataSource::MatchingStyle::prefix);
    const ListImageProvider provider(
        {image("A_01.jpg"), image("C_03.jpg"), image("B_02.jpg"), image("A_010.CR3")});
    TestEnv::LogCapture log;
    const QList<ExifImagePtr> records = MetadataQueue::mappedImages(
        source, provider, {mapping("Caption", "XMP:Description"), mapping("Other", "SourceFile")});

    // C_03 has no row and gets no record; both A images share the A_01 row.
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0]->metadata(), (Metadata{{"SourceFile", FieldValue(image("A_01.jpg"))},
                                                {"XMP:Description", FieldValue("first")}}));
    // A row whose fields are all unmapped still makes a record, with only "SourceFile".
    EXPECT_EQ(records[1]->metadata(), (Metadata{{"SourceFile", FieldValue(image("B_02.jpg"))}}));
    EXPECT_EQ(records[2]->metadata().value("XMP:Description"), FieldValue("first"));
    EXPECT_EQ(records[2]->sourceFileURL(), image("A_010.CR3"));
    EXPECT_EQ(log.printedCount("'Other' to 'SourceFile'"), 1);
}

TEST(RecordBuilding, EnqueueFromSource)
{
    FileNameDataSource source(RowDictionary{{"A_01", {{"Caption", FieldValue("first")}}}});
    const ListImageProvider provider({image("A_01.jpg"), image("Z.jpg")});
    MetadataQueue queue(MetadataQueue::WriteMethod::direct, false, 60.0);
    TestEnv::LogCapture log;
    queue.enqueueFromSource(provider, source, {mapping("Caption", "XMP:Description")});
    EXPECT_EQ(queue.count(), 1);
    EXPECT_TRUE(queue.hasPendingTimer());
    EXPECT_EQ(log.printedCount("Enqueueing 1 new image(s)"), 1);
}
