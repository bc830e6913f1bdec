#include "ExifBridge/fieldvalue.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using ExifBridge::FieldValue;

TEST(FieldValue, Descriptions)
{
    const struct
    {
        FieldValue value;
        const char *description;
    } cases[] = {
        {FieldValue(), ""},
        {FieldValue("abc"), "abc"},
        {FieldValue(true), "true"},
        {FieldValue(false), "false"},
        {FieldValue(qint64(42)), "42"},
        {FieldValue(qint64(-9223372036854775807LL - 1)), "-9223372036854775808"},
        {FieldValue(2.5), "2.5"},
        {FieldValue(0.1), "0.1"},
        {FieldValue(QStringList{"a", "b"}), "[a, b]"},
        {FieldValue(QUrl::fromLocalFile("/a/b c.jpg")), "file:///a/b%20c.jpg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(c.value.description().toStdString(), c.description);
    }
}

TEST(FieldValue, JsonKeepsIntegersExact)
{
    const QByteArray json = R"([9007199254740993, 1.5, "x", true, null, [1, "a"], {"k": 1}])";
    const QJsonArray array = QJsonDocument::fromJson(json).array();
    ASSERT_EQ(array.size(), 7);
    EXPECT_EQ(FieldValue::fromJson(array[0]), FieldValue(qint64(9007199254740993LL)));
    EXPECT_EQ(FieldValue::fromJson(array[1]), FieldValue(1.5));
    EXPECT_EQ(FieldValue::fromJson(array[2]), FieldValue("x"));
    EXPECT_EQ(FieldValue::fromJson(array[3]), FieldValue(true));
    EXPECT_TRUE(FieldValue::fromJson(array[4]).isNone());
    EXPECT_EQ(FieldValue::fromJson(array[5]),
              FieldValue(FieldValue::List{FieldValue(qint64(1)), FieldValue("a")}));
    EXPECT_EQ(FieldValue::fromJson(array[6]).kind(), FieldValue::Kind::Object);
    for (const QJsonValue &v : array)
        EXPECT_EQ(FieldValue::fromJson(v).toJson(), v);
}

TEST(FieldValue, TextListsAndTypedAccess)
{
    EXPECT_TRUE(FieldValue(FieldValue::List{}).isTextList());
    EXPECT_TRUE(FieldValue(QStringList{"a"}).isTextList());
    EXPECT_FALSE(FieldValue(FieldValue::List{FieldValue(qint64(1))}).isTextList());
    EXPECT_FALSE(FieldValue("a").isTextList());
    EXPECT_EQ(FieldValue("a").integer(), 0);
    EXPECT_NE(FieldValue(qint64(1)), FieldValue(1.0));
}
