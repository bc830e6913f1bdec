#include "CaptureOne/captureoneadjustment.h"
#include "CaptureOne/captureoneversion.h"
#include "Platform/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

using namespace CaptureOne;

TEST(Versions, TableAndRawValues)
{
    struct Row
    {
        CaptureOneVersion version;
        const char *raw, *number, *description, *bundle, *script;
    };
    const Row rows[] = {
        {CaptureOneVersion::v11, "11", "11", "Capture One 11", "com.phaseone.captureone11",
         "CaptureOne11Actions"},
        {CaptureOneVersion::v12, "12", "12", "Capture One 12", "com.phaseone.captureone12",
         "CaptureOne12Actions"},
        {CaptureOneVersion::v20, "13", "20", "Capture One 20", "com.captureone.captureone13",
         "CaptureOne20Actions"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        EXPECT_EQ(row.version.rawValue(), QLatin1String(row.raw));
        EXPECT_EQ(row.version.versionNumber(), QLatin1String(row.number));
        EXPECT_EQ(row.version.description(), QLatin1String(row.description));
        EXPECT_EQ(row.version.bundleIdentifier(), QLatin1String(row.bundle));
        EXPECT_EQ(row.version.scriptResourceName(), QLatin1String(row.script));
        EXPECT_EQ(CaptureOneVersion::fromRawValue(QLatin1String(row.raw)), row.version);
    }
    EXPECT_FALSE(CaptureOneVersion::fromRawValue(QStringLiteral("20")));
    EXPECT_FALSE(CaptureOneVersion::fromRawValue(QString()));
}

TEST(Versions, ScriptUrlPrintsItsLineOnEveryCall)
{
    QStringList printed;
    Platform::setPrintSink([&](const QString &line) { printed << line; });
    const auto first = CaptureOneVersion(CaptureOneVersion::v20).scriptURL();
    const auto second = CaptureOneVersion(CaptureOneVersion::v20).scriptURL();
    Platform::setPrintSink({});
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->fileName(), QStringLiteral("CaptureOne20Actions.applescript"));
    EXPECT_EQ(printed,
              QStringList(2, QStringLiteral("Finding source CaptureOne20Actions.applescript")));
}

TEST(Adjustments, TableIntegrity)
{
    const QList<CaptureOneAdjustment> &all = CaptureOneAdjustment::allCases();
    ASSERT_EQ(all.size(), 134);
    QSet<QString> phrases;
    int processing = 0;
    for (int i = 0; i < all.size(); ++i) {
        const CaptureOneAdjustment adjustment = all[i];
        const QString phrase = adjustment.rawValue();
        SCOPED_TRACE(phrase.toStdString());
        EXPECT_EQ(adjustment.index(), i);
        EXPECT_FALSE(phrase.isEmpty());
        EXPECT_EQ(phrase, phrase.simplified()); // single spaces, no padding
        phrases.insert(phrase);
        if (phrase.endsWith(QLatin1String(" of adjustments")))
            ++processing;
        // Round trip through the phrase and through JSON.
        EXPECT_EQ(CaptureOneAdjustment::fromRawValue(phrase), adjustment);
        const QJsonValue json = adjustment.toJson();
        EXPECT_EQ(json, QJsonValue(phrase));
        EXPECT_EQ(CaptureOneAdjustment::fromJson(json), adjustment);
    }
    EXPECT_EQ(phrases.size(), 134);
    EXPECT_EQ(processing, 83);

    // Phrases that break the plain word rule, and the ends of the table.
    const std::pair<CaptureOneAdjustment, const char *> fixed[] = {
        {CaptureOneAdjustment::adjustments, "adjustments"},
        {CaptureOneAdjustment::blackAndWhite, "black and white of adjustments"},
        {CaptureOneAdjustment::colorTag, "color tag"},
        {CaptureOneAdjustment::cropCenterx, "crop centerX"},
        {CaptureOneAdjustment::cropCentery, "crop centerY"},
        {CaptureOneAdjustment::gettyOriginalFilename, "Getty original filename"},
        {CaptureOneAdjustment::gettyParentMeid, "Getty parent MEID"},
        {CaptureOneAdjustment::gettyPersonalities, "Getty personalities"},
        {CaptureOneAdjustment::lccColorCast, "LCC color cast"},
        {CaptureOneAdjustment::lccUniformLightAmount, "LCC uniform light amount"},
        {CaptureOneAdjustment::levelHighlightRgb, "level highlight rgb of adjustments"},
        {CaptureOneAdjustment::statusRightsUsageTerms, "status rights usage terms"},
        {CaptureOneAdjustment::whiteRecovery, "white recovery of adjustments"},
    };
    for (const auto &[adjustment, phrase] : fixed)
        EXPECT_EQ(adjustment.rawValue(), QLatin1String(phrase));
    EXPECT_EQ(CaptureOneAdjustment(CaptureOneAdjustment::gettyOriginalFilename).index(), 63);
    EXPECT_EQ(CaptureOneAdjustment(CaptureOneAdjustment::gettyParentMeid).index(), 64);
    EXPECT_EQ(CaptureOneAdjustment(CaptureOneAdjustment::lccUniformLightAmount).index(), 79);
}

