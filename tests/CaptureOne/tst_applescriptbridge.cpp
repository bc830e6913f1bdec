#include "CaptureOne/applescriptbridge.h"
#include "CaptureOne/captureoneevents.h"
#include "Platform/log.h"
#include "fakeapplescript.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace CaptureOne;
using Platform::AppleEventDescriptor;
using Platform::fourCharCode;
using TestEnv::FakeAppleScriptEngine;
using TestEnv::ScopedFakeAppleScriptEngine;

namespace {
Platform::AppleScriptResult fail(const Platform::AppleScriptErrorInfo &info)
{
    return std::unexpected(info);
}
} // namespace

TEST(Descriptor, ListsNumberFromOneAndKeepOrder)
{
    AppleEventDescriptor list = AppleEventDescriptor::listDescriptor();
    list.insertDescriptor(AppleEventDescriptor::text(QStringLiteral("b")), 1);
    list.insertDescriptor(AppleEventDescriptor::text(QStringLiteral("a")), 1);
    list.insertDescriptor(AppleEventDescriptor::integer(7), 0);
    ASSERT_EQ(list.numberOfItems(), 3);
    EXPECT_EQ(list.descriptorAtIndex(1)->stringValue(), QStringLiteral("a"));
    EXPECT_EQ(list.descriptorAtIndex(2)->stringValue(), QStringLiteral("b"));
    EXPECT_EQ(list.descriptorAtIndex(3)->int32Value(), 7);
    EXPECT_FALSE(list.descriptorAtIndex(0));
    EXPECT_FALSE(list.descriptorAtIndex(4));
    // Only text has a text value: a number is not read as one.
    EXPECT_FALSE(list.descriptorAtIndex(3)->stringValue());
    EXPECT_EQ(AppleEventDescriptor::text(QStringLiteral("Zürich \"1\"")).stringValue(),
              QStringLiteral("Zürich \"1\""));
    EXPECT_EQ(AppleEventDescriptor::text(QString()).stringValue(), QString());

    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/Volumes/Shoot 1/"));
    EXPECT_EQ(AppleEventDescriptor::fileUrl(folder).fileURLValue(), folder);
    EXPECT_FALSE(AppleEventDescriptor::text(QStringLiteral("/x")).fileURLValue());
}

TEST(HandlerCall, EventIsBuiltExactly)
{
    const AppleEventDescriptor event = AppleScriptBridge::handlerCallEvent(
        QStringLiteral("makeAdjustments"),
        {AppleEventDescriptor::text(QStringLiteral("one")), AppleEventDescriptor::boolean(true)});
    EXPECT_EQ(event.descriptorType(), fourCharCode("aevt"));
    EXPECT_EQ(event.eventClass(), fourCharCode("ascr"));
    EXPECT_EQ(event.eventID(), fourCharCode("psbr"));
    EXPECT_EQ(event.returnID(), -1);
    EXPECT_EQ(event.transactionID(), 0);

    // Addressed to this process: serial number high word 0, low word 2.
    const auto target = event.target();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->descriptorType(), fourCharCode("psn "));
    const QByteArray psn = target->data();
    ASSERT_EQ(psn.size(), 8);
    quint32 words[2];
    std::memcpy(words, psn.constData(), sizeof(words));
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 2u);

    EXPECT_EQ(event.paramKeywords(),
              (QList<Platform::FourCharCode>{fourCharCode("snam"), fourCharCode("----")}));
    EXPECT_EQ(event.paramDescriptor(fourCharCode("snam"))->stringValue(),
              QStringLiteral("makeAdjustments"));
    const auto arguments = event.paramDescriptor(fourCharCode("----"));
    ASSERT_TRUE(arguments);
    EXPECT_EQ(arguments->descriptorType(), fourCharCode("list"));
    ASSERT_EQ(arguments->numberOfItems(), 2);
    EXPECT_EQ(arguments->descriptorAtIndex(1)->stringValue(), QStringLiteral("one"));
    EXPECT_TRUE(arguments->descriptorAtIndex(2)->booleanValue());
}

