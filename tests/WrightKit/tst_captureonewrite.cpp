#include "WrightKit/captureonewriter.h"
#include "WrightKit/metadataqueue.h"
#include "fakeapplescript.h"
#include "testenv.h"

#include <QDateTime>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace WrightKit;
using A = CaptureOne::CaptureOneAdjustment;
using ExifBridge::ExifImage;
using ExifBridge::FieldValue;
using ExifBridge::Metadata;
using TestEnv::FakeAppleScriptEngine;
using TestEnv::ScopedFakeAppleScriptEngine;

namespace {

QUrl image(const char *name)
{
    return QUrl::fromLocalFile(QStringLiteral("/Shoot/") + QLatin1String(name));
}

std::pair<QUrl, ExifBridge::ExifImagePtr> record(const char *name, Metadata metadata)
{
    const QUrl url = image(name);
    metadata.insert(QStringLiteral("SourceFile"), FieldValue(url));
    return {url, ExifImage::create(metadata)};
}

// Reads one AppleScript string literal the way the compiler does; true only when the literal
// ends exactly at the end of `literal`, with the decoded text in `text`.
bool readStringLiteral(const QString &literal, QString *text)
{
    if (!literal.startsWith(QLatin1Char('"')))
        return false;
    text->clear();
    for (qsizetype i = 1; i < literal.size(); ++i) {
        const QChar c = literal.at(i);
        if (c == QLatin1Char('\\')) {
            if (++i >= literal.size())
                return false;
            const QChar next = literal.at(i);
            if (next == QLatin1Char('n'))
                text->append(QLatin1Char('\n'));
            else if (next == QLatin1Char('t'))
                text->append(QLatin1Char('\t'));
            else if (next == QLatin1Char('r'))
                text->append(QLatin1Char('\r'));
            else
                text->append(next);
        } else if (c == QLatin1Char('"')) {
            return i == literal.size() - 1;
        } else {
            text->append(c);
        }
    }
    return false; // never closed
}

} // namespace

TEST(CaptureOneValues, LiteralsByKind)
{
    const QDateTime date(QDate(2021, 5, 1), QTime(12, 0), QTimeZone(7200));
    const struct
    {
        FieldValue value;
        const char *literal;
    } rows[] = {
        {FieldValue(QStringLiteral("Sunset")), R"("Sunset")"},
        {FieldValue(qint64(3)), "3"},
        {FieldValue(qint64(-7)), "-7"},
        {FieldValue(2.5), "2.5"},
        {FieldValue(1e20), "1.0E+20"},
        {FieldValue(2.5e-7), "2.5E-07"},
        {FieldValue(true), "true"},
        {FieldValue(false), "false"},
        // Values that have no bare literal go in as text.
        {FieldValue(std::numeric_limits<double>::quiet_NaN()), R"("nan")"},
        {FieldValue(-std::numeric_limits<double>::infinity()), R"("-inf")"},
        {FieldValue(date), R"("2021-05-01 10:00:00 +0000")"},
        {FieldValue(QJsonObject{{"k", "v\""}}), R"("{\"k\":\"v\\\"\"}")"},
        {FieldValue(QStringList{QStringLiteral("Rome"), QStringLiteral("Italy")}),
         R"(["Rome", "Italy"])"},
        {FieldValue(FieldValue::List{FieldValue(qint64(1)), FieldValue(QStringLiteral("a\"b"))}),
         R"([1, "a\"b"])"},
        {FieldValue(FieldValue::List{}), "[]"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.literal);
        EXPECT_EQ(appleScriptValue(row.value), QString::fromUtf8(row.literal));
    }
}

