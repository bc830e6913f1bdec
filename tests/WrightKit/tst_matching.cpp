#include "QXExtensions/regex.h"
#include "WrightKit/filenamedatasource.h"
#include "WrightKit/textutil.h"

#include "printers.h"

#include <QJsonValue>

#include <gtest/gtest.h>

#include <random>

using namespace WrightKit;
using Style = FileNameDataSource::MatchingStyle;

namespace {

QUrl file(const QString &path)
{
    return QUrl::fromLocalFile(
        path.startsWith(QLatin1Char('/')) ? path : QStringLiteral("/shoot/") + path);
}

const char *styleName(Style style)
{
    switch (style) {
    case Style::contains:
        return "contains";
    case Style::equals:
        return "equals";
    case Style::prefix:
        return "prefix";
    case Style::regex:
        return "regex";
    case Style::suffix:
        return "suffix";
    }
    return "?";
}

} // namespace

TEST(Matching, StylesTable)
{
    struct Case
    {
        Style style;
        QString image;
        QString key;
        bool expected;
    };
    const QString composed = QStringLiteral("Caf\u00e9");
    const QString decomposed = QStringLiteral("Cafe\u0301");
    const QList<Case> cases = {
        {Style::prefix, "A_010.jpg", "A_01", true},
        {Style::equals, "A_010.jpg", "A_01", false},
        {Style::equals, "A_010.jpg", "A_010", true},
        // Only the last extension goes.
        {Style::equals, "shot.take2.tif", "shot", false},
        {Style::prefix, "shot.take2.tif", "shot", true},
        {Style::equals, "shot.take2.tif", "shot.take2", true},
        {Style::suffix, "shot.take2.tif", "tif", false},
        {Style::equals, "README", "README", true},
        // Case matters everywhere.
        {Style::prefix, "A_01.jpg", "a_01", false},
        {Style::equals, "A_01.jpg", "a_01", false},
        {Style::contains, "A_01.jpg", "a_01", false},
        {Style::suffix, "A_01.jpg", "a_01", false},
        {Style::regex, "A_01.jpg", "a_01", false},
        {Style::contains, "X_A_01_Y.jpg", "A_01", true},
        {Style::contains, "X_A_0_Y.jpg", "A_01", false},
        {Style::suffix, "IMG_A_01.jpg", "A_01", true},
        {Style::suffix, "A_01_IMG.jpg", "A_01", false},
        {Style::prefix, "A_0.jpg", "A_01", false},
        // No trimming.
        {Style::equals, "A_01.jpg", "A_01 ", false},
        // Only the file name takes part, never its folder.
        {Style::contains, "/A_01/IMG_1.jpg", "A_01", false},
        {Style::regex, "/A_01/IMG_1.jpg", "A_01", false},
        // Regular expressions: unanchored, ICU syntax; bad or runaway patterns match nothing.
        {Style::regex, "A_01.jpg", "^A_\\d+$", true},
        {Style::regex, "A_01.jpg", "_0", true},
        {Style::regex, "A_01.jpg", "^_0", false},
        {Style::regex, "A_01.jpg", "(", false},
        {Style::regex, "A_01.jpg", "[", false},
        {Style::regex, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!.jpg",
         "^(a+)+$", false},
        {Style::regex, "aaaa.jpg", "^(a+)+$", true},
        // The empty key.
        {Style::contains, "A_01.jpg", "", true},
        {Style::equals, "A_01.jpg", "", false},
        {Style::prefix, "A_01.jpg", "", true},
        {Style::regex, "A_01.jpg", "", true},
        {Style::suffix, "A_01.jpg", "", true},
        // Canonically equivalent texts are equal.
        {Style::equals, decomposed + ".jpg", composed, true},
        {Style::equals, composed + ".jpg", decomposed, true},
        {Style::prefix, decomposed + "_1.jpg", composed, true},
        {Style::contains, "x" + decomposed + "y.jpg", composed, true},
        {Style::suffix, "x" + composed + ".jpg", decomposed, true},
        {Style::regex, decomposed + ".jpg", "^" + composed + "$", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 image '%2' key '%3'")
                         .arg(styleName(c.style), c.image, c.key)
                         .toStdString());
        FileNameDataSource source({{c.key, {{"Caption", "x"}}}});
        source.setMatchingStyle(c.style);
        const QUrl image = file(c.image);
        EXPECT_EQ(source.matches(image, c.key), c.expected);
        EXPECT_EQ(!source.metadataForImage(image).isEmpty(), c.expected);
        EXPECT_EQ(source.imagesForKey(c.key, {image}).size(), c.expected ? 1 : 0);
        EXPECT_EQ(source.imagesByKey({image}).value(c.key).size(), c.expected ? 1 : 0);
    }
}