TEST(Adjustments, OnlyExactPhrasesDecode)
{
    EXPECT_EQ(CaptureOneAdjustment::fromRawValue(QStringLiteral("exposure of adjustments")),
              CaptureOneAdjustment::exposure);
    for (const char *text : {"Exposure of adjustments", "exposure", "exposure of adjustments ",
                             "getty parent MEID", ""}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(CaptureOneAdjustment::fromRawValue(QLatin1String(text)));
        EXPECT_FALSE(CaptureOneAdjustment::fromJson(QJsonValue(QLatin1String(text))));
    }
    EXPECT_FALSE(CaptureOneAdjustment::fromJson(QJsonValue(31)));
    const QJsonDocument document(
        QJsonArray{CaptureOneAdjustment(CaptureOneAdjustment::colorTag).toJson()});
    EXPECT_EQ(document.toJson(QJsonDocument::Compact), QByteArray("[\"color tag\"]"));
}

TEST(Adjustments, SupportedSetsPerVersion)
{
    using A = CaptureOneAdjustment;
    EXPECT_EQ(A::supportedAdjustments(CaptureOneVersion::v20), A::allCases());
    EXPECT_EQ(A::supportedAdjustments(CaptureOneVersion::v12).size(), 131);
    EXPECT_EQ(A::supportedAdjustments(CaptureOneVersion::v11).size(), 104);
    for (CaptureOneVersion version : CaptureOneVersion::allCases()) {
        const auto &list = A::supportedAdjustments(version);
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()))
            << version.description().toStdString();
    }
    struct Row
    {
        A adjustment;
        bool v11, v12, v20;
    };
    const Row rows[] = {
        {A::whiteRecovery, false, false, true},
        {A::blackRecovery, false, false, true},
        {A::highlightAdjustment, false, false, true},
        {A::blackAndWhite, false, true, true},
        {A::blueCurve, false, true, true},
        {A::levelTargetHighlightRed, false, true, true},
        {A::levelTargetHighlightRgb, true, true, true},
        {A::levelTargetShadowRgb, true, true, true},
        {A::vignettingMethod, false, true, true},
        {A::brightness, true, true, true},
        {A::rating, true, true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.adjustment.rawValue().toStdString());
        EXPECT_EQ(A::isSupported(row.adjustment, CaptureOneVersion::v11), row.v11);
        EXPECT_EQ(A::isSupported(row.adjustment, CaptureOneVersion::v12), row.v12);
        EXPECT_EQ(A::isSupported(row.adjustment, CaptureOneVersion::v20), row.v20);
    }
}

TEST(Adjustments, ValueExpression)
{
    using A = CaptureOneAdjustment;
    const QString target = QStringLiteral("theVariant");
    EXPECT_EQ(A::valueExpression(QStringLiteral("0.5"), target, false, A::exposure),
              QStringLiteral("exposure of adjustments of theVariant + 0.5"));
    EXPECT_EQ(A::valueExpression(QStringLiteral("0.5"), target, true, A::exposure),
              QStringLiteral("0.5"));
    // A switch has no relative form.
    EXPECT_EQ(A::valueExpression(QStringLiteral("true"), target, false, A::blackAndWhite),
              QStringLiteral("true"));
}
