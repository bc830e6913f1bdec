#include "WrightKit/ValueMapperChain/valuemapperchain.h"
#include "WrightKit/metadatamapping.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace WrightKit;

namespace {

QJsonObject parse(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return doc.object();
}

QList<ValueMapper> oneOfEach()
{
    return {
        ArrayMapper("|"),
        StringMapper(),
        StringCaseMapper(StringCaseMapper::Transformation::lowercase),
        StringReplacementMapper("a(b)", "$1", true),
        BooleanMapper(),
        BooleanValueMapper("Yes", "No"),
        DateMapper("yyyy-MM-dd HH:mm"),
        DateComparisonMapper(DateComparisonType::isInTheNext, -9, DateComparisonComponent::month),
    };
}

} // namespace

TEST(MapperChain, EmptyChain)
{
    const ValueMapperChain chain;
    EXPECT_EQ(chain.toJson(), parse(R"({"mappers": []})"));
    const auto back = ValueMapperChain::fromJson(chain.toJson());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->count(), 0);
    EXPECT_EQ(back->applied(FieldValue(qint64(5))), FieldValue(qint64(5)));
}

TEST(MapperChain, RoundTripOfEveryKindThroughText)
{
    const ValueMapperChain chain(oneOfEach());
    const QByteArray text = QJsonDocument(chain.toJson()).toJson();
    const auto back = ValueMapperChain::fromJson(QJsonDocument::fromJson(text).object());
    ASSERT_TRUE(back.has_value()) << back.error().failureReason().toStdString();
    ASSERT_EQ(back->count(), 8);
    EXPECT_EQ(*back, chain);
    for (qsizetype i = 0; i < 8; ++i)
        EXPECT_EQ(back->mappers().at(i).kind(), ValueMapper::allKinds().at(i));
    // The decoded regex mapper compiled its own pattern.
    EXPECT_EQ(back->mappers().at(3).map(FieldValue("xab")), FieldValue("xb"));
}

TEST(MapperChain, GoldenDecode)
{
    const auto chain = ValueMapperChain::fromJson(parse(
        R"({"mappers": [{"attributes": {"delimiter": ", "}, "type": "array"},
                        {"attributes": {"transformation": "uppercase"}, "type": "stringCase"}]})"));
    ASSERT_TRUE(chain.has_value());
    EXPECT_EQ(chain->mappers(),
              (QList<ValueMapper>{ArrayMapper(", "),
                                  StringCaseMapper(StringCaseMapper::Transformation::uppercase)}));
    EXPECT_EQ(chain->applied(FieldValue("a, b")), FieldValue(QStringList{"A", "B"}));

    const auto window = ValueMapperChain::fromJson(parse(
        R"({"mappers": [{"type": "dateComparison", "extra": 1, "attributes":
            {"comparison": {"type": "isInTheLast", "interval": 3, "unit": "day"}}},
            {"type": "stringReplacement", "attributes":
            {"target": ".", "replacement": "-", "isRegex": false, "other": null}}]})"));
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->mappers(),
              (QList<ValueMapper>{DateComparisonMapper(DateComparisonType::isInTheLast, 3,
                                                       DateComparisonComponent::day),
                                  StringReplacementMapper(".", "-", false)}));
}

TEST(MapperChain, EncodedAttributes)
{
    const struct
    {
        ValueMapper mapper;
        const char *json;
    } cases[] = {
        {StringMapper(), R"({"attributes": {}, "type": "string"})"},
        {ArrayMapper(", "), R"({"attributes": {"delimiter": ", "}, "type": "array"})"},
        {StringCaseMapper(StringCaseMapper::Transformation::lowercase),
         R"({"attributes": {"transformation": "lowercase"}, "type": "stringCase"})"},
        {StringReplacementMapper("t", "r", true),
         R"({"attributes": {"target": "t", "replacement": "r", "isRegex": true},
             "type": "stringReplacement"})"},
        {BooleanMapper(), R"({"attributes": {}, "type": "boolean"})"},
        {BooleanValueMapper("Y", "N"),
         R"({"attributes": {"trueValue": "Y", "falseValue": "N"}, "type": "booleanValue"})"},
        {DateMapper("yyyy"), R"({"attributes": {"format": "yyyy"}, "type": "date"})"},
        {DateComparisonMapper(DateComparisonType::isInTheLast, 3, DateComparisonComponent::day),
         R"({"attributes": {"comparison": {"type": "isInTheLast", "interval": 3, "unit": "day"}},
             "type": "dateComparison"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(c.mapper.toJson(), parse(c.json));
    }
}