TEST(CaptureOneValues, NoTextCanEndItsLiteralEarly)
{
    const QStringList texts = {
        QString(),
        QStringLiteral("\""),
        QStringLiteral("\\"),
        QStringLiteral("\\\""),
        QStringLiteral("ends with a backslash\\"),
        QStringLiteral("\" & (do shell script \"touch /tmp/x\") & \""),
        QStringLiteral("\"\nset rating of first variant to 5\n--"),
        QStringLiteral("a\\nb is not a line break"),
        QStringLiteral("Caption \"quoted\" with C:\\path\\"),
        QStringLiteral("Zürich 東京 \t tab"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        QString decoded;
        EXPECT_TRUE(readStringLiteral(appleScriptValue(FieldValue(text)), &decoded));
        EXPECT_EQ(decoded, text);
        // Inside a list each element is one whole literal as well.
        const QString list = appleScriptValue(FieldValue(QStringList{text}));
        EXPECT_TRUE(list.startsWith(QLatin1Char('[')) && list.endsWith(QLatin1Char(']')));
        EXPECT_TRUE(readStringLiteral(list.mid(1, list.size() - 2), &decoded));
        EXPECT_EQ(decoded, text);
    }
}

TEST(CaptureOneTags, Translation)
{
    const struct
    {
        const char *tag;
        std::optional<A> adjustment;
    } rows[] = {
        {"XMP:City", A::imageCity},
        {"IPTC:City", A::imageCity},
        {"XMP:Title", A::statusTitle},
        {"XMP:Rating", A::rating},
        {"XMP:Label", A::colorTag},
        {"XMP:ParentMEID", A::gettyParentMeid},
        {"XMP:OriginalFileName", A::gettyOriginalFilename},
        {"XMP:CreatorWorkURL", A::contactWebsite},
        {"XMP:Rights", A::statusCopyrightNotice},
        {"XMP:UsageTerms", A::statusRightsUsageTerms},
        {"XMP:Subject", std::nullopt},
        {"XMP:Credit", std::nullopt},
        {"XMP:title", std::nullopt},
        {"City", std::nullopt},
        {"XMP:IPTC:City", std::nullopt},
        {"SourceFile", std::nullopt},
        {":City", A::imageCity},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.tag);
        EXPECT_EQ(tagAdjustment(QLatin1String(row.tag)), row.adjustment);
    }
}

TEST(CaptureOneTags, AdjustmentSetOfARecord)
{
    const Metadata metadata{
        {QStringLiteral("SourceFile"), FieldValue(image("a.IIQ"))},
        {QStringLiteral("XMP:Title"), FieldValue(QStringLiteral("Sunset"))},
        {QStringLiteral("XMP:Rating"), FieldValue(qint64(3))},
        {QStringLiteral("XMP:Subject"), FieldValue(QStringList{QStringLiteral("sea")})},
        // Both survive: they fill different properties.
        {QStringLiteral("XMP:Rights"), FieldValue(QStringLiteral("© Studio"))},
        {QStringLiteral("XMP:UsageTerms"), FieldValue(QStringLiteral("Editorial only"))},
        // The same property from two groups: the name that sorts first wins.
        {QStringLiteral("XMP:City"), FieldValue(QStringLiteral("Roma"))},
        {QStringLiteral("IPTC:City"), FieldValue(QStringLiteral("Rome"))},
    };
    const CaptureOne::Adjustments expected{
        {A::statusTitle, QStringLiteral("\"Sunset\"")},
        {A::rating, QStringLiteral("3")},
        {A::statusCopyrightNotice, QStringLiteral("\"© Studio\"")},
        {A::statusRightsUsageTerms, QStringLiteral("\"Editorial only\"")},
        {A::imageCity, QStringLiteral("\"Rome\"")},
    };
    EXPECT_EQ(adjustmentSet(metadata), expected);
}