TEST(HandlerCall, EmptyArgumentsStillSendAnEmptyListAndKeepTheNamesCase)
{
    const AppleEventDescriptor event =
        AppleScriptBridge::handlerCallEvent(QStringLiteral("variatsIn"), {});
    EXPECT_EQ(event.paramDescriptor(fourCharCode("snam"))->stringValue(),
              QStringLiteral("variatsIn"));
    const auto arguments = event.paramDescriptor(fourCharCode("----"));
    ASSERT_TRUE(arguments);
    EXPECT_EQ(arguments->descriptorType(), fourCharCode("list"));
    EXPECT_EQ(arguments->numberOfItems(), 0);
}

TEST(ErrorTexts, EveryCaseOfBothErrorTypes)
{
    using BE = AppleScriptBridge::Error;
    using EE = CaptureOneEvents::Error;
    struct Row
    {
        CaptureOneEvents::Failure error;
        const char *description;
        const char *reason;
        const char *suggestion;
    };
    const Row rows[] = {
        {BE::couldNotLocateResouce(QStringLiteral("CaptureOne20Actions")),
         "Error Locating Resource", "Could not locate bundle resource called CaptureOne20Actions",
         ""},
        // The reason names the file-system path, not the URL text.
        {BE::couldNotLoadScript(QUrl::fromLocalFile(QStringLiteral("/Apps/My Scripts/a.scpt"))),
         "Error Loading Script", "The script at /Apps/My Scripts/a.scpt could not be loaded", ""},
        {BE::couldNotExecute(QStringLiteral("getCapture"), QStringLiteral("x.applescript"),
                             QStringLiteral("Capture One got an error: no document"), -1728),
         "Capture One got an error: no document", "Error Executing getCapture", ""},
        {BE::couldNotCompileSource(QStringLiteral("use")),
         "The AppleScript source could not be compiled",
         "The AppleScript source could not be compiled", ""},
        {BE::executionError(QStringLiteral("Oops"), std::nullopt, QStringLiteral("src")), "Oops",
         "The script returned an error", ""},
        {EE::resultWasNil(QStringLiteral("getCapture")), "Unexpected Type",
         "Result of script \"getCapture\" was unexpectedly nil.",
         "Please report this error to the developer"},
        {EE::unexpectedType(QStringLiteral("makeDirsAndFaves"), QStringLiteral("String")),
         "Unexpected Type", "Script \"makeDirsAndFaves\" did not return a String as expected.",
         "Please report this error to the developer"},
        {EE::captureOneNotRunning(CaptureOneVersion::v20), "Capture One 20 is not running",
         "Capture One 20 is not running.", "Launch Capture One 20"},
        {EE::captureOneNotRunning(CaptureOneVersion::v11), "Capture One 11 is not running",
         "Capture One 11 is not running.", "Launch Capture One 11"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(description(row.error), QString::fromUtf8(row.description));
        EXPECT_EQ(failureReason(row.error), QString::fromUtf8(row.reason));
        EXPECT_EQ(recoverySuggestion(row.error), QString::fromUtf8(row.suggestion));
    }
}

TEST(ExecuteHandler, ErrorInformationBecomesCouldNotExecute)
{
    ScopedFakeAppleScriptEngine fake;
    struct Row
    {
        Platform::AppleScriptErrorInfo info;
        bool hideSource;
        QString message;
        std::optional<qint64> number;
        QString script;
    };
    const QString source = QStringLiteral("on f()\nreturn 1\nend f");
    const QString msgKey = QString::fromLatin1(Platform::appleScriptErrorMessageKey);
    const QString numKey = QString::fromLatin1(Platform::appleScriptErrorNumberKey);
    const Row rows[] = {
        {FakeAppleScriptEngine::error(QStringLiteral("Expected end of line"), -2741), false,
         QStringLiteral("Expected end of line"), -2741, source},
        // No message and no number: the fallback text and no number.
        {{{QStringLiteral("other"), 1}},
         false,
         QStringLiteral("No error message provided"),
         std::nullopt,
         source},
        // A message that is not text, a number that is not an integer.
        {{{msgKey, 12}, {numKey, QStringLiteral("12")}},
         true,
         QStringLiteral("No error message provided"),
         std::nullopt,
         QStringLiteral("Script has no source code available")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.message.toStdString());
        fake->hideSource = row.hideSource;
        fake->responder = [&](const FakeAppleScriptEngine::Run &) { return fail(row.info); };
        auto script = Platform::appleScriptEngine()->scriptFromSource(source);
        const auto result = AppleScriptBridge::executeHandler(*script, QStringLiteral("f"), {});
        ASSERT_FALSE(result);
        const auto &e = result.error();
        EXPECT_EQ(e.kind(), AppleScriptBridge::Error::Kind::couldNotExecute);
        EXPECT_EQ(e.method(), QStringLiteral("f"));
        EXPECT_EQ(e.script(), row.script);
        EXPECT_EQ(e.errorMessage(), row.message);
        EXPECT_EQ(e.errorNumber(), row.number);
    }

    fake->responder = [](const FakeAppleScriptEngine::Run &) {
        return AppleEventDescriptor::text(QStringLiteral("done"));
    };
    auto script = Platform::appleScriptEngine()->scriptFromSource(source);
    const auto ok = AppleScriptBridge::executeHandler(*script, QStringLiteral("f"), {});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->stringValue(), QStringLiteral("done"));
}

