#include "CaptureOne/captureoneevents.h"
#include "fakeapplescript.h"

#include <gtest/gtest.h>

using namespace CaptureOne;
using A = CaptureOneAdjustment;
using Platform::AppleEventDescriptor;
using TestEnv::FakeAppleScriptEngine;
using TestEnv::ScopedFakeAppleScriptEngine;

namespace {
const QString variantOfPath =
    QStringLiteral(" of first variant of (every image whose path is thePath) to ");

Platform::RunningApplication captureOne20()
{
    return {QStringLiteral("com.captureone.captureone13"), QStringLiteral("Capture One 20"), 42};
}
} // namespace

TEST(MakeAdjustmentsScript, GoldenText)
{
    const CaptureOneEvents events(CaptureOneVersion::v20);
    const Adjustments adjustments{{A::rating, QStringLiteral("3")},
                                  {A::exposure, QStringLiteral("0.5")}};
    EXPECT_EQ(events.makeAdjustmentsScript(adjustments),
              QStringLiteral("use application \"com.captureone.captureone13\"\n"
                             "\n"
                             "on makeAdjustments(thePaths)\n"
                             "repeat with thePath in thePaths\n"
                             "set exposure of adjustments of first variant of (every image whose "
                             "path is thePath) to 0.5\n"
                             "set rating of first variant of (every image whose path is thePath) "
                             "to 3\n"
                             "end repeat\n"
                             "end makeAdjustments"));
    // The empty set leaves one empty line as the loop body.
    EXPECT_EQ(CaptureOneEvents(CaptureOneVersion::v11).makeAdjustmentsScript({}),
              QStringLiteral("use application \"com.phaseone.captureone11\"\n\non "
                             "makeAdjustments(thePaths)\nrepeat with thePath in thePaths\n\nend "
                             "repeat\nend makeAdjustments"));
}

TEST(MakeAdjustmentsScript, LinesSortByCharacterCodeWherePhrasesSharePrefixes)
{
    const CaptureOneEvents events(CaptureOneVersion::v20);
    const QList<A> cases = {A::crop,
                            A::cropCenter,
                            A::cropCenterx,
                            A::cropCentery,
                            A::contactCreator,
                            A::contactCreatorJobTitle,
                            A::lccUniformLight,
                            A::lccUniformLightAmount,
                            A::gettyParentMeid,
                            A::adjustments};
    Adjustments adjustments;
    for (A adjustment : cases)
        adjustments.insert(adjustment, QStringLiteral("1"));
    const QStringList lines = events.makeAdjustmentsScript(adjustments).split(QLatin1Char('\n'));
    // Whole lines are compared: " of" sorts after " job" and "X", capitals before lower case.
    const QStringList phrases = {
        QStringLiteral("Getty parent MEID"),
        QStringLiteral("LCC uniform light amount"),
        QStringLiteral("LCC uniform light"),
        QStringLiteral("adjustments"),
        QStringLiteral("contact creator job title"),
        QStringLiteral("contact creator"),
        QStringLiteral("crop center"),
        QStringLiteral("crop centerX"),
        QStringLiteral("crop centerY"),
        QStringLiteral("crop"),
    };
    ASSERT_EQ(lines.size(), 4 + phrases.size() + 2);
    for (int i = 0; i < phrases.size(); ++i)
        EXPECT_EQ(lines[4 + i],
                  QStringLiteral("set ") + phrases[i] + variantOfPath + QStringLiteral("1"));

    // The same set built in another order gives the same source.
    Adjustments reversed;
    for (auto it = cases.crbegin(); it != cases.crend(); ++it)
        reversed.insert(*it, QStringLiteral("1"));
    EXPECT_EQ(events.makeAdjustmentsScript(reversed), events.makeAdjustmentsScript(adjustments));
}

TEST(SelectionScript, WrappersTargetsAndRelativeValues)
{
    const CaptureOneEvents events(CaptureOneVersion::v12);
    const Adjustments adjustments{{A::exposure, QStringLiteral("0.5")},
                                  {A::blackAndWhite, QStringLiteral("true")}};
    const QString use = QStringLiteral("use application \"com.phaseone.captureone12\"\n");
    struct Row
    {
        bool primary, absolute;
        QString expected;
    };
    const Row rows[] = {
        {true, true,
         use + "if primary variant is not missing value then\n"
               "set black and white of adjustments of primary variant to true\n"
               "set exposure of adjustments of primary variant to 0.5\n"
               "end if"},
        {true, false,
         use + "if primary variant is not missing value then\n"
               "set black and white of adjustments of primary variant to true\n"
               "set exposure of adjustments of primary variant to exposure of adjustments of "
               "primary variant + 0.5\n"
               "end if"},
        {false, true,
         use + "set black and white of adjustments of every variant whose selected is true to "
               "true\n"
               "set exposure of adjustments of every variant whose selected is true to 0.5"},
        {false, false,
         use + "repeat with theVariant in (variants whose selected is true)\n"
               "set black and white of adjustments of theVariant to true\n"
               "set exposure of adjustments of theVariant to exposure of adjustments of "
               "theVariant + 0.5\n"
               "end repeat"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message()
                     << "primary " << row.primary << " absolute " << row.absolute);
        EXPECT_EQ(events.selectionAdjustmentScript(adjustments, row.primary, row.absolute),
                  row.expected);
    }
}

