#include "ExifBridge/exiftag.h"

#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

using namespace ExifBridge;

namespace {

struct Entry
{
    QString group;
    QString member;
    QString name;
    QString kind;
};

QList<Entry> vocabulary()
{
    QList<Entry> entries;
#define COLLECT(group, member, tagName, kind)                                                      \
    entries.append({QStringLiteral(#group), QStringLiteral(#member),                               \
                    TagGroup::group::member.name(), QStringLiteral(#kind)});
    SHOTWRIGHT_EXIF_TAGS(COLLECT)
#undef COLLECT
    return entries;
}

} // namespace

TEST(TagVocabulary, CountsPerGroupAndKind)
{
    const QList<Entry> entries = vocabulary();
    // 167 grouped tags plus SourceFile.
    EXPECT_EQ(entries.size() + 1, 168);

    QMap<QString, int> perGroup, perKind, perGroupKind;
    QSet<QString> names;
    for (const Entry &e : entries) {
        ++perGroup[e.group];
        ++perKind[e.kind];
        ++perGroupKind[e.group + QLatin1Char('/') + e.kind];
        EXPECT_TRUE(e.name.startsWith(e.group + QLatin1Char(':'))) << e.name.toStdString();
        EXPECT_FALSE(names.contains(e.name)) << e.name.toStdString();
        names.insert(e.name);
    }
    ++perKind[QStringLiteral("FileURL")]; // SourceFile

    const QMap<QString, int> groups{
        {"Composite", 13}, {"EXIF", 98}, {"File", 11}, {"IPTC", 5}, {"XMP", 40}};
    EXPECT_EQ(perGroup, groups);
    const QMap<QString, int> kinds{{"Text", 79}, {"Integer", 58}, {"Real", 15},
                                   {"Date", 7},  {"TextList", 7}, {"FileURL", 2}};
    EXPECT_EQ(perKind, kinds);
    const QMap<QString, int> groupKinds{
        {"Composite/Real", 8}, {"Composite/Text", 4}, {"Composite/Date", 1}, {"EXIF/Integer", 53},
        {"EXIF/Text", 35},     {"EXIF/Real", 7},      {"EXIF/Date", 3},      {"File/Text", 5},
        {"File/Date", 3},      {"File/Integer", 2},   {"File/FileURL", 1},   {"IPTC/Text", 4},
        {"IPTC/TextList", 1},  {"XMP/Text", 31},      {"XMP/TextList", 6},   {"XMP/Integer", 3}};
    EXPECT_EQ(perGroupKind, groupKinds);
}

TEST(TagVocabulary, TypesAndNamesThatLookOtherwise)
{
    // Value types fixed by the vocabulary even where the name suggests another.
    static_assert(std::is_same_v<decltype(TagGroup::EXIF::apertureValue)::ValueType, qint64>);
    static_assert(std::is_same_v<decltype(TagGroup::EXIF::xResolution)::ValueType, qint64>);
    static_assert(std::is_same_v<decltype(TagGroup::XMP::intellectualGenre)::ValueType, qint64>);
    static_assert(std::is_same_v<decltype(TagGroup::EXIF::exposureTime)::ValueType, double>);
    static_assert(std::is_same_v<decltype(TagGroup::EXIF::cameraSerialNumber)::ValueType, qint64>);
    static_assert(std::is_same_v<decltype(TagGroup::EXIF::lensSerialNumber)::ValueType, QString>);
    static_assert(std::is_same_v<decltype(TagGroup::IPTC::keywords)::ValueType, QStringList>);
    static_assert(std::is_same_v<decltype(TagGroup::File::directory)::ValueType, QUrl>);

    const struct
    {
        QString name;
        const char *expected;
    } cases[] = {
        {TagGroup::Composite::gpsLatitude.name(), "Composite:GPSLatitude"},
        {TagGroup::EXIF::gpsDOP.name(), "EXIF:GPSDOP"},
        {TagGroup::EXIF::tiffEPStandardID.name(), "EXIF:TIFF-EPStandardID"},
        {TagGroup::EXIF::yCbCrCoefficients.name(), "EXIF:YCbCrCoefficients"},
        {TagGroup::File::mimeType.name(), "File:MIMEType"},
        {TagGroup::IPTC::subLocation.name(), "IPTC:Sub-location"},
        {TagGroup::IPTC::countryPrimaryLocationName.name(), "IPTC:Country-PrimaryLocationName"},
        {TagGroup::XMP::parentMEID.name(), "XMP:ParentMEID"},
        {TagGroup::sourceFile.name(), "SourceFile"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.name.toStdString(), c.expected);
}

TEST(TagVocabulary, ReadableNames)
{
    const struct
    {
        QString readable;
        const char *expected;
    } cases[] = {
        {TagGroup::XMP::creatorWorkURL.readableName(), "Creator Work URL"},
        {TagGroup::EXIF::lensModel.readableName(), "Lens Model"},
        {TagGroup::EXIF::make.readableName(), "Make"},
        {TagGroup::XMP::parentMEID.readableName(), "Parent MEID"},
        {TagGroup::EXIF::iso.readableName(), "I SO"},
        {TagGroup::EXIF::xResolution.readableName(), "X Resolution"},
        {TagGroup::EXIF::yCbCrCoefficients.readableName(), "Y Cb Cr Coefficients"},
        {TagGroup::Composite::gpsLatitude.readableName(), "G PSLatitude"},
        {TagGroup::IPTC::provinceState.readableName(), "Province- State"},
        {TagGroup::sourceFile.readableName(), "SourceFile"},
        {readableName(QStringLiteral("XMP:XMP-dc:Title")), "XMP:XMP-dc:Title"},
        {readableName(QStringLiteral("XMP:")), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.readable.toStdString(), c.expected);
}

TEST(TagVocabulary, CamelCaseToWords)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        {"", ""},
        {"A", "A"},
        {"AB", "A B"},
        {"ABC", "A BC"},
        {"aB", "a B"},
        {"camelCaseText", "camel Case Text"},
        {"ÄpfelÖl", "Äpfel Öl"},
        {"e\u0301Be\u0301", "e\u0301 Be\u0301"}, // a combining mark stays with its letter
        {"\U0001F600X", "\U0001F600 X"},         // a scalar outside the BMP counts as one
    };
    for (const auto &c : cases)
        EXPECT_EQ(camelCaseToWords(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
}

TEST(TagVocabulary, BoxesAndIdentity)
{
    const MetadataValueBox box = TagGroup::XMP::rating.box(5);
    EXPECT_EQ(box.tag, QStringLiteral("XMP:Rating"));
    EXPECT_EQ(box.value, FieldValue(qint64(5)));

    ExifTagValue<QStringList> pair(TagGroup::XMP::subject, {"a"});
    pair.value().append("b");
    EXPECT_EQ(&pair.tag(), &TagGroup::XMP::subject);
    EXPECT_EQ(pair.box().value, FieldValue(QStringList{"a", "b"}));
}
