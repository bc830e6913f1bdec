#include "fakeapplescript.h"

#include <QFile>
#include <QMutexLocker>

namespace TestEnv {

using Platform::AppleEventDescriptor;

namespace {

class FakeScript : public Platform::AppleScript
{
public:
    FakeScript(FakeAppleScriptEngine *engine, QString source, QUrl file, bool hideSource)
        : m_engine(engine)
        , m_source(std::move(source))
        , m_file(std::move(file))
        , m_hideSource(hideSource)
    {
    }

    std::optional<QString> source() const override
    {
        if (m_hideSource)
            return std::nullopt;
        return m_source;
    }

    Platform::AppleScriptResult executeAppleEvent(const AppleEventDescriptor &event) override
    {
        return m_engine->record({false, m_source, m_file, event});
    }

    Platform::AppleScriptResult executeAndReturnError() override
    {
        return m_engine->record({true, m_source, m_file, {}});
    }

private:
    FakeAppleScriptEngine *m_engine;
    QString m_source;
    QUrl m_file;
    bool m_hideSource;
};

} // namespace

QString FakeAppleScriptEngine::Run::handlerName() const
{
    const auto name = event.paramDescriptor(Platform::AppleEventCode::subroutineName);
    return name ? name->stringValue().value_or(QString()) : QString();
}

AppleEventDescriptor FakeAppleScriptEngine::Run::arguments() const
{
    return event.paramDescriptor(Platform::AppleEventCode::directObject)
        .value_or(AppleEventDescriptor());
}

QStringList FakeAppleScriptEngine::Run::firstArgumentTexts() const
{
    QStringList texts;
    const auto first = arguments().descriptorAtIndex(1);
    if (!first)
        return texts;
    for (qsizetype i = 1; i <= first->numberOfItems(); ++i)
        texts.append(first->descriptorAtIndex(i)->stringValue().value_or(QString()));
    return texts;
}

QList<FakeAppleScriptEngine::Run> FakeAppleScriptEngine::runs() const
{
    QMutexLocker lock(&m_mutex);
    return m_runs;
}

QStringList FakeAppleScriptEngine::createdSources() const
{
    QMutexLocker lock(&m_mutex);
    return m_sources;
}

QList<QUrl> FakeAppleScriptEngine::loadedFiles() const
{
    QMutexLocker lock(&m_mutex);
    return m_files;
}

QList<FakeAppleScriptEngine::PermissionQuery> FakeAppleScriptEngine::permissionQueries() const
{
    QMutexLocker lock(&m_mutex);
    return m_permissionQueries;
}

Platform::AppleScriptErrorInfo FakeAppleScriptEngine::error(const QString &message, qint64 number)
{
    return {{QString::fromLatin1(Platform::appleScriptErrorMessageKey), message},
            {QString::fromLatin1(Platform::appleScriptErrorNumberKey), number}};
}

std::unique_ptr<Platform::AppleScript>
FakeAppleScriptEngine::scriptFromSource(const QString &source)
{
    QMutexLocker lock(&m_mutex);
    m_sources.append(source);
    if (refuseSources)
        return nullptr;
    return std::make_unique<FakeScript>(this, source, QUrl(), hideSource);
}

std::unique_ptr<Platform::AppleScript> FakeAppleScriptEngine::scriptFromFile(const QUrl &url)
{
    {
        QMutexLocker lock(&m_mutex);
        m_files.append(url);
    }
    QFile file(url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path()
                                                    : url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return std::make_unique<FakeScript>(this, QString::fromUtf8(file.readAll()), url, hideSource);
}

QList<Platform::RunningApplication> FakeAppleScriptEngine::runningApplications()
{
    QMutexLocker lock(&m_mutex);
    return running;
}

qint32 FakeAppleScriptEngine::determinePermissionToAutomateTarget(
    const AppleEventDescriptor &target, Platform::FourCharCode eventClass,
    Platform::FourCharCode eventID, bool askUserIfNeeded)
{
    QMutexLocker lock(&m_mutex);
    m_permissionQueries.append({target, eventClass, eventID, askUserIfNeeded});
    return permissionStatus;
}

Platform::AppleScriptResult FakeAppleScriptEngine::record(Run run)
{
    std::function<Platform::AppleScriptResult(const Run &)> respond;
    {
        QMutexLocker lock(&m_mutex);
        m_runs.append(run);
        respond = responder;
    }
    if (respond)
        return respond(run);
    return AppleEventDescriptor();
}

ScopedFakeAppleScriptEngine::ScopedFakeAppleScriptEngine()
    : m_fake(std::make_shared<FakeAppleScriptEngine>())
{
    Platform::setAppleScriptEngine(m_fake);
}

ScopedFakeAppleScriptEngine::~ScopedFakeAppleScriptEngine()
{
    Platform::setAppleScriptEngine(nullptr);
}

} // namespace TestEnv
