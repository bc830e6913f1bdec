#include "CaptureOne/captureonedescriptors.h"
#include "CaptureOne/captureonerecords.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace CaptureOne;
using Platform::AppleEventDescriptor;
using Kind = CaptureOneCollection::Kind;

namespace {
AppleEventDescriptor list(const QList<AppleEventDescriptor> &items)
{
    return listDescriptor(items);
}
AppleEventDescriptor text(const char *t)
{
    return AppleEventDescriptor::text(QString::fromUtf8(t));
}
} // namespace

TEST(Readers, CaptureNaming)
{
    EXPECT_EQ(
        captureNamingFromDescriptor(list({text("F"), text("N"), AppleEventDescriptor::integer(1)})),
        (CaptureNaming{"F", "N"}));
    EXPECT_FALSE(captureNamingFromDescriptor(list({text("F")})));
    EXPECT_FALSE(captureNamingFromDescriptor(list({text("F"), missingValueDescriptor()})));
    EXPECT_FALSE(captureNamingFromDescriptor(text("F")));
}

TEST(Readers, CollectionInformation)
{
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/Shoot/Capture/"));
    const auto full = collectionInformationFromDescriptor(
        list({text("Look"), text("CCfv"), AppleEventDescriptor::fileUrl(folder), text("r"),
              AppleEventDescriptor::integer(7)}));
    EXPECT_EQ(full, (CaptureOneCollection::Information{"Look", Kind::favorite, 7,
                                                       QStringLiteral("r"), folder}));

    // Items 3 and 4 of another type: no folder and no rules, still a record.
    const auto bare = collectionInformationFromDescriptor(
        list({text("Look"), text("CCsm"), text("/not/a/url"), AppleEventDescriptor::integer(1),
              AppleEventDescriptor::integer(0)}));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->kind, Kind::smartAlbum);
    EXPECT_FALSE(bare->folder);
    EXPECT_FALSE(bare->rules);

    EXPECT_FALSE(collectionInformationFromDescriptor(
        list({text("Look"), text("CCfv"), missingValueDescriptor(), text("r")})));
    EXPECT_FALSE(collectionInformationFromDescriptor(
        list({text("Look"), text("ccfv"), missingValueDescriptor(), text("r"),
              AppleEventDescriptor::integer(7)})));
}

TEST(Descriptors, ListsKeepOrderAndEmptyIsAList)
{
    const AppleEventDescriptor empty = textListDescriptor({});
    EXPECT_EQ(empty.descriptorType(), Platform::DescriptorType::list);
    EXPECT_EQ(empty.numberOfItems(), 0);
    EXPECT_NE(empty, missingValueDescriptor());
    EXPECT_EQ(missingValueDescriptor().descriptorType(), Platform::DescriptorType::type);
    EXPECT_EQ(missingValueDescriptor().typeCodeValue(), Platform::fourCharCode("msng"));

    const QList<QUrl> urls = {QUrl::fromLocalFile(QStringLiteral("/a b/ü.IIQ")),
                              QUrl::fromLocalFile(QStringLiteral("/c.tif"))};
    const AppleEventDescriptor paths = pathListDescriptor(urls);
    ASSERT_EQ(paths.numberOfItems(), 2);
    EXPECT_EQ(paths.descriptorAtIndex(1)->stringValue(), QStringLiteral("/a b/ü.IIQ"));
    EXPECT_EQ(paths.descriptorAtIndex(2)->stringValue(), QStringLiteral("/c.tif"));
    const AppleEventDescriptor files = fileURLListDescriptor(urls);
    EXPECT_EQ(files.descriptorAtIndex(1)->fileURLValue(), urls[0]);

    EXPECT_EQ(distinctElements(QList<int>{3, 1, 3}).size(), 2);
}

TEST(Records, KindCodes)
{
    const std::pair<Kind, const char *> codes[] = {
        {Kind::album, "CCal"}, {Kind::catalogFolder, "CCff"}, {Kind::favorite, "CCfv"},
        {Kind::group, "CCgp"}, {Kind::project, "CCpj"},       {Kind::smartAlbum, "CCsm"}};
    for (const auto &[kind, code] : codes) {
        EXPECT_EQ(kind.rawValue(), QLatin1String(code));
        EXPECT_EQ(Kind::fromRawValue(QLatin1String(code)), kind);
    }
    EXPECT_FALSE(Kind::fromRawValue(QStringLiteral("CCAL")));
}