TEST(MakeAdjustments, CallsTheHandlerWithThePathsInOrder)
{
    ScopedFakeAppleScriptEngine fake;
    CaptureOneEvents events(CaptureOneVersion::v20);
    const Adjustments adjustments{{A::rating, QStringLiteral("3")}};
    const QList<QUrl> urls = {QUrl::fromLocalFile(QStringLiteral("/Shoot/b 2.IIQ")),
                              QUrl::fromLocalFile(QStringLiteral("/Shoot/a.IIQ"))};
    ASSERT_TRUE(events.makeAdjustments(urls, adjustments));
    ASSERT_TRUE(events.makeAdjustments({}, adjustments));

    const auto runs = fake->runs();
    ASSERT_EQ(runs.size(), 2);
    for (const auto &run : runs) {
        EXPECT_FALSE(run.wholeScript);
        EXPECT_EQ(run.handlerName(), QStringLiteral("makeAdjustments"));
        EXPECT_EQ(run.source, events.makeAdjustmentsScript(adjustments));
        EXPECT_EQ(run.arguments().numberOfItems(), 1);
    }
    EXPECT_EQ(runs[0].firstArgumentTexts(),
              (QStringList{QStringLiteral("/Shoot/b 2.IIQ"), QStringLiteral("/Shoot/a.IIQ")}));
    // No images: the handler still runs, with an empty list.
    const auto empty = runs[1].arguments().descriptorAtIndex(1);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->descriptorType(), Platform::DescriptorType::list);
    EXPECT_EQ(empty->numberOfItems(), 0);
    // It does not ask whether Capture One runs.
    EXPECT_FALSE(events.isRunning());
}

TEST(MakeAdjustments, Failures)
{
    ScopedFakeAppleScriptEngine fake;
    CaptureOneEvents events(CaptureOneVersion::v20);
    const Adjustments adjustments{{A::statusTitle, QStringLiteral("\"Sunset\"")}};
    const QString source = events.makeAdjustmentsScript(adjustments);

    fake->responder = [](const FakeAppleScriptEngine::Run &) {
        return std::unexpected(FakeAppleScriptEngine::error(
            QStringLiteral("Expected expression but found end of line."), -2741));
    };
    const auto failed = events.makeAdjustments({}, adjustments);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              AppleScriptBridge::Error::couldNotExecute(
                  QStringLiteral("makeAdjustments"), source,
                  QStringLiteral("Expected expression but found end of line."), -2741));

    fake->refuseSources = true;
    const auto refused = events.makeAdjustments({}, adjustments);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), AppleScriptBridge::Error::couldNotCompileSource(source));
}

TEST(ApplyToSelection, RunsTheWholeRelativeScriptOnlyWhenRunning)
{
    ScopedFakeAppleScriptEngine fake;
    CaptureOneEvents events(CaptureOneVersion::v20);
    const Adjustments adjustments{{A::exposure, QStringLiteral("0.5")}};

    const auto notRunning = events.applyAdjustmentsToSelection(adjustments, false);
    ASSERT_FALSE(notRunning);
    EXPECT_EQ(std::get<CaptureOneEvents::Error>(notRunning.error()),
              CaptureOneEvents::Error::captureOneNotRunning(CaptureOneVersion::v20));
    EXPECT_TRUE(fake->createdSources().isEmpty());

    fake->running = {captureOne20()};
    ASSERT_TRUE(events.applyAdjustmentsToSelection(adjustments, true));
    ASSERT_EQ(fake->runs().size(), 1);
    EXPECT_TRUE(fake->runs().first().wholeScript);
    EXPECT_EQ(fake->runs().first().source,
              events.selectionAdjustmentScript(adjustments, true, false));

    fake->responder = [](const FakeAppleScriptEngine::Run &) {
        return std::unexpected(Platform::AppleScriptErrorInfo{});
    };
    const auto failed = events.applyAdjustmentsToSelection(adjustments, false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(std::get<AppleScriptBridge::Error>(failed.error()),
              AppleScriptBridge::Error::executionError(
                  QStringLiteral("No error message given"), std::nullopt,
                  events.selectionAdjustmentScript(adjustments, false, false)));
}
