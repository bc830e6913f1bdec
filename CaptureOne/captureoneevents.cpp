#include "captureoneevents.h"

#include "CaptureOne/captureonedescriptors.h"

#include <algorithm>

namespace CaptureOne {

using Bridge = AppleScriptBridge;

CaptureOneEvents::Error CaptureOneEvents::Error::resultWasNil(const QString &method)
{
    Error e(Kind::resultWasNil);
    e.m_method = method;
    return e;
}

CaptureOneEvents::Error CaptureOneEvents::Error::unexpectedType(const QString &method,
                                                                const QString &expected)
{
    Error e(Kind::unexpectedType);
    e.m_method = method;
    e.m_expected = expected;
    return e;
}

CaptureOneEvents::Error CaptureOneEvents::Error::captureOneNotRunning(CaptureOneVersion version)
{
    Error e(Kind::captureOneNotRunning);
    e.m_version = version;
    return e;
}

QString CaptureOneEvents::Error::description() const
{
    switch (m_kind) {
    case Kind::resultWasNil:
    case Kind::unexpectedType:
        return QStringLiteral("Unexpected Type");
    case Kind::captureOneNotRunning:
        return m_version.description() + QStringLiteral(" is not running");
    }
    return {};
}

QString CaptureOneEvents::Error::failureReason() const
{
    switch (m_kind) {
    case Kind::resultWasNil:
        return QStringLiteral("Result of script \"") + m_method +
               QStringLiteral("\" was unexpectedly nil.");
    case Kind::unexpectedType:
        return QStringLiteral("Script \"") + m_method + QStringLiteral("\" did not return a ") +
               m_expected + QStringLiteral(" as expected.");
    case Kind::captureOneNotRunning:
        return m_version.description() + QStringLiteral(" is not running.");
    }
    return {};
}

QString CaptureOneEvents::Error::recoverySuggestion() const
{
    switch (m_kind) {
    case Kind::resultWasNil:
    case Kind::unexpectedType:
        return QStringLiteral("Please report this error to the developer");
    case Kind::captureOneNotRunning:
        return QStringLiteral("Launch ") + m_version.description();
    }
    return {};
}

QString description(const CaptureOneEvents::Failure &failure)
{
    return std::visit([](const auto &e) { return e.description(); }, failure);
}

QString failureReason(const CaptureOneEvents::Failure &failure)
{
    return std::visit([](const auto &e) { return e.failureReason(); }, failure);
}

QString recoverySuggestion(const CaptureOneEvents::Failure &failure)
{
    return std::visit([](const auto &e) { return e.recoverySuggestion(); }, failure);
}

CaptureOneEvents::CaptureOneEvents(CaptureOneVersion version)
    : m_version(version)
{
}

namespace {

const QString expectedCollectionInformation = QStringLiteral("Collection Information");
const QString expectedCaptureNaming = QStringLiteral("Capture Naming");

QStringList textItems(const AppleEventDescriptor &list)
{
    QStringList texts;
    for (qsizetype i = 1; i <= list.numberOfItems(); ++i) {
        if (const auto item = list.descriptorAtIndex(i)) {
            if (const auto text = item->stringValue())
                texts.append(*text);
        }
    }
    return texts;
}

AppleEventDescriptor optionalTextDescriptor(const std::optional<QString> &text)
{
    return text ? AppleEventDescriptor::text(*text) : missingValueDescriptor();
}

// Lines sorted by character code, so a script never depends on the order of a dictionary.
QString sortedLines(QStringList lines)
{
    std::sort(lines.begin(), lines.end());
    return lines.join(QLatin1Char('\n'));
}

} // namespace

CaptureOneEvents::Result<AppleEventDescriptor>
CaptureOneEvents::callScriptHandler(const QString &handlerName,
                                    const AppleScriptBridge::Arguments &arguments)
{
    if (!runningApplication())
        return std::unexpected(Error::captureOneNotRunning(m_version));
    const Bridge::Result<QUrl> url = m_version.scriptURL();
    if (!url)
        return std::unexpected(url.error());
    Bridge::Result<AppleEventDescriptor> result =
        Bridge::runScriptHandler(*url, handlerName, arguments);
    if (!result)
        return std::unexpected(result.error());
    return *result;
}

CaptureOneEvents::Result<QString> CaptureOneEvents::callStringHandler(const QString &handlerName)
{
    const Result<AppleEventDescriptor> result = callScriptHandler(handlerName, {});
    if (!result)
        return std::unexpected(result.error());
    if (const auto text = result->stringValue())
        return *text;
    return std::unexpected(Error::resultWasNil(handlerName));
}

CaptureOneEvents::Result<QString> CaptureOneEvents::currentDocument()
{
    return callStringHandler(QStringLiteral("currentDocument"));
}

CaptureOneEvents::Result<QStringList> CaptureOneEvents::favoritesList()
{
    const Result<AppleEventDescriptor> result =
        callScriptHandler(QStringLiteral("favoritesList"), {});
    if (!result)
        return std::unexpected(result.error());
    QStringList names = textItems(*result);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

CaptureOneEvents::Result<CaptureOneCollection::Information>
CaptureOneEvents::collectionInfo(const QString &collectionName)
{
    const QString handler = QStringLiteral("collectionInfo");
    const Result<AppleEventDescriptor> result =
        callScriptHandler(handler, {AppleEventDescriptor::text(collectionName)});
    if (!result)
        return std::unexpected(result.error());
    if (auto info = collectionInformationFromDescriptor(*result))
        return *info;
    return std::unexpected(Error::unexpectedType(handler, expectedCollectionInformation));
}

CaptureOneEvents::Result<QStringList> CaptureOneEvents::variantsIn(const QString &collectionName)
{
    // The script files name this handler so; the calls must match.
    const Result<AppleEventDescriptor> result = callScriptHandler(
        QStringLiteral("variatsIn"), {AppleEventDescriptor::text(collectionName)});
    if (!result)
        return std::unexpected(result.error());
    return textItems(*result);
}

CaptureOneEvents::Result<CaptureOneValidation::Result>
CaptureOneEvents::validateCollections(const QString &comparitorCollection,
                                      const QStringList &collections, bool includeFavorites)
{
    if (!runningApplication())
        return std::unexpected(Error::captureOneNotRunning(m_version));
    const Result<QStringList> variants = variantsIn(comparitorCollection);
    if (!variants)
        return std::unexpected(variants.error());
    QStringList names = collections;
    if (includeFavorites) {
        const Result<QStringList> favorites = favoritesList();
        if (!favorites)
            return std::unexpected(favorites.error());
        names.append(*favorites);
    }
    CaptureOneValidation::Result validation{comparitorCollection, {}};
    for (const QString &name : std::as_const(names)) {
        const qint64 count = std::count_if(variants->cbegin(), variants->cend(),
                                           [&](const QString &v) { return v.startsWith(name); });
        validation.result.insert(name, count);
    }
    return validation;
}

CaptureOneEvents::Result<QString> CaptureOneEvents::setCapture(const QString &name)
{
    const QString handler = QStringLiteral("setCapture");
    const Result<AppleEventDescriptor> result =
        callScriptHandler(handler, {AppleEventDescriptor::text(name)});
    if (!result)
        return std::unexpected(result.error());
    if (const auto text = result->stringValue())
        return *text;
    return std::unexpected(Error::resultWasNil(handler));
}

CaptureOneEvents::Result<QString> CaptureOneEvents::getCapture()
{
    return callStringHandler(QStringLiteral("getCapture"));
}

CaptureOneEvents::Result<QString> CaptureOneEvents::makeDirsAndFaves(const QStringList &folderNames,
                                                                     bool setCapture)
{
    const QString handler = QStringLiteral("makeDirsAndFaves");
    const Result<AppleEventDescriptor> result = callScriptHandler(
        handler, {textListDescriptor(folderNames), AppleEventDescriptor::boolean(setCapture)});
    if (!result)
        return std::unexpected(result.error());
    if (const auto text = result->stringValue())
        return *text;
    return std::unexpected(Error::unexpectedType(handler, QStringLiteral("String")));
}

CaptureOneEvents::Result<CaptureNaming> CaptureOneEvents::getCaptureName()
{
    const QString handler = QStringLiteral("getCaptureName");
    const Result<AppleEventDescriptor> result = callScriptHandler(handler, {});
    if (!result)
        return std::unexpected(result.error());
    if (auto naming = captureNamingFromDescriptor(*result))
        return *naming;
    return std::unexpected(Error::unexpectedType(handler, expectedCaptureNaming));
}

CaptureOneEvents::Result<CaptureNaming>
CaptureOneEvents::setCaptureName(const std::optional<QString> &format,
                                 const std::optional<QString> &name)
{
    const QString handler = QStringLiteral("setCaptureName");
    const Result<AppleEventDescriptor> result =
        callScriptHandler(handler, {optionalTextDescriptor(format), optionalTextDescriptor(name)});
    if (!result)
        return std::unexpected(result.error());
    if (auto naming = captureNamingFromDescriptor(*result))
        return *naming;
    return std::unexpected(Error::unexpectedType(handler, expectedCaptureNaming));
}

CaptureOneEvents::Result<void>
CaptureOneEvents::applyAdjustmentsToSelection(const Adjustments &adjustments, bool primary)
{
    if (!runningApplication())
        return std::unexpected(Error::captureOneNotRunning(m_version));
    const QString source = selectionAdjustmentScript(adjustments, primary, false);
    std::unique_ptr<Platform::AppleScript> script =
        Platform::appleScriptEngine()->scriptFromSource(source);
    if (!script)
        return std::unexpected(Bridge::Error::couldNotCompileSource(source));
    const Platform::AppleScriptResult result = script->executeAndReturnError();
    if (result)
        return {};
    const Platform::AppleScriptErrorInfo &info = result.error();
    return std::unexpected(Bridge::Error::executionError(
        Platform::appleScriptErrorMessage(info).value_or(QStringLiteral("No error message given")),
        Platform::appleScriptErrorNumber(info), source));
}

AppleScriptBridge::Result<void> CaptureOneEvents::makeAdjustments(const QList<QUrl> &imageFiles,
                                                                  const Adjustments &adjustments)
{
    const QString source = makeAdjustmentsScript(adjustments);
    std::unique_ptr<Platform::AppleScript> script =
        Platform::appleScriptEngine()->scriptFromSource(source);
    if (!script)
        return std::unexpected(Bridge::Error::couldNotCompileSource(source));
    const Bridge::Result<AppleEventDescriptor> result = Bridge::executeHandler(
        *script, QStringLiteral("makeAdjustments"), {pathListDescriptor(imageFiles)});
    if (!result)
        return std::unexpected(result.error());
    return {};
}

QString CaptureOneEvents::selectionAdjustmentScript(const Adjustments &adjustments, bool primary,
                                                    bool absolute) const
{
    const QString target = primary    ? QStringLiteral("primary variant")
                           : absolute ? QStringLiteral("every variant whose selected is true")
                                      : QStringLiteral("theVariant");
    QStringList lines;
    for (auto it = adjustments.cbegin(); it != adjustments.cend(); ++it) {
        lines.append(QStringLiteral("set ") + it.key().rawValue() + QStringLiteral(" of ") +
                     target + QStringLiteral(" to ") +
                     CaptureOneAdjustment::valueExpression(it.value(), target, absolute, it.key()));
    }
    const QString header =
        QStringLiteral("use application \"") + bundleIdentifier() + QStringLiteral("\"\n");
    if (primary)
        return header + QStringLiteral("if primary variant is not missing value then\n") +
               sortedLines(lines) + QStringLiteral("\nend if");
    if (absolute)
        return header + sortedLines(lines);
    return header +
           QStringLiteral("repeat with theVariant in (variants whose selected is true)\n") +
           sortedLines(lines) + QStringLiteral("\nend repeat");
}

QString CaptureOneEvents::makeAdjustmentsScript(const Adjustments &adjustments) const
{
    QStringList lines;
    for (auto it = adjustments.cbegin(); it != adjustments.cend(); ++it) {
        lines.append(
            QStringLiteral("set ") + it.key().rawValue() +
            QStringLiteral(" of first variant of (every image whose path is thePath) to ") +
            it.value());
    }
    return QStringLiteral("use application \"") + bundleIdentifier() +
           QStringLiteral("\"\n\non makeAdjustments(thePaths)\nrepeat with thePath in thePaths\n") +
           sortedLines(lines) + QStringLiteral("\nend repeat\nend makeAdjustments");
}

QString CaptureOneEvents::bundleIdentifier() const
{
    return m_version.bundleIdentifier();
}

bool CaptureOneEvents::isRunning() const
{
    return runningApplication().has_value();
}

std::optional<Platform::RunningApplication> CaptureOneEvents::runningApplication() const
{
    const QString identifier = m_version.bundleIdentifier();
    for (const Platform::RunningApplication &app :
         Platform::appleScriptEngine()->runningApplications()) {
        if (app.bundleIdentifier && *app.bundleIdentifier == identifier)
            return app;
    }
    return std::nullopt;
}

} // namespace CaptureOne