TEST(Matching, MergeKeepsFilledValuesMostSpecificRowFirst)
{
    const QUrl image = file("A_010.jpg");
    // An empty text never hides a filled one, whichever row it is in.
    for (bool emptyFirst : {true, false}) {
        SCOPED_TRACE(emptyFirst);
        FileNameDataSource source({
            {"A_01", {{"Caption", emptyFirst ? "" : "Sunset"}, {"Title", "T1"}}},
            {"A_010", {{"Caption", emptyFirst ? "Sunset" : ""}, {"Keywords", QStringList{"a"}}}},
            {"B_01", {{"Caption", "Other"}}},
        });
        const FieldDictionary merged = source.metadataForImage(image);
        EXPECT_EQ(merged.size(), 3);
        EXPECT_EQ(merged.value("Caption"), FieldValue("Sunset"));
        EXPECT_EQ(merged.value("Title"), FieldValue("T1"));
        EXPECT_EQ(merged.value("Keywords"), FieldValue(QStringList{"a"}));

        source.setMatchingStyle(Style::equals);
        EXPECT_EQ(source.metadataForImage(image).value("Caption"),
                  FieldValue(emptyFirst ? "Sunset" : ""));
    }

    // Of two filled values the most specific row's wins: the longer key under prefix, suffix
    // and contains, then the key that sorts first; equals and regex keep the key order.
    const struct
    {
        Style style;
        const char *image;
        const char *first, *second; // keys; each row's caption is its key
        const char *caption;
    } order[] = {
        {Style::prefix, "A_010.jpg", "A_01", "A_010", "A_010"},
        {Style::prefix, "A_010.jpg", "A_010", "A_01", "A_010"},
        {Style::suffix, "X_010.jpg", "10", "010", "010"},
        {Style::contains, "xA_010y.jpg", "A_0", "A_010", "A_010"},
        {Style::contains, "AB_x.jpg", "B_", "AB", "AB"},
        {Style::regex, "A_010.jpg", "A_01", "A_0", "A_0"},
    };
    for (const auto &c : order) {
        SCOPED_TRACE(std::string(c.image) + " " + c.first + " " + c.second);
        FileNameDataSource source(
            {{c.first, {{"Caption", c.first}}}, {c.second, {{"Caption", c.second}}}});
        source.setMatchingStyle(c.style);
        EXPECT_EQ(source.metadataForImage(file(c.image)).value("Caption"), FieldValue(c.caption));
    }

    // Numbers, truth values and "no value" count as filled; empty lists and objects do not.
    FileNameDataSource kinds({
        {"A_01",
         {{"Count", 0},
          {"Flag", false},
          {"List", FieldValue::List()},
          {"Object", QJsonObject()},
          {"Null", FieldValue()}}},
        {"A_0",
         {{"Count", 5},
          {"Flag", true},
          {"List", "filled"},
          {"Object", "filled"},
          {"Null", "filled"}}},
    });
    const FieldDictionary merged = kinds.metadataForImage(image);
    EXPECT_EQ(merged.value("Count"), FieldValue(0));
    EXPECT_EQ(merged.value("Flag"), FieldValue(false));
    EXPECT_EQ(merged.value("List"), FieldValue("filled"));
    EXPECT_EQ(merged.value("Object"), FieldValue("filled"));
    EXPECT_TRUE(merged.value("Null").isNone());
    EXPECT_TRUE(merged.contains("Null"));

    EXPECT_TRUE(kinds.metadataForImage(file("B.jpg")).isEmpty());
}