TEST(RunScriptHandler, ReportsTheFileNameAndLoadFailures)
{
    ScopedFakeAppleScriptEngine fake;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("CaptureOne20Actions.applescript"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("on getCapture()\nend getCapture\n");
    file.close();

    fake->responder = [](const FakeAppleScriptEngine::Run &) {
        return fail(FakeAppleScriptEngine::error(QStringLiteral("No document"), -1728));
    };
    const auto failed = AppleScriptBridge::runScriptHandler(QUrl::fromLocalFile(path),
                                                            QStringLiteral("getCapture"), {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              AppleScriptBridge::Error::couldNotExecute(
                  QStringLiteral("getCapture"), QStringLiteral("CaptureOne20Actions.applescript"),
                  QStringLiteral("No document"), -1728));

    const QUrl missing = QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.applescript")));
    const auto unloadable =
        AppleScriptBridge::runScriptHandler(missing, QStringLiteral("getCapture"), {});
    ASSERT_FALSE(unloadable);
    EXPECT_EQ(unloadable.error(), AppleScriptBridge::Error::couldNotLoadScript(missing));
}

TEST(ResourceBundle, HoldsTheThreeScriptsWithTheirHandlers)
{
    const auto bundle = AppleScriptBridge::resourceBundle();
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->fileName(), QStringLiteral("CaptureOneScripting_CaptureOne.bundle"));
    EXPECT_EQ(AppleScriptBridge::resourceBundle(), bundle); // kept for the process

    const QStringList handlers = {
        QStringLiteral("currentDocument()"), QStringLiteral("favoritesList()"),
        QStringLiteral("collectionInfo("),   QStringLiteral("variatsIn("),
        QStringLiteral("setCapture("),       QStringLiteral("getCapture()"),
        QStringLiteral("makeDirsAndFaves("), QStringLiteral("getCaptureName()"),
        QStringLiteral("setCaptureName("),
    };
    for (const CaptureOneVersion version : CaptureOneVersion::allCases()) {
        SCOPED_TRACE(version.description().toStdString());
        const auto url = version.scriptURL();
        ASSERT_TRUE(url);
        QFile file(localPathOfResource(*url));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const QString &handler : handlers)
            EXPECT_TRUE(text.contains(QStringLiteral("\non ") + handler)) << handler.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("application id \"") + version.bundleIdentifier() +
                                  QLatin1Char('"')));
    }
}