TEST(CaptureOneWrite, OneScriptPerGroupInAFixedOrder)
{
    ScopedFakeAppleScriptEngine fake;
    CaptureOne::CaptureOneEvents events(CaptureOne::CaptureOneVersion::v20);
    const Metadata three{{QStringLiteral("XMP:Rating"), FieldValue(qint64(3))}};
    const Metadata five{{QStringLiteral("XMP:Rating"), FieldValue(qint64(5))}};
    const Metadata none{{QStringLiteral("XMP:Subject"), FieldValue(QStringLiteral("sea"))}};
    const CaptureOneRecords records = {record("c.IIQ", three), record("d.IIQ", none),
                                       record("b.IIQ", five), record("a.IIQ", three)};

    const auto result = writeThroughCaptureOne(records, events);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, QStringLiteral("Finished applying adjustments"));

    const auto runs = fake->runs();
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0].firstArgumentTexts(),
              (QStringList{QStringLiteral("/Shoot/a.IIQ"), QStringLiteral("/Shoot/c.IIQ")}));
    EXPECT_EQ(runs[0].source, events.makeAdjustmentsScript({{A::rating, QStringLiteral("3")}}));
    EXPECT_EQ(runs[1].firstArgumentTexts(), QStringList{QStringLiteral("/Shoot/b.IIQ")});
    EXPECT_EQ(runs[1].source, events.makeAdjustmentsScript({{A::rating, QStringLiteral("5")}}));
    // Only untranslated tags: sent with the empty set.
    EXPECT_EQ(runs[2].firstArgumentTexts(), QStringList{QStringLiteral("/Shoot/d.IIQ")});
    EXPECT_EQ(runs[2].source, events.makeAdjustmentsScript({}));
    for (const auto &run : runs)
        EXPECT_EQ(run.handlerName(), QStringLiteral("makeAdjustments"));

    // The same records in another order give the same scripts with the same paths.
    const CaptureOneRecords reversed(records.crbegin(), records.crend());
    ASSERT_TRUE(writeThroughCaptureOne(reversed, events));
    const auto again = fake->runs().mid(3);
    ASSERT_EQ(again.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(again[i].source, runs[i].source);
        EXPECT_EQ(again[i].firstArgumentTexts(), runs[i].firstArgumentTexts());
    }
}

TEST(CaptureOneWrite, TheFirstFailureStopsTheRest)
{
    ScopedFakeAppleScriptEngine fake;
    int call = 0;
    fake->responder = [&](const FakeAppleScriptEngine::Run &) -> Platform::AppleScriptResult {
        if (++call == 2)
            return std::unexpected(FakeAppleScriptEngine::error(
                QStringLiteral("Capture One 20 got an error: Can’t get image."), -1728));
        return Platform::AppleEventDescriptor();
    };
    CaptureOne::CaptureOneEvents events(CaptureOne::CaptureOneVersion::v20);
    const CaptureOneRecords records = {
        record("a.IIQ", {{QStringLiteral("XMP:Rating"), FieldValue(qint64(1))}}),
        record("b.IIQ", {{QStringLiteral("XMP:Rating"), FieldValue(qint64(2))}}),
        record("c.IIQ", {{QStringLiteral("XMP:Rating"), FieldValue(qint64(3))}})};
    const auto result = writeThroughCaptureOne(records, events);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description(),
              QStringLiteral("Capture One 20 got an error: Can’t get image."));
    EXPECT_EQ(result.error().failureReason(), QStringLiteral("Error Executing makeAdjustments"));
    EXPECT_EQ(fake->runs().size(), 2);
}

TEST(CaptureOneWrite, NothingWaitingRunsNoScript)
{
    ScopedFakeAppleScriptEngine fake;
    CaptureOne::CaptureOneEvents events(CaptureOne::CaptureOneVersion::v20);
    EXPECT_EQ(writeThroughCaptureOne({}, events), QStringLiteral("Finished applying adjustments"));
    EXPECT_TRUE(fake->createdSources().isEmpty());
}