TEST(Records, JsonKeysAndRoundTrips)
{
    const CaptureOneCollection::Information bare{"Look", Kind::album, 3, std::nullopt,
                                                 std::nullopt};
    EXPECT_EQ(QJsonDocument(bare.toJson()).toJson(QJsonDocument::Compact),
              QByteArray(R"({"collectionName":"Look","kind":"CCal","variantCount":3})"));
    const CaptureOneCollection::Information full{"Look", Kind::project, 3, QStringLiteral("r"),
                                                 QUrl::fromLocalFile(QStringLiteral("/Shoot 1/"))};
    EXPECT_EQ(full.toJson().value(QStringLiteral("folder")).toString(),
              QStringLiteral("file:///Shoot%201/"));
    EXPECT_EQ(CaptureOneCollection::Information::fromJson(full.toJson()), full);
    EXPECT_EQ(CaptureOneCollection::Information::fromJson(bare.toJson()), bare);

    QJsonObject badKind = bare.toJson();
    badKind[QStringLiteral("kind")] = QStringLiteral("CCzz");
    EXPECT_FALSE(CaptureOneCollection::Information::fromJson(badKind));
    QJsonObject noCount = bare.toJson();
    noCount.remove(QStringLiteral("variantCount"));
    EXPECT_FALSE(CaptureOneCollection::Information::fromJson(noCount));
    // A count is a whole number within 64 bits; a larger one is refused, never read as 0.
    for (const double count : {1.5, 1e30}) {
        QJsonObject badCount = bare.toJson();
        badCount[QStringLiteral("variantCount")] = count;
        EXPECT_FALSE(CaptureOneCollection::Information::fromJson(badCount)) << count;
    }

    const CaptureOneValidation::Result result{"All", {{"Look1", 2}, {"Look2", 0}}};
    EXPECT_EQ(QJsonDocument(result.toJson()).toJson(QJsonDocument::Compact),
              QByteArray(R"({"comparitorCollection":"All","result":{"Look1":2,"Look2":0}})"));
    EXPECT_EQ(CaptureOneValidation::Result::fromJson(result.toJson()), result);
    const auto textCount = CaptureOneValidation::Result::fromJson(
        QJsonObject{{"comparitorCollection", "All"}, {"result", QJsonObject{{"Look1", "2"}}}});
    ASSERT_FALSE(textCount);
    EXPECT_EQ(textCount.error().kind(), DecodingError::Kind::TypeMismatch);
    EXPECT_EQ(textCount.error().codingPath(), (QStringList{"result", "Look1"}));

    const CaptureOneValidation::Request request{"All", {"a", "b"}, true};
    EXPECT_EQ(
        QJsonDocument(request.toJson()).toJson(QJsonDocument::Compact),
        QByteArray(
            R"({"collections":["a","b"],"comparitorCollection":"All","includeFavorites":true})"));
    EXPECT_EQ(CaptureOneValidation::Request::fromJson(request.toJson()), request);

    const CreateFavorites favorites{{"A"}, false};
    EXPECT_EQ(CreateFavorites::fromJson(favorites.toJson()), favorites);
    EXPECT_FALSE(
        CreateFavorites::fromJson(QJsonObject{{"dirNames", QJsonArray{1}}, {"setCapture", true}}));

    const CaptureNaming::Request onlyName{std::nullopt, QStringLiteral("Job")};
    EXPECT_EQ(onlyName.toJson(), (QJsonObject{{"captureName", "Job"}}));
    EXPECT_EQ(CaptureNaming::Request::fromJson(onlyName.toJson()), onlyName);
    EXPECT_FALSE(CaptureNaming::fromJson(onlyName.toJson()));
    EXPECT_EQ(CaptureOneCollection::fromJson(CaptureOneCollection{"x"}.toJson()),
              CaptureOneCollection{"x"});
}
