#include "ExifBridge/importfile_p.h"

#include <QDateTime>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <cmath>

using namespace ExifBridge;

// Texts exiftool's JSON reader would change go as "base64:" of their UTF-8 bytes.
TEST(ImportFile, TextsExiftoolWouldReadOtherwiseGoAsBase64)
{
    const auto base64 = [](const QString &text) {
        return QJsonValue("base64:" + QString::fromLatin1(text.toUtf8().toBase64()));
    };
    const QString kept[] = {"Grüße", "a/b", ""};
    for (const QString &text : kept)
        EXPECT_EQ(detail::importText(text), QJsonValue(text)) << text.toStdString();
    const QString encoded[] = {"base64:QQ==", "\\u0041", QString("a") + QChar(0) + "b"};
    for (const QString &text : encoded)
        EXPECT_EQ(detail::importText(text), base64(text)) << text.toStdString();
    // Lists leave out absent values and encode their texts alike.
    EXPECT_EQ(detail::importValue(FieldValue(FieldValue::List{"x", FieldValue(), "\\n"})),
              QJsonValue(QJsonArray{"x", base64("\\n")}));
}

TEST(ImportFile, OnlyNumbersJsonCanHoldAreImportable)
{
    EXPECT_TRUE(detail::isImportable(FieldValue(1.5)));
    EXPECT_TRUE(detail::isImportable(FieldValue("NaN")));
    EXPECT_FALSE(detail::isImportable(FieldValue(std::nan(""))));
    EXPECT_FALSE(detail::isImportable(FieldValue(FieldValue::List{1, FieldValue(-HUGE_VAL)})));
}

TEST(ImportFile, ADateIsExportedByItsInstant)
{
    const QDateTime utc(QDate(2021, 3, 4), QTime(10, 0), Qt::UTC);
    const QDateTime shifted = utc.toOffsetFromUtc(3600);
    detail::ExportedValues exported;
    const FieldValue first = exported.of(FieldValue(utc));
    EXPECT_EQ(first, ExifImage::exportValue(FieldValue(utc)));
    EXPECT_EQ(exported.of(FieldValue(shifted)), first);
    EXPECT_EQ(exported.of(FieldValue("text")), ExifImage::exportValue(FieldValue("text")));
}