TEST(Matching, KeysAndImagesByKey)
{
    FileNameDataSource source({{"b", {{"x", 1}}}, {"B", {{"y", 1}}}, {"a", {}}, {"", {}}});
    EXPECT_EQ(source.rowKeys(), (QStringList{"", "B", "a", "b"}));
    EXPECT_EQ(source.fieldNames(), (QStringList{"x", "y"}));

    const QHash<QString, QList<QUrl>> none = source.imagesByKey({});
    EXPECT_EQ(none.size(), 4);
    for (const QList<QUrl> &images : none)
        EXPECT_TRUE(images.isEmpty());

    // An image matching several keys is listed under each, in list order.
    const QList<QUrl> images = {file("b2.jpg"), file("a.jpg"), file("bb.jpg"), file("c.jpg")};
    const QHash<QString, QList<QUrl>> byKey = source.imagesByKey(images);
    EXPECT_EQ(byKey.value("b"), (QList<QUrl>{images[0], images[2]}));
    EXPECT_EQ(byKey.value("a"), (QList<QUrl>{images[1]}));
    EXPECT_TRUE(byKey.value("B").isEmpty());
    EXPECT_EQ(byKey.value(""), images);
    EXPECT_EQ(source.imagesForKey("b", images), (QList<QUrl>{images[0], images[2]}));
    EXPECT_EQ(source.imagesForKey("zz", images), QList<QUrl>());

    // Supplementary characters sort after every character of the basic plane.
    FileNameDataSource planes({{QStringLiteral("\U0001F600"), {}}, {QStringLiteral("\uFF21"), {}}});
    EXPECT_EQ(planes.rowKeys(),
              (QStringList{QStringLiteral("\uFF21"), QStringLiteral("\U0001F600")}));

    EXPECT_TRUE(FileNameDataSource().rowKeys().isEmpty());
    EXPECT_TRUE(FileNameDataSource().fieldNames().isEmpty());
}

TEST(Matching, IndexFollowsRowsAndStyle)
{
    FileNameDataSource source({{"A_01", {{"Caption", "one"}}}});
    const QUrl image = file("A_01_2.jpg");
    EXPECT_EQ(source.metadataForImage(image).value("Caption"), FieldValue("one"));
    source.setMatchingStyle(Style::equals);
    EXPECT_TRUE(source.metadataForImage(image).isEmpty());
    source.setMatchingStyle(Style::regex);
    EXPECT_EQ(source.metadataForImage(image).value("Caption"), FieldValue("one"));
    source.setMetadata({{"A_01_2", {{"Caption", "two"}}}, {"^B", {{"Caption", "three"}}}});
    EXPECT_EQ(source.metadataForImage(image).value("Caption"), FieldValue("two"));
    EXPECT_EQ(source.rowKeys(), (QStringList{"A_01_2", "^B"}));
}

TEST(Matching, StyleRawValuesAndJson)
{
    EXPECT_EQ(
        FileNameDataSource::allMatchingStyles(),
        (QList<Style>{Style::contains, Style::equals, Style::prefix, Style::regex, Style::suffix}));
    for (Style style : FileNameDataSource::allMatchingStyles()) {
        const QJsonValue json = FileNameDataSource::encodeMatchingStyle(style);
        EXPECT_EQ(json, QJsonValue(int(style)));
        EXPECT_EQ(FileNameDataSource::decodeMatchingStyle(json), style);
    }
    EXPECT_EQ(FileNameDataSource().matchingStyle(), Style::prefix);
    EXPECT_EQ(FileNameDataSource::decodeMatchingStyle(QJsonValue(2.0)), Style::prefix);
    for (const QJsonValue &bad : {QJsonValue(5), QJsonValue(-1), QJsonValue(2.5), QJsonValue("2"),
                                  QJsonValue(), QJsonValue(true)})
        EXPECT_FALSE(FileNameDataSource::decodeMatchingStyle(bad).has_value());
    EXPECT_FALSE(FileNameDataSource::matchingStyleFromRawValue(5).has_value());
}

