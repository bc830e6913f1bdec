#pragma once

#include "Platform/applescript.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace TestEnv {

// An AppleScript engine that records every script it makes and every run, and answers each run
// with whatever the test decides. Safe to use from a writer thread.
class FakeAppleScriptEngine : public Platform::AppleScriptEngine
{
public:
    struct Run
    {
        bool wholeScript = false; // executeAndReturnError rather than an event
        QString source;           // the script's source, or the file's text
        QUrl file;                // set for scripts loaded from a file
        Platform::AppleEventDescriptor event;

        QString handlerName() const;
        Platform::AppleEventDescriptor arguments() const; // the direct object
        // Texts of the first argument when it is a list of texts (such as a path list).
        QStringList firstArgumentTexts() const;
    };

    // Decides a run's outcome; unset, every run succeeds with a null result.
    std::function<Platform::AppleScriptResult(const Run &)> responder;
    QList<Platform::RunningApplication> running;
    bool refuseSources = false; // scriptFromSource makes no object
    bool hideSource = false;    // scripts report no source text
    bool permissionQuery = true;
    qint32 permissionStatus = 0;

    QList<Run> runs() const;
    QStringList createdSources() const;
    QList<QUrl> loadedFiles() const;
    struct PermissionQuery
    {
        Platform::AppleEventDescriptor target;
        Platform::FourCharCode eventClass = 0;
        Platform::FourCharCode eventID = 0;
        bool askUserIfNeeded = false;
    };
    QList<PermissionQuery> permissionQueries() const;

    // An error dictionary as the platform fills it.
    static Platform::AppleScriptErrorInfo error(const QString &message, qint64 number);

    std::unique_ptr<Platform::AppleScript> scriptFromSource(const QString &source) override;
    std::unique_ptr<Platform::AppleScript> scriptFromFile(const QUrl &url) override;
    QList<Platform::RunningApplication> runningApplications() override;
    bool hasAutomationPermissionQuery() const override { return permissionQuery; }
    qint32 determinePermissionToAutomateTarget(const Platform::AppleEventDescriptor &target,
                                               Platform::FourCharCode eventClass,
                                               Platform::FourCharCode eventID,
                                               bool askUserIfNeeded) override;

    // Called by the fake's scripts.
    Platform::AppleScriptResult record(Run run);

private:
    mutable QMutex m_mutex;
    QList<Run> m_runs;
    QStringList m_sources;
    QList<QUrl> m_files;
    QList<PermissionQuery> m_permissionQueries;
};

// Installs a fresh fake as the process-wide engine, and the system's engine again when it goes.
class ScopedFakeAppleScriptEngine
{
public:
    ScopedFakeAppleScriptEngine();
    ~ScopedFakeAppleScriptEngine();
    ScopedFakeAppleScriptEngine(const ScopedFakeAppleScriptEngine &) = delete;
    ScopedFakeAppleScriptEngine &operator=(const ScopedFakeAppleScriptEngine &) = delete;

    FakeAppleScriptEngine *operator->() const { return m_fake.get(); }
    FakeAppleScriptEngine &operator*() const { return *m_fake; }

private:
    std::shared_ptr<FakeAppleScriptEngine> m_fake;
};

} // namespace TestEnv
