#include "CaptureOne/captureonedescriptors.h"
#include "CaptureOne/captureoneevents.h"
#include "fakeapplescript.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace CaptureOne;
using Platform::AppleEventDescriptor;
using TestEnv::FakeAppleScriptEngine;
using TestEnv::ScopedFakeAppleScriptEngine;

namespace {

AppleEventDescriptor texts(const QStringList &items)
{
    return textListDescriptor(items);
}

// Capture One 20 is running and answers each handler from a table.
class Operations : public testing::Test
{
protected:
    void SetUp() override
    {
        fake->running = {
            {std::nullopt, QStringLiteral("Helper"), 1},
            {QStringLiteral("com.captureone.captureone13"), QStringLiteral("Capture One 20"), 2}};
        fake->responder =
            [this](const FakeAppleScriptEngine::Run &run) -> Platform::AppleScriptResult {
            const auto it = answers.find(run.handlerName());
            if (it == answers.end())
                return AppleEventDescriptor();
            return it->second;
        };
    }

    ScopedFakeAppleScriptEngine fake;
    std::map<QString, Platform::AppleScriptResult> answers;
    CaptureOneEvents events{CaptureOneVersion::v20};
};

} // namespace

TEST(OperationsNotRunning, EveryOperationFailsBeforeReadingAFile)
{
    ScopedFakeAppleScriptEngine fake;
    // Only another release is running.
    fake->running = {{QStringLiteral("com.phaseone.captureone12"), QStringLiteral("C1"), 3}};
    CaptureOneEvents events(CaptureOneVersion::v20);
    EXPECT_FALSE(events.isRunning());

    const QString name = QStringLiteral("Shoot");
    const std::vector<std::pair<const char *, std::function<CaptureOneEvents::Failure()>>> ops = {
        {"currentDocument", [&] { return events.currentDocument().error(); }},
        {"favoritesList", [&] { return events.favoritesList().error(); }},
        {"collectionInfo", [&] { return events.collectionInfo(name).error(); }},
        {"variantsIn", [&] { return events.variantsIn(name).error(); }},
        {"validateCollections", [&] { return events.validateCollections(name, {}, true).error(); }},
        {"setCapture", [&] { return events.setCapture(name).error(); }},
        {"getCapture", [&] { return events.getCapture().error(); }},
        {"makeDirsAndFaves", [&] { return events.makeDirsAndFaves({name}, true).error(); }},
        {"getCaptureName", [&] { return events.getCaptureName().error(); }},
        {"setCaptureName", [&] { return events.setCaptureName(name, name).error(); }},
        {"applyAdjustmentsToSelection",
         [&] { return events.applyAdjustmentsToSelection({}, false).error(); }},
    };
    for (const auto &[label, op] : ops) {
        SCOPED_TRACE(label);
        const CaptureOneEvents::Failure failure = op();
        EXPECT_EQ(description(failure), QStringLiteral("Capture One 20 is not running"));
        EXPECT_EQ(failureReason(failure), QStringLiteral("Capture One 20 is not running."));
        EXPECT_EQ(recoverySuggestion(failure), QStringLiteral("Launch Capture One 20"));
    }
    EXPECT_TRUE(fake->loadedFiles().isEmpty());
    EXPECT_TRUE(fake->runs().isEmpty());
}

TEST_F(Operations, RunningApplicationMatchesTheBundleIdentifierExactly)
{
    const auto app = events.runningApplication();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->processIdentifier, 2);
    EXPECT_EQ(events.bundleIdentifier(), QStringLiteral("com.captureone.captureone13"));
    fake->running = {{QStringLiteral("com.captureone.captureone13.helper"), QString(), 4}};
    EXPECT_FALSE(events.isRunning());
}