// The lookups must give exactly what testing every image against every row gives.
TEST(Matching, IndexAgreesWithBruteForce)
{
    std::mt19937 random(20261219);
    const QList<QString> letters = {
        "a", "b", "_", "1", QStringLiteral("\u00e9"), QStringLiteral("e\u0301")};
    auto text = [&](int maxLength) {
        QString s;
        const int length = std::uniform_int_distribution<int>(0, maxLength)(random);
        for (int i = 0; i < length; ++i)
            s += letters[std::uniform_int_distribution<int>(0, int(letters.size()) - 1)(random)];
        return s;
    };
    const QList<QString> regexPieces = {"a", "b", ".", "^", "$", "a*", "(b|_)", "\\d", "[ab]"};

    for (int round = 0; round < 40; ++round) {
        for (Style style : FileNameDataSource::allMatchingStyles()) {
            SCOPED_TRACE(
                QStringLiteral("round %1 %2").arg(round).arg(styleName(style)).toStdString());
            RowDictionary rows;
            const int rowCount = std::uniform_int_distribution<int>(0, 25)(random);
            for (int i = 0; i < rowCount; ++i) {
                QString key;
                if (style == Style::regex) {
                    const int pieces = std::uniform_int_distribution<int>(0, 3)(random);
                    for (int p = 0; p < pieces; ++p)
                        key += regexPieces[std::uniform_int_distribution<int>(
                            0, int(regexPieces.size()) - 1)(random)];
                } else {
                    key = text(3);
                }
                const char *values[] = {"", "x", "y"};
                rows.insert(key, {{"Key", key},
                                  {"F", values[std::uniform_int_distribution<int>(0, 2)(random)]}});
            }
            QList<QUrl> images;
            const int imageCount = std::uniform_int_distribution<int>(0, 20)(random);
            for (int i = 0; i < imageCount; ++i)
                images.append(file(text(6) + ".jpg"));

            FileNameDataSource source(rows);
            source.setMatchingStyle(style);
            const QStringList keys = source.rowKeys();

            auto bruteMatches = [&](const QUrl &image, const QString &key) {
                const QString name = nfc(removingLastExtension(lastPathComponent(image)));
                const QString k = nfc(key);
                switch (style) {
                case Style::contains:
                    return name.contains(k);
                case Style::equals:
                    return name == k;
                case Style::prefix:
                    return name.startsWith(k);
                case Style::suffix:
                    return name.endsWith(k);
                case Style::regex:
                    return QXExtensions::regexMatch(name, k);
                }
                return false;
            };

            const QHash<QString, QList<QUrl>> byKey = source.imagesByKey(images);
            ASSERT_EQ(byKey.size(), keys.size());
            for (const QString &key : keys) {
                QList<QUrl> expected;
                for (const QUrl &image : images) {
                    if (bruteMatches(image, key))
                        expected.append(image);
                }
                ASSERT_EQ(byKey.value(key), expected) << key.toStdString();
                ASSERT_EQ(source.imagesForKey(key, images), expected) << key.toStdString();
            }
            for (const QUrl &image : images) {
                FieldDictionary expected;
                QStringList matched;
                for (const QString &key : keys) {
                    if (bruteMatches(image, key))
                        matched.append(key);
                }
                if (style != Style::equals && style != Style::regex) {
                    std::stable_sort(matched.begin(), matched.end(),
                                     [](const QString &a, const QString &b) {
                                         return nfc(a).size() > nfc(b).size();
                                     });
                }
                for (const QString &key : matched) {
                    const FieldDictionary row = rows.value(key);
                    for (auto it = row.cbegin(); it != row.cend(); ++it) {
                        if (!expected.contains(it.key()) ||
                            expected.value(it.key()).text().isEmpty())
                            expected.insert(it.key(), it.value());
                    }
                }
                ASSERT_EQ(source.metadataForImage(image), expected)
                    << image.toString().toStdString();
            }
        }
    }
}
