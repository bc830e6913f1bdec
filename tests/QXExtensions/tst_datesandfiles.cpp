#include "QXExtensions/coders.h"
#include "QXExtensions/dates.h"
#include "QXExtensions/propertylist.h"

#include <QDir>
#include <QFile>
#include <QPoint>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace QXExtensions;

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(DateDifferences, WholeUnitsTowardZero)
{
    const QDateTime from(QDate(2021, 3, 1), QTime(10, 0));
    const QDateTime later = from.addDays(1).addSecs(3600);
    EXPECT_EQ(days(later, from), 1);
    EXPECT_EQ(days(from, later), -1);
    EXPECT_EQ(hours(later, from), 25);
    EXPECT_EQ(minutes(from, later), -25 * 60);
    EXPECT_EQ(years(from, from), 0);
    EXPECT_EQ(weeksOfMonth(from.addDays(13), from), 1);
    EXPECT_EQ(months(from.addDays(31), from), 1);
    EXPECT_EQ(months(from.addDays(30), from), 0);
    EXPECT_EQ(years(from.addYears(3).addSecs(-1), from), 2);
    // Beyond 68 years the seconds no longer fit 32 bits.
    const QDateTime far = from.addYears(100);
    EXPECT_EQ(seconds(far, from), from.secsTo(far));
    EXPECT_EQ(days(QDateTime(), from), 0);
}

TEST(DateFormatter, UsesItsOwnPatternLocaleAndZone)
{
    const QDateTime instant(QDate(2021, 3, 5), QTime(13, 7, 9), QTimeZone::utc());
    DateFormatter formatter("yyyy-MM-dd HH:mm:ss", "en_US", QTimeZone::utc());
    EXPECT_EQ(formatter.string(instant), "2021-03-05 13:07:09");
    formatter.setTimeZone(QTimeZone(3600));
    EXPECT_EQ(formatter.string(instant), "2021-03-05 14:07:09");
    formatter.setTimeZone(QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(formatter.string(instant), "2021-03-05 22:07:09");
    // The Thai locale counts years in the Buddhist era.
    DateFormatter thai("yyyy", "th_TH", QTimeZone::utc());
    EXPECT_EQ(thai.string(instant), "2564");

    // The platform's own description: UTC, whole seconds.
    EXPECT_EQ(defaultDateDescription(
                  QDateTime(QDate(2021, 5, 1), QTime(12, 0, 0, 750), QTimeZone(2 * 3600))),
              "2021-05-01 10:00:00 +0000");

    DateFormatter now("yyyy-MM-dd'T'HH:mm:ss", "en_US", QTimeZone::utc());
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    QDateTime parsed = QDateTime::fromString(now.stringFromNow(), "yyyy-MM-ddTHH:mm:ss");
    parsed.setTimeZone(QTimeZone::utc());
    EXPECT_GE(parsed, before.addMSecs(-before.time().msec()));
    EXPECT_LE(parsed, QDateTime::currentDateTimeUtc());
}

TEST(JsonFiles, WriteAndReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("value.json");
    const QJsonObject object{
        {"name", "a/b"}, {"big", qint64(9007199254740993)}, {"list", QJsonArray{1, true}}};
    JsonEncoder encoder;
    ASSERT_TRUE(encoder.encode(object, path));
    const auto back = JsonDecoder().decodeFile<QJsonObject>(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, object);
    EXPECT_EQ(JsonDecoder().decodeFile<QJsonObject>(path)->value("big").toInteger(),
              9007199254740993);
    EXPECT_TRUE(readFile(path).contains("\n    \"big\""));

    encoder.outputFormatting = QJsonDocument::Compact;
    ASSERT_TRUE(encoder.encode(QString("x\"y"), path));
    EXPECT_EQ(readFile(path), "\"x\\\"y\"");
    EXPECT_EQ(JsonDecoder().decodeFile<QString>(path), "x\"y");
    ASSERT_TRUE(encoder.encode(qint64(-3), path));
    EXPECT_EQ(JsonDecoder().decodeFile<qint64>(path), -3);
}

TEST(JsonFiles, Failures)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing.json");
    const auto unread = JsonDecoder().decodeFile<QJsonValue>(missing);
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error().kind(), CoderError::Kind::fileRead);
    EXPECT_EQ(unread.error().path(), missing);

    const QString path = dir.filePath("kept.json");
    writeFile(path, "{\"a\": 1}");
    const struct
    {
        const char *bytes;
        const char *why;
    } bad[] = {
        {"{\"a\": ", "cut short"}, {"", "empty"}, {"1 2", "two values"}, {"[1]x", "trailing"}};
    for (const auto &c : bad) {
        SCOPED_TRACE(c.why);
        const auto decoded = JsonDecoder().decode(QByteArray(c.bytes));
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().kind(), CoderError::Kind::decoding);
    }
    const auto wrongType = JsonDecoder().decodeFile<QString>(path);
    ASSERT_FALSE(wrongType);
    EXPECT_EQ(wrongType.error().kind(), CoderError::Kind::decoding);
    EXPECT_EQ(wrongType.error().path(), path);
    ASSERT_TRUE(wrongType.error().decodingError());
    EXPECT_EQ(wrongType.error().decodingError()->kind(),
              Platform::DecodingError::Kind::TypeMismatch);
    EXPECT_FALSE(JsonDecoder().decode<int>(QByteArray("1.5")));
    EXPECT_FALSE(JsonDecoder().decode<int>(QByteArray("4294967296")));

    // A value JSON cannot hold writes nothing, so the old file stays.
    const auto nan = JsonEncoder().encode(QJsonObject{{"x", std::nan("")}}, path);
    ASSERT_FALSE(nan);
    EXPECT_EQ(nan.error().kind(), CoderError::Kind::encoding);
    EXPECT_EQ(readFile(path), "{\"a\": 1}");

    // No folder is made on the way.
    const QString deep = dir.filePath("no/such/folder/v.json");
    const auto unwritten = JsonEncoder().encode(QJsonObject{}, deep);
    ASSERT_FALSE(unwritten);
    EXPECT_EQ(unwritten.error().kind(), CoderError::Kind::fileWrite);
    EXPECT_FALSE(QDir(dir.filePath("no")).exists());
}

