#include "applescriptbridge.h"

#include "Platform/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <mutex>

// The script bundle is compiled into this static library; referencing its initializer keeps the
// linker from dropping it. Must be called outside any namespace.
static void initCaptureOneResources()
{
    Q_INIT_RESOURCE(captureone);
}

namespace CaptureOne {

using Platform::AppleScriptErrorInfo;

AppleScriptBridge::Error AppleScriptBridge::Error::couldNotLocateResouce(const QString &called)
{
    Error e(Kind::couldNotLocateResouce);
    e.m_name = called;
    return e;
}

AppleScriptBridge::Error AppleScriptBridge::Error::couldNotLoadScript(const QUrl &at)
{
    Error e(Kind::couldNotLoadScript);
    e.m_url = at;
    return e;
}

AppleScriptBridge::Error AppleScriptBridge::Error::couldNotExecute(const QString &method,
                                                                   const QString &script,
                                                                   const QString &error,
                                                                   std::optional<qint64> number)
{
    Error e(Kind::couldNotExecute);
    e.m_name = method;
    e.m_script = script;
    e.m_message = error;
    e.m_number = number;
    return e;
}

AppleScriptBridge::Error AppleScriptBridge::Error::couldNotCompileSource(const QString &source)
{
    Error e(Kind::couldNotCompileSource);
    e.m_script = source;
    return e;
}

AppleScriptBridge::Error AppleScriptBridge::Error::executionError(const QString &error,
                                                                  std::optional<qint64> number,
                                                                  const QString &source)
{
    Error e(Kind::executionError);
    e.m_message = error;
    e.m_number = number;
    e.m_script = source;
    return e;
}

QString AppleScriptBridge::Error::description() const
{
    switch (m_kind) {
    case Kind::couldNotLocateResouce:
        return QStringLiteral("Error Locating Resource");
    case Kind::couldNotLoadScript:
        return QStringLiteral("Error Loading Script");
    case Kind::couldNotExecute:
    case Kind::executionError:
        return m_message;
    case Kind::couldNotCompileSource:
        return QStringLiteral("The AppleScript source could not be compiled");
    }
    return {};
}

QString AppleScriptBridge::Error::failureReason() const
{
    switch (m_kind) {
    case Kind::couldNotLocateResouce:
        return QStringLiteral("Could not locate bundle resource called ") + m_name;
    case Kind::couldNotLoadScript:
        return QStringLiteral("The script at ") + m_url.path() +
               QStringLiteral(" could not be loaded");
    case Kind::couldNotExecute:
        return QStringLiteral("Error Executing ") + m_name;
    case Kind::couldNotCompileSource:
        return QStringLiteral("The AppleScript source could not be compiled");
    case Kind::executionError:
        return QStringLiteral("The script returned an error");
    }
    return {};
}

AppleEventDescriptor AppleScriptBridge::handlerCallEvent(const QString &handlerName,
                                                         const Arguments &arguments)
{
    AppleEventDescriptor list = AppleEventDescriptor::listDescriptor();
    for (const AppleEventDescriptor &argument : arguments)
        list.insertDescriptor(argument, list.numberOfItems() + 1);

    const AppleEventDescriptor target =
        AppleEventDescriptor::processSerialNumber(Platform::currentProcess);
    AppleEventDescriptor event = AppleEventDescriptor::appleEvent(
        Platform::AppleEventCode::appleScriptSuite, Platform::AppleEventCode::subroutineEvent,
        target, Platform::AppleEventCode::autoGenerateReturnID,
        Platform::AppleEventCode::anyTransactionID);
    event.setParamDescriptor(AppleEventDescriptor::text(handlerName),
                             Platform::AppleEventCode::subroutineName);
    // Sent also when empty: a handler without parameters still expects the list.
    event.setParamDescriptor(list, Platform::AppleEventCode::directObject);
    return event;
}

AppleScriptBridge::Result<AppleEventDescriptor>
AppleScriptBridge::executeHandler(Platform::AppleScript &script, const QString &handlerName,
                                  const Arguments &arguments)
{
    const Platform::AppleScriptResult result =
        script.executeAppleEvent(handlerCallEvent(handlerName, arguments));
    if (result)
        return *result;
    const AppleScriptErrorInfo &info = result.error();
    return std::unexpected(Error::couldNotExecute(
        handlerName,
        script.source().value_or(QStringLiteral("Script has no source code available")),
        Platform::appleScriptErrorMessage(info).value_or(
            QStringLiteral("No error message provided")),
        Platform::appleScriptErrorNumber(info)));
}

AppleScriptBridge::Result<AppleEventDescriptor>
AppleScriptBridge::runScriptHandler(const QUrl &scriptUrl, const QString &handlerName,
                                    const Arguments &arguments)
{
    std::unique_ptr<Platform::AppleScript> script =
        Platform::appleScriptEngine()->scriptFromFile(scriptUrl);
    if (!script)
        return std::unexpected(Error::couldNotLoadScript(scriptUrl));
    Result<AppleEventDescriptor> result = executeHandler(*script, handlerName, arguments);
    if (!result && result.error().kind() == Error::Kind::couldNotExecute) {
        // A script file's whole text says less than its name.
        const Error &e = result.error();
        return std::unexpected(Error::couldNotExecute(e.method(), scriptUrl.fileName(),
                                                      e.errorMessage(), e.errorNumber()));
    }
    return result;
}

AppleScriptBridge::Result<AppleEventDescriptor>
AppleScriptBridge::runBundledScriptHandler(const QString &resourceName, const QString &extension,
                                           const QString &handlerName, const Arguments &arguments)
{
    const Result<QUrl> url = bundleResource(resourceName, extension);
    if (!url)
        return std::unexpected(url.error());
    return runScriptHandler(*url, handlerName, arguments);
}

void AppleScriptBridge::checkAppleEventsPermission(const QString &bundleIdentifier)
{
    const std::shared_ptr<Platform::AppleScriptEngine> engine = Platform::appleScriptEngine();
    if (!engine->hasAutomationPermissionQuery())
        return;
    Platform::systemLog(QStringLiteral("Checking AppleEvents permission"));
    const qint32 status = engine->determinePermissionToAutomateTarget(
        AppleEventDescriptor::text(bundleIdentifier), Platform::AppleEventCode::anyEvent,
        Platform::AppleEventCode::anyEvent, true);
    Platform::systemLog(QString::number(status));
}

QString localPathOfResource(const QUrl &url)
{
    if (url.scheme() == QLatin1String("qrc"))
        return QLatin1Char(':') + url.path();
    return url.toLocalFile();
}

namespace {
QUrl urlOfFolder(const QString &path)
{
    if (path.startsWith(QLatin1Char(':'))) {
        QUrl url;
        url.setScheme(QStringLiteral("qrc"));
        url.setPath(path.mid(1));
        return url;
    }
    return QUrl::fromLocalFile(path);
}
} // namespace

QStringList AppleScriptBridge::resourceBundleCandidates()
{
    const QString name = QString::fromLatin1(resourceBundleName);
    const QDir appDir(QCoreApplication::applicationDirPath());
    return {
        // the application's resources folder
        QDir::cleanPath(appDir.filePath(QStringLiteral("../Resources/") + name)),
        // the resources compiled into this module
        QStringLiteral(":/") + name,
        // beside the application itself
        QDir::cleanPath(appDir.filePath(name)),
    };
}

AppleScriptBridge::Result<QUrl> AppleScriptBridge::findResourceBundle(const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isDir())
            return urlOfFolder(candidate);
    }
    return std::unexpected(Error::couldNotLocateResouce(QString::fromLatin1(resourceBundleName)));
}

AppleScriptBridge::Result<QUrl> AppleScriptBridge::resourceBundle()
{
    static std::once_flag once;
    static std::optional<Result<QUrl>> found;
    std::call_once(once, [] {
        initCaptureOneResources();
        found = findResourceBundle(resourceBundleCandidates());
    });
    return *found;
}

AppleScriptBridge::Result<QUrl> AppleScriptBridge::bundleResource(const QString &name,
                                                                  const QString &extension)
{
    const Result<QUrl> bundle = resourceBundle();
    if (!bundle)
        return std::unexpected(bundle.error());
    QUrl url = *bundle;
    url.setPath(url.path() + QLatin1Char('/') + name + QLatin1Char('.') + extension);
    if (!QFileInfo(localPathOfResource(url)).isFile())
        return std::unexpected(Error::couldNotLocateResouce(name));
    return url;
}

} // namespace CaptureOne