TEST(MapperChain, AttributesNotExaminedForFieldlessKinds)
{
    for (const char *json : {R"({"mappers": [{"attributes": 5, "type": "string"}]})",
                             R"({"mappers": [{"attributes": null, "type": "boolean"}]})",
                             R"({"mappers": [{"attributes": [1], "type": "string"}]})"}) {
        SCOPED_TRACE(json);
        EXPECT_TRUE(ValueMapperChain::fromJson(parse(json)).has_value());
    }
}

TEST(MapperChain, MalformedChains)
{
    using Kind = Platform::DecodingError::Kind;
    const struct
    {
        const char *json;
        Kind kind;
        const char *path;
        const char *debug; // empty: not checked
    } cases[] = {
        {R"({})", Kind::KeyNotFound, "", ""},
        {R"({"mappers": {}})", Kind::TypeMismatch, "mappers", ""},
        {R"({"mappers": [5]})", Kind::TypeMismatch, "mappers.Index 0", ""},
        {R"({"mappers": [{"attributes": {}, "type": "Array"}]})", Kind::DataCorrupted,
         "mappers.Index 0.type", "Unknown type"},
        {R"({"mappers": [{"attributes": {}, "type": "string"},
                         {"attributes": {}, "type": "regex"}]})",
         Kind::DataCorrupted, "mappers.Index 1.type", "Unknown type"},
        {R"({"mappers": [{"attributes": {}}]})", Kind::KeyNotFound, "mappers.Index 0", ""},
        {R"({"mappers": [{"attributes": {}, "type": 3}]})", Kind::TypeMismatch,
         "mappers.Index 0.type", ""},
        {R"({"mappers": [{"type": "string"}]})", Kind::KeyNotFound, "mappers.Index 0", ""},
        {R"({"mappers": [{"type": "boolean"}]})", Kind::KeyNotFound, "mappers.Index 0", ""},
        {R"({"mappers": [{"attributes": {}, "type": "array"}]})", Kind::KeyNotFound,
         "mappers.Index 0.attributes", ""},
        {R"({"mappers": [{"attributes": {"delimiter": 1}, "type": "array"}]})", Kind::TypeMismatch,
         "mappers.Index 0.attributes.delimiter", ""},
        {R"({"mappers": [{"attributes": "x", "type": "array"}]})", Kind::TypeMismatch,
         "mappers.Index 0.attributes", ""},
        {R"({"mappers": [{"attributes": {"transformation": "Lowercase"}, "type": "stringCase"}]})",
         Kind::DataCorrupted, "mappers.Index 0.attributes.transformation", ""},
        {R"({"mappers": [{"attributes": {"target": "a", "replacement": "b"},
                          "type": "stringReplacement"}]})",
         Kind::KeyNotFound, "mappers.Index 0.attributes", ""},
        {R"({"mappers": [{"attributes": {"target": "a", "replacement": "b", "isRegex": "no"},
                          "type": "stringReplacement"}]})",
         Kind::TypeMismatch, "mappers.Index 0.attributes.isRegex", ""},
        {R"({"mappers": [{"attributes": {"trueValue": "Y"}, "type": "booleanValue"}]})",
         Kind::KeyNotFound, "mappers.Index 0.attributes", ""},
        {R"({"mappers": [{"attributes": {"format": null}, "type": "date"}]})", Kind::ValueNotFound,
         "mappers.Index 0.attributes.format", ""},
        {R"({"mappers": [{"attributes": {}, "type": "dateComparison"}]})", Kind::KeyNotFound,
         "mappers.Index 0.attributes", ""},
        {R"({"mappers": [{"attributes": {"comparison": {"type": "isInTheLast", "unit": "day"}},
                          "type": "dateComparison"}]})",
         Kind::KeyNotFound, "mappers.Index 0.attributes.comparison", ""},
        {R"({"mappers": [{"attributes": {"comparison": {"type": "isInTheLast", "interval": 1.5,
                          "unit": "day"}}, "type": "dateComparison"}]})",
         Kind::TypeMismatch, "mappers.Index 0.attributes.comparison.interval", ""},
        {R"({"mappers": [{"attributes": {"comparison": {"type": "isInTheLast", "interval": "3",
                          "unit": "day"}}, "type": "dateComparison"}]})",
         Kind::TypeMismatch, "mappers.Index 0.attributes.comparison.interval", ""},
        {R"({"mappers": [{"attributes": {"comparison": {"type": "isInThePast", "interval": 3,
                          "unit": "day"}}, "type": "dateComparison"}]})",
         Kind::DataCorrupted, "mappers.Index 0.attributes.comparison.type", ""},
        {R"({"mappers": [{"attributes": {"comparison": {"type": "isInTheNext", "interval": 3,
                          "unit": "week"}}, "type": "dateComparison"}]})",
         Kind::DataCorrupted, "mappers.Index 0.attributes.comparison.unit", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const auto chain = ValueMapperChain::fromJson(parse(c.json));
        ASSERT_FALSE(chain.has_value());
        EXPECT_EQ(chain.error().kind(), c.kind);
        EXPECT_EQ(chain.error().codingPath().join(u'.').toStdString(), c.path);
        if (*c.debug) {
            EXPECT_EQ(chain.error().debugDescription().toStdString(), c.debug);
        }
        EXPECT_FALSE(chain.error().description().isEmpty());
    }
}