TEST(ResourceBundle, MissingBundleOrResourceIsReportedNotFatal)
{
    const auto none = AppleScriptBridge::findResourceBundle(
        {QStringLiteral("/nonexistent/a.bundle"), QStringLiteral(":/nonexistent.bundle")});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), AppleScriptBridge::Error::couldNotLocateResouce(
                                QStringLiteral("CaptureOneScripting_CaptureOne.bundle")));

    QTemporaryDir dir;
    const auto found = AppleScriptBridge::findResourceBundle(
        {QStringLiteral("/nonexistent/a.bundle"), dir.path()});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->toLocalFile(), dir.path());

    ScopedFakeAppleScriptEngine fake;
    const auto missing = AppleScriptBridge::runBundledScriptHandler(
        QStringLiteral("CaptureOne99Actions"), QStringLiteral("applescript"),
        QStringLiteral("getCapture"), {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), AppleScriptBridge::Error::couldNotLocateResouce(
                                   QStringLiteral("CaptureOne99Actions")));
    EXPECT_TRUE(fake->loadedFiles().isEmpty());

    const auto bundled = AppleScriptBridge::runBundledScriptHandler(
        QStringLiteral("CaptureOne12Actions"), QStringLiteral("applescript"),
        QStringLiteral("getCapture"), {});
    ASSERT_TRUE(bundled);
    ASSERT_EQ(fake->runs().size(), 1);
    EXPECT_EQ(fake->runs().first().handlerName(), QStringLiteral("getCapture"));
    EXPECT_EQ(fake->runs().first().file.fileName(),
              QStringLiteral("CaptureOne12Actions.applescript"));
}

TEST(Permission, ProbeLogsTheStatusOnlyWhereTheQueryExists)
{
    ScopedFakeAppleScriptEngine fake;
    QStringList logged;
    Platform::setSystemLogSink([&](const QString &line) { logged << line; });
    fake->permissionQuery = false;
    AppleScriptBridge::checkAppleEventsPermission(QStringLiteral("com.captureone.captureone13"));
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_TRUE(fake->permissionQueries().isEmpty());

    fake->permissionQuery = true;
    fake->permissionStatus = -1743;
    AppleScriptBridge::checkAppleEventsPermission(QStringLiteral("com.captureone.captureone13"));
    Platform::setSystemLogSink({});
    EXPECT_EQ(logged, (QStringList{QStringLiteral("Checking AppleEvents permission"),
                                   QStringLiteral("-1743")}));
    ASSERT_EQ(fake->permissionQueries().size(), 1);
    const auto query = fake->permissionQueries().first();
    EXPECT_EQ(query.target.stringValue(), QStringLiteral("com.captureone.captureone13"));
    EXPECT_EQ(query.eventClass, fourCharCode("****"));
    EXPECT_EQ(query.eventID, fourCharCode("****"));
    EXPECT_TRUE(query.askUserIfNeeded);
}

TEST(SystemEngine, WithoutAppleScriptAWriteFailsClearlyAndNothingRuns)
{
    Platform::setAppleScriptEngine(nullptr);
    CaptureOneEvents events(CaptureOneVersion::v20);
    const auto written =
        events.makeAdjustments({QUrl::fromLocalFile(QStringLiteral("/shoot/a.IIQ"))},
                               {{CaptureOneAdjustment::rating, QStringLiteral("3")}});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), AppleScriptBridge::Error::Kind::couldNotExecute);
    EXPECT_EQ(written.error().description(),
              QStringLiteral("AppleScript is not available on this system"));
    EXPECT_EQ(written.error().failureReason(), QStringLiteral("Error Executing makeAdjustments"));

    EXPECT_TRUE(Platform::appleScriptEngine()->runningApplications().isEmpty());
    EXPECT_FALSE(events.isRunning());
    const auto document = events.currentDocument();
    ASSERT_FALSE(document);
    EXPECT_EQ(description(document.error()), QStringLiteral("Capture One 20 is not running"));
}