TEST(PropertyListFiles, WriteAndReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("value.plist");
    const QVariantMap value{
        {"text", QString("a < b & \"c\" \u00e9")},
        {"empty", QString()},
        {"yes", true},
        {"no", false},
        {"big", qint64(-9007199254740993)},
        {"real", 0.1},
        {"date", QDateTime(QDate(2021, 3, 5), QTime(13, 7, 9), QTimeZone::utc())},
        {"data", QByteArray("\x00\x01\xff", 3)},
        {"nested", QVariantList{QVariantMap{{"k", qint64(1)}}, QVariantList{}, QString("x")}},
    };
    ASSERT_TRUE(PropertyListEncoder().encode(value, path));
    const QByteArray bytes = readFile(path);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << bytes.data();
    EXPECT_TRUE(bytes.contains("<!DOCTYPE plist PUBLIC"));
    EXPECT_TRUE(bytes.contains("<plist version=\"1.0\">\n<dict>\n\t<key>big</key>"))
        << bytes.data();
    const auto back = PropertyListDecoder().decodeFile<QVariantMap>(path);
    ASSERT_TRUE(back) << back.error().message().toStdString();
    EXPECT_EQ(*back, value);

    ASSERT_TRUE(PropertyListEncoder().encode(std::nan(""), path));
    EXPECT_TRUE(std::isnan(*PropertyListDecoder().decodeFile<double>(path)));
    ASSERT_TRUE(PropertyListEncoder().encode(QString("only"), path));
    EXPECT_EQ(PropertyListDecoder().decodeFile<QString>(path), "only");
}

TEST(PropertyListFiles, Failures)
{
    QTemporaryDir dir;
    const auto unread = PropertyListDecoder().decodeFile<QVariant>(dir.filePath("missing.plist"));
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error().kind(), CoderError::Kind::fileRead);

    const QByteArray deep = QByteArray("<plist>") + QByteArray("<array>").repeated(100000) +
                            QByteArray("</array>").repeated(100000) + "</plist>";
    const struct
    {
        QByteArray bytes;
        const char *why;
    } bad[] = {
        {"not xml", "not xml"},
        {"<plist></plist>", "no value"},
        {"<plist><string>a</string><string>b</string></plist>", "two values"},
        {"<plist><dict><key>a</key></dict></plist>", "key without value"},
        {"<plist><dict><string>a</string></dict></plist>", "value without key"},
        {"<plist><integer>x</integer></plist>", "bad integer"},
        {"<plist><date>yesterday</date></plist>", "bad date"},
        {"<plist><data>!!</data></plist>", "bad data"},
        {"<plist><set/></plist>", "unknown element"},
        {"<plist><array><string>a</array></plist>", "bad nesting"},
        {"<plist><string>a<b/></string></plist>", "element inside a string"},
        {"<plist><true>x</true></plist>", "text in a truth value"},
        {deep, "too deep"},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.why);
        const auto decoded = PropertyListDecoder().decode(c.bytes);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().kind(), CoderError::Kind::decoding);
    }
    const auto wrongType =
        PropertyListDecoder().decode<QString>(QByteArray("<plist><integer>1</integer></plist>"));
    ASSERT_FALSE(wrongType);
    EXPECT_EQ(wrongType.error().kind(), CoderError::Kind::decoding);

    const QString path = dir.filePath("kept.plist");
    writeFile(path, "old");
    // No form in a property list: other types, nothing, invalid dates, and characters that
    // XML cannot hold.
    for (const QVariant &value :
         {QVariant::fromValue(QPoint(1, 2)), QVariant(), QVariant(QVariantMap{{"d", QDateTime()}}),
          QVariant(QString("a\u0001b"))}) {
        const auto encoded = PropertyListEncoder().encode(value, path);
        ASSERT_FALSE(encoded);
        EXPECT_EQ(encoded.error().kind(), CoderError::Kind::encoding);
    }
    EXPECT_EQ(readFile(path), "old");
}