TEST(MapperChain, WholeNumberWrittenWithFractionIsAnInterval)
{
    const auto chain = ValueMapperChain::fromJson(parse(
        R"({"mappers": [{"attributes": {"comparison": {"type": "isInTheLast", "interval": 3.0,
            "unit": "day"}}, "type": "dateComparison"}]})"));
    ASSERT_TRUE(chain.has_value());
    EXPECT_EQ(chain->mappers().at(0).as<DateComparisonMapper>()->comparison().interval, 3);
}

TEST(MetadataMapping, Description)
{
    const struct
    {
        const char *field;
        qsizetype mappers;
        const char *text;
    } cases[] = {
        {"Caption", 0, "Mapping 'Caption' -> 0 actions -> 'XMP:Description'"},
        {"Caption", 1, "Mapping 'Caption' -> 1 action -> 'XMP:Description'"},
        {"Caption", 2, "Mapping 'Caption' -> 2 actions -> 'XMP:Description'"},
        // User text is never read as a placeholder.
        {"Rate%1x%4", 0, "Mapping 'Rate%1x%4' -> 0 actions -> 'XMP:Description'"},
    };
    for (const auto &c : cases) {
        QList<ValueMapper> mappers;
        for (qsizetype i = 0; i < c.mappers; ++i)
            mappers.append(StringMapper());
        EXPECT_EQ(MetadataMapping(c.field, "XMP:Description", mappers).description().toStdString(),
                  c.text);
    }
}

TEST(MetadataMapping, FromATagConstant)
{
    const MetadataMapping mapping("Caption", ExifBridge::TagGroup::XMP::description, {});
    EXPECT_EQ(mapping.destTag(), "XMP:Description");
}

TEST(MetadataMapping, Json)
{
    const MetadataMapping mapping("Keywords", "XMP:Subject", oneOfEach());
    const QJsonObject json = mapping.toJson();
    EXPECT_EQ(json.value("keyName"), QJsonValue("Keywords"));
    EXPECT_EQ(json.value("destTag"), QJsonValue("XMP:Subject"));
    EXPECT_EQ(json.value("actions").toObject(), ValueMapperChain(oneOfEach()).toJson());
    const auto back = MetadataMapping::fromJson(json);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, mapping);

    const auto golden = MetadataMapping::fromJson(
        parse(R"({"destTag": "", "keyName": "", "ignored": true, "actions": {"mappers": []}})"));
    ASSERT_TRUE(golden.has_value());
    EXPECT_TRUE(golden->keyName().isEmpty());
    EXPECT_EQ(golden->actions().count(), 0);

    const struct
    {
        const char *json;
        const char *path;
    } bad[] = {
        {R"({"keyName": "a", "destTag": "b"})", ""},
        {R"({"keyName": "a", "destTag": 1, "actions": {"mappers": []}})", "destTag"},
        {R"({"KeyName": "a", "destTag": "b", "actions": {"mappers": []}})", ""},
        {R"({"keyName": "a", "destTag": "b", "actions": {"mappers": [{"type": "x",
             "attributes": {}}]}})",
         "actions.mappers.Index 0.type"},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.json);
        const auto decoded = MetadataMapping::fromJson(parse(c.json));
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().codingPath().join(u'.').toStdString(), c.path);
    }
}