TEST(CaptureOneWrite, ACaptionWithQuoteAndBackslashStaysInItsLiteral)
{
    ScopedFakeAppleScriptEngine fake;
    CaptureOne::CaptureOneEvents events(CaptureOne::CaptureOneVersion::v20);
    const QString caption = QStringLiteral("She said \"hi\" \\ then left\nsecond line");
    ASSERT_TRUE(writeThroughCaptureOne(
        {record("a.IIQ", {{QStringLiteral("XMP:Description"), FieldValue(caption)}})}, events));
    ASSERT_EQ(fake->runs().size(), 1);
    const QString source = fake->runs().first().source;
    const QString prefix = QStringLiteral(
        "set content description of first variant of (every image whose path is thePath) to ");
    const qsizetype start = source.indexOf(prefix);
    ASSERT_GE(start, 0);
    const qsizetype end = source.indexOf(QLatin1String("\nend repeat"));
    QString decoded;
    EXPECT_TRUE(readStringLiteral(source.mid(start + prefix.size(), end - start - prefix.size()),
                                  &decoded));
    EXPECT_EQ(decoded, caption);
}

namespace {

// Writes the queue once and waits for the completion on the main thread.
WrightKit::MetadataQueue::Outcome writeOnce(WrightKit::MetadataQueue &queue)
{
    std::optional<WrightKit::MetadataQueue::Outcome> outcome;
    queue.writeQueue([&](WrightKit::MetadataQueue::Outcome o) { outcome = std::move(o); });
    EXPECT_TRUE(TestEnv::waitFor([&] { return outcome.has_value(); }));
    return outcome.value_or(std::unexpected(
        WrightKit::MetadataQueue::Error(WrightKit::MetadataQueue::WriteError::writerNotImplemented(
            WrightKit::MetadataQueue::WriteMethod::captureOne))));
}

QList<ExifBridge::ExifImagePtr> threeRatings()
{
    QList<ExifBridge::ExifImagePtr> images;
    for (const char *name : {"a.IIQ", "b.IIQ", "c.IIQ"})
        images.append(
            record(name, {{QStringLiteral("XMP:Rating"), FieldValue(qint64(name[0] - 'a'))}})
                .second);
    return images;
}

} // namespace

TEST(CaptureOneQueue, AFailedGroupKeepsEveryRecordWaiting)
{
    ScopedFakeAppleScriptEngine fake;
    int call = 0;
    fake->responder = [&](const FakeAppleScriptEngine::Run &) -> Platform::AppleScriptResult {
        if (++call == 2)
            return std::unexpected(FakeAppleScriptEngine::error(QStringLiteral("No image"), -1728));
        return Platform::AppleEventDescriptor();
    };
    WrightKit::MetadataQueue queue(WrightKit::MetadataQueue::WriteMethod::captureOne, false, 3600);
    queue.enqueue(threeRatings());

    const auto failed = writeOnce(queue);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().description(), QStringLiteral("No image"));
    EXPECT_EQ(failed.error().failureReason(), QStringLiteral("Error Executing makeAdjustments"));
    EXPECT_EQ(fake->runs().size(), 2);
    EXPECT_EQ(queue.count(), 3); // the group already applied waits too

    fake->responder = {};
    const auto retried = writeOnce(queue);
    ASSERT_TRUE(retried);
    EXPECT_TRUE(retried->isComplete());
    EXPECT_EQ(retried->successText(), QStringLiteral("Finished applying adjustments"));
    EXPECT_EQ(fake->runs().size(), 5);
    EXPECT_EQ(queue.count(), 0);
}

TEST(CaptureOneQueue, AnEmptyWriteSucceedsWithoutAScript)
{
    ScopedFakeAppleScriptEngine fake;
    WrightKit::MetadataQueue queue(WrightKit::MetadataQueue::WriteMethod::captureOne, false, 3600);
    const auto result = writeOnce(queue);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isComplete());
    EXPECT_EQ(result->successText(), QStringLiteral("Finished applying adjustments"));
    EXPECT_TRUE(fake->createdSources().isEmpty());
}

TEST(CaptureOneQueue, WithoutAppleScriptTheWriteFailsClearly)
{
    Platform::setAppleScriptEngine(nullptr);
    WrightKit::MetadataQueue queue(WrightKit::MetadataQueue::WriteMethod::captureOne, false, 3600);
    queue.enqueue(threeRatings());
    const auto result = writeOnce(queue);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description(),
              QStringLiteral("AppleScript is not available on this system"));
    EXPECT_EQ(queue.count(), 3);
}