TEST_F(Operations, TextResultsAndMissingResults)
{
    answers[QStringLiteral("currentDocument")] =
        AppleEventDescriptor::text(QStringLiteral("Job 12"));
    answers[QStringLiteral("setCapture")] = AppleEventDescriptor::text(QStringLiteral("Look 1"));
    answers[QStringLiteral("makeDirsAndFaves")] = AppleEventDescriptor::integer(2);
    EXPECT_EQ(events.currentDocument(), QStringLiteral("Job 12"));
    EXPECT_EQ(events.setCapture(QStringLiteral("Look 1")), QStringLiteral("Look 1"));

    const auto nil = events.getCapture();
    ASSERT_FALSE(nil);
    EXPECT_EQ(std::get<CaptureOneEvents::Error>(nil.error()),
              CaptureOneEvents::Error::resultWasNil(QStringLiteral("getCapture")));
    const auto notText = events.makeDirsAndFaves({QStringLiteral("A"), QStringLiteral("B")}, true);
    ASSERT_FALSE(notText);
    EXPECT_EQ(std::get<CaptureOneEvents::Error>(notText.error()),
              CaptureOneEvents::Error::unexpectedType(QStringLiteral("makeDirsAndFaves"),
                                                      QStringLiteral("String")));

    // Each call loads the release's script file anew and passes its arguments in order.
    const auto runs = fake->runs();
    ASSERT_EQ(runs.size(), 4);
    for (const auto &run : runs)
        EXPECT_EQ(run.file.fileName(), QStringLiteral("CaptureOne20Actions.applescript"));
    EXPECT_EQ(fake->loadedFiles().size(), 4);
    EXPECT_EQ(runs[0].arguments().numberOfItems(), 0);
    EXPECT_EQ(runs[1].arguments().descriptorAtIndex(1)->stringValue(), QStringLiteral("Look 1"));
    EXPECT_EQ(runs[3].firstArgumentTexts(),
              (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_TRUE(runs[3].arguments().descriptorAtIndex(2)->booleanValue());
}

TEST_F(Operations, ListsOfFavouritesAndVariants)
{
    answers[QStringLiteral("favoritesList")] = texts({"b", "a", "b"});
    AppleEventDescriptor variants = texts({"b1", "a1", "b1"});
    variants.insertDescriptor(AppleEventDescriptor::integer(5), 2); // not text: skipped
    answers[QStringLiteral("variatsIn")] = variants;

    EXPECT_EQ(events.favoritesList(), (QStringList{"a", "b"}));
    EXPECT_EQ(events.variantsIn(QStringLiteral("Selects")), (QStringList{"b1", "a1", "b1"}));
    EXPECT_EQ(fake->runs().last().handlerName(), QStringLiteral("variatsIn"));
}

TEST_F(Operations, ValidateCollectionsCountsNamesThenFavourites)
{
    answers[QStringLiteral("variatsIn")] = texts({"Look1_001", "Look1_002", "Look2_001", "Other"});
    answers[QStringLiteral("favoritesList")] = texts({"Look2", "Look1"});

    const auto result = events.validateCollections(
        QStringLiteral("All"), {QStringLiteral("Look1"), QStringLiteral("Look3"), QString()}, true);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->comparitorCollection, QStringLiteral("All"));
    const QMap<QString, qint64> expected{{"Look1", 2}, {"Look3", 0}, {"", 4}, {"Look2", 1}};
    EXPECT_EQ(result->result, expected);

    const auto calls = fake->runs();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].handlerName(), QStringLiteral("variatsIn"));
    EXPECT_EQ(calls[0].arguments().descriptorAtIndex(1)->stringValue(), QStringLiteral("All"));
    EXPECT_EQ(calls[1].handlerName(), QStringLiteral("favoritesList"));

    const auto withoutFavourites =
        events.validateCollections(QStringLiteral("All"), {QStringLiteral("Look2")}, false);
    ASSERT_TRUE(withoutFavourites);
    EXPECT_EQ(withoutFavourites->result, (QMap<QString, qint64>{{"Look2", 1}}));
}

TEST_F(Operations, RecordResults)
{
    AppleEventDescriptor info = texts({"Selects", "CCsm"});
    info.insertDescriptor(missingValueDescriptor(), 3);
    info.insertDescriptor(AppleEventDescriptor::text(QStringLiteral("rating > 3")), 4);
    info.insertDescriptor(AppleEventDescriptor::integer(12), 5);
    answers[QStringLiteral("collectionInfo")] = info;
    answers[QStringLiteral("getCaptureName")] = texts({"[Job]_[Counter]", "Job"});
    answers[QStringLiteral("setCaptureName")] = texts({"only one"});

    const auto collection = events.collectionInfo(QStringLiteral("Selects"));
    ASSERT_TRUE(collection);
    EXPECT_EQ(*collection,
              (CaptureOneCollection::Information{"Selects", CaptureOneCollection::Kind::smartAlbum,
                                                 12, QStringLiteral("rating > 3"), std::nullopt}));
    EXPECT_EQ(events.getCaptureName(), (CaptureNaming{"[Job]_[Counter]", "Job"}));

    const auto unreadable = events.setCaptureName(std::nullopt, QStringLiteral("Job"));
    ASSERT_FALSE(unreadable);
    const auto error = std::get<CaptureOneEvents::Error>(unreadable.error());
    EXPECT_EQ(error.kind(), CaptureOneEvents::Error::Kind::unexpectedType);
    EXPECT_EQ(error.method(), QStringLiteral("setCaptureName"));
    // No format: AppleScript's missing value goes first.
    const auto args = fake->runs().last().arguments();
    ASSERT_EQ(args.numberOfItems(), 2);
    EXPECT_EQ(*args.descriptorAtIndex(1), missingValueDescriptor());
    EXPECT_EQ(args.descriptorAtIndex(2)->stringValue(), QStringLiteral("Job"));

    answers[QStringLiteral("collectionInfo")] = texts({"Selects", "CCxx", "", "", "1"});
    const auto badKind = events.collectionInfo(QStringLiteral("Selects"));
    ASSERT_FALSE(badKind);
    EXPECT_EQ(std::get<CaptureOneEvents::Error>(badKind.error()).method(),
              QStringLiteral("collectionInfo"));
}

TEST_F(Operations, HandlerFailuresNameTheScriptFile)
{
    answers[QStringLiteral("getCapture")] =
        std::unexpected(FakeAppleScriptEngine::error(QStringLiteral("No capture folder"), -1728));
    const auto failed = events.getCapture();
    ASSERT_FALSE(failed);
    EXPECT_EQ(std::get<AppleScriptBridge::Error>(failed.error()),
              AppleScriptBridge::Error::couldNotExecute(
                  QStringLiteral("getCapture"), QStringLiteral("CaptureOne20Actions.applescript"),
                  QStringLiteral("No capture folder"), -1728));
}
